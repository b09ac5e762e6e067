/*
 * Collects condition rows for a query form and turns them into one filter string. prepare loads
 * the field, comparison and connective lists, each a pipe list of caption and code in turn, and
 * starts an empty row set. Command checks and stores rows as the captions typed; codes are looked
 * up only when BuildConditionString joins the rows. An accepted condition is kept in m_result and
 * sent out through Query, and ShowMe returns it when the form closes. ShowQuery wraps all this for
 * a caller who has just a callback.
 */
#include "clsQuery.h"

#include "AppContext.h"
#include "AppUtilities.h"
#include "CodePage.h"
#include "DbError.h"
#include "Prompt.h"
#include "RowSetExpression.h"
#include "frmQueryForm.h"
#include "modLanguage.h"

#include <QDateTime>
#include <QRegularExpression>
#include <optional>

namespace {

const QString kSource = QStringLiteral("clsQuery");
// rowInput and writeRow address these columns by position, 0 to 3, so the order here must match
// theirs.
const QStringList kConditionFields = {QStringLiteral("QueryFieldName"), QStringLiteral("ArithmeticCondition"),
                                      QStringLiteral("QueryValue"), QStringLiteral("LogicCondition")};

// Values typed with a Chinese input method may carry full-width digits and signs ("２０２４－０９").
QString normalized(const QString &value)
{
    // Form KC maps full-width characters to their plain forms, so "２０２４－０９" becomes "2024-09". The
    // second trim removes spaces that the mapping itself can produce at the ends.
    return value.trimmed().normalized(QString::NormalizationForm_KC).trimmed();
}

QString quoted(const QString &text)
{
    QString doubled = text;
    // Doubling keeps a quote inside the text from ending the literal: O'Neil becomes 'O''Neil'.
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

// A number as the filter reads it: digits with an optional sign and decimal point.
std::optional<QString> numberLiteral(const QString &value)
{
    // At least one digit is required, so a lone sign or point is refused. The value stays text
    // throughout and loses no digits to rounding: "+5." comes out as "5" and "-.5" stays "-.5".
    static const QRegularExpression re(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    QString v = normalized(value);
    if (!re.match(v).hasMatch())
        return std::nullopt;
    if (v.startsWith(u'+'))
        v.remove(0, 1);
    if (v.endsWith(u'.'))
        v.chop(1);
    return v;
}

// hasTime tells a typed midnight from a date without a time: "2024-9-1 0:00" is one instant,
// "2024-9-1" a whole day.
struct DateValue {
    QDateTime when;
    bool hasTime = false;
};

// The date forms a user types: 2024-09-01, 2024/9/1, 2024.9.1, 2024年9月1日, each with an optional
// time of day.
std::optional<DateValue> dateValue(const QString &value)
{
    static const char *const dateForms[] = {"yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyy年M月d日"};
    static const char *const timeForms[] = {"", " H:m:s", " H:m"};
    // simplified() reduces inner runs of blanks to one space, which is what the time forms expect
    // between date and time.
    const QString v = normalized(value).simplified();
    if (v.isEmpty())
        return std::nullopt;
    for (const char *d : dateForms) {
        for (const char *t : timeForms) {
            const QString form = QString::fromUtf8(d) + QLatin1String(t);
            // The whole text must match the form and name a real day, so 2024-2-30 fails under all
            // forms and the function returns nothing.
            const QDateTime when = QDateTime::fromString(v, form);
            if (when.isValid())
                return DateValue{when, *t != '\0'};
        }
    }
    return std::nullopt;
}

QString dateLiteral(const QDateTime &when, bool withTime)
{
    return u'#' + when.toString(withTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd"))
        + u'#';
}

// A bare pattern for "包含" on numbers and dates may only hold what their shown text holds.
bool fitsPattern(const QString &value, clsQuery::FieldKind kind)
{
    // Both patterns accept empty text and fragments such as "2024-09", because a partial match
    // needs no complete number or date.
    static const QRegularExpression numberChars(QStringLiteral("^[0-9.+-]*$"));
    static const QRegularExpression dateChars(QStringLiteral("^[0-9 :/-]*$"));
    const QString v = normalized(value);
    switch (kind) {
    case clsQuery::FieldKind::Number: return numberChars.match(v).hasMatch();
    case clsQuery::FieldKind::Date: return dateChars.match(v).hasMatch();
    case clsQuery::FieldKind::Text: return true;
    }
    return true;
}

bool isLike(const QString &comparisonCode)
{
    // Searching for the word inside the code also catches a negated form such as "not like".
    return comparisonCode.toLower().contains(QStringLiteral("like"));
}

QString messageText(const QString &key)
{
    return modLanguage::GetMessageText(QString(), key);
}

// The catalogue gives no lists on a code page that is neither 936 nor 950; the program then speaks
// Simplified Chinese, as every other window does.
template <typename F>
auto inChineseScript(F read)
{
    const int page = CodePage::current();
    if (page == CodePage::Simplified || page == CodePage::Traditional)
        return read();
    // The result is built before pin goes out of scope, so the list is read while the page is
    // still pinned.
    CodePage::Pin pin(CodePage::Simplified);
    return read();
}

} // namespace

clsQuery::clsQuery(QObject *parent) : QObject(parent)
{
    // Lists and row set exist from the start, so Command can be called without ShowMe having run.
    prepare(QString());
}

clsQuery::~clsQuery()
{
    if (m_QueryForm)
        m_QueryForm->done(0);
}

// Captions stand at the even positions: "Name|name|Age|age" gives Name and Age. The early return
// is needed because splitting an empty string yields one empty item.
QStringList clsQuery::captionsOf(const QString &pipeList)
{
    QStringList captions;
    if (pipeList.isEmpty())
        return captions;
    const QStringList items = pipeList.split(u'|');
    for (int i = 0; i < items.size(); i += 2)
        captions.append(items.at(i).trimmed());
    return captions;
}

// Drops the earlier rows and result, so each ShowMe starts afresh. The field types and declared
// kinds are kept, which lets a caller set them before showing the form.
void clsQuery::prepare(const QString &strFormName)
{
    m_fieldList = inChineseScript([&] { return modLanguage::GetQueryFieldList(strFormName); });
    m_compareList = inChineseScript([] { return modLanguage::GetCompareOperatorList(); });
    m_logicList = inChineseScript([] { return modLanguage::GetLogicOperatorList(); });
    m_conditions = std::make_unique<RowSet>();
    for (const QString &name : kConditionFields)
        m_conditions->appendField(name);
    m_conditions->open();
    m_result.clear();
}

void clsQuery::setFields(const QList<RowSet::Field> &fields)
{
    m_fields = fields;
}

void clsQuery::setFieldKind(const QString &column, FieldKind kind)
{
    // The key is stored in lower case to match the lookup in fieldKind; declaring a column again
    // replaces its kind.
    m_declared.insert(column.toLower(), kind);
}

// A declared kind wins over the column's data type. A column found in neither place counts as
// text, so its value is not checked and is written in quotes.
clsQuery::FieldKind clsQuery::fieldKind(const QString &column) const
{
    const auto declared = m_declared.constFind(column.toLower());
    if (declared != m_declared.constEnd())
        return *declared;
    for (const RowSet::Field &f : m_fields) {
        if (f.name.compare(column, Qt::CaseInsensitive) != 0)
            continue;
        if (RowSetExpression::isNumericType(f.type))
            return FieldKind::Number;
        const int id = f.type.id();
        if (id == QMetaType::QDate || id == QMetaType::QDateTime)
            return FieldKind::Date;
        return FieldKind::Text;
    }
    return FieldKind::Text;
}

QString clsQuery::listText(const QString &listName) const
{
    if (listName == u"QueryField")
        return m_fieldList;
    if (listName == u"ArithmeticCondition")
        return m_compareList;
    if (listName == u"LogicCondition")
        return m_logicList;
    return QString();
}

// Accepts either a caption or a code. With the list "等于|=", the caption matches at position 0 and
// yields the item after it, while "=" matches at the odd position 1 and yields itself. The first
// match wins, case counts, and an empty result means the text is unknown.
QString clsQuery::GetConditionCode(const QString &text, const QString &listName) const
{
    const QString list = listText(listName);
    if (list.isEmpty())
        return QString();
    const QStringList items = list.split(u'|');
    const QString wanted = text.trimmed();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).trimmed() != wanted)
            continue;
        if (i % 2 == 1)
            return items.at(i).trimmed();
        return i + 1 < items.size() ? items.at(i + 1).trimmed() : QString();
    }
    return QString();
}

