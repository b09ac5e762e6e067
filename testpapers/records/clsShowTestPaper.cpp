/*
 * Backs a list of test papers: it describes the columns, loads them from t_TestPaper and deletes
 * the paper on the current row. Deletion checks the user's right and the use of the paper in
 * t_Examine, asks for confirmation, then removes header and question rows in one transaction. The
 * current row of the shared row set decides which paper is meant, so a list must be open and
 * positioned first. Database work and the in-memory list are kept apart: the row leaves the list
 * only after the transaction has been committed.
 */
#include "clsShowTestPaper.h"

#include "AppContext.h"
#include "DbError.h"
#include "DisconnectGuard.h"
#include "MessageSource.h"
#include "PaperHeaderTable.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "TransactionGuard.h"
#include "clsConnection.h"

#include <QSqlQuery>

namespace {

const QString kWindow = QStringLiteral("frmShowTestPaper");

RecordBase::Definition paperListDefinition()
{
    using K = RecordBase::Kind;
    using T = RecordBase::Trim;
    RecordBase::Definition d = paperHeaderDefinition(kWindow);
    // These names match the select list in DataSource. TT is marked as not written because it is
    // the alias of a CASE expression there, not a stored value.
    d.columns = {
        {.name = QStringLiteral("TestPaperNo"), .number = true, .trim = T::Trailing},
        {.name = QStringLiteral("TestPaperName"), .trim = T::Trailing},
        {.name = QStringLiteral("ValidTime")},
        {.name = QStringLiteral("InvalidTime")},
        {.name = QStringLiteral("TestPaperType"), .trim = T::Trailing},
        {.name = QStringLiteral("TatolScore"), .kind = K::Double},
        {.name = QStringLiteral("PassScore"), .kind = K::Double},
        {.name = QStringLiteral("Degree"), .kind = K::SmallInt},
        {.name = QStringLiteral("BuildDate")},
        {.name = QStringLiteral("Builder"), .trim = T::Trailing},
        {.name = QStringLiteral("Remark")},
        {.name = QStringLiteral("TT"), .written = false},
    };
    return d;
}

} // namespace

clsShowTestPaper::clsShowTestPaper(QObject *parent) : RecordBase(paperListDefinition(), parent) {}

RowSet *clsShowTestPaper::DataSource()
{
    // The kind word is worked out by the server; the stored kinds are compared without case, the
    // words come from the catalogue in the workstation's script.
    const QString fields = QStringLiteral(
        "TestPaperNo, TestPaperName, ValidTime, InvalidTime, TestPaperType, TatolScore, PassScore, Degree, "
        "BuildDate, Builder, Remark, "
        "CASE WHEN TestPaperType = 'Exam' THEN ? WHEN TestPaperType = 'Exercise' THEN ? "
        "WHEN TestPaperType = 'HomeWork' THEN ? ELSE NULL END AS TT");
    // The three words are bound by position, so their order in the list below must follow the CASE
    // branches: Exam, Exercise, HomeWork. Any other stored kind yields NULL in TT.
    const QString exam = MessageSource::text(QStringLiteral("frmShowTestPaper"), QStringLiteral("KindExam"));
    const QString exercise =
        MessageSource::text(QStringLiteral("frmShowTestPaper"), QStringLiteral("KindExercise"));
    const QString homework =
        MessageSource::text(QStringLiteral("frmShowTestPaper"), QStringLiteral("KindHomeWork"));
    return RecordBase::DataSource(QStringLiteral("t_TestPaper"), fields, QString(), QString(), QString(),
                                  {exam, exercise, homework});
}

// An empty result means that no list is open or no row is current.
QString clsShowTestPaper::currentPaperNo() const
{
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return QString();
    return NzText(rs->value(QStringLiteral("TestPaperNo")));
}

// False also covers the case of no current paper, so a caller has to check the row itself, as
// Delete does. Delete catches a DbError raised here.
bool clsShowTestPaper::IsExamined()
{
    const QString no = currentPaperNo();
    if (no.isEmpty())
        return false;
    m_query.OpenConnection();
    DisconnectGuard close(m_query);
    return m_query.RecordIsExistRs(QStringLiteral("t_Examine"), QStringLiteral("TestPaperNo = ?"), {no});
}

