/*
 * Turns formula source into Word math markup, and maps symbol characters back to command names.
 * formulaToOmml bounds the input and hands it to a recursive parser, where seq collects items,
 * atom reads one item, and constructs such as fractions and matrices recurse into them. The
 * methods share a read position, a step count and a failure flag, and one failure refuses the
 * whole formula, so no partial markup comes out. Single characters stay as text until their
 * neighbours are known, which lets a row of them become one run.
 */
#include "FormulaMath.h"

#include <QHash>
#include <vector>

namespace exchange {

namespace {

// Command names without their backslash, mapped to the characters they print. The table is built
// on the first call and then kept, so the reference and iterators into it stay usable. Two names
// may share a character, as le and leq do, and formulaCommandForSymbol has to choose between them.
const QHash<QString, QString> &symbols()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const char *greek[][2] = {
            {"alpha", "α"}, {"beta", "β"}, {"gamma", "γ"}, {"delta", "δ"}, {"epsilon", "ε"}, {"varepsilon", "ε"},
            {"zeta", "ζ"}, {"eta", "η"}, {"theta", "θ"}, {"vartheta", "ϑ"}, {"iota", "ι"}, {"kappa", "κ"},
            {"lambda", "λ"}, {"mu", "μ"}, {"nu", "ν"}, {"xi", "ξ"}, {"pi", "π"}, {"rho", "ρ"}, {"sigma", "σ"},
            {"tau", "τ"}, {"upsilon", "υ"}, {"phi", "φ"}, {"varphi", "φ"}, {"chi", "χ"}, {"psi", "ψ"},
            {"omega", "ω"}, {"Gamma", "Γ"}, {"Delta", "Δ"}, {"Theta", "Θ"}, {"Lambda", "Λ"}, {"Xi", "Ξ"},
            {"Pi", "Π"}, {"Sigma", "Σ"}, {"Upsilon", "Υ"}, {"Phi", "Φ"}, {"Psi", "Ψ"}, {"Omega", "Ω"},
            {"pm", "±"}, {"mp", "∓"}, {"times", "×"}, {"div", "÷"}, {"cdot", "·"}, {"ast", "∗"},
            {"leq", "≤"}, {"le", "≤"}, {"geq", "≥"}, {"ge", "≥"}, {"neq", "≠"}, {"ne", "≠"}, {"approx", "≈"},
            {"equiv", "≡"}, {"sim", "∼"}, {"propto", "∝"}, {"infty", "∞"}, {"to", "→"}, {"rightarrow", "→"},
            {"leftarrow", "←"}, {"Rightarrow", "⇒"}, {"Leftarrow", "⇐"}, {"leftrightarrow", "↔"},
            {"Leftrightarrow", "⇔"}, {"in", "∈"}, {"notin", "∉"}, {"subset", "⊂"}, {"subseteq", "⊆"},
            {"supset", "⊃"}, {"supseteq", "⊇"}, {"cup", "∪"}, {"cap", "∩"}, {"emptyset", "∅"},
            {"forall", "∀"}, {"exists", "∃"}, {"neg", "¬"}, {"angle", "∠"}, {"perp", "⊥"}, {"parallel", "∥"},
            {"triangle", "△"}, {"circ", "∘"}, {"degree", "°"}, {"partial", "∂"}, {"nabla", "∇"},
            {"because", "∵"}, {"therefore", "∴"}, {"cdots", "⋯"}, {"ldots", "…"}, {"dots", "…"},
            {"langle", "⟨"}, {"rangle", "⟩"}, {"sum", "∑"}, {"prod", "∏"}, {"int", "∫"}, {"iint", "∬"},
            {"oint", "∮"}, {"bigcup", "⋃"}, {"bigcap", "⋂"}, {"lbrace", "{"}, {"rbrace", "}"},
            {"vert", "|"}, {"mid", "∣"}, {"prime", "′"}, {"cong", "≅"}, {"odot", "⊙"},
        };
        // The characters outside ASCII are stored as UTF-8 bytes, which fromLatin1 would split
        // into several wrong characters.
        for (const auto &g : greek)
            t.insert(QString::fromLatin1(g[0]), QString::fromUtf8(g[1]));
        return t;
    }();
    return table;
}

QString esc(const QString &s) { return s.toHtmlEscaped(); }

