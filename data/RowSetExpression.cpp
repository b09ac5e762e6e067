/*
 * Turns a row filter or a sort list written as text into a form that can be applied to rows in
 * memory, and orders single values. The text is cut into tokens, then a recursive descent parser
 * resolves field names to column indexes and builds nested closures with a Leaf at the bottom for
 * each comparison. Literals are converted and Like patterns compiled while parsing, so a row costs
 * just the evaluation. The finished predicate holds its own copies and no longer needs the parser,
 * but the rows given to it must have their columns in the order of the field list used for
 * parsing. Malformed text ends in a thrown DbError.
 */
#include "RowSetExpression.h"
#include "DbError.h"
#include "MessageSource.h"

#include <QDateTime>
#include <QTimeZone>
#include <array>
#include <cmath>
#include <vector>

namespace RowSetExpression {

namespace {

// Text, Number and Date are literals; whether an Ident is a field name or a keyword is decided
// later by the parser, from its position in the expression.
enum class Tok { End, Ident, Text, Number, Date, LParen, RParen, Comma, Op };

struct Token {
    Tok kind = Tok::End;
    QString text;   // identifier, literal text, operator
    // Offset in the source text, used to quote the unparsed rest in messages; -1 marks a bracketed
    // name.
    int pos = 0;
};

// Being noreturn, it lets callers go on without a return or a break after it, as the value switch
// in parseComparison does.
[[noreturn]] void fail(const QString &source, const QString &what, const QString &expr)
{
    // A long expression is shown by its beginning only.
    const QString shown = expr.size() > 200 ? expr.left(200) + QStringLiteral("…") : expr;
    // Both values go in through one arg call, which replaces the markers in a single pass. With
    // two chained calls, a "%1" or "%2" inside the user's expression, quite possible in a Like
    // pattern, would itself be taken as a marker.
    throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("FilterError")).arg(what, shown));
}

// The dot belongs to a name, so "A.UserNo" arrives as one token and resolveField deals with the
// prefix.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$';
}

// Cuts the whole text before any parsing starts, so an unclosed quote near the end is reported
// even when an earlier part is also wrong. The result ends with an End token, which the parser
// relies on to stay inside the list.
QList<Token> tokenize(const QString &s, const QString &source)
{
    QList<Token> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) { ++i; continue; }
        Token t;
        t.pos = i;
        if (c == u'(') { t.kind = Tok::LParen; ++i; }
        else if (c == u')') { t.kind = Tok::RParen; ++i; }
        else if (c == u',') { t.kind = Tok::Comma; ++i; }
        else if (c == u'\'' || c == u'"') {
            // quoted text; the quote character doubled stands for itself
            const QChar q = c;
            ++i;
            QString v;
            bool closed = false;
            while (i < n) {
                if (s.at(i) == q) {
                    // 'it''s' gives it's. The other quote character needs no doubling, so "it's"
                    // gives the same text.
                    if (i + 1 < n && s.at(i + 1) == q) { v += q; i += 2; continue; }
                    ++i;
                    closed = true;
                    break;
                }
                v += s.at(i++);
            }
            if (!closed)
                fail(source, MessageSource::sharedText(QStringLiteral("FilterQuoteUnpaired")), s);
            t.kind = Tok::Text;
            t.text = v;
        } else if (c == u'#') {
            // The text between the marks is taken as it stands; whether it is a date is checked
            // when the parser reads it as a value.
            const int end = s.indexOf(u'#', i + 1);
            if (end < 0)
                fail(source, MessageSource::sharedText(QStringLiteral("FilterDateUnclosed")), s);
            t.kind = Tok::Date;
            t.text = s.mid(i + 1, end - i - 1).trimmed();
            i = end + 1;
        } else if (c == u'[') {
            // Brackets admit names with spaces, signs or a leading digit. The first closing
            // bracket ends the name, so a name can't contain one.
            const int end = s.indexOf(u']', i + 1);
            if (end < 0)
                fail(source, MessageSource::sharedText(QStringLiteral("FilterBracketMissing")), s);
            t.kind = Tok::Ident;
            t.text = s.mid(i + 1, end - i - 1).trimmed();
            t.pos = -1;  // bracketed: never a keyword
            // Moves past the closing bracket, which is not part of the name.
            i = end + 1;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s.at(i + 1).isDigit())) {
            // Dots are taken without counting them, so "1.2.3" becomes one Number token and is
            // refused when parseComparison converts it.
            int j = i;
            while (j < n && (s.at(j).isDigit() || s.at(j) == u'.')) ++j;
            if (j < n && (s.at(j) == u'e' || s.at(j) == u'E')) {
                int k = j + 1;
                if (k < n && (s.at(k) == u'+' || s.at(k) == u'-')) ++k;
                // The exponent is taken only if a digit follows: "1e5" and "1e-5" are numbers,
                // while in "1e" the letter is left over and makes the whole a name.
                if (k < n && s.at(k).isDigit()) {
                    j = k;
                    while (j < n && s.at(j).isDigit()) ++j;
                }
            }
            // A letter, underscore or dollar sign right after the number makes it a name:
            // "2ndName" is one Ident, not the number 2 followed by a name.
            if (j < n && isIdentChar(s.at(j)) && !s.at(j).isDigit()) {
                // a name that starts with digits
                while (j < n && isIdentChar(s.at(j))) ++j;
                t.kind = Tok::Ident;
            } else {
                t.kind = Tok::Number;
            }
            t.text = s.mid(i, j - i);
            i = j;
        } else if (isIdentChar(c)) {
            int j = i;
            while (j < n && isIdentChar(s.at(j))) ++j;
            t.kind = Tok::Ident;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c == u'<' || c == u'>' || c == u'=' || c == u'!') {
            QString op(c);
            if (i + 1 < n) {
                const QChar d = s.at(i + 1);
                // Joins the second character only for <>, <=, >=, != and ==. Any other pair, such
                // as =<, stays as two tokens and the parser then refuses the second one as a
                // value.
                if ((c == u'<' && (d == u'>' || d == u'=')) || (c == u'>' && d == u'=') || (c == u'!' && d == u'=')
                    || (c == u'=' && d == u'='))
                    op += d;
            }
            if (op == u"!")
                fail(source, MessageSource::sharedText(QStringLiteral("FilterBangUnknown")), s);
            // The position moves by the length as typed, before the spelling is unified. After
            // "==" has become "=", its length would be 1 and the second character would be read
            // again as an operator.
            i += int(op.size());
            if (op == u"==") op = QStringLiteral("=");
            if (op == u"!=") op = QStringLiteral("<>");
            t.kind = Tok::Op;
            t.text = op;
        } else if (c == u'-' || c == u'+') {
            // A sign is a token of its own, and parseComparison joins it to the number after it.
            // An unbracketed name with a hyphen is therefore split at the hyphen.
            t.kind = Tok::Op;
            t.text = QString(c);
            ++i;
        } else {
            fail(source, MessageSource::sharedText(QStringLiteral("FilterSymbolUnknown")).arg(c), s);
        }
        out.append(t);
    }
    // The end marker sits at offset n, so quoting the rest of the text from there gives an empty
    // string.
    out.append(Token{Tok::End, QString(), n});
    return out;
}

