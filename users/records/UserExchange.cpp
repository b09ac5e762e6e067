/*
 * Carries user accounts between Word tables and the database. An import checks the level, converts
 * an old document, checks the shape of every table and only then opens a transaction, in which
 * each row is checked and inserted. Problems found inside the transaction are thrown, and the
 * handlers at its end turn them into messages. An export checks the level, builds the whole
 * document in memory from one query and then writes it. The refusal functions return message keys,
 * which the callers turn into texts of their own window.
 */
#include "UserExchange.h"

#include "AppContext.h"
#include "Clock.h"
#include "DbError.h"
#include "DisconnectGuard.h"
#include "DocxError.h"
#include "DocxReader.h"
#include "DocxWriter.h"
#include "Numbering.h"
#include "PasswordHash.h"
#include "TableWidths.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "TransactionGuard.h"
#include "clsConnection.h"
#include "clsQueryDataAccess.h"
#include "modLanguageTexts.h"

#include <QFileInfo>
#include <QLocale>
#include <QScopedValueRollback>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

const QString kImport = QStringLiteral("frmImportUser");
const QString kExport = QStringLiteral("frmExportUser");
const QString kUser = QStringLiteral("frmUser");   // the sex words of the user window
constexpr int kImportColumns = 12;

QString text(const QString &window, const char *key)
{
    return modLanguage::GetMessageText(window, QLatin1String(key));
}

QString shared(const char *key)
{
    return modLanguage::GetMessageText(QString(), QLatin1String(key));
}

// A refusal of the import: its text is already complete.
struct Refused {
    QString message;
};

// A cell's text: its paragraphs, blanks around the whole trimmed.
QString cellText(const docx::Row &row, int column)
{
    // A row with fewer cells than the table has columns reads as empty text in the missing places.
    // The checks of the import then decide whether that is allowed.
    if (column >= int(row.cells.size()))
        return QString();
    QString t = row.cells.at(column).text();
    while (t.endsWith(QLatin1Char('\r')))
        t.chop(1);
    return t.trimmed();
}

// All three numbers count from 1 and the table's header is row 1. The password of the first user
// in the first table is thus table 1, row 2, column 3.
QString where(int table, int row, int column)
{
    return text(kImport, "CellWhere").arg(table).arg(row).arg(column);
}

} // namespace

namespace UserExchange {

QString importRefusal(const QString &groupNo)
{
    if (g_CurrentUserLevel != 1 && g_CurrentUserLevel != 2)
        return QStringLiteral("NoRightImport");
    // Trimmed before comparing, so a padded " 001 " is still recognised as the administrators'
    // group.
    if (groupNo.trimmed() == QLatin1String("001") && g_CurrentUserLevel != 1)
        return QStringLiteral("NoRightImportAdministrators");
    return QString();
}

QString exportRefusal(const QStringList &groupNos)
{
    // Level 1 is let through before the groups are looked at, so the loop below concerns level 2
    // alone.
    if (g_CurrentUserLevel == 1)
        return QString();
    if (g_CurrentUserLevel != 2)
        return QStringLiteral("NoRightExport");
    // One administrators' group refuses the whole export: at level 2 the choice "002", "001"
    // exports neither group.
    for (const QString &g : groupNos)
        if (g.trimmed() == QLatin1String("001"))
            return QStringLiteral("NoRightExportAdministrators");
    return QString();
}

} // namespace UserExchange

// ---------------------------------------------------------------- import