struct Item {
    // Finished markup of a construct. It stays empty for a simple item, whose run is written later
    // by seq or wrap.
    QString xml;
    QString text;       // simple runs: the run's characters
    QString plain;
    bool simple = false;
    // Style of a simple item. Neighbours that differ in it must stay in separate runs, since a run
    // has one style.
    bool upright = false;
};

// One object reads one source once: the position only moves forward, and nothing resets it or the
// failure flag.
class Parser {
public:
    explicit Parser(const QString &src) : s(src) {}

    std::optional<QString> run(QString *plainOut)
    {
        QString plain;
        const auto body = seq(0, plain);
        // seq also returns normally at a token that belongs to an enclosing construct. At the top
        // there is no such construct, so unread text is an error: "a}b" stops at the brace with
        // pos 1 of 3 and is refused.
        if (!body || failed || pos < s.size())
            return std::nullopt;
        if (plainOut)
            *plainOut = plain;
        return QStringLiteral("<m:oMath>") + *body + QStringLiteral("</m:oMath>");
    }

private:
    enum Stop { AtEnd, AtBrace, AtRight, AtCellOrRow };

    // Looks ahead without moving pos. The letter test after the name keeps longer commands apart:
    // at "\rightarrow" the text starts with "\right", but an "a" follows, so this is not the end
    // of a \left group.
    bool atCommand(const char *name) const
    {
        const QString n = QLatin1Char('\\') + QString::fromLatin1(name);
        if (!QStringView(s).mid(pos).startsWith(n))
            return false;
        const qsizetype after = pos + n.size();
        return after >= s.size() || !s[after].isLetter();
    }

    // Spaces between items only separate them and leave no trace in the markup. Visible space
    // comes from commands such as \, and \quad, or from inside \text.
    void skipSpaces()
    {
        while (pos < s.size() && s[pos].isSpace())
            ++pos;
    }

    // A sequence up to (not including) a closing brace, \right, & or \\, \end, or the end.
    std::optional<QString> seq(int depth, QString &plain)
    {
        // depth bounds the recursion and steps the total work, counted here and in atom. Both
        // limits turn an excessive formula into an ordinary failure before the call stack or the
        // running time can grow too far.
        if (depth > 24 || ++steps > 20000)
            return fail();
        // Items are collected before any markup is written, because a following ^ or _ takes back
        // the last one and merging has to look at the next one.
        std::vector<Item> items;
        for (;;) {
            skipSpaces();
            // The token that stops the loop is left unread. The caller must check that it is the
            // one it needs, since a brace, a cell mark and \right all end the sequence in the same
            // way.
            if (pos >= s.size() || s[pos] == QLatin1Char('}') || s[pos] == QLatin1Char('&') || atCommand("right")
                || atCommand("end") || QStringView(s).mid(pos).startsWith(QLatin1String("\\\\")))
                break;
            const QChar c = s[pos];
            if (c == QLatin1Char('^') || c == QLatin1Char('_')) {
                Item base;
                // A script belongs to the single item before it: in "ab^2" only b is taken back as
                // the base, while "{ab}^2" takes the group, which is one item. With nothing before
                // it, the script gets an empty base.
                if (!items.empty()) {
                    base = items.back();
                    items.pop_back();
                }
                if (!scripts(base, depth))
                    return std::nullopt;
                items.push_back(base);
                continue;
            }
            auto item = atom(depth);
            if (!item)
                return std::nullopt;
            items.push_back(*item);
        }
        // Adjacent simple runs of the same style become one run.
        QString xml;
        for (size_t i = 0; i < items.size(); ++i) {
            plain += items[i].plain;
            if (!items[i].simple) {
                xml += items[i].xml;
                continue;
            }
            QString text = items[i].text;
            // For "x+12" the items are an italic x and the upright "+", "1" and "2", so two runs
            // come out: "x" and "+12". The comma expression moves i first, so text and plain take
            // the same item.
            while (i + 1 < items.size() && items[i + 1].simple && items[i + 1].upright == items[i].upright)
                text += items[++i].text, plain += items[i].plain;
            xml += runXml(text, items[i].upright);
        }
        return xml;
    }