// The test on pos keeps a field called [Order] or [Not] usable: a bracketed name has pos -1 and
// matches no keyword. Case is ignored.
bool isKeyword(const Token &t, const char *word)
{
    return t.kind == Tok::Ident && t.pos >= 0 && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Returns the index of the first field whose name matches without regard to case, or -1. The full
// name is tried first, so a field that really has a dot in its name wins over the reading as alias
// and field.
int resolveField(const QString &name, const QList<FieldInfo> &fields)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    // "A.UserNo" written with a table alias
    const int dot = name.lastIndexOf(u'.');
    // Cutting at the last dot leaves a name without dots, so this recursion goes one level deep at
    // most. A name that ends in a dot has nothing left to look up and gives -1.
    if (dot >= 0 && dot + 1 < name.size())
        return resolveField(name.mid(dot + 1), fields);
    return -1;
}

// The null tests and the Like forms stand apart from the six orderings: Leaf handles them before
// it compares anything.
enum class Op { Eq, Ne, Lt, Gt, Le, Ge, Like, NotLike, IsNull, IsNotNull };
// The kind of literal as written in the expression, not the type of the column it is compared
// with.
enum class Lit { Text, Number, Date, Bool, Null };

// A Like pattern split at its wildcards. "ab*cd" has the parts "ab" and "cd" with both flags
// false, so the text must begin with the first and end with the second; "*ab*" has one part and
// both flags true, so it may stand anywhere.
struct LikePattern {
    QStringList parts;   // literal runs between wildcards
    QList<Qt::CaseSensitivity> cs;   // parts without cased letters are searched exactly (faster)
    bool anyStart = false;
    bool anyEnd = false;
};