QString clsQuery::CheckQueryField(const QString &field) const
{
    const QString f = field.trimmed();
    if (f.isEmpty() || GetConditionCode(f, QStringLiteral("QueryField")).isEmpty())
        return QStringLiteral("QueryFieldNameError");
    return QString();
}

// Returns a message key, or an empty string when the value fits. Text takes any value, even an
// empty one. For numbers and dates the comparison matters: "2024-09" passes with a like comparison
// but fails with "=", which needs a full date.
QString clsQuery::CheckQueryValue(const Input &input) const
{
    const FieldKind kind = fieldKind(GetConditionCode(input.field, QStringLiteral("QueryField")));
    const QString comparison = GetConditionCode(input.comparison, QStringLiteral("ArithmeticCondition"));
    const QString notFitting = kind == FieldKind::Number ? QStringLiteral("QueryValueNotNumber")
                                                         : QStringLiteral("QueryValueNotDate");
    if (kind == FieldKind::Text)
        return QString();
    if (isLike(comparison))
        return fitsPattern(input.value, kind) ? QString() : notFitting;
    if (kind == FieldKind::Number)
        return numberLiteral(input.value) ? QString() : notFitting;
    return dateValue(input.value) ? QString() : notFitting;
}

QString clsQuery::conditionOf(const Input &input) const
{
    const QString field = GetConditionCode(input.field, QStringLiteral("QueryField"));
    const QString comparison = GetConditionCode(input.comparison, QStringLiteral("ArithmeticCondition"));
    const QString value = input.value.trimmed();
    const QString head = field + u' ' + comparison + u' ';
    if (isLike(comparison))
        return head + quoted(u'%' + value + u'%');

    switch (fieldKind(field)) {
    case FieldKind::Number:
        // A value that cannot be read as its kind drops out of the switch and ends up as a quoted
        // literal, so raw input never enters the filter unquoted.
        if (const auto number = numberLiteral(value))
            return head + *number;
        break;
    case FieldKind::Date:
        if (const auto date = dateValue(value)) {
            if (date->hasTime)
                return head + dateLiteral(date->when, true);
            // A date without a time of day stands for the whole day: stored values carry their time.
            const QString day = dateLiteral(date->when, false);
            // The day is treated as a half-open range up to the start of the next: 2024-12-31 ends
            // before #2025-01-01#.
            const QString next = dateLiteral(date->when.addDays(1), false);
            // For 2024-09-01 this gives (d >= #2024-09-01# And d < #2024-09-02#). The brackets
            // here and in the next case keep the pair together when a connective joins it to other
            // rows.
            if (comparison == u"=")
                return QStringLiteral("(%1 >= %2 And %1 < %3)").arg(field, day, next);
            if (comparison == u"<>")
                return QStringLiteral("(%1 < %2 Or %1 >= %3)").arg(field, day, next);
            // Later than a day means from the next day on; otherwise 15:00 on the day itself would
            // already count as later.
            if (comparison == u">")
                return QStringLiteral("%1 >= %2").arg(field, next);
            return head + day;
        }
        break;
    case FieldKind::Text:
        break;
    }
    return head + quoted(value);
}