// Levels 1 and 2 may delete any paper. Others must be the builder, compared trimmed and without
// case: builder "Smith " matches login "smith". A blank login matches nothing, not even a blank
// builder.
bool clsShowTestPaper::mayDelete(const QString &builder)
{
    if (g_CurrentUserLevel == 1 || g_CurrentUserLevel == 2)
        return true;
    const QString me = g_CurrentLoginName.trimmed();
    return !me.isEmpty() && builder.trimmed().compare(me, Qt::CaseInsensitive) == 0;
}

bool clsShowTestPaper::Delete()
{
    if (!canStart())
        return false;
    RowSet *rs = rowSet();
    if (!rs->isOpen() || rs->currentRow() < 0)
        return false;
    const QString no = currentPaperNo();
    const QString builder = NzText(rs->value(QStringLiteral("Builder")));
    const QString title = MessageSource::sharedText(QStringLiteral("InformationFormCaption"));
    // Both refusals come before the question, so nobody confirms a deletion that is already known
    // to be barred.
    try {
        if (!mayDelete(builder)) {
            Prompt::message(MessageSource::text(QStringLiteral("frmShowTestPaper"), QStringLiteral("TestPaperNotYours")), title,
                            Prompt::Icon::Warning);
            return false;
        }
        if (IsExamined()) {
            Prompt::message(MessageSource::text(QStringLiteral("frmShowTestPaper"), QStringLiteral("TestPaperExaminedKept")),
                            title, Prompt::Icon::Warning);
            return false;
        }
    } catch (const DbError &e) {
        showError(e.description());
        return false;
    }
    if (Prompt::message(MessageSource::text(QStringLiteral("frmShowTestPaper"), QStringLiteral("DeleteRecord")), title,
                        Prompt::Icon::Question, Prompt::Yes | Prompt::No)
        != Prompt::Yes)
        return false;

    int removed = 0;
    try {
        m_persistent.OpenConnection();
        TransactionGuard transaction(m_persistent);
        // The header goes only while no exam refers to it and (for a teacher) it is still his;
        // the question rows go with it, never without it.
        const bool administrator = g_CurrentUserLevel == 1 || g_CurrentUserLevel == 2;
        // The conditions are tested again inside the statement because things can change while the
        // question is on screen. If an exam is recorded meanwhile, NOT EXISTS fails, removed is 0,
        // and the question rows stay.
        QString sql = QStringLiteral("DELETE FROM t_TestPaper WHERE TestPaperNo = ? "
                                     "AND NOT EXISTS (SELECT 1 FROM t_Examine WHERE t_Examine.TestPaperNo = ?)");
        QVariantList params{no, no};
        if (!administrator) {
            sql += QStringLiteral(" AND Builder = ?");
            params << g_CurrentLoginName.trimmed();
        }
        removed = g_Connection->exec(sql, params, QStringLiteral("clsShowTestPaper.Delete")).numRowsAffected();
        if (removed == 1)
            g_Connection->exec(QStringLiteral("DELETE FROM t_TestPaperDetail WHERE TestPaperNo = ?"), {no},
                               QStringLiteral("clsShowTestPaper.Delete"));
        // With any count other than 1, the guard goes out of scope without a commit.
        if (removed == 1)
            transaction.commit();
    } catch (const std::exception &e) {
        // The guard is local to the try block, so it is already destroyed when the connection is
        // released here. An empty description suppresses the message, but the result is still
        // false.
        const QString description = describe(e);
        m_persistent.Disconnection();
        if (!description.isEmpty())
            showError(description);
        return false;
    }
    m_persistent.Disconnection();
    if (removed != 1) {
        Prompt::message(MessageSource::text(QStringLiteral("frmShowTestPaper"), QStringLiteral("TestPaperNotDeleted")),
                        title, Prompt::Icon::Warning);
        return false;
    }
    // The paper leaves the list at once (in memory only; the table no longer holds it).
    rs->deleteCurrent();
    // Removing the row can leave no current one; the last row then takes over, so that later calls
    // have a paper to work on. An emptied list stays without a current row.
    if (rs->recordCount() > 0 && rs->currentRow() < 0)
        rs->moveLast();
    emit RecordCountChange(recordCount());
    return true;
}