// Accepts * and % alike as "any run of characters, even empty". There is no escape for them and no
// wildcard for a single character. A run of wildcards counts as one, since empty parts are not
// stored.
LikePattern compileLike(const QString &pattern)
{
    LikePattern p;
    QString cur;
    bool lastWasWild = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'*' || c == u'%') {
            // True just for a wildcard at the very beginning: later ones find a stored part,
            // pending text or a preceding wildcard.
            if (p.parts.isEmpty() && cur.isEmpty() && !lastWasWild)
                p.anyStart = true;
            if (!cur.isEmpty()) { p.parts.append(cur); cur.clear(); }
            lastWasWild = true;
        } else {
            cur += c;
            lastWasWild = false;
        }
    }
    if (!cur.isEmpty())
        p.parts.append(cur);
    // Holds whether the last character was a wildcard; for an empty pattern it is still false.
    p.anyEnd = lastWasWild;
    for (const QString &part : p.parts) {
        // Both directions are checked because a small letter folds to itself: "a" differs only
        // from its upper case, "A" only from its folded form.
        bool cased = false;
        for (QChar c : part)
            cased = cased || c.toCaseFolded() != c || c.toUpper() != c;
        p.cs.append(cased ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    if (p.parts.isEmpty())
        p.anyStart = p.anyEnd = lastWasWild;  // "" matches only empty, "*" matches anything
    return p;
}

// Fixes the first and last part to the ends of the text where no wildcard stands there, and takes
// the leftmost hit for the parts between. The leftmost hit is enough, as it leaves the most text
// for the parts that follow, so no backtracking is needed.
bool matchLike(QStringView text, const LikePattern &p)
{
    if (p.parts.isEmpty())
        return p.anyStart || text.isEmpty();
    qsizetype pos = 0;
    const int last = int(p.parts.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        const QString &part = p.parts.at(i);
        const Qt::CaseSensitivity cs = p.cs.at(i);
        if (i == 0 && !p.anyStart) {
            if (!text.startsWith(part, cs))
                return false;
            pos = part.size();
            // A pattern without wildcards has to cover the whole text: "abc" against "abcd" stops
            // at 3 of 4 characters and fails.
            if (last == 0 && !p.anyEnd)
                return pos == text.size();
            continue;
        }
        if (i == last && !p.anyEnd) {
            const qsizetype start = text.size() - part.size();
            // The last part must not overlap what is already matched. "a*a" against "a" has pos 1
            // but start 0 and fails; against "aa" start is 1 and it matches.
            if (start < pos)
                return false;
            return text.sliced(start).compare(part, cs) == 0;
        }
        const qsizetype found = text.indexOf(part, pos, cs);
        if (found < 0)
            return false;
        pos = found + part.size();
    }
    return true;
}

// Returns false and leaves out untouched when no form fits. The order of attempts matters for
// speed, not for the common form's meaning: whatever the quick path can't settle goes on to the
// format list.
bool parseDateText(const QString &t, QDateTime &out)
{
    // With slashes, the place of the four-digit year decides: "2024/3/4" and "3/4/2024" are both 4
    // March 2024, because the month comes before the day in both.
    static const char *formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "yyyy-MM-dd HH:mm", "yyyy/M/d H:mm:ss",
                                    "yyyy/M/d", "M/d/yyyy H:mm:ss", "M/d/yyyy", "yyyy-MM-ddTHH:mm:ss",
                                    "yyyy-MM-dd HH:mm:ss.zzz"};
    const QString s = t.trimmed();
    if (s.isEmpty())
        return false;
    // The stored text form ("yyyy-MM-dd HH:mm:ss") and a bare date, read without the format parser
    // (most dates a save checks are in it).
    if (s.size() == 19 || s.size() == 10) {
        // Gives -1 at the first character that isn't an ASCII digit, so a sign or a blank inside a
        // field is refused.
        auto digits = [&s](int from, int count) {
            int v = 0;
            for (int i = from; i < from + count; ++i) {
                const char16_t c = s.at(i).unicode();
                if (c < u'0' || c > u'9')
                    return -1;
                v = v * 10 + (c - u'0');
            }
            return v;
        };
        const bool dateShape = s.at(4) == u'-' && s.at(7) == u'-';
        // The size is tested first, since a text of 10 characters has no position 10, 13 or 16.
        const bool timeShape = s.size() == 10 || (s.at(10) == u' ' && s.at(13) == u':' && s.at(16) == u':');
        if (dateShape && timeShape) {
            const int y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2);
            const int h = s.size() == 19 ? digits(11, 2) : 0, mi = s.size() == 19 ? digits(14, 2) : 0,
                      sec = s.size() == 19 ? digits(17, 2) : 0;
            const QDate date(y, mo, d);
            const QTime time(h, mi, sec);
            // The tests for negative values are needed besides isValid: QDate accepts years before
            // the common era, so a -1 from digits could otherwise pass as a year.
            if (y >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && sec >= 0 && date.isValid() && time.isValid()) {
                const QDateTime dt(date, time);
                if (dt.isValid()) {
                    out = dt;
                    return true;
                }
            }
        }
    }
    for (const char *f : formats) {
        QDateTime d = QDateTime::fromString(s, QLatin1String(f));
        if (d.isValid()) {
            out = d;
            return true;
        }
    }
    QDateTime d = QDateTime::fromString(s, Qt::ISODate);
    if (d.isValid()) {
        out = d;
        return true;
    }
    return false;
}