bool clsImport::ImportUser(const QString &strGroup, const QString &strFile)
{
    // The trimmed number serves the level check, the type code and the inserts alike, so all of
    // them speak of the same group.
    const QString group = strGroup.trimmed();
    const QString notice = text(kImport, "NoticeCaption");
    const QString failed = text(kImport, "ImportFailed");
    const QString info = shared("InformationFormCaption");

    // Comes before the file is touched. This refusal shows its reason alone, while the later
    // failures show a reason, where there is one, and then the general failure text.
    if (const QString refusal = UserExchange::importRefusal(group); !refusal.isEmpty()) {
        Prompt::information(text(kImport, refusal.toLatin1().constData()), notice);
        return false;
    }

    // A .doc is read from its conversion, made in a folder of the import's own.
    QString file = strFile.trimmed();
    // Must live until the function returns, because the converted file inside it is read further
    // down. The folder is deleted together with this object.
    QTemporaryDir conversionFolder;
    if (docx::isLegacyWordDocument(file)) {
        // If the temporary folder could not be made, no conversion is started and a default
        // Conversion takes the place of its result.
        const docx::Conversion c = conversionFolder.isValid()
            ? docx::convertLegacyDocument(file, conversionFolder.path(), m_conversionTimeoutMs)
            : docx::Conversion{};
        if (c.status != docx::Conversion::Converted) {
            Prompt::message(modLanguage::GetMessageText(QStringLiteral("clsImport"), c.messageKey()), notice,
                            Prompt::Icon::Critical);
            Prompt::information(failed, info);
            return false;
        }
        // From here on a converted document is handled like any other.
        file = c.output;
    }

    docx::Document document;
    try {
        document = docx::readFile(file);
    } catch (const std::exception &) {
        Prompt::information(text(kImport, "CannotRead"), notice);
        Prompt::information(failed, info);
        return false;
    }
    const std::vector<const docx::Table *> tables = document.tables();
    if (tables.empty()) {
        Prompt::information(text(kImport, "NoTable"), notice);
        Prompt::information(failed, info);
        return false;
    }
    // Every table is checked before the database is opened, so a wrong third table refuses the
    // document before the users of the first are inserted. The message counts tables from 1, hence
    // t + 1.
    for (size_t t = 0; t < tables.size(); ++t) {
        if (tables.at(t)->columnCount() != kImportColumns) {
            Prompt::information(text(kImport, "TableWhere").arg(t + 1) + text(kImport, "ColumnCountWrong"), notice);
            Prompt::information(failed, info);
            return false;
        }
    }

    // The place of the 1 is the user's type: first for group "001", second for "002", third for
    // any other group. clsRight reads the same code back as type 1, 2 or 3.
    const QString type = group == QLatin1String("001")   ? QStringLiteral("100000000")
                         : group == QLatin1String("002") ? QStringLiteral("010000000")
                                                         : QStringLiteral("001000000");
    try {
        // Declared before the transaction guard and therefore destroyed after it, so the
        // transaction is over before the connection scope ends.
        SharedConnectionScope connection;
        // commit is reached only after the last row. Any exception on the way leaves this scope
        // without it, which is what makes the import all or nothing.
        TransactionGuard transaction(*g_Connection);
        // Checked once, before any row, because each new user is related to this group. A document
        // holding nothing but header rows is refused here too when the group does not exist.
        if (!g_Connection->exec(QStringLiteral("SELECT 1 FROM t_UserGroup WHERE GroupNo = ?"), {group},
                                QStringLiteral("clsImport"))
                 .next())
            throw Refused{text(kImport, "GroupMissing")};
        for (size_t t = 0; t < tables.size(); ++t) {
            const docx::Table &table = *tables.at(t);
            // Starts at 1 to pass over the header row, whose captions are not compared with
            // anything. A table with only a header adds nobody and is no error.
            for (size_t r = 1; r < table.rows.size(); ++r) {
                const docx::Row &row = table.rows.at(r);
                const int tableNo = int(t) + 1;
                const int rowNo = int(r) + 1;
                // Position n in this list is column n + 1 of the table: v.at(1) is the log-in
                // name, reported as column 2.
                QStringList v;
                for (int c = 0; c < kImportColumns; ++c)
                    v << cellText(row, c);
                // Log-in name and password are required; the name is unique (the users added
                // before in this import included, as they are in the same transaction).
                if (v.at(1).isEmpty())
                    throw Refused{where(tableNo, rowNo, 2) + text(kImport, "LoginNameEmpty")};
                if (g_Connection->exec(QStringLiteral("SELECT 1 FROM t_User WHERE LoginName = ?"), {v.at(1)},
                                       QStringLiteral("clsImport"))
                        .next())
                    throw Refused{where(tableNo, rowNo, 2) + text(kImport, "LoginNameExists")};
                if (v.at(2).isEmpty())
                    throw Refused{where(tableNo, rowNo, 3) + text(kImport, "PasswordEmpty")};
                // An empty cell counts as male, like the male word or "1"; the female word or "0"
                // gives 0; everything else is refused. The words are those of the user window's
                // texts, so they must match what an export writes.
                int sex = 1;
                if (v.at(4) == text(kUser, "SexFemale") || v.at(4) == QLatin1String("0"))
                    sex = 0;
                else if (!(v.at(4).isEmpty() || v.at(4) == text(kUser, "SexMale") || v.at(4) == QLatin1String("1")))
                    throw Refused{where(tableNo, rowNo, 5) + text(kImport, "SexWrong")};
                int age = 0;
                // An empty age is stored as 0. Otherwise the text is read by the rules of the C
                // locale, whatever the machine's settings: "20" gives 20, while "abc" or a number
                // that CInt cannot fit is refused.
                if (!v.at(5).isEmpty()) {
                    bool number = false;
                    const double d = QLocale::c().toDouble(v.at(5), &number);
                    bool fits = false;
                    age = number ? CInt(d, &fits) : 0;
                    if (!number || !fits)
                        throw Refused{where(tableNo, rowNo, 6) + text(kImport, "AgeWrong")};
                }
                QString hashed;
                // Rewrapped as DbError so that the reason is shown: the handler for plain
                // exceptions at the end shows only the general failure text. It stands outside the
                // next try block, which would otherwise add the row to the message.
                try {
                    hashed = PasswordHash::hash(v.at(2));
                } catch (const std::exception &e) {
                    throw DbError(DbError::Other, QStringLiteral("clsImport"), QString::fromLocal8Bit(e.what()));
                }
                try {
                    // The new number is known only inside the callback, so the account, its type
                    // row and its group membership are all written there with the same number.
                    Numbering::takeNumber(QStringLiteral("t_User"), [&](const QString &no) {
                        g_Connection->exec(
                            QStringLiteral("INSERT INTO t_User (UserNo, UserName, LoginName, LoginPassword, SchoolNo, "
                                           "Sex, Age, Contact, Address, Telephone, Postcode, Email, Remark, State, "
                                           "BuildDate, ParentNode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, '')"),
                            {no, v.at(0), v.at(1), hashed, v.at(3), sex, age, v.at(6), v.at(7), v.at(8), v.at(9),
                             v.at(10), v.at(11), DateTimeText(Clock::now())},
                            QStringLiteral("clsImport"));
                        // clsRight finds a user's type by this FunctionType 6, the name 'UserType'
                        // and the key "User_" plus number. All three must stay in step with it.
                        g_Connection->exec(QStringLiteral("INSERT INTO t_FunctionRight (FunctionName, FunctionType, "
                                                          "ObjectNo, \"Right\") VALUES ('UserType', 6, ?, ?)"),
                                           {QStringLiteral("User_") + no, type}, QStringLiteral("clsImport"));
                        // The export selects users through this relation, so an account without it
                        // would be missing from every exported list.
                        g_Connection->exec(
                            QStringLiteral("INSERT INTO t_UserGroupRelation (UserNo, GroupNo) VALUES (?, ?)"),
                            {no, group}, QStringLiteral("clsImport"));
                    });
                } catch (const DbError &e) {
                    // A refused lock has nothing to do with the values of this row, so it goes on
                    // without the table and row number that other database errors get.
                    if (e.number() == Numbering::LockRefused)
                        throw;
                    // A value that does not fit its column, or another refusal of the database.
                    throw Refused{text(kImport, "RowWhere").arg(tableNo).arg(rowNo) + e.description()};
                }
            }
        }
        // Inside the try block, so that a commit that raises an error is reported as a failed
        // import and the success message is not reached.
        transaction.commit();
    } catch (const Refused &r) {
        // Refused has no base class, so the std::exception handler below would not catch it; it
        // needs this one.
        Prompt::information(r.message, notice);
        Prompt::information(failed, info);
        return false;
    } catch (const DbError &e) {
        // An error without a description shows only the general failure text, not an empty message
        // box.
        if (!e.description().isEmpty())
            Prompt::information(e.description(), notice);
        Prompt::information(failed, info);
        return false;
    } catch (const std::exception &) {
        Prompt::information(failed, info);
        return false;
    }
    Prompt::information(text(kImport, "ImportSucceeded"), info);
    return true;
}