clsQuery::Input clsQuery::rowInput(int viewRow) const
{
    Input in;
    const auto text = [&](int f) { return m_conditions->valueAt(viewRow, f).toString().trimmed(); };
    in.field = text(0);
    in.comparison = text(1);
    in.value = text(2);
    in.connective = text(3);
    return in;
}

QString clsQuery::BuildConditionString() const
{
    QString text;
    const int n = m_conditions->recordCount();
    for (int row = 0; row < n; ++row) {
        const Input in = rowInput(row);
        text += conditionOf(in);
        // The connective belongs between a row and its successor, so the last row's is left out.
        // It stays stored and takes effect once another row follows.
        if (row + 1 < n)
            text += u' ' + GetConditionCode(in.connective, QStringLiteral("LogicCondition")) + u' ';
    }
    return text;
}

// Writes into the current row, so the caller must have added or selected one first.
void clsQuery::writeRow(const Input &input)
{
    m_conditions->setValue(0, input.field.trimmed());
    m_conditions->setValue(1, input.comparison.trimmed());
    m_conditions->setValue(2, input.value.trimmed());
    m_conditions->setValue(3, input.connective.trimmed());
}

void clsQuery::refuse(const QString &key, const QString &detail) const
{
    QString text = messageText(key);
    if (!detail.isEmpty())
        text = text.arg(detail);
    // The form pointer is null when Command is used without ShowMe; the box then has no parent.
    Prompt::critical(text, messageText(QStringLiteral("CriticalFormCaption")), m_QueryForm.data());
}