bool isDateType(const QMetaType &t)
{
    const int id = t.id();
    return id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime;
}

// Gives direct access to the text inside the variant and so spares a copy for each row. The
// pointer belongs to the variant and holds only while that lives unchanged; any other type gives
// null.
inline const QString *stringIn(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QString ? static_cast<const QString *>(v.constData()) : nullptr;
}

int sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// The case folding of every UTF-16 unit, made once: sorting and Like fold every unit they look
// at. Surrogate halves stay as they are.
struct FoldTable {
    FoldTable()
    {
        // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and the loop would
        // not end.
        for (int c = 0; c < 0x10000; ++c)
            units[size_t(c)] = QChar::isSurrogate(char16_t(c)) ? char16_t(c) : QChar(char16_t(c)).toCaseFolded().unicode();
    }
    // One entry for each possible char16_t, so fold can index it without a range check.
    std::array<char16_t, 0x10000> units;
};
// Filled during static initialization and constant afterwards, so concurrent readers need no lock.
const FoldTable foldTable;

// ASCII is folded by arithmetic without touching the large table: "A" is 65 and becomes 97, "a".
inline char16_t fold(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return foldTable.units[c];
}

// Conditions are evaluated in three values, as the database does: a null compared with anything
// gives Unknown, And and Or combine Unknown in the usual way, and Not leaves it Unknown. A row is
// selected only when its condition is True.
enum class Truth : quint8 { False, True, Unknown };
using Condition = std::function<Truth(const Row &)>;

inline Truth known(bool b) { return b ? Truth::True : Truth::False; }

// One comparison, ready to evaluate: the column index, the operator and the literal in the forms
// it can be read as. A quoted '10' carries both its text and the number 10, and the type found in
// the row decides which is used.
struct Leaf {
    int field = -1;
    Op op = Op::Eq;
    Lit kind = Lit::Text;
    QString text;
    double number = 0;
    // number and date count only when their flag is set; a quoted text may be neither.
    bool numberOk = false;
    QDateTime date;
    bool dateOk = false;
    bool boolean = false;
    LikePattern like;

    // Takes a three-way result and looks at its sign alone, because QString::compare may return
    // values other than -1, 0 and 1.
    bool applies(int cmp) const
    {
        switch (op) {
        case Op::Eq: return cmp == 0;
        case Op::Ne: return cmp != 0;
        case Op::Lt: return cmp < 0;
        case Op::Gt: return cmp > 0;
        case Op::Le: return cmp <= 0;
        case Op::Ge: return cmp >= 0;
        default: return false;
        }
    }

    // A comparison with a null value is unknown (neither it nor its negation holds); Is [Not] Null
    // is always known.
    Truth truth(const Row &row) const
    {
        const QVariant &v = row.at(field);
        const bool null = isNullValue(v);
        if (op == Op::IsNull) return known(null);
        if (op == Op::IsNotNull) return known(!null);
        if (null) return Truth::Unknown;
        return known(test(v));
    }

    // Needs a value that isn't null. The type actually held by the value steers the comparison,
    // not the declared type of the field.
    bool test(const QVariant &v) const
    {
        // Like works on the text form of whatever the value is, so a number column can be searched
        // with '12*'.
        if (op == Op::Like || op == Op::NotLike) {
            bool m;
            if (const QString *s = stringIn(v))
                m = matchLike(*s, like);
            else
                m = matchLike(v.toString(), like);
            return op == Op::Like ? m : !m;
        }
        const QMetaType t = v.metaType();
        switch (kind) {
        case Lit::Null:
            return false;
        case Lit::Bool: {
            bool b;
            if (const QString *s = stringIn(v)) {
                const QString x = s->trimmed();
                // A text counts as a boolean if it reads true, false or a number, where any number
                // but 0 is true. Other text gives False under each operator, <> included.
                if (x.compare(u"true", Qt::CaseInsensitive) == 0) b = true;
                else if (x.compare(u"false", Qt::CaseInsensitive) == 0) b = false;
                else { bool ok; const double d = x.toDouble(&ok); if (!ok) return false; b = d != 0; }
            } else {
                b = v.toDouble() != 0;
            }
            // False orders before true: a true value against the literal False gives 1 - 0 = 1, so
            // > and <> hold.
            return applies(int(b) - int(boolean));
        }
        case Lit::Date: {
            QDateTime d;
            // A value that can't be read as a date gives False, not Unknown, whichever operator is
            // used; a Not around it therefore gives True.
            if (!toDateTime(v, d)) return false;
            return applies(d < date ? -1 : (date < d ? 1 : 0));
        }
        case Lit::Number: {
            if (isNumericType(t))
                return applies(sign(v.toDouble() - number));
            // Text that reads as a number is compared by its value, so " 10 " equals 10. Other
            // text is compared with the literal as it was typed.
            bool ok = false;
            const double d = v.toString().trimmed().toDouble(&ok);
            if (ok) return applies(sign(d - number));
            return applies(v.toString().compare(text, Qt::CaseInsensitive));
        }
        case Lit::Text:
            // A quoted number against a numeric value compares as a number: 9 < '10' holds, where
            // a text comparison would put "9" after "10".
            if (isNumericType(t) && numberOk)
                return applies(sign(v.toDouble() - number));
            if (isDateType(t) && dateOk) {
                QDateTime d;
                if (!toDateTime(v, d)) return false;
                return applies(d < date ? -1 : (date < d ? 1 : 0));
            }
            if (const QString *s = stringIn(v))
                return applies(compareText(*s, text));
            return applies(compareText(v.toString(), text));
        }
        return false;
    }
};

