#pragma once
#include "DocxModel.h"
#include "LegacyDocument.h"

#include <QString>
#include <QStringList>
#include <functional>

// User lists as Word tables.
//
// Import: every table of the document has exactly 12 columns (user name, log-in name, password,
// school number, sex, age, contact, address, telephone, postcode, e-mail, remark); row 1 is a
// header; each further row is one new user of the chosen group, numbered like the user window's
// users, typed by the group ("001" administrators, "002" teachers, any other group students) and
// related to it. The whole document goes in in one transaction or not at all. Passwords are
// stored as hashes; a row without log-in name or password is refused.
//
// Export: the members of the chosen groups, one row per membership, in one 13-column table whose
// fourth column is the group; the password column is always empty.
//
// Both check the current user's level themselves: levels 1 and 2 only; group "001" needs level 1.

// Imports a document into a group and tells the outcome through the prompt service
// ("导入成功!" or the reason and "导入失败!"). True when the users were added. A Word 97-2003
// document (.doc) is converted by LibreOffice first, as the question import converts it (the same
// time-out and messages); a conversion that fails or takes too long adds nobody.
class clsImport {
public:
    bool ImportUser(const QString &strGroup, const QString &strFile);
    // How long the conversion of a .doc may take.
    void setConversionTimeoutMs(int ms) { m_conversionTimeoutMs = ms; }

private:
    int m_conversionTimeoutMs = docx::DefaultConversionTimeoutMs;
};

// Exports the members of groups into a document. The progress callback gets the rows written, the
// row count and the label text after every row (the window lets its events through there).
class clsExport {
public:
    using Progress = std::function<void(int written, int total, const QString &label)>;

    // The document of the groups' members; raises DbError. Empty when no membership matches.
    static docx::Document UserDocument(const QStringList &groupNos, const Progress &progress = {});

    // Refuses by message (nothing chosen, level), builds the document and writes it to strFile.
    // Returns true when it ran to its end (also when there was nothing to export, which it says).
    // While one export runs, a second call does nothing and returns false.
    bool ExportUser(const QStringList &groupNos, const QString &strFile, const Progress &progress = {});
    bool isRunning() const { return m_running; }

private:
    bool m_running = false;
};

namespace UserExchange {

// The reason an import or export is refused for the current level, as a message key of the
// window ("frmImportUser" / "frmExportUser"), "" when allowed.
QString importRefusal(const QString &groupNo);
QString exportRefusal(const QStringList &groupNos);

} // namespace UserExchange
