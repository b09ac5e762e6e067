// The checks made before a value is written to a column of a registered table (see Schema.h):
// every INSERT or UPDATE statement that binds values straight to columns, the record set's writes
// among them, goes through checkValue.
#include "Schema.h"

#include "CodePage.h"
#include "DbError.h"
#include "MessageSource.h"
#include "RowSetExpression.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QVector>

namespace Schema {

void checkValue(const ColumnRule &rule, const QVariant &value, const QString &source)
{
    const int type = value.metaType().id();
    const bool isNull = RowSetExpression::isNullValue(value)
                        || (type == QMetaType::QDateTime && value.toDateTime().isNull());
    if (isNull) {
        if (rule.required)
            throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("ColumnRequired")).arg(rule.column));
        return;
    }
    if (rule.date) {
        // A date value that is no date (30 February: Qt keeps no such date, so it is not valid)
        // and a text that reads as no date are refused, never stored as a null or as given.
        if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
            QDateTime d;
            if (!RowSetExpression::toDateTime(value, d))
                throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("DateInvalid")));
        } else if (type == QMetaType::QString) {
            const QString &text = *static_cast<const QString *>(value.constData());
            QDateTime d;
            if (!text.trimmed().isEmpty() && !(RowSetExpression::toDateTime(value, d) && d.isValid()))
                throw DbError(DbError::Other, source,
                              MessageSource::sharedText(QStringLiteral("ColumnDateInvalid")).arg(rule.column, text));
        }
    }
    if (rule.width > 0 && type == QMetaType::QString) {
        const int bytes = CodePage::byteLength(*static_cast<const QString *>(value.constData()));
        if (bytes > rule.width)
            throw DbError(DbError::TooLong, source,
                          MessageSource::sharedText(QStringLiteral("ColumnTooLong")).arg(rule.column).arg(bytes).arg(rule.width));
    }
}

namespace {

// ------------------------------------------------------------------ reading a statement

enum class Tok { Word, Param, Open, Close, Comma, Equals, Dot, Other, End };

struct Token {
    Tok kind = Tok::End;
    QString text;   // a word's name (a quoted name without its quotes)
    bool quoted = false;
};

// The statement's tokens, as far as finding its placeholders and the columns they go to needs:
// texts and comments are passed over whole, so a "?" inside them is no placeholder.
QVector<Token> tokenize(const QString &sql)
{
    QVector<Token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto isWordStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto isWordPart = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A text or a quoted name; a doubled quote stands for itself.
            QString text;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        text += c;
                        ++j;
                        continue;
                    }
                    break;
                }
                text += sql.at(j);
            }
            out.append({c == QLatin1Char('"') ? Tok::Word : Tok::Other, text, true});
            i = j + 1;
        } else if (isWordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isWordPart(sql.at(j)))
                ++j;
            out.append({Tok::Word, sql.mid(i, j - i), false});
            i = j;
        } else {
            Tok kind = Tok::Other;
            switch (c.unicode()) {
            case '?': kind = Tok::Param; break;
            case '(': kind = Tok::Open; break;
            case ')': kind = Tok::Close; break;
            case ',': kind = Tok::Comma; break;
            case '=': kind = Tok::Equals; break;
            case '.': kind = Tok::Dot; break;
            default: break;
            }
            out.append({kind, QString(c), false});
            ++i;
        }
    }
    return out;
}