// Used once for one text: the position and the counters are not reset. From loosest to tightest,
// the order of binding is Or, And, then Not and parentheses, then a single comparison. It keeps a
// reference to the field list, which has to outlive the parser but not the predicate.
class Parser {
public:
    // The text is tokenized here, so creating a parser may already throw.
    Parser(const QString &text, const QList<FieldInfo> &fields, const QString &source, QList<int> *used = nullptr)
        : m_text(text), m_fields(fields), m_source(source), m_toks(tokenize(text, source)), m_used(used)
    {
    }

    Predicate parseAll()
    {
        Condition c = parseOr();
        // A complete condition may be followed by more text, as in "a = 1 b = 2"; without this
        // check the rest would be silently ignored.
        if (peek().kind != Tok::End)
            fail(m_source, MessageSource::sharedText(QStringLiteral("FilterExtraText")).arg(m_text.mid(peek().pos)), m_text);
        // Three values become two here: a row for which the condition is Unknown is not selected.
        // This has to stay at the outermost level, or a Not further in would turn Unknown into
        // True.
        return [c = std::move(c)](const Row &row) { return c(row) == Truth::True; };
    }

    // Reads field [Asc|Desc], separated by commas, with the first key as the leading one. A
    // trailing comma is an error, as the loop then expects another field and meets the end.
    QList<SortKey> parseSortList()
    {
        QList<SortKey> keys;
        for (;;) {
            const Token t = next();
            if (t.kind != Tok::Ident)
                fail(m_source, MessageSource::sharedText(QStringLiteral("FilterSortFieldMissing")), m_text);
            SortKey k;
            k.field = field(t.text);
            if (isKeyword(peek(), "ASC")) next();
            else if (isKeyword(peek(), "DESC")) { next(); k.descending = true; }
            keys.append(k);
            if (peek().kind == Tok::Comma) { next(); continue; }
            if (peek().kind != Tok::End)
                fail(m_source, MessageSource::sharedText(QStringLiteral("FilterExtraText")).arg(m_text.mid(peek().pos)), m_text);
            return keys;
        }
    }

private:
    // Always valid to call, since next stops on the End token.
    const Token &peek() const { return m_toks.at(m_pos); }
    // Stays on the last token instead of running past it, so reading on at the end returns End
    // again and leads to an ordinary error message.
    Token next() { return m_toks.at(m_pos < m_toks.size() - 1 ? m_pos++ : m_pos); }

    int field(const QString &name)
    {
        const int f = resolveField(name, m_fields);
        if (f < 0)
            throw DbError(DbError::FieldNotFound, m_source, MessageSource::sharedText(QStringLiteral("RowSetFieldMissing")).arg(name));
        // Collects each column once, in the order of first use. The caller's list is added to, not
        // cleared, and keeps what was noted before a later failure.
        if (m_used && !m_used->contains(f))
            m_used->append(f);
        return f;
    }

    // A chain of Or (or And) is one list tried in order, not a nest of pairs, so a long chain costs
    // no stack when it is evaluated or freed.
    Condition parseOr()
    {
        std::vector<Condition> terms;
        terms.push_back(parseAnd());
        while (isKeyword(peek(), "OR")) {
            next();
            terms.push_back(parseAnd());
        }
        // A single term goes back unwrapped, so plain comparisons don't pay for an extra call per
        // row.
        if (terms.size() == 1)
            return std::move(terms.front());
        return [t = std::move(terms)](const Row &row) {
            Truth result = Truth::False;
            for (const Condition &c : t) {
                const Truth x = c(row);
                if (x == Truth::True)
                    return x;
                // Unknown is remembered but doesn't stop the loop, as a later True still decides:
                // Unknown Or True is True, Unknown Or False is Unknown.
                if (x == Truth::Unknown)
                    result = x;
            }
            return result;
        };
    }

