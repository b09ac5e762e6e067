/*
 * Converts Word math markup back into the program's formula source. ommlToFormula parses the XML
 * into a tree of nodes, lets Converter walk it recursively to build the source, and has
 * spaceCommands settle the spacing after commands once the whole text is joined. Trouble met
 * during the walk only sets a flag, which is checked at the end. The result is then run through
 * formulaToOmml, so that a source the formula parser would refuse is not returned.
 */
#include "OmmlFormula.h"
#include "FormulaMath.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <memory>
#include <vector>

namespace exchange {

namespace {

// The markup as a small tree; names without their prefix, attributes by name without prefix.
struct Node {
    QString name;
    // Kept because elements with the prefix w, such as run properties, are skipped by it.
    QString prefix;
    QList<QPair<QString, QString>> attributes;
    QString text;
    // Each node owns its children, so the plain pointers handed out by child stay valid as long as
    // the root does.
    std::vector<std::unique_ptr<Node>> children;

    // Looks at direct children only and returns the first with that name, whatever its prefix, or
    // null.
    const Node *child(QStringView n) const
    {
        for (const auto &c : children)
            if (c->name == n)
                return c.get();
        return nullptr;
    }
    // A missing attribute and an empty one both come back as an empty string.
    QString attribute(QStringView n) const
    {
        for (const auto &a : attributes)
            if (a.first == n)
                return a.second;
        return {};
    }
    bool hasAttribute(QStringView n) const
    {
        for (const auto &a : attributes)
            if (a.first == n)
                return true;
        return false;
    }
};

// The converter calls itself once or more for each level, so this also bounds its recursion. With
// 64 elements open, the next start tag refuses the markup.
constexpr int MaxDepth = 64;
constexpr int MaxNodes = 20000;

std::unique_ptr<Node> parse(const QString &xml)
{
    QXmlStreamReader r(xml);
    // Names are taken as written, prefix included. With namespace processing on, a fragment that
    // uses m: without declaring it would be an error.
    r.setNamespaceProcessing(false);
    std::unique_ptr<Node> root;
    std::vector<Node *> stack;
    int nodes = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (++nodes > MaxNodes || int(stack.size()) >= MaxDepth)
                return nullptr;
            auto n = std::make_unique<Node>();
            const QStringView q = r.qualifiedName();
            const qsizetype colon = q.indexOf(QLatin1Char(':'));
            // "m:sSup" splits into prefix "m" and name "sSup". Without a colon the index is -1, so
            // the name below starts at 0 and is taken whole.
            n->prefix = colon < 0 ? QString() : q.left(colon).toString();
            n->name = q.mid(colon + 1).toString();
            for (const QXmlStreamAttribute &a : r.attributes()) {
                const QStringView an = a.qualifiedName();
                const qsizetype c = an.indexOf(QLatin1Char(':'));
                n->attributes.append({an.mid(c + 1).toString(), a.value().toString()});
            }
            // Taken before the move below empties n; the tree owns the node, and the stack only
            // points to it.
            Node *raw = n.get();
            if (stack.empty()) {
                if (root)
                    return nullptr;
                root = std::move(n);
            } else {
                stack.back()->children.push_back(std::move(n));
            }
            stack.push_back(raw);
        } else if (r.isEndElement()) {
            if (!stack.empty())
                stack.pop_back();
        } else if (r.isCharacters() && !stack.empty()) {
            // The reader may deliver one text in several pieces, so they are appended.
            stack.back()->text += r.text();
        }
    }
    // Markup that breaks off or is malformed is refused as a whole, even if part of the tree was
    // already built.
    if (r.hasError())
        return nullptr;
    return root;
}

bool isAsciiLetter(QChar c) { return c.unicode() < 128 && c.isLetter(); }

// Commands are written followed by this mark; the finished source keeps a space in its place
// where a letter or digit follows (\\alpha x, \\to 0) and drops it elsewhere (\\alpha+1).
constexpr QChar kCommandEnd(0xE000);

