/*
 * Keeps one database record in memory and moves it between a list of rows, the bound form fields
 * and the table. ReadRecord fills m_values from the current row, or with defaults for a new
 * record; edits arrive through setValue or FieldModel; SaveRecord writes them back through
 * NewRecord or ModifyRecord. g_blnNewRecord picks the path for reading, saving and checking. The
 * list and all writes belong to m_persistent, while side queries go through m_query and leave the
 * list alone. SaveRecord does not call ValidateData itself, so a caller that wants the checks runs
 * them first.
 */
#include "RecordBase.h"

#include "AppContext.h"
#include "DbError.h"
#include "DisconnectGuard.h"
#include "MessageSource.h"
#include "Numbering.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "TransactionGuard.h"
#include "clsConnection.h"

namespace {

// Only plain blanks go; a tab or line break at the end stops the loop.
QString withoutTrailingBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

// Dates are held as text in m_values, so they are trimmed and compared like text.
bool isTextKind(RecordBase::Kind kind)
{
    return kind == RecordBase::Kind::Text || kind == RecordBase::Kind::DateTime;
}

} // namespace

// ---------------------------------------------------------------- the one-row field model

class RecordBase::FieldModel : public QAbstractTableModel {
public:
    // Shows the record as one row with one column per definition column, so form widgets can be
    // bound to it. The record is the QObject parent and deletes the model.
    explicit FieldModel(RecordBase *record) : QAbstractTableModel(record), m_record(record) {}

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_record->m_def.columns.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        // Goes through value(), so a widget is given the trimmed text, while setData stores the
        // text as typed.
        return m_record->value(m_record->m_def.columns.at(index.column()).name);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
            || section >= m_record->m_def.columns.size())
            return {};
        return m_record->m_def.columns.at(section).name;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
    }
    // An edit from a bound field: the field shows it already, so it is not sent back to it (that
    // would move the caret while the user types).
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        // Only valuesChanged is emitted here; valuesAboutToChange stays silent for edits from
        // bound fields, unlike in setValue().
        m_record->m_values[index.column()] = convertTyped(value, m_record->m_def.columns.at(index.column()).kind);
        emit m_record->valuesChanged();
        return true;
    }
    void changed() { emit dataChanged(index(0, 0), index(0, columnCount() - 1)); }

    // Conversion for values set by code or typed in a form. A number is taken as it is and only
    // text is parsed by Val; null becomes an empty text for the text kinds. Values read from the
    // list use convert() instead, which turns everything into text first.
    static QVariant convertTyped(const QVariant &value, Kind kind)
    {
        switch (kind) {
        case Kind::Text:
        case Kind::DateTime:
            if (value.metaType().id() == QMetaType::QDateTime)
                return DateTimeText(value.toDateTime());
            return value.isNull() ? QString() : value.toString();
        case Kind::Double:
            return value.metaType().id() == QMetaType::QString ? Val(value.toString()) : value.toDouble();
        case Kind::SmallInt:
        case Kind::Int: {
            const double d = value.metaType().id() == QMetaType::QString ? Val(value.toString()) : value.toDouble();
            return kind == Kind::SmallInt ? CInt(d) : CLng(d);
        }
        }
        return value;
    }

private:
    RecordBase *m_record;
};

// ---------------------------------------------------------------- set-up

RecordBase::RecordBase(Definition definition, QObject *parent) : QObject(parent), m_def(std::move(definition))
{
    // m_values runs parallel to m_def.columns: the same index means the same column everywhere in
    // this class. Defaults go in before the model exists, so it finds a typed value in each place.
    m_values.resize(m_def.columns.size());
    for (int i = 0; i < m_def.columns.size(); ++i)
        m_values[i] = defaultValue(m_def.columns.at(i).kind);
    m_model = new FieldModel(this);
    // The last page of a list read in part tells how many rows the list holds now.
    connect(rowSet(), &RowSet::rowsRead, this, [this] { emitCount(); });
}

RecordBase::~RecordBase() = default;

QVariant RecordBase::defaultValue(Kind kind)
{
    switch (kind) {
    case Kind::Double:
        return 0.0;
    case Kind::SmallInt:
    case Kind::Int:
        return 0;
    default:
        return QString();
    }
}

QVariant RecordBase::convert(const QVariant &value, Kind kind)
{
    const QString text = NzText(value);
    switch (kind) {
    case Kind::Double:
        return Val(text);
    case Kind::SmallInt:
        return CInt(Val(text));
    case Kind::Int:
        return CLng(Val(text));
    default:
        return text;
    }
}