    Condition parseAnd()
    {
        std::vector<Condition> terms;
        terms.push_back(parseUnary());
        while (isKeyword(peek(), "AND")) {
            next();
            terms.push_back(parseUnary());
        }
        if (terms.size() == 1)
            return std::move(terms.front());
        return [t = std::move(terms)](const Row &row) {
            Truth result = Truth::True;
            for (const Condition &c : t) {
                const Truth x = c(row);
                if (x == Truth::False)
                    return x;
                // The mirror of Or: Unknown And False is False, so the remaining terms must still
                // be looked at.
                if (x == Truth::Unknown)
                    result = x;
            }
            return result;
        };
    }

    // Brackets and Not nest: each level costs stack when parsed and evaluated.
    class Level {
    public:
        explicit Level(Parser &p) : m_p(p)
        {
            // Level 200 is accepted and 201 fails. If this throws, the destructor doesn't run and
            // the count stays raised, which has no effect because the parse ends there.
            if (++m_p.m_depth > kMaxDepth)
                fail(m_p.m_source, MessageSource::sharedText(QStringLiteral("FilterNestedTooDeep")).arg(kMaxDepth), m_p.m_text);
        }
        ~Level() { --m_p.m_depth; }

    private:
        Parser &m_p;
    };

    // Not takes just the next unary term: "Not a = 1 And b = 2" means (Not a = 1) And b = 2.
    Condition parseUnary()
    {
        if (isKeyword(peek(), "NOT")) {
            next();
            Level level(*this);
            Condition inner = parseUnary();
            return [c = std::move(inner)](const Row &row) {
                const Truth t = c(row);
                return t == Truth::Unknown ? t : known(t == Truth::False);
            };
        }
        if (peek().kind == Tok::LParen) {
            next();
            // Lives until the closing parenthesis has been read, so the depth counts the levels
            // open at the moment, not all parentheses in the text.
            Level level(*this);
            Condition inner = parseOr();
            if (peek().kind != Tok::RParen)
                fail(m_source, MessageSource::sharedText(QStringLiteral("FilterParenthesesUnpaired")), m_text);
            next();
            return inner;
        }
        return parseComparison();
    }