// Works on the joined source, because the character after a command may come from another element.
// In "\sin" followed by "\alpha" a backslash comes next, so the mark between them is dropped.
QString spaceCommands(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != kCommandEnd)
            out += s[i];
        else if (i + 1 < s.size() && (isAsciiLetter(s[i + 1]) || (s[i + 1].unicode() < 128 && s[i + 1].isDigit())))
            out += QLatin1Char(' ');
    }
    return out;
}

class Converter {
public:
    // Once set it stays set. The walk still goes on and returns some text, which ommlToFormula
    // then throws away.
    bool failed = false;

    QString children(const Node &n)
    {
        QString out;
        for (const auto &c : n.children)
            out += node(*c);
        return out;
    }

    // An argument: one element's content in braces.
    QString group(const Node *n) { return QLatin1Char('{') + (n ? children(*n) : QString()) + QLatin1Char('}'); }

    // The base of scripts (or what a function or large operator applies to): bare when it is one
    // atom (a character, a command, one \text, a fraction, root, bracket or matrix), as a formula
    // is written (x^{2}, \alpha_{1}, \frac{a}{b}^{2}); otherwise in braces ({ab}^{2}).
    QString base(const Node *n)
    {
        if (!n)
            return QStringLiteral("{}");
        const Node *only = nullptr;
        int count = 0;
        for (const auto &c : n->children) {
            // Properties do not count as content, so an element that holds control properties and
            // a single run still has a bare base.
            if (c->prefix == QLatin1String("w") || c->name.endsWith(QLatin1String("Pr")))
                continue;
            ++count;
            only = c.get();
        }
        if (count == 1) {
            // Scripted elements are left out on purpose: a bare "x^{2}^{3}" would be a second
            // superscript, which the formula parser refuses, so they get braces as "{x^{2}}^{3}".
            static const QStringList constructs = {QStringLiteral("f"), QStringLiteral("rad"), QStringLiteral("d"),
                                                   QStringLiteral("m")};
            if (constructs.contains(only->name))
                return node(*only);
            if (only->name == QLatin1String("r")) {
                const QString atom = run(*only);
                // A run "12" fails the pattern and becomes {12}, because "12^{2}" would put the
                // script on the 2 alone. The command mark is removed for the test only; the
                // returned text keeps it for spaceCommands.
                static const QRegularExpression one(QStringLiteral(
                    "^(\\\\[A-Za-z]+|\\\\[^A-Za-z]|\\\\text\\{[^{}]*\\}|[^\\\\{}^_&\\s])$"));
                const QString bare = QString(atom).remove(kCommandEnd);
                const bool pair = bare.size() == 2 && bare[0].isHighSurrogate();
                if (pair || one.match(bare).hasMatch())
                    return atom;
            }
        }
        return group(n);
    }