    // Math text is italic unless a style says otherwise, so only upright runs need properties. The
    // preserve attribute keeps runs made of spaces, such as the two from \quad, from being
    // dropped.
    static QString runXml(const QString &text, bool upright)
    {
        return QStringLiteral("<m:r>") + (upright ? QStringLiteral("<m:rPr><m:sty m:val=\"p\"/></m:rPr>") : QString())
            + QStringLiteral("<m:t xml:space=\"preserve\">") + esc(text) + QStringLiteral("</m:t></m:r>");
    }

    static Item simpleItem(const QString &text, bool upright)
    {
        Item it;
        it.simple = true;
        it.text = text;
        it.plain = text;
        it.upright = upright;
        return it;
    }

    // Markup for an item that stands alone inside an element, such as a script's base, where no
    // neighbour can join its run.
    static QString wrap(const Item &it)
    {
        return it.simple ? runXml(it.text, it.upright) : it.xml;
    }

    // ^ and _ after a base, in either order.
    bool scripts(Item &base, int depth)
    {
        // Optionals tell a missing script from an empty one: "x^{}" has a superscript whose markup
        // is empty, and it is still written as one.
        std::optional<QString> sup, sub;
        QString supPlain, subPlain;
        while (pos < s.size() && (s[pos] == QLatin1Char('^') || s[pos] == QLatin1Char('_'))) {
            const bool isSup = s[pos] == QLatin1Char('^');
            ++pos;
            skipSpaces();
            QString p;
            auto arg = argument(depth, p);
            // A second script of the same kind is refused: "x^1^2" sets sup at the first mark and
            // fails at the second.
            if (!arg || (isSup ? sup.has_value() : sub.has_value()))
                { fail(); return false; }
            (isSup ? sup : sub) = arg;
            (isSup ? supPlain : subPlain) = p;
            skipSpaces();
        }
        const QString e = QStringLiteral("<m:e>") + wrap(base) + QStringLiteral("</m:e>");
        Item out;
        if (sup && sub) {
            out.xml = QStringLiteral("<m:sSubSup>") + e + QStringLiteral("<m:sub>") + *sub + QStringLiteral("</m:sub><m:sup>")
                + *sup + QStringLiteral("</m:sup></m:sSubSup>");
        } else if (sup) {
            out.xml = QStringLiteral("<m:sSup>") + e + QStringLiteral("<m:sup>") + *sup + QStringLiteral("</m:sup></m:sSup>");
        } else {
            // Only the subscript is left here. seq enters at a ^ or _, so the loop above has run
            // at least once and one of the two is set.
            out.xml = QStringLiteral("<m:sSub>") + e + QStringLiteral("<m:sub>") + *sub + QStringLiteral("</m:sub></m:sSub>");
        }
        // The subscript comes first whatever the source order, so "x_1^2" and "x^2_1" give the
        // same text and the same markup.
        out.plain = base.plain + (sub ? QStringLiteral("_") + subPlain : QString())
            + (sup ? QStringLiteral("^") + supPlain : QString());
        // The result is not simple, so seq will not merge it with its neighbours, and the script
        // stays on this base alone.
        base = out;
        return true;
    }

    // A braced group or one item.
    std::optional<QString> argument(int depth, QString &plain)
    {
        skipSpaces();
        if (pos >= s.size())
            return fail();
        if (s[pos] == QLatin1Char('{')) {
            ++pos;
            auto inner = seq(depth + 1, plain);
            // The inner sequence may have stopped at another token. "{a&b}" stops at the
            // ampersand, finds no closing brace there and fails.
            if (!inner || pos >= s.size() || s[pos] != QLatin1Char('}'))
                return fail();
            ++pos;
            return inner;
        }
        // Without braces the argument is one atom, hence one character or one command: "\frac12"
        // is 1 over 2, and "x^12" raises only the 1 and leaves the 2 on the line.
        auto it = atom(depth + 1);
        if (!it)
            return std::nullopt;
        plain = it->plain;
        return wrap(*it);
    }