    // Reads field, operator and literal, in that order; a field on the right side is not accepted.
    // Literals are checked against the declared type here, so a mistake is reported at once and
    // not for each row.
    Condition parseComparison()
    {
        // Counted over the whole expression, since a flat chain of And or Or isn't held back by
        // the depth limit.
        if (++m_comparisons > kMaxComparisons)
            fail(m_source, MessageSource::sharedText(QStringLiteral("FilterTooManyConditions")).arg(kMaxComparisons), m_text);
        const Token name = next();
        // And and Or in this place mean that an operand is missing, as in "a = 1 And Or b = 2". A
        // field with such a name has to be bracketed.
        if (name.kind != Tok::Ident || isKeyword(name, "AND") || isKeyword(name, "OR"))
            fail(m_source, MessageSource::sharedText(QStringLiteral("FilterFieldNameMissing")), m_text);
        Leaf leaf;
        leaf.field = field(name.text);
        const QMetaType declared = m_fields.at(leaf.field).type;

        if (isKeyword(peek(), "IS")) {
            next();
            bool negate = false;
            if (isKeyword(peek(), "NOT")) { next(); negate = true; }
            if (!isKeyword(peek(), "NULL"))
                fail(m_source, MessageSource::sharedText(QStringLiteral("FilterIsNeedsNull")), m_text);
            next();
            leaf.op = negate ? Op::IsNotNull : Op::IsNull;
            return [leaf](const Row &row) { return leaf.truth(row); };
        }
        bool notLike = false;
        // After a field name, Not is valid only before Like; a general negation stands before the
        // field.
        if (isKeyword(peek(), "NOT")) {
            next();
            notLike = true;
            if (!isKeyword(peek(), "LIKE"))
                fail(m_source, MessageSource::sharedText(QStringLiteral("FilterNotNeedsLike")), m_text);
        }
        const Token op = next();
        if (isKeyword(op, "LIKE")) {
            leaf.op = notLike ? Op::NotLike : Op::Like;
        } else if (op.kind == Tok::Op) {
            // == and != need no entry because the tokenizer has already rewritten them. + and -
            // arrive as operator tokens too, but are not in the table and are refused.
            static const QHash<QString, Op> ops = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt},
                                                   {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
            auto it = ops.find(op.text);
            if (it == ops.end())
                fail(m_source, MessageSource::sharedText(QStringLiteral("FilterOperatorUnknown")).arg(op.text), m_text);
            leaf.op = *it;
        } else {
            fail(m_source, MessageSource::sharedText(QStringLiteral("FilterOperatorMissing")).arg(name.text), m_text);
        }

        // the value
        Token v = next();
        QString signText;
        // Joins a sign to its number, even with a space between. The plus is dropped: "+5" gives
        // "5", "- 5" gives "-5".
        if (v.kind == Tok::Op && (v.text == u"-" || v.text == u"+")) {
            signText = v.text;
            v = next();
            if (v.kind != Tok::Number)
                fail(m_source, MessageSource::sharedText(QStringLiteral("FilterSignNeedsNumber")), m_text);
        }
        switch (v.kind) {
        case Tok::Text:
            leaf.kind = Lit::Text;
            leaf.text = v.text;
            // All readings of the text are worked out once here; evaluation then picks the one
            // that suits the value in the row.
            leaf.number = v.text.trimmed().toDouble(&leaf.numberOk);
            leaf.dateOk = parseDateText(v.text, leaf.date);
            // Like is exempt, because a pattern such as '12*' on a number field is neither a
            // number nor meant to be one.
            if (leaf.op != Op::Like && leaf.op != Op::NotLike) {
                if (isNumericType(declared) && !leaf.numberOk)
                    fail(m_source, MessageSource::sharedText(QStringLiteral("FilterNumberField")).arg(name.text, v.text), m_text);
                if (isDateType(declared) && !leaf.dateOk)
                    fail(m_source, MessageSource::sharedText(QStringLiteral("FilterDateField")).arg(name.text, v.text), m_text);
            }
            break;
        case Tok::Number: {
            leaf.kind = Lit::Number;
            leaf.text = signText == u"-" ? u'-' + v.text : v.text;
            bool ok = false;
            // The tokenizer checks a number only roughly, so this conversion is what rejects a
            // token with several dots.
            leaf.number = leaf.text.toDouble(&ok);
            if (!ok)
                fail(m_source, MessageSource::sharedText(QStringLiteral("FilterNumberUnknown")).arg(v.text), m_text);
            leaf.numberOk = true;
            break;
        }
        case Tok::Date:
            leaf.kind = Lit::Date;
            leaf.text = v.text;
            if (!parseDateText(v.text, leaf.date))
                fail(m_source, MessageSource::sharedText(QStringLiteral("FilterDateUnknown")).arg(v.text), m_text);
            leaf.dateOk = true;
            break;
        case Tok::Ident:
            if (isKeyword(v, "NULL")) {
                leaf.kind = Lit::Null;
                // Equality with Null is rewritten into the null tests, so it gives True or False.
                // Left as an ordinary comparison, it could not select any row. Other operators
                // with Null are refused.
                if (leaf.op == Op::Eq) leaf.op = Op::IsNull;
                else if (leaf.op == Op::Ne) leaf.op = Op::IsNotNull;
                else fail(m_source, MessageSource::sharedText(QStringLiteral("FilterNullOperator")), m_text);
                break;
            }
            if (isKeyword(v, "TRUE") || isKeyword(v, "FALSE")) {
                leaf.kind = Lit::Bool;
                leaf.boolean = isKeyword(v, "TRUE");
                leaf.text = v.text;
                break;
            }
            // A bare word is refused instead of being read as text or as a field. The call doesn't
            // return, so the default case below isn't reached from here.
            fail(m_source, MessageSource::sharedText(QStringLiteral("FilterValueNeedsQuotes")).arg(v.text), m_text);
        default:
            fail(m_source, MessageSource::sharedText(QStringLiteral("FilterValueMissing")).arg(name.text), m_text);
        }
        if (leaf.op == Op::Like || leaf.op == Op::NotLike) {
            if (leaf.kind == Lit::Null || leaf.kind == Lit::Date)
                fail(m_source, MessageSource::sharedText(QStringLiteral("FilterLikeNeedsText")), m_text);
            // Compiled once for all rows. A number or boolean literal serves as a pattern by its
            // text as typed.
            leaf.like = compileLike(leaf.text);
        }
        // The leaf is captured by value, so the closure stays usable after the parser is gone.
        return [leaf](const Row &row) { return leaf.truth(row); };
    }

    QString m_text;
    const QList<FieldInfo> &m_fields;
    QString m_source;
    QList<Token> m_toks;
    QList<int> *m_used = nullptr;
    int m_pos = 0;
    int m_depth = 0;
    int m_comparisons = 0;
    // Far above what a person or the query window writes, far below what exhausts the stack or
    // the memory of a workstation.
    static constexpr int kMaxDepth = 200;
    static constexpr int kMaxComparisons = 20000;
};

} // namespace

bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Bool counts as a number, so a true value is compared as 1.
bool isNumericType(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// out is meaningful only if the result is true. A date becomes the start of that day in local
// time, so it equals a bare date literal; a time without a date is not converted.
bool toDateTime(const QVariant &v, QDateTime &out)
{
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: out = v.toDateTime(); return out.isValid();
    case QMetaType::QDate: out = v.toDate().startOfDay(); return out.isValid();
    case QMetaType::QString: return parseDateText(*static_cast<const QString *>(v.constData()), out);
    default: return false;
    }
}

// Blank text gives an empty Predicate, not one that accepts every row, so the caller has to tell
// the two apart before calling it.
Predicate parseCondition(const QString &text, const QList<FieldInfo> &fields, const QString &source,
                         QList<int> *usedFields)
{
    if (text.trimmed().isEmpty())
        return {};
    Parser p(text, fields, source, usedFields);
    return p.parseAll();
}

// Blank text gives an empty list, meaning no keys. A field named twice stays in the list twice.
QList<SortKey> parseSort(const QString &text, const QList<FieldInfo> &fields, const QString &source)
{
    if (text.trimmed().isEmpty())
        return {};
    Parser p(text, fields, source);
    return p.parseSortList();
}

// Orders by folded UTF-16 units, not by the rules of a language, and returns -1, 0 or 1. "ABC" and
// "abc" are equal, and a text that is the beginning of another comes first.
int compareText(QStringView a, QStringView b)
{
    const char16_t *pa = a.utf16(), *pb = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = pa[i], y = pb[i];
        if (x == y)
            continue;
        const char16_t fx = fold(x), fy = fold(y);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Packs four folded units into one number, the first in the highest bits, so comparing two keys
// agrees with compareText wherever they differ: "Ab" gives 0x0061006200000000. Equal keys prove
// nothing about what follows the four units, so the comparison must then go on. Missing units
// count as 0, which puts the shorter text first.
quint64 textPrefixKey(QStringView a, int from)
{
    quint64 key = 0;
    for (int i = from; i < from + 4; ++i)
        key = (key << 16) | (i < a.size() ? fold(a.utf16()[i]) : 0);
    return key;
}

// Compiles the pattern on each call, which suits a single test; a parsed condition keeps its
// compiled pattern.
bool likeMatch(QStringView text, QStringView pattern)
{
    return matchLike(text, compileLike(pattern.toString()));
}

// Gives a three-way order for values of mixed types, trying the most specific reading first and
// plain text last. Nulls come before all other values and equal each other, unlike in a condition,
// because a sort needs a definite place for them.
int compareValues(const QVariant &a, const QVariant &b)
{
    const bool na = isNullValue(a), nb = isNullValue(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    const QMetaType ta = a.metaType(), tb = b.metaType();
    const QString *sa = stringIn(a), *sb = stringIn(b);
    // Two texts are compared as text even if both look like numbers, so "10" comes before "9".
    if (sa && sb)
        return compareText(*sa, *sb);
    const bool numA = isNumericType(ta), numB = isNumericType(tb);
    if (numA && numB) {
        const int ia = ta.id(), ib = tb.id();
        const bool intA = ia != QMetaType::Double && ia != QMetaType::Float;
        const bool intB = ib != QMetaType::Double && ib != QMetaType::Float;
        // Integers stay integers, because a double can't tell neighbours above 2^53 apart:
        // 9007199254740993 and 9007199254740992 would come out equal. Comparing instead of
        // subtracting also avoids overflow.
        if (intA && intB) {
            const qlonglong x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return sign(a.toDouble() - b.toDouble());
    }
    if (isDateType(ta) || isDateType(tb)) {
        QDateTime x, y;
        // If either side can't be read as a date, the attempt is dropped and the later rules
        // apply. Two plain times take this way and end in the text comparison.
        if (toDateTime(a, x) && toDateTime(b, y))
            return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (numA || numB) {
        // The flags start as true because a numeric side needs no conversion and leaves its flag
        // alone.
        bool okA = true, okB = true;
        const double x = numA ? a.toDouble() : a.toString().trimmed().toDouble(&okA);
        const double y = numB ? b.toDouble() : b.toString().trimmed().toDouble(&okB);
        if (okA && okB)
            return sign(x - y);
    }
    // Bytes are compared exactly; the text comparison below would ignore case in them.
    if (ta.id() == QMetaType::QByteArray && tb.id() == QMetaType::QByteArray) {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // The last resort may return numbers other than -1 and 1, so callers should look at the sign
    // only.
    return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}

} // namespace RowSetExpression