    QString node(const Node &n)
    {
        if (n.prefix == QLatin1String("w"))
            return {};   // run properties, bookmarks and the like
        const QString &k = n.name;
        if (k.endsWith(QLatin1String("Pr")))
            return {};   // properties are read where they matter
        if (k == QLatin1String("r"))
            return run(n);
        if (k == QLatin1String("f"))
            return QStringLiteral("\\frac") + group(n.child(u"num")) + group(n.child(u"den"));
        if (k == QLatin1String("sSup"))
            return base(n.child(u"e")) + QLatin1Char('^') + group(n.child(u"sup"));
        if (k == QLatin1String("sSub"))
            return base(n.child(u"e")) + QLatin1Char('_') + group(n.child(u"sub"));
        if (k == QLatin1String("sSubSup"))
            return base(n.child(u"e")) + QLatin1Char('_') + group(n.child(u"sub")) + QLatin1Char('^') + group(n.child(u"sup"));
        if (k == QLatin1String("sPre"))   // scripts before the base: kept as scripts of an empty base
            return QStringLiteral("{}_") + group(n.child(u"sub")) + QLatin1Char('^') + group(n.child(u"sup")) + group(n.child(u"e"));
        if (k == QLatin1String("rad"))
            return radical(n);
        if (k == QLatin1String("d"))
            return delimited(n);
        if (k == QLatin1String("m"))
            return matrix(n, QStringLiteral("matrix"));
        if (k == QLatin1String("nary"))
            return nary(n);
        if (k == QLatin1String("func")) {
            // The name is followed directly by its base: an upright run "sin" applied to x gives
            // "\sin", the mark and "x", which ends as "\sin x".
            const Node *name = n.child(u"fName");
            return (name ? children(*name) : QString()) + base(n.child(u"e"));
        }
        // A limit under a name becomes its subscript. With an upright "lim" as the base, the mark
        // is followed by an underscore and disappears, leaving "\lim_{...}".
        if (k == QLatin1String("limLow"))
            return base(n.child(u"e")) + QLatin1Char('_') + group(n.child(u"lim"));
        if (k == QLatin1String("limUpp"))
            return base(n.child(u"e")) + QLatin1Char('^') + group(n.child(u"lim"));
        // The lines of an equation array are set side by side as groups, as in "{a}\quad {b}".
        if (k == QLatin1String("eqArr")) {
            QString out;
            for (const auto &c : n.children)
                if (c->name == QLatin1String("e"))
                    out += (out.isEmpty() ? QString() : QStringLiteral("\\quad ")) + group(c.get());
            return out;
        }
        if (k == QLatin1String("t"))
            return text(n.text, false);
        // oMath, oMathPara, e, acc, bar, box, borderBox, groupChr, phant ...: what they hold.
        return children(n);
    }

    QString run(const Node &n)
    {
        bool upright = false;
        if (const Node *pr = n.child(u"rPr")) {
            // Normal text counts as upright, but a sty element beside it has the last word: p and
            // b mean upright, and other values do not.
            if (pr->child(u"nor"))
                upright = true;
            if (const Node *sty = pr->child(u"sty"))
                upright = sty->attribute(u"val") == QLatin1String("p") || sty->attribute(u"val") == QLatin1String("b");
        }
        QString t;
        for (const auto &c : n.children)
            if (c->name == QLatin1String("t"))
                t += c->text;
        return text(t, upright);
    }

    // Characters of a run in the formula language. Commands are written without a trailing space
    // (spaceCommands adds one where a letter follows).
    QString text(const QString &t, bool upright)
    {
        QString out;
        qsizetype i = 0;
        while (i < t.size()) {
            const QChar c = t[i];
            // A mark already in the text would be mistaken for the end of a command and lost from
            // the source, so such a formula is refused.
            if (c == kCommandEnd)
                failed = true;   // the mark the finished source is spaced by
            if (upright && c.isLetter() && !formulaCommandForSymbol(QString(c)).size()) {
                // Collects a word of upright letters, ending at a letter that has its own command
                // and where ASCII letters meet others. "sinα" gives \sin and then \alpha, while
                // "sinx" is no known function and becomes \text{sinx}. The first letter passes the
                // same tests, so the loop moves on by at least one.
                qsizetype j = i;
                while (j < t.size() && t[j].isLetter() && isAsciiLetter(t[j]) == isAsciiLetter(c)
                       && formulaCommandForSymbol(QString(t[j])).isEmpty())
                    ++j;
                const QString word = t.mid(i, j - i);
                out += isAsciiLetter(c) && isFormulaFunctionName(word) ? QStringLiteral("\\") + word + kCommandEnd
                                                                       : QStringLiteral("\\text{") + word + QLatin1Char('}');
                i = j;
                continue;
            }
            if (c == QLatin1Char(' ')) {
                qsizetype j = i;
                while (j < t.size() && t[j] == QLatin1Char(' '))
                    ++j;
                qsizetype spaces = j - i;
                // The parser reads these commands back as four, two and one spaces, so the count
                // survives: seven spaces become \qquad, \quad and one \, in that order.
                for (; spaces >= 4; spaces -= 4)
                    out += QStringLiteral("\\qquad") + kCommandEnd;
                for (; spaces >= 2; spaces -= 2)
                    out += QStringLiteral("\\quad") + kCommandEnd;
                if (spaces)
                    out += QStringLiteral("\\,");
                i = j;
                continue;
            }
            ++i;
            if (c.isSpace()) {
                out += QStringLiteral("\\,");
                continue;
            }
            if (c.isHighSurrogate() && i < t.size()) {
                out += c;
                out += t[i++];
                continue;
            }
            const QString cmd = formulaCommandForSymbol(QString(c));
            if (!cmd.isEmpty()) {
                out += QLatin1Char('\\') + cmd + kCommandEnd;
            } else if (QStringLiteral("{}%$#&_").contains(c)) {
                // The parser accepts these characters after a backslash. The bar is not among them
                // and is written bare, because "\|" reads back as the double bar.
                out += QLatin1Char('\\');
                out += c;
            } else if (c == QLatin1Char('\\') || c == QLatin1Char('^') || c == QChar(0x2016)) {
                out += c == QChar(0x2016) ? QStringLiteral("\\|") : QStringLiteral("\\text{") + c + QLatin1Char('}');
                if (c != QChar(0x2016))
                    failed = true;   // no way to write these as text
            } else {
                out += c;
            }
        }
        return out;
    }