bool isKeyword(const Token &t, const char *word)
{
    return t.kind == Tok::Word && !t.quoted && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Which bound value goes straight to which column: (index of the value, column).
struct Plan {
    QString table;
    QVector<QPair<int, QString>> columns;
};

// A statement's plan with the rules of its columns, as the schema stood at `generation`: the
// values that go to a column without rule are left out.
struct Checks {
    QVector<QPair<int, ColumnRule>> rules;
    int generation = -1;
};

Checks checksOf(const Plan &plan)
{
    Checks c;
    c.generation = generation();
    for (const auto &[index, column] : plan.columns) {
        ColumnRule rule = columnRule(plan.table, column);
        if (!rule.column.isEmpty())
            c.rules.append({index, std::move(rule)});
    }
    return c;
}

class Reader {
public:
    explicit Reader(const QVector<Token> &toks) : m_toks(toks) {}

    Plan read()
    {
        Plan plan;
        if (isKeyword(peek(), "INSERT"))
            readInsert(plan);
        else if (isKeyword(peek(), "UPDATE"))
            readUpdate(plan);
        return plan;
    }

private:
    const Token &peek() const
    {
        static const Token end;
        return m_pos < m_toks.size() ? m_toks.at(m_pos) : end;
    }
    const Token &next()
    {
        const Token &t = peek();
        if (m_pos < m_toks.size()) {
            if (t.kind == Tok::Param)
                ++m_param;
            ++m_pos;
        }
        return t;
    }
    // A name, perhaps qualified ("schema.table"): its last part, or "" when there is none.
    QString name()
    {
        if (peek().kind != Tok::Word)
            return {};
        QString n = next().text;
        while (peek().kind == Tok::Dot) {
            next();
            if (peek().kind != Tok::Word)
                return {};
            n = next().text;
        }
        return n;
    }
    // One item of a list, up to the comma or closing parenthesis (or stop word) at its level: the
    // index of its value when it is a lone placeholder, else -1.
    int item(const char *stopWord = nullptr)
    {
        int depth = 0;
        int count = 0;
        int lone = -1;
        for (;;) {
            const Token &t = peek();
            if (t.kind == Tok::End)
                break;
            if (depth == 0 && (t.kind == Tok::Comma || t.kind == Tok::Close))
                break;
            if (depth == 0 && stopWord && (isKeyword(t, stopWord) || isKeyword(t, "RETURNING") || isKeyword(t, "FROM")))
                break;
            if (t.kind == Tok::Open)
                ++depth;
            else if (t.kind == Tok::Close)
                --depth;
            const bool param = t.kind == Tok::Param;
            next();
            if (param)
                lone = m_param;
            ++count;
        }
        return count == 1 ? lone : -1;
    }
    void readInsert(Plan &plan)
    {
        next();
        if (!isKeyword(next(), "INTO"))
            return;
        const QString table = name();
        if (table.isEmpty() || peek().kind != Tok::Open)
            return;
        next();
        QStringList columns;
        for (;;) {
            const QString c = name();
            if (c.isEmpty())
                return;
            columns << c;
            const Token &t = next();
            if (t.kind == Tok::Close)
                break;
            if (t.kind != Tok::Comma)
                return;
        }
        if (!isKeyword(next(), "VALUES"))
            return;
        Plan found{table, {}};
        for (;;) {
            if (next().kind != Tok::Open)
                return;
            for (int k = 0;; ++k) {
                const int value = item();
                if (k >= columns.size())
                    return;
                if (value >= 0)
                    found.columns.append({value, columns.at(k)});
                const Token &t = next();
                if (t.kind == Tok::Close) {
                    if (k + 1 != columns.size())
                        return;
                    break;
                }
                if (t.kind != Tok::Comma)
                    return;
            }
            if (peek().kind != Tok::Comma)
                break;
            next();
        }
        plan = found;
    }
    void readUpdate(Plan &plan)
    {
        next();
        if (isKeyword(peek(), "ONLY"))
            next();
        const QString table = name();
        if (isKeyword(peek(), "AS"))
            next();
        if (peek().kind == Tok::Word && !isKeyword(peek(), "SET"))
            next();   // the table's alias
        if (table.isEmpty() || !isKeyword(next(), "SET"))
            return;
        Plan found{table, {}};
        for (;;) {
            const QString column = name();
            if (column.isEmpty() || next().kind != Tok::Equals)
                break;   // "(a, b) = (...)" and the like: the values up to here are known
            const int value = item("WHERE");
            if (value >= 0)
                found.columns.append({value, column});
            if (peek().kind != Tok::Comma)
                break;
            next();
        }
        plan = found;
    }

    const QVector<Token> &m_toks;
    int m_pos = 0;
    int m_param = -1;   // index of the last placeholder passed
};

// Statements are read once each, and their columns' rules looked up once per schema generation;
// the program runs the same texts again and again.
struct PlanCache {
    QMutex mutex;
    QHash<QString, std::pair<Plan, Checks>> plans;
};
PlanCache &cache()
{
    static PlanCache c;
    return c;
}

bool writes(const QString &sql)
{
    const QStringView s = QStringView(sql).trimmed();
    return s.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive)
           || s.startsWith(QLatin1String("UPDATE"), Qt::CaseInsensitive);
}

} // namespace

void checkStatementValues(const QString &sql, const QVariantList &params, const QString &source)
{
    if (params.isEmpty() || !writes(sql))
        return;
    Checks checks;
    {
        PlanCache &c = cache();
        QMutexLocker lock(&c.mutex);
        auto it = c.plans.find(sql);
        if (it == c.plans.end()) {
            if (c.plans.size() >= 1024)
                c.plans.clear();
            Plan plan = Reader(tokenize(sql)).read();
            Checks found = checksOf(plan);
            it = c.plans.insert(sql, {std::move(plan), std::move(found)});
        } else if (it->second.generation != generation()) {
            it->second = checksOf(it->first);
        }
        checks = it->second;
    }
    for (const auto &[index, rule] : std::as_const(checks.rules))
        if (index < params.size())
            checkValue(rule, params.at(index), source);
}

} // namespace Schema