clsQuery::Outcome clsQuery::Command(const QString &word, const Input &input)
{
    const QString command = word.toLower();
    // Counted before any change, so rows - 1 below is the index of the last row when none is
    // current.
    const int rows = m_conditions->recordCount();

    if (command == u"new" || command == u"modify") {
        if (command == u"modify" && rows == 0)
            return Outcome::Nothing;
        // The field comes first because the value is judged by that field's kind. Both checks run
        // before addNew, so refused input leaves no blank row behind.
        if (const QString key = CheckQueryField(input.field); !key.isEmpty()) {
            refuse(key);
            return Outcome::FieldRefused;
        }
        if (const QString key = CheckQueryValue(input); !key.isEmpty()) {
            refuse(key);
            return Outcome::ValueRefused;
        }
        if (command == u"new")
            m_conditions->addNew();
        else if (m_conditions->currentRow() < 0)
            m_conditions->setCurrentRow(rows - 1);
        writeRow(input);
        return Outcome::Done;
    }
    if (command == u"delete") {
        if (rows == 0)
            return Outcome::Nothing;
        if (m_conditions->currentRow() < 0)
            m_conditions->setCurrentRow(rows - 1);
        m_conditions->deleteCurrent();
        // The row that followed becomes current; after the last row, the new last one.
        const int left = m_conditions->recordCount();
        if (left > 0 && m_conditions->currentRow() < 0)
            m_conditions->setCurrentRow(left - 1);
        return Outcome::Done;
    }
    if (command == u"query") {
        if (rows == 0)
            return Outcome::Nothing;
        const QString condition = BuildConditionString();
        // Without known field types there is nothing to parse against, and the condition goes out
        // unparsed.
        if (!m_fields.isEmpty()) {
            QList<RowSetExpression::FieldInfo> infos;
            for (const RowSet::Field &f : m_fields)
                infos.append({f.name, f.type});
            try {
                // Only the error matters here; the parsed result is discarded. A refusal returns
                // before m_result is touched, so the last accepted condition stays.
                RowSetExpression::parseCondition(condition, infos, kSource);
            } catch (const DbError &e) {
                refuse(QStringLiteral("QueryConditionRefused"), e.description());
                return Outcome::QueryRefused;
            }
        }
        // Stored before the signal, so ShowMe returns this condition even if a receiver fails to
        // apply it.
        m_result = condition;
        emit Query(condition);
        return Outcome::Raised;
    }
    if (command == u"help") {
        AppUtilities::ShowHelp();
        return Outcome::Help;
    }
    if (command == u"quit")
        return Outcome::Close;
    return Outcome::Nothing;
}

QString clsQuery::ShowMe(const QString &strFormName, QWidget *parent)
{
    prepare(strFormName);
    frmQueryForm form(this, parent);
    // The form lives on this stack frame and exec blocks until it ends. The pointer serves Hide,
    // UnloadMe and refuse meanwhile and is cleared before the form is destroyed.
    m_QueryForm = &form;
    form.exec();
    m_QueryForm = nullptr;
    return m_result;
}

void clsQuery::Hide()
{
    if (m_QueryForm)
        m_QueryForm->hide();
}

void clsQuery::UnloadMe()
{
    if (m_QueryForm)
        m_QueryForm->close();
}

QString clsQuery::ShowQuery(QWidget *parent, const QString &formName, const RowSet *rows,
                            const std::function<void(const QString &)> &onQuery,
                            const QHash<QString, FieldKind> &kinds)
{
    clsQuery query;
    if (rows)
        query.setFields(rows->fields());
    for (auto it = kinds.constBegin(); it != kinds.constEnd(); ++it)
        query.setFieldKind(it.key(), it.value());
    // The lambda captures by reference, which holds because ShowMe blocks until the form closes
    // and the query object lives in this same call.
    QObject::connect(&query, &clsQuery::Query, &query, [&](const QString &condition) {
        if (!onQuery)
            return;
        // Exceptions must not pass through Qt's signal delivery and event loop, so a failing
        // callback is reported here.
        try {
            onQuery(condition);
        } catch (const DbError &e) {
            Prompt::critical(e.description(), g_AppTitle.isEmpty() ? messageText(QStringLiteral("CriticalFormCaption"))
                                                                   : g_AppTitle,
                             parent);
        }
    });
    return query.ShowMe(formName, parent);
}