    QString radical(const Node &n)
    {
        const Node *deg = n.child(u"deg");
        // An index that is missing or has no child elements is treated as hidden.
        bool hidden = !deg || deg->children.empty();
        // degHide takes effect unless its val is "0", so the bare element without a value hides
        // the index too.
        if (const Node *pr = n.child(u"radPr"))
            if (const Node *h = pr->child(u"degHide"))
                hidden = hidden || h->attribute(u"val") != QLatin1String("0");
        if (hidden)
            return QStringLiteral("\\sqrt") + group(n.child(u"e"));
        const QString d = children(*deg);
        // The parser ends the index at the first closing bracket, so one inside it would cut the
        // index short.
        if (d.contains(QLatin1Char(']')))
            failed = true;
        return QStringLiteral("\\sqrt[") + d + QLatin1Char(']') + group(n.child(u"e"));
    }

    // Every result starts with a backslash or a character that is no letter, so "\left" and
    // "\right" can stand directly before it without a mark. For an unsupported bracket the dot
    // only fills the place, as the flag already refuses the formula.
    QString delimiter(const QString &c)
    {
        if (c.isEmpty())
            return QStringLiteral(".");
        if (c == QLatin1String("(") || c == QLatin1String(")") || c == QLatin1String("[") || c == QLatin1String("]")
            || c == QLatin1String("|"))
            return c;
        if (c == QLatin1String("{") || c == QLatin1String("}"))
            return QLatin1Char('\\') + c;
        if (c == QStringLiteral("⟨") || c == QStringLiteral("〈"))
            return QStringLiteral("\\langle") + kCommandEnd;
        if (c == QStringLiteral("⟩") || c == QStringLiteral("〉"))
            return QStringLiteral("\\rangle") + kCommandEnd;
        if (c == QStringLiteral("‖"))
            return QStringLiteral("\\|");
        failed = true;
        return QStringLiteral(".");
    }

