/*
 * Adapts the record base to one catalogue, using the column and control names it was constructed
 * with. definitionOf turns those names into the base's definition; after that the class adds its
 * own change test, delete refusal and write hooks. On an update, beforeWrite must run before
 * beforeCommit, because it saves the stored name in m_storedName, which beforeCommit compares with
 * the new one to rename the questions. Use by questions is counted twice for a delete: once to
 * warn the user and once in beforeDelete.
 */
#include "clsCatalogueRecord.h"

#include "AppContext.h"
#include "DbError.h"
#include "KindList.h"
#include "MessageSource.h"
#include "Prompt.h"
#include "QuestionUsage.h"
#include "TextHelpers.h"

namespace {

RecordBase::Definition definitionOf(const clsCatalogueRecord::Names &n)
{
    using T = RecordBase::Trim;
    RecordBase::Definition d;
    d.table = n.table;
    d.messageGroup = n.window;
    d.orderBy = n.noColumn;
    d.guidColumn = QStringLiteral("GUID");
    d.typedNumber = true;
    d.validationTitle = n.validationTitle;
    d.columns = {
        {.name = n.noColumn, .control = n.noControl, .number = true, .editable = true, .trim = T::Both},
        {.name = n.nameColumn, .control = n.nameControl, .editable = true, .trim = T::Both},
    };
    // A table without this column must not have it in the definition; Kind() and setKind() test
    // the same flag.
    if (n.hasKind)
        d.columns.append({.name = QStringLiteral("Kind"), .editable = true, .trim = T::Both});
    d.checks = {
        {.column = n.noColumn, .required = true, .unique = true},
        {.column = n.nameColumn, .required = true, .unique = true},
    };
    return d;
}

} // namespace

clsCatalogueRecord::clsCatalogueRecord(const Names &names, QObject *parent)
    : RecordBase(definitionOf(names), parent), m_names(names)
{
}

RowSet *clsCatalogueRecord::DataSource(const QString &strTableName, const QString &strFields,
                                       const QString &strQualification, const QString &queryNo)
{
    // Sorting by the number column is fixed here; callers can choose the table, fields and
    // condition, but not the order.
    return RecordBase::DataSource(strTableName.isEmpty() ? m_names.table : strTableName,
                                  strFields.isEmpty() ? QStringLiteral("*") : strFields, strQualification,
                                  m_names.noColumn, queryNo);
}

QString clsCatalogueRecord::Kind() const
{
    return m_names.hasKind ? text(QStringLiteral("Kind")) : QString();
}

void clsCatalogueRecord::setKind(const QString &v)
{
    // For a catalogue without categories the value is dropped silently.
    if (m_names.hasKind)
        setValue(QStringLiteral("Kind"), v);
}

QString clsCatalogueRecord::CheckNo()
{
    // An error and a failed check are separate results: the error text is shown here, and the key
    // goes back to the caller.
    const CheckResult r = check(m_names.noColumn);
    if (!r.error.isEmpty())
        showError(r.error);
    return r.key;
}

QString clsCatalogueRecord::CheckName()
{
    const CheckResult r = check(m_names.nameColumn);
    if (!r.error.isEmpty())
        showError(r.error);
    return r.key;
}

bool clsCatalogueRecord::DataIsChanged() const
{
    // A new record has no stored row to compare with, so one filled field counts as a change.
    if (g_blnNewRecord)
        return !number().isEmpty() || !name().isEmpty() || !Kind().isEmpty();
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return false;
    // The list may have been read without the GUID column, so it is compared only when present. A
    // different GUID means the current row isn't the record being edited.
    if (rs->fieldIndex(definition().guidColumn) >= 0 && NzText(rs->value(definition().guidColumn)) != GUID())
        return true;
    if (NzText(rs->value(m_names.noColumn)) != number() || NzText(rs->value(m_names.nameColumn)) != name())
        return true;
    // Stored "a|b" against edited "b|a" is no change; "a|b" against "a" is one.
    return m_names.hasKind && KindList::isChanged(NzText(rs->value(QStringLiteral("Kind"))), Kind());
}

QString clsCatalogueRecord::GetPhraseName(const QString &strPhraseNo)
{
    m_query.OpenConnection();
    QVariant v;
    try {
        // The number is a bound value, so quotes in it can't alter the condition. The lookup reads
        // this catalogue's own table and name column, whichever catalogue it is.
        v = m_query.QueryFieldValue(m_names.table, m_names.noColumn + QStringLiteral(" = ?"), m_names.nameColumn,
                                    {strPhraseNo});
    } catch (...) {
        // The connection opened above is released on the failing path too, before the error
        // travels on.
        m_query.Disconnection();
        throw;
    }
    m_query.Disconnection();
    return NzText(v);
}

int clsCatalogueRecord::questionsUsing(const QString &entryName)
{
    if (m_names.questionColumn.isEmpty() || entryName.isEmpty())
        return 0;
    // QuestionUsage::count doesn't open the shared connection itself, so it is opened around the
    // call.
    m_query.OpenConnection();
    int count = 0;
    try {
        count = QuestionUsage::count(m_names.questionColumn, entryName);
    } catch (...) {
        m_query.Disconnection();
        throw;
    }
    m_query.Disconnection();
    return count;
}

QString clsCatalogueRecord::usedText(int count) const
{
    return MessageSource::text(m_names.window, QStringLiteral("EntryIsUsed")).arg(count);
}

bool clsCatalogueRecord::DeleteRecord()
{
    RowSet *rs = rowSet();
    if (!canStart() || !rs->isOpen() || rs->currentRow() < 0)
        return false;
    // Refused before the question: nothing the user could confirm would be deleted.
    try {
        const int used = questionsUsing(NzText(rs->value(m_names.nameColumn)));
        if (used > 0) {
            Prompt::critical(usedText(used), g_AppTitle);
            return false;
        }
    } catch (const DbError &e) {
        showError(e.description());
        return false;
    }
    return RecordBase::DeleteRecord();
}

void clsCatalogueRecord::beforeWrite(bool inserting)
{
    // Asked again under the transaction: another workstation may have saved the same number or
    // name since the checks ran.
    for (const Check &c : definition().checks) {
        // The message key is the column name plus "IsExist", for example "KnowledgeNoIsExist".
        if (c.unique && valueTaken(c.column)) {
            const QString key = c.column + QStringLiteral("IsExist");
            throw DbError(DbError::Other, m_names.table, MessageSource::text(m_names.window, key));
        }
    }
    // Must be read before the update, while the row set still holds the old name. An insert leaves
    // it empty, since no question needs renaming.
    m_storedName = inserting ? QString() : NzText(rowSet()->value(m_names.nameColumn));
}

void clsCatalogueRecord::beforeCommit(bool inserting)
{
    // The comparison respects letter case, so changing "abc" to "Abc" is also carried into the
    // questions.
    if (inserting || m_names.questionColumn.isEmpty() || m_storedName.isEmpty() || m_storedName == name())
        return;
    QuestionUsage::rename(m_names.questionColumn, m_storedName, name());
}

void clsCatalogueRecord::beforeDelete()
{
    // Asked again inside the delete's transaction: a question saved meanwhile keeps its entry.
    const int used = QuestionUsage::count(m_names.questionColumn, NzText(rowSet()->value(m_names.nameColumn)));
    if (used > 0)
        throw DbError(DbError::Other, m_names.table, usedText(used));
}