// ---------------------------------------------------------------- export

docx::Document clsExport::UserDocument(const QStringList &groupNos, const Progress &progress)
{
    docx::Document document;
    // Without groups the IN list below would have no placeholder at all.
    if (groupNos.isEmpty())
        return document;
    QString marks;
    QVariantList params;
    // One placeholder per group, with the values in the same order: three groups give "?, ?, ?".
    // The group numbers themselves are bound and never become part of the statement text.
    for (const QString &g : groupNos) {
        marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        params << g.trimmed();
    }
    // A membership whose user is gone has nothing to export and is passed over.
    const QString sql = QStringLiteral(
                            "SELECT B.UserName, B.LoginName, G.GroupName, B.SchoolNo, B.Sex, B.Age, B.Contact, "
                            "B.Address, B.Telephone, B.Postcode, B.Email, B.Remark "
                            "FROM t_UserGroupRelation A JOIN t_User B ON B.UserNo = A.UserNo "
                            "LEFT JOIN t_UserGroup G ON G.GroupNo = A.GroupNo "
                            "WHERE A.GroupNo IN (%1) ORDER BY A.GroupNo, B.UserNo")
                            .arg(marks);
    clsQueryDataAccess query;
    query.OpenConnection();
    DisconnectGuard close(query);
    RowSet *rows = query.QueryRecordEx(sql, params);
    const int total = rows->recordCount();
    // A document without a table is the sign for "nothing to export", which ExportUser tests for.
    if (total == 0)
        return document;

    // The text holds the captions separated by bars. Their number and order have to match the 13
    // cells pushed for each user below. The group column makes one more than the 12 an import
    // accepts, so an exported table cannot be imported unchanged.
    const QStringList captions = text(kExport, "UserTableHeader").split(QLatin1Char('|'));
    docx::Table &table = document.addTable();
    const auto cell = [](const QString &value) {
        docx::Cell c;
        // Even an empty cell gets a paragraph, because the Word format requires at least one in
        // every table cell. Only the run with the text is left out.
        c.blocks.push_back(docx::paragraphBlock(docx::Paragraph{}));
        if (!value.isEmpty())
            c.blocks.front().paragraph.runs.push_back(docx::Run::plain(value));
        return c;
    };
    docx::Row header;
    for (const QString &caption : captions)
        header.cells.push_back(cell(caption));
    table.rows.push_back(std::move(header));

    const QString totalText = text(kExport, "TotalUserCount") + QString::number(total);
    for (int r = 0; r < total; ++r) {
        const auto value = [&](const char *field) {
            return NzText(rows->valueAt(r, rows->requireField(QLatin1String(field))));
        };
        // If the stored value cannot be read as a yes or no, ok stays false and the cell is left
        // blank instead of naming a sex. True is male, matching the 1 that the import stores.
        bool ok = false;
        const bool male = CBool(rows->valueAt(r, rows->requireField(QStringLiteral("Sex"))), &ok);
        docx::Row row;
        row.cells.push_back(cell(value("UserName")));
        row.cells.push_back(cell(value("LoginName")));
        row.cells.push_back(cell(QString()));   // passwords never leave the database
        row.cells.push_back(cell(value("GroupName")));
        row.cells.push_back(cell(value("SchoolNo")));
        row.cells.push_back(cell(ok ? text(kUser, male ? "SexMale" : "SexFemale") : QString()));
        row.cells.push_back(cell(value("Age")));
        row.cells.push_back(cell(value("Contact")));
        row.cells.push_back(cell(value("Address")));
        row.cells.push_back(cell(value("Telephone")));
        row.cells.push_back(cell(value("Postcode")));
        row.cells.push_back(cell(value("Email")));
        row.cells.push_back(cell(value("Remark")));
        table.rows.push_back(std::move(row));
        // The callback is optional, and calling an empty std::function would throw. With three
        // users it is told 1, 2 and 3 of 3, so the last call always reports completion.
        if (progress)
            progress(r + 1, total,
                     totalText + QStringLiteral("  ") + text(kExport, "ExportUserCount") + QString::number(r + 1));
    }
    // Each column as wide as its names and addresses need.
    docx::TableWidths::fitTableToPage(table, document.section);
    // Word expects a paragraph after a table that ends the document.
    document.addParagraph();
    return document;
}