    QString delimited(const Node &n)
    {
        // These hold when the element that names the character is absent. An element that is
        // present with an empty val means no bracket, which delimiter writes as a dot.
        QString open = QStringLiteral("("), close = QStringLiteral(")"), sep = QStringLiteral("|");
        if (const Node *pr = n.child(u"dPr")) {
            if (const Node *b = pr->child(u"begChr"))
                open = b->attribute(u"val");
            if (const Node *e = pr->child(u"endChr"))
                close = e->attribute(u"val");
            if (const Node *s = pr->child(u"sepChr"))
                sep = s->attribute(u"val");
        }
        // A matrix alone in round or square brackets or bars is a pmatrix, bmatrix or vmatrix.
        const Node *e = n.child(u"e");
        int parts = 0;
        for (const auto &c : n.children)
            parts += c->name == QLatin1String("e") ? 1 : 0;
        if (parts == 1 && e) {
            const Node *only = nullptr;
            int count = 0;
            for (const auto &c : e->children)
                if (c->prefix != QLatin1String("w") && !c->name.endsWith(QLatin1String("Pr")))
                    ++count, only = c.get();
            const QString env = open == QLatin1String("(") && close == QLatin1String(")")   ? QStringLiteral("pmatrix")
                                : open == QLatin1String("[") && close == QLatin1String("]") ? QStringLiteral("bmatrix")
                                : open == QLatin1String("|") && close == QLatin1String("|") ? QStringLiteral("vmatrix")
                                                                                            : QString();
            // The matrix environment brings its own brackets, so \left and \right are not written
            // around it. Other bracket pairs fall through and surround a plain matrix.
            if (count == 1 && only->name == QLatin1String("m") && !env.isEmpty())
                return matrix(*only, env);
        }
        QString inner;
        bool first = true;
        for (const auto &c : n.children) {
            if (c->name != QLatin1String("e"))
                continue;
            // The separator stands between parts, not before the first: parts a and b with the
            // default characters give "\left(a|b\right)".
            if (!first)
                inner += text(sep, true);
            inner += children(*c);
            first = false;
        }
        return QStringLiteral("\\left") + delimiter(open) + inner + QStringLiteral("\\right") + delimiter(close);
    }

    QString matrix(const Node &n, const QString &env)
    {
        QStringList rows;
        for (const auto &row : n.children) {
            if (row->name != QLatin1String("mr"))
                continue;
            QStringList cells;
            for (const auto &cell : row->children)
                if (cell->name == QLatin1String("e"))
                    cells << children(*cell);
            rows << cells.join(QStringLiteral(" & "));
        }
        // Without rows there is nothing to write, and an empty string comes back instead of an
        // environment.
        if (rows.isEmpty())
            return {};
        return QStringLiteral("\\begin{") + env + QLatin1Char('}') + rows.join(QStringLiteral(" \\\\ "))
            + QStringLiteral("\\end{") + env + QLatin1Char('}');
    }

    QString nary(const Node &n)
    {
        // The integral sign stands when no chr element names another operator.
        QString chr = QStringLiteral("∫");
        bool subHide = false, supHide = false;
        if (const Node *pr = n.child(u"naryPr")) {
            if (const Node *c = pr->child(u"chr"))
                chr = c->attribute(u"val");
            if (const Node *h = pr->child(u"subHide"))
                subHide = h->attribute(u"val") != QLatin1String("0");
            if (const Node *h = pr->child(u"supHide"))
                supHide = h->attribute(u"val") != QLatin1String("0");
        }
        QString out = text(chr, true);
        const Node *sub = n.child(u"sub");
        const Node *sup = n.child(u"sup");
        // A limit that is hidden or has no content is left out, so no empty "_{}" is written. For
        // a sum with i=1 below, n above and x as its body the result is "\sum_{i=1}^{n}x".
        if (sub && !subHide && !sub->children.empty())
            out += QLatin1Char('_') + group(sub);
        if (sup && !supHide && !sup->children.empty())
            out += QLatin1Char('^') + group(sup);
        return out + base(n.child(u"e"));
    }
};

} // namespace

std::optional<QString> ommlToFormula(const QString &mathXml)
{
    // The limit is 1048576 UTF-16 units and is tested before any parsing work is done.
    if (mathXml.size() > (1 << 20))
        return std::nullopt;
    const std::unique_ptr<Node> root = parse(mathXml);
    if (!root)
        return std::nullopt;
    Converter c;
    QString source = spaceCommands(c.node(*root)).trimmed();
    if (c.failed || source.isEmpty())
        return std::nullopt;
    // Reads the source back as a check and drops the markup. This also applies the parser's own
    // limits, so a result longer than 8192 units or nested too deeply is refused here.
    if (!formulaToOmml(source))
        return std::nullopt;
    return source;
}

} // namespace exchange