    // Reads the bracket after \left or \right. A dot gives an empty string, meaning no bracket on
    // that side, which differs from nullopt, the failure for a character that cannot be a bracket.
    std::optional<QString> delimiter()
    {
        skipSpaces();
        if (pos >= s.size())
            return fail();
        const QChar c = s[pos];
        if (c == QLatin1Char('.')) {
            ++pos;
            return QString();
        }
        if (QStringLiteral("()[]|").contains(c)) {
            ++pos;
            return QString(c);
        }
        if (c == QLatin1Char('\\')) {
            if (pos + 1 < s.size() && (s[pos + 1] == QLatin1Char('{') || s[pos + 1] == QLatin1Char('}')
                                       || s[pos + 1] == QLatin1Char('|'))) {
                pos += 2;
                // pos has already moved past both characters, so the bracket itself is at pos - 1.
                return s[pos - 1] == QLatin1Char('|') ? QStringLiteral("‖") : QString(s[pos - 1]);
            }
            for (const char *name : {"langle", "rangle", "lbrace", "rbrace", "vert"}) {
                if (atCommand(name)) {
                    pos += 1 + qsizetype(strlen(name));
                    return symbols().value(QString::fromLatin1(name));
                }
            }
        }
        return fail();
    }

    // The brackets travel as attribute values, not as run text, so they need escaping here and do
    // not show up in the text that formulaToOmml collects.
    static QString delimited(const QString &open, const QString &close, const QString &inner)
    {
        return QStringLiteral("<m:d><m:dPr><m:begChr m:val=\"") + esc(open) + QStringLiteral("\"/><m:endChr m:val=\"")
            + esc(close) + QStringLiteral("\"/></m:dPr><m:e>") + inner + QStringLiteral("</m:e></m:d>");
    }

    // Reads one item and moves pos past it. The caller must have checked that pos is inside the
    // source, because the first character is read without a test.
    std::optional<Item> atom(int depth)
    {
        if (depth > 24 || ++steps > 20000)
            return failItem();
        const QChar c = s[pos];
        if (c == QLatin1Char('{')) {
            Item it;
            auto inner = argument(depth, it.plain);
            if (!inner)
                return std::nullopt;
            it.xml = *inner;
            // The item keeps simple as false, so a braced group stays one unit for a script that
            // follows it.
            return it;
        }
        // seq stops before a closing brace, so one arrives here only where an argument is missing,
        // as in "{x^}".
        if (c == QLatin1Char('}'))
            return failItem();
        if (c != QLatin1Char('\\')) {
            ++pos;
            // A character outside the basic plane takes two UTF-16 units, which have to stay
            // together in one item.
            if (c.isHighSurrogate() && pos < s.size())
                return simpleItem(QString(c) + s[pos++], false);
            // Letters are italic; digits, operators and Chinese text upright.
            const bool upright = !(c.unicode() < 128 && c.isLetter());
            return simpleItem(QString(c), upright);
        }
        // A command.
        ++pos;
        if (pos >= s.size())
            return failItem();
        if (!s[pos].isLetter()) {
            const QChar sym = s[pos++];
            if (sym == QLatin1Char(',') || sym == QLatin1Char(';') || sym == QLatin1Char(' ') || sym == QLatin1Char(':'))
                return simpleItem(QStringLiteral(" "), true);
            if (sym == QLatin1Char('!'))
                return simpleItem(QString(), true);
            if (QStringLiteral("{}%$#&_|").contains(sym))
                return simpleItem(sym == QLatin1Char('|') ? QStringLiteral("‖") : QString(sym), true);
            return failItem();
        }
        QString name;
        // The name runs as far as letters go, so "\alphax" is looked up as "alphax" and fails,
        // while "\alpha x" gives two items.
        while (pos < s.size() && s[pos].isLetter())
            name += s[pos++];

        if (name == QLatin1String("frac") || name == QLatin1String("dfrac") || name == QLatin1String("tfrac")) {
            Item it;
            QString pn, pd;
            auto num = argument(depth, pn);
            if (!num)
                return std::nullopt;
            auto den = argument(depth, pd);
            if (!den)
                return std::nullopt;
            it.xml = QStringLiteral("<m:f><m:num>") + *num + QStringLiteral("</m:num><m:den>") + *den
                + QStringLiteral("</m:den></m:f>");
            it.plain = QStringLiteral("(%1)/(%2)").arg(pn, pd);
            return it;
        }
        if (name == QLatin1String("sqrt")) {
            Item it;
            QString degree, pdeg;
            skipSpaces();
            if (pos < s.size() && s[pos] == QLatin1Char('[')) {
                // The index ends at the first closing bracket, so it cannot contain one itself.
                const qsizetype close = s.indexOf(QLatin1Char(']'), pos);
                if (close < 0)
                    return failItem();
                // The index gets a parser of its own, so that its text ends where the bracket
                // does. It starts from the steps already spent, and anything left unread in it,
                // such as a stray brace, fails the whole root.
                Parser sub(s.mid(pos + 1, close - pos - 1));
                sub.steps = steps;
                auto d = sub.seq(depth + 1, pdeg);
                if (!d || sub.failed || sub.pos < sub.s.size())
                    return failItem();
                degree = *d;
                pos = close + 1;
            }
            QString pe;
            auto e = argument(depth, pe);
            if (!e)
                return std::nullopt;
            it.xml = QStringLiteral("<m:rad>")
                + (degree.isEmpty() ? QStringLiteral("<m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>")
                                    : QStringLiteral("<m:deg>") + degree + QStringLiteral("</m:deg>"))
                + QStringLiteral("<m:e>") + *e + QStringLiteral("</m:e></m:rad>");
            it.plain = (pdeg.isEmpty() ? QString() : pdeg) + QStringLiteral("√(") + pe + QLatin1Char(')');
            return it;
        }
        if (name == QLatin1String("left")) {
            auto open = delimiter();
            if (!open)
                return std::nullopt;
            Item it;
            QString pin;
            auto inner = seq(depth + 1, pin);
            // The inner sequence must have stopped at \right. Its six characters are then skipped,
            // and a bracket or a dot has to follow.
            if (!inner || !atCommand("right"))
                return failItem();
            pos += 6;
            auto close = delimiter();
            if (!close)
                return std::nullopt;
            it.xml = delimited(*open, *close, *inner);
            it.plain = *open + pin + *close;
            return it;
        }
        if (name == QLatin1String("begin"))
            return matrix(depth);
        if (name == QLatin1String("text") || name == QLatin1String("mathrm") || name == QLatin1String("rm")) {
            const auto text = bracedWord();
            if (!text)
                return std::nullopt;
            // The text is one simple item with its inner spaces kept, and it may still merge with
            // upright neighbours.
            return simpleItem(*text, true);
        }
        if (name == QLatin1String("quad") || name == QLatin1String("qquad"))
            return simpleItem(name == QLatin1String("quad") ? QStringLiteral("  ") : QStringLiteral("    "), true);
        if (isFormulaFunctionName(name))
            return simpleItem(name, true);
        const auto sym = symbols().constFind(name);
        if (sym != symbols().constEnd())
            return simpleItem(*sym, true);
        return failItem();   // an unknown command: the picture shows what the author meant
    }