bool clsExport::ExportUser(const QStringList &groupNos, const QString &strFile, const Progress &progress)
{
    // The progress callback may let window events through, so a second click can arrive here while
    // the first export is still inside UserDocument.
    if (m_running)
        return false;
    const QString notice = text(kImport, "NoticeCaption");
    if (groupNos.isEmpty()) {
        Prompt::information(text(kExport, "NothingChosen"), notice);
        return false;
    }
    if (const QString refusal = UserExchange::exportRefusal(groupNos); !refusal.isEmpty()) {
        Prompt::information(text(kExport, refusal.toLatin1().constData()), notice);
        return false;
    }
    // Resets the flag on every way out, exceptions included. A flag left set would block all later
    // exports of this object.
    const QScopedValueRollback<bool> running(m_running, true);
    try {
        const docx::Document document = UserDocument(groupNos, progress);
        // Nothing matched: the user is told, no file is written, and the result is still true
        // because the export ran to its end.
        if (document.tables().empty()) {
            Prompt::information(text(kExport, "NotTableInDocument"), shared("InformationFormCaption"));
            return true;
        }
        docx::writeFile(document, strFile);
        return true;
    } catch (const std::exception &) {
        Prompt::critical(shared("ExportError"), shared("CriticalFormCaption"));
        return false;
    }
}
