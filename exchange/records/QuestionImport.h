#pragma once
// Reading a question exchange document into the question bank: the questions of every table go into
// one chosen library, and in a paper import they also become the questions of a test paper.
//
// The user's document is never changed. The import works on a work copy in the user's own work
// folder (a legacy .doc is converted into it through LibreOffice first); every table is checked
// before anything is stored; then each table is stored in one transaction and removed from the work
// copy, so that the work copy always holds exactly the tables still to import. An import that stops
// halfway is offered again the next time the same file is imported; a finished import deletes its
// work copy.
//
// What the import does with the database:
//   * every non-empty row becomes one new question, numbered under its table's numbering lock;
//     a row whose lock is refused rolls back its whole table and stops the import;
//   * a rich cell (pictures, formulas) is stored as its part's picture (picture folder and picture
//     store) with its RTF in the question's rich-part row; formulas become formula objects;
//   * a library that lacks a table's type gets it (after asking) inside that table's transaction;
//   * a paper import writes the paper header in the transaction of the first table that stores a
//     question, so a failed or declined import leaves no empty paper behind.
// Every outcome is told through the prompt service.
#include "LegacyDocument.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class RowSet;
class clsPersistentDataAccess;

namespace docx { struct Document; struct Table; }

namespace exchange {

struct ExchangeTable;

class clsQuestionImport {
public:
    clsQuestionImport();
    ~clsQuestionImport();
    clsQuestionImport(const clsQuestionImport &) = delete;
    clsQuestionImport &operator=(const clsQuestionImport &) = delete;

    // ---- the paper header: set by the import window's properties check
    QString InvalidTime;        // date-time texts (DateTimeText); empty: none
    QString ValidTime;
    QString TestPaperType = QStringLiteral("Exam");
    QString Remark;
    QDate BuildDate;
    QString Builder;            // blank: the builder the composing wizard would store
    int PassScore = 0;
    int TatolScore = 0;
    qint16 Degree = 0;
    QString WordFileName;
    QString TestPaperName;
    QString TestpaperNo;        // set by the header save, or by the user when a paper is resumed
    QString GUID;

    // Saves the header as a new t_TestPaper row in a transaction of its own and sets TestpaperNo.
    // False without a message when the numbering lock is refused; other failures are shown.
    bool Savetestpaper();

    // ---- preparing an import
    // Loads the question types (QuestionTypeNo, QuestionTypeName, DefaultScore in SysID order) and
    // puts their names into typeNames. The set stays with the object: a window may show it and
    // change the default scores in memory, and each table takes its type's score from it.
    RowSet *GetScore(QStringList &typeNames);
    // The order of the question types in the paper (the window's type-order list).
    void setTypeOrder(const QStringList &typeNames) { m_typeOrder = typeNames; }

    // Checks a library tree key ("Library_<No>_<Level>") and takes the library as the target; shows
    // the refusal and answers false for an empty key, the tree's root nodes or a missing library.
    bool GetParentText(const QString &nodeKey);
    const QString &TargetLibraryNo() const { return m_targetLibraryNo; }
    const QString &MainLibraryNo() const { return m_mainLibraryNo; }
    const QString &ChapterPath() const { return m_chapterPath; }

    // ---- importing
    enum class Outcome { Imported, FormatError, Failed, Cancelled, Refused };
    using Progress = std::function<void(int value, int maximum)>;
    Outcome ImportQuestion(const QString &strFileName, const Progress &progress = {});
    Outcome ImportTestPaper(const QString &strFileName, const Progress &progress = {});

    // Questions stored by the last import.
    int importedQuestions() const { return m_imported; }

    // The work folder (default: the per-user data folder's "ImportWork/<user number>").
    void setWorkFolder(const QString &folder) { m_workFolder = folder; }
    QString workFolder() const;
    // Where the work copy of a source document lives.
    QString workCopyPath(const QString &sourcePath) const;
    // Shows the work copy for mending after a format error or a failed table (the window opens it
    // with the desktop's application for Word documents).
    void setShowWorkCopy(std::function<void(const QString &path)> show) { m_showWorkCopy = std::move(show); }
    // How long the conversion of a legacy .doc may take.
    void setConversionTimeoutMs(int ms) { m_conversionTimeoutMs = ms; }
    // How long a row waits for its table's numbering lock.
    void setLockWaitSeconds(int seconds) { m_lockWaitSeconds = seconds; }

    // The fingerprint of a table's content, by which an import remembers the tables of a document
    // it has stored already.
    static QByteArray tableFingerprint(const docx::Table &table);

private:
    // What storing one table came to: no text when it was stored or declined; otherwise the
    // failure, and whether the document is where it is mended (its content was refused) or not
    // (the server, the connection or another user's work failed it).
    struct TableResult {
        QString failure;
        bool inDocument = false;
    };
    Outcome run(const QString &file, bool paper, const Progress &progress);
    bool prepareWorkCopy(const QString &source, const QString &workCopy, bool &found, bool &fresh);
    bool choosePaper(bool found);
    TableResult importTable(const ExchangeTable &table, int position, bool paper, int &done, int total,
                            const Progress &progress, bool &declined);
    void writeHeader(const QString &number);
    void showFailure(const QString &text, bool paper, bool showCopy, const QString &workCopy);

    std::unique_ptr<clsPersistentDataAccess> m_types;
    QStringList m_typeOrder;
    QString m_targetLibraryNo;
    QString m_mainLibraryNo;
    QString m_chapterPath;
    QString m_workFolder;
    std::function<void(const QString &)> m_showWorkCopy;
    int m_conversionTimeoutMs = docx::DefaultConversionTimeoutMs;
    int m_lockWaitSeconds = 10;
    int m_imported = 0;
    bool m_paperPending = false;   // a paper import that has not written its header yet
};

} // namespace exchange