    std::optional<Item> matrix(int depth)
    {
        const auto word = bracedWord();
        if (!word)
            return std::nullopt;
        const QString env = *word;
        QString open, shut;
        if (env == QLatin1String("pmatrix"))
            open = QStringLiteral("("), shut = QStringLiteral(")");
        else if (env == QLatin1String("bmatrix"))
            open = QStringLiteral("["), shut = QStringLiteral("]");
        else if (env == QLatin1String("vmatrix"))
            open = shut = QStringLiteral("|");
        else if (env != QLatin1String("matrix"))
            return failItem();
        QString rows;
        QString plain;
        for (;;) {
            QString row = QStringLiteral("<m:mr>");
            for (;;) {
                QString pc;
                auto cell = seq(depth + 1, pc);
                if (!cell)
                    return std::nullopt;
                plain += pc;
                row += QStringLiteral("<m:e>") + *cell + QStringLiteral("</m:e>");
                if (pos < s.size() && s[pos] == QLatin1Char('&')) {
                    ++pos;
                    plain += QLatin1Char(' ');
                    continue;
                }
                break;
            }
            rows += row + QStringLiteral("</m:mr>");
            if (QStringView(s).mid(pos).startsWith(QLatin1String("\\\\"))) {
                pos += 2;
                plain += QLatin1Char(';');
                continue;
            }
            break;
        }
        if (!atCommand("end"))
            return failItem();
        pos += 4;
        const QString endName = QStringLiteral("{") + env + QStringLiteral("}");
        skipSpaces();
        // The name must match the opening one exactly, with no spaces inside the braces, so a
        // pmatrix cannot be closed as a bmatrix.
        if (!QStringView(s).mid(pos).startsWith(endName))
            return failItem();
        pos += endName.size();
        Item it;
        const QString m = QStringLiteral("<m:m>") + rows + QStringLiteral("</m:m>");
        it.xml = open.isEmpty() ? m : delimited(open, shut, m);
        it.plain = open + plain + shut;
        return it;
    }