// Ignores case and returns the first match, or -1. value(), setValue() and columnDef() turn -1
// into a DbError.
int RecordBase::columnIndex(const QString &column) const
{
    for (int i = 0; i < m_def.columns.size(); ++i)
        if (m_def.columns.at(i).name.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const RecordBase::Column &RecordBase::columnDef(const QString &column) const
{
    const int i = columnIndex(column);
    if (i < 0)
        throw DbError(DbError::FieldNotFound, m_def.table, MessageSource::sharedText(QStringLiteral("FieldMissing")).arg(column));
    return m_def.columns.at(i);
}

// The first column marked as number, or an empty name when the table has none; callers test for
// that before they touch a number.
QString RecordBase::numberColumn() const
{
    for (const Column &c : m_def.columns)
        if (c.number)
            return c.name;
    return {};
}

// Trimming happens on the way out and m_values keeps what was entered. WriteFields and
// DataIsChanged read through here, so the trimmed text is what gets saved and compared: with
// Trim::Trailing an entered "ab  " is written as "ab".
QVariant RecordBase::value(const QString &column) const
{
    const int i = columnIndex(column);
    if (i < 0)
        throw DbError(DbError::FieldNotFound, m_def.table, MessageSource::sharedText(QStringLiteral("FieldMissing")).arg(column));
    const Column &c = m_def.columns.at(i);
    const QVariant &v = m_values.at(i);
    if (!isTextKind(c.kind))
        return v;
    switch (c.trim) {
    case Trim::Trailing:
        return withoutTrailingBlanks(v.toString());
    case Trim::Both:
        return TrimSpaces(v.toString());
    case Trim::None:
        break;
    }
    return v;
}

// The order matters to listeners: valuesAboutToChange comes while the old value can still be read,
// then the bound fields are refreshed, then valuesChanged follows. An unknown column throws before
// any signal.
void RecordBase::setValue(const QString &column, const QVariant &value)
{
    const int i = columnIndex(column);
    if (i < 0)
        throw DbError(DbError::FieldNotFound, m_def.table, MessageSource::sharedText(QStringLiteral("FieldMissing")).arg(column));
    emit valuesAboutToChange();
    m_values[i] = FieldModel::convertTyped(value, m_def.columns.at(i).kind);
    m_model->changed();
    emit valuesChanged();
}

QAbstractItemModel *RecordBase::fieldModel() const
{
    return m_model;
}

// ---------------------------------------------------------------- the list

RowSet *RecordBase::rowSet() const
{
    // The cast lets const methods such as recordCount() and DataIsChanged() reach the row set; the
    // pointer they get still allows changes to it.
    return const_cast<clsPersistentDataAccess &>(m_persistent).DataSource();
}

int RecordBase::recordCount() const
{
    // A list read in part counts the rows not read yet too.
    const RowSet *rs = rowSet();
    return rs->isOpen() ? rs->totalCount() : 0;
}

void RecordBase::emitCount()
{
    emit RecordCountChange(recordCount());
}

// False while the shared connection is busy; with no connection object it is true. Callers then
// return without a message, so a false from a save or delete does not always mean that the user
// saw an error.
bool RecordBase::canStart()
{
    return !(g_Connection && g_Connection->isBusy());
}

// Loads the list and, if strQueryValue is given, makes the first row with that value in
// strQueryField current. Table, fields and condition go into the statement unchanged, so values
// belong in params: table T with no fields and the condition "A = ?" gives "select * from T where
// A = ?", plus the definition's order. While the connection is busy the old list comes back
// untouched and no count is sent. Errors are thrown to the caller.
RowSet *RecordBase::DataSource(const QString &strTableName, const QString &strFields, const QString &strQualification,
                               const QString &strQueryField, const QString &strQueryValue, const QVariantList &params)
{
    if (!canStart())
        return rowSet();
    QString sql = QStringLiteral("select ") + (strFields.trimmed().isEmpty() ? QStringLiteral("*") : strFields)
        + QStringLiteral(" from ") + strTableName;
    if (!strQualification.trimmed().isEmpty())
        sql += QStringLiteral(" where ") + strQualification;
    if (!m_def.orderBy.isEmpty())
        sql += QStringLiteral(" order by ") + m_def.orderBy;
    RowSet *rs = nullptr;
    {
        m_persistent.OpenConnection();
        // The inner block ends this guard before emitCount(), so listeners run after it is gone.
        DisconnectGuard close(m_persistent);
        rs = m_persistent.DataSourceEx(sql, params);
        // A filter set before stays on the new rows.
        if (!m_filter.isEmpty() && rs->isOpen())
            m_persistent.Filter(m_filter);
        if (!strQueryValue.isEmpty() && rs->isOpen() && rs->fieldIndex(strQueryField) >= 0) {
            const int field = rs->fieldIndex(strQueryField);
            rs->moveFirst();
            // The count bounds the loop because moveNext() wraps. With three rows and no match it
            // steps 1, 2, 3 and back to 1, so the first row ends up current.
            for (int i = 0, n = rs->recordCount(); i < n; ++i) {
                if (NzText(rs->value(field)).compare(strQueryValue.trimmed(), Qt::CaseInsensitive) == 0)
                    break;
                rs->moveNext();   // past the last row it wraps to the first
            }
        }
    }
    emitCount();
    return rs;
}

// The condition is kept even while the list is closed; DataSource() applies it to the next rows it
// opens.
void RecordBase::setFilter(const QString &condition)
{
    m_filter = condition;
    if (rowSet()->isOpen())
        m_persistent.Filter(condition);
    emitCount();
}

// Not remembered, unlike the filter: the next DataSource() call goes back to the order in the
// definition.
void RecordBase::Sort(const QString &strCondition)
{
    if (rowSet()->isOpen())
        m_persistent.Sort(strCondition);
}

// ---------------------------------------------------------------- reading

QVariant RecordBase::rowValue(const Column &c) const
{
    return convert(rowSet()->value(c.name), c.kind);
}

// Fills the values without writing anything. For a new record the list is not touched and its
// current row stays where it was.
void RecordBase::ReadRecord()
{
    RowSet *rs = rowSet();
    if (g_blnNewRecord) {
        QVariant guid;
        {
            m_query.OpenConnection();
            DisconnectGuard close(m_query);
            // The database makes the GUID, and it is fetched before any value changes: if the
            // query throws, the old values and the old m_guid are still in place.
            guid = m_query.QueryFieldValueEx(QStringLiteral("Select NewID() as GUID"), QStringLiteral("GUID"));
        }
        m_guid = NzText(guid);
        emit valuesAboutToChange();
        for (int i = 0; i < m_def.columns.size(); ++i)
            m_values[i] = defaultValue(m_def.columns.at(i).kind);
        m_model->changed();
        emit valuesChanged();
        emit DataChangeState(QStringLiteral("DataStateNew"));
        return;
    }
    // Without a current row the values of the earlier record stay and no signal is sent.
    if (!rs->isOpen() || rs->currentRow() < 0)
        return;
    emit valuesAboutToChange();
    for (int i = 0; i < m_def.columns.size(); ++i)
        m_values[i] = rowValue(m_def.columns.at(i));
    // An empty m_guid tells WriteFields to leave the GUID column alone.
    m_guid = rs->fieldIndex(m_def.guidColumn) >= 0 ? NzText(rs->value(m_def.guidColumn)) : QString();
    m_model->changed();
    emit valuesChanged();
    emit DataChangeState(QStringLiteral("DataStateModify"));
}

// ---------------------------------------------------------------- writing

void RecordBase::showError(const QString &description)
{
    Prompt::critical(description, g_AppTitle);
}

// Runs work that follows a commit. The data is already stored by then, so an exception is shown
// but must not turn the result into a failure; otherwise a user might save the same record twice.
void RecordBase::reportAfterCommit(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        showError(describe(e));
    }
}

// Copies the values into the current row; the caller has to open the connection before and call
// Update() after. The number column is written only when the user types numbers himself: with
// typedNumber set but m_autocoding on, typed is false and the column is skipped.
void RecordBase::WriteFields()
{
    RowSet *rs = rowSet();
    if (!m_guid.isEmpty() && rs->fieldIndex(m_def.guidColumn) >= 0)
        m_persistent.SetFieldValue(m_def.guidColumn, m_guid);
    const bool typed = m_def.typedNumber && !m_autocoding;
    for (const Column &c : m_def.columns) {
        if ((c.number && !typed) || !c.written)
            continue;
        m_persistent.SetFieldValue(c.name, value(c.name));
    }
}

// The new-record flag is cleared only after a successful insert, so a failed one can be tried
// again as new, and the next save after a success modifies the same record.
bool RecordBase::SaveRecord()
{
    try {
        if (g_blnNewRecord) {
            if (!NewRecord())
                return false;
            g_blnNewRecord = false;
            emit DataChangeState(QStringLiteral("DataStateModify"));
            return true;
        }
        return ModifyRecord();
    } catch (const std::exception &e) {
        Prompt::message(describe(e), QString(), Prompt::Icon::None);
        return false;
    }
}

// Adds a row to the list and writes it with a number from Numbering::insertNumbered. A failure
// must leave the list as it was, so the bookmarks of the former row and of the added row are kept
// outside the lambda.
bool RecordBase::NewRecord()
{
    if (!canStart())
        return false;
    RowSet *rs = rowSet();
    if (!rs->isOpen()) {
        try {
            // A condition that is never true opens an empty list that still has the table's
            // columns, which is enough to add a row to.
            DataSource(m_def.table, QStringLiteral("*"), QStringLiteral("1 = 0"), QString(), QString());
        } catch (const std::exception &e) {
            showError(describe(e));
            return false;
        }
    }
    const RowSet::Bookmark before = rs->currentRow() >= 0 ? rs->bookmark() : RowSet::NoBookmark;
    RowSet::Bookmark added = RowSet::NoBookmark;
    const QString numberCol = numberColumn();
    const bool typed = m_def.typedNumber && !m_autocoding;

    const Numbering::Result r = Numbering::insertNumbered(
        m_def.table,
        [&](const QString &no) {
            m_persistent.OpenConnection();   // open already: attaches the record set for its writes
            beforeWrite(true);
            m_persistent.AddNew();
            // Noted right after AddNew(), so that a failure in any later step still finds the row
            // to take out again.
            added = rs->bookmark();
            // WriteFields skips an automatic number, so it has to be set here.
            if (!numberCol.isEmpty())
                m_persistent.SetFieldValue(numberCol, typed ? value(numberCol) : QVariant(no));
            WriteFields();
            m_persistent.Update();
            beforeCommit(true);
        },
        numberMask(), m_lockWait);
    m_persistent.Disconnection();

    if (r.ok()) {
        // The form gets its number only once the insert has succeeded; after a failure the field
        // keeps its content.
        if (!numberCol.isEmpty() && !typed)
            setValue(numberCol, r.number);
        reportAfterCommit([this] { afterSaveCommitted(true); });
    } else if (added != RowSet::NoBookmark) {
        // Nothing reached the table: the row added for the insert leaves the list again and the
        // row that was current before is current again.
        RowSet::RowSnapshot gone;
        gone.status = RowSet::RowStatus::Removed;
        rs->restore({{added, gone}});
        // The former row is selected again only if it still has a place in the view.
        if (before != RowSet::NoBookmark && rs->viewRowOf(before) >= 0)
            rs->setBookmark(before);
    }
    emitCount();
    return r.ok();
}

// Writes the values into the current row inside a transaction. Errors are shown here and give
// false, so SaveRecord's own handler does not report them a second time.
bool RecordBase::ModifyRecord()
{
    if (!canStart())
        return false;
    RowSet *rs = rowSet();
    const bool haveRow = rs->isOpen() && rs->currentRow() >= 0;
    const RowSet::Bookmark row = haveRow ? rs->bookmark() : RowSet::NoBookmark;
    // Taken before beforeWrite() and WriteFields() can change the row, so that the catch block can
    // put the old content back.
    const RowSet::RowSnapshot before = haveRow ? rs->snapshot(row) : RowSet::RowSnapshot();
    bool result = false;
    try {
        m_persistent.OpenConnection();
        // Declared inside the try block, so its destructor has run before the catch block closes
        // the connection.
        TransactionGuard transaction(m_persistent);   // rolls back, rows included, unless committed
        beforeWrite(false);
        WriteFields();
        m_persistent.Update();
        beforeCommit(false);
        transaction.commit();
        result = true;
    } catch (const std::exception &e) {
        const QString description = describe(e);
        if (haveRow)
            rs->restore({{row, before}});   // the list shows what the table holds
        m_persistent.Disconnection();
        // Shown last, so the connection is not held open while the box waits for the user.
        showError(description);
        return false;
    }
    m_persistent.Disconnection();
    reportAfterCommit([this] { afterSaveCommitted(false); });
    emitCount();
    return result;
}

// Any answer other than Yes keeps the record. A Recorder with no queued button answers Yes here,
// because firstOffered() looks for Ok, which is not offered, and then for Yes; a test that wants
// to refuse must queue No.
bool RecordBase::confirmDelete()
{
    const QString question = MessageSource::text(m_def.messageGroup, QStringLiteral("DeleteRecord"));
    return Prompt::message(question, g_AppTitle, Prompt::Icon::Question, Prompt::Yes | Prompt::No) == Prompt::Yes;
}

bool RecordBase::DeleteRecord()
{
    if (!canStart())
        return false;
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return false;
    // Asked before the connection is opened, so no transaction waits for the user.
    if (!confirmDelete())
        return false;
    try {
        m_persistent.OpenConnection();
        TransactionGuard transaction(m_persistent);
        // Inside the transaction: an exception from this hook stops the delete before the row is
        // touched.
        beforeDelete();
        m_persistent.Delete();
        transaction.commit();
    } catch (const std::exception &e) {
        // The guard has put the deleted row back into the list, whatever ended the transaction.
        const QString description = describe(e);
        m_persistent.Disconnection();
        showError(description);
        return false;
    }
    m_persistent.Disconnection();
    reportAfterCommit([this] { afterDeleteCommitted(); });
    emitCount();
    return true;
}

// ---------------------------------------------------------------- checks

bool RecordBase::valueTaken(const QString &column)
{
    const Column &c = columnDef(column);
    RowSet *rs = rowSet();
    QString condition = c.name + QStringLiteral(" = ?");
    // Compared in trimmed form, so blanks around the entry do not hide a duplicate.
    QVariantList params{TrimSpaces(text(c.name))};
    const QString numberCol = numberColumn();
    // An existing record does not clash with its own row.
    if (!g_blnNewRecord && !numberCol.isEmpty() && rs->isOpen() && rs->currentRow() >= 0) {
        // Taken from the list and not from the form, where the number may have been edited. The
        // condition then reads like "A = ? and N <> ?", with the entry and the stored number as
        // parameters.
        const QString current = NzText(rs->value(numberCol));
        if (!current.isEmpty()) {
            condition += QStringLiteral(" and ") + numberCol + QStringLiteral(" <> ?");
            params << current;
        }
    }
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    return m_query.RecordIsExistRs(m_def.table, condition, params);
}

// The first rule that fails decides, so the table is searched only if the required test passed,
// and the custom rule runs only if both passed. The key is built from the column name: "Name"
// gives "NameIsEmpty" or "NameIsExist", unless existKey replaces the latter.
RecordBase::CheckResult RecordBase::runCheck(const Check &check)
{
    CheckResult r;
    r.column = check.column;
    try {
        if (check.required && TrimSpaces(text(check.column)).isEmpty()) {
            r.key = check.column + QStringLiteral("IsEmpty");
        } else if (check.unique && valueTaken(check.column)) {
            r.key = check.existKey.isEmpty() ? check.column + QStringLiteral("IsExist") : check.existKey;
        } else if (check.custom) {
            r.key = check.custom();
        }
    } catch (const std::exception &e) {
        // An exception yields an error text and no key. The text is never left empty, because
        // ValidateData tells a failed query from a broken rule by it.
        r.key.clear();
        r.error = describe(e);
        if (r.error.isEmpty())
            r.error = MessageSource::sharedText(QStringLiteral("DatabaseError"));
    }
    return r;
}

// Runs only the first check listed for the column and shows nothing; a column without one gets a
// result with neither key nor error.
RecordBase::CheckResult RecordBase::check(const QString &column)
{
    for (const Check &c : m_def.checks)
        if (c.column.compare(column, Qt::CaseInsensitive) == 0)
            return runCheck(c);
    CheckResult none;
    none.column = column;
    return none;
}

// Runs the checks in the order of the definition and stops at the first that fails, so the user
// sees one box at a time. Column and control are filled in only for a broken rule; after an error
// both stay at their defaults, since no field is to blame.
RecordBase::Validation RecordBase::ValidateData()
{
    for (const Check &c : m_def.checks) {
        const CheckResult r = runCheck(c);
        if (r.passed())
            continue;
        Validation v;
        v.ok = false;
        if (!r.error.isEmpty()) {
            v.text = r.error;
            showError(r.error);
            return v;
        }
        v.column = r.column;
        v.control = columnDef(r.column).control;
        v.text = MessageSource::text(m_def.messageGroup, r.key);
        Prompt::critical(v.text, m_def.validationTitle.isEmpty() ? g_AppTitle : m_def.validationTitle);
        return v;
    }
    return {};
}

bool RecordBase::DataIsChanged() const
{
    if (g_blnNewRecord) {
        // For a new record every column counts, editable or not. Values come trimmed, so blanks
        // alone in a Trim::Trailing column are no change.
        for (const Column &c : m_def.columns)
            if (value(c.name) != defaultValue(c.kind))
                return true;
        return false;
    }
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return false;
    for (const Column &c : m_def.columns) {
        if (!c.editable)
            continue;
        // Converted to the column's kind like the value in the form. Numbers are then compared by
        // value, so 5 and 5.0 are equal.
        const QVariant stored = rowValue(c);
        const QVariant now = value(c.name);
        // Both sides as a read gives them (NzText drops the blanks around a stored text).
        if (isTextKind(c.kind) ? stored.toString() != NzText(now) : stored.toDouble() != now.toDouble())
            return true;
    }
    return false;
}