    // The braces after \text or \begin and what stands in them, taken as it is up to the first
    // closing brace (no nesting); the parse fails when they are missing.
    std::optional<QString> bracedWord()
    {
        skipSpaces();
        if (pos >= s.size() || s[pos] != QLatin1Char('{'))
            return fail();
        const qsizetype close = s.indexOf(QLatin1Char('}'), pos);
        if (close < 0)
            return fail();
        const QString word = s.mid(pos + 1, close - pos - 1);
        pos = close + 1;
        return word;
    }

    // Records the failure and gives the empty result in one step. Callers that receive an empty
    // result from another method only pass it on, as the flag is already set.
    std::nullopt_t fail()
    {
        failed = true;
        return std::nullopt;
    }
    std::optional<Item> failItem()
    {
        failed = true;
        return std::nullopt;
    }

    QString s;
    // Index of the next unread UTF-16 unit of s.
    qsizetype pos = 0;
    bool failed = false;
    int steps = 0;
};

} // namespace

// plainText is written only on success; after a refusal it keeps what it held before.
std::optional<QString> formulaToOmml(const QString &source, QString *plainText)
{
    if (source.trimmed().isEmpty() || source.size() > 8192)
        return std::nullopt;
    Parser p(source);
    auto omml = p.run(nullptr);
    if (omml && plainText) {
        // The formula's characters, as a reader of the document finds them.
        plainText->clear();
        qsizetype at = 0;
        // Of the elements written above, only m:t has a name that starts this way, and "<" inside
        // text is escaped, so each hit is a real text element.
        while ((at = omml->indexOf(QLatin1String("<m:t"), at)) >= 0) {
            const qsizetype start = omml->indexOf(QLatin1Char('>'), at) + 1;
            const qsizetype end = omml->indexOf(QLatin1String("</m:t>"), start);
            QString piece = omml->mid(start, end - start);
            // The ampersand must come last. The text "&lt;" is stored as "&amp;lt;"; undoing the
            // ampersand first would give "&lt;" again, and the next step would wrongly make it
            // "<".
            piece.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
            *plainText += piece;
            at = end;
        }
    }
    return omml;
}

} // namespace exchange

namespace exchange {

// The match is exact and minds case. The list serves both directions: the parser accepts these
// names as commands, and the converter from Word markup writes them as such, so a new entry
// changes both.
bool isFormulaFunctionName(const QString &name)
{
    static const QStringList names = {
        QStringLiteral("sin"), QStringLiteral("cos"), QStringLiteral("tan"), QStringLiteral("cot"),
        QStringLiteral("sec"), QStringLiteral("csc"), QStringLiteral("arcsin"), QStringLiteral("arccos"),
        QStringLiteral("arctan"), QStringLiteral("sinh"), QStringLiteral("cosh"), QStringLiteral("tanh"),
        QStringLiteral("log"), QStringLiteral("lg"), QStringLiteral("ln"), QStringLiteral("exp"),
        QStringLiteral("lim"), QStringLiteral("max"), QStringLiteral("min"), QStringLiteral("sup"),
        QStringLiteral("inf"), QStringLiteral("det"), QStringLiteral("gcd"), QStringLiteral("deg"),
    };
    return names.contains(name);
}

// "≤" is stored under leq and le, and the shorter le comes back; "→" gives "to" rather than
// "rightarrow".
QString formulaCommandForSymbol(const QString &character)
{
    // A hash has no fixed order of iteration, so without a full rule for ties the chosen name
    // could differ from one run of the program to the next.
    static const QHash<QString, QString> inverse = [] {
        QHash<QString, QString> t;
        for (auto it = symbols().constBegin(); it != symbols().constEnd(); ++it) {
            // Of two names for one character the shorter wins, then the first in spelling order.
            const auto old = t.constFind(it.value());
            if (old == t.constEnd() || it.key().size() < old->size() || (it.key().size() == old->size() && it.key() < *old))
                t.insert(it.value(), it.key());
        }
        // Brackets and bars are written as themselves.
        for (const char *same : {"{", "}", "|"})
            t.remove(QString::fromLatin1(same));
        return t;
    }();
    return inverse.value(character);
}

} // namespace exchange
