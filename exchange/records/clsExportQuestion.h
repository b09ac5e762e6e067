#pragma once
// The question export behind the window 导出试题: the questions of the ticked libraries and types
// read from the question tables and written into one exchange document.
#include "QuestionExport.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The question storage as the export reads it: the type rows, the question tables and their
// rich-part tables on the shared connection (either engine). Table names are the built-in ones of
// the ten types (a name from the data that is none of them reads nothing); library and question
// numbers are bound values. The rich parts of a table's questions are read with the rows (one
// statement per few hundred questions that have any), so a rich cell costs no statement of its own.
class QuestionBankSource : public exchange::QuestionSource {
public:
    QString tableNameOfType(int questionTypeNo) override;
    // In question-number order.
    std::vector<exchange::QuestionRow> questions(const QString &questionTable, const QStringList &libraryNos) override;
    QByteArray richPart(const QString &twinTable, const QString &questionNo, const QString &field) override;

private:
    void loadRichRows(const QString &richTable, const QStringList &questionNos);

    QString m_richTable;                                  // the rich-part table cached below
    // By question number: the row's values (exactly as stored) by lower-case column name.
    QHash<QString, QHash<QString, QString>> m_richRows;
};

// Runs one export: builds the document (progress after every single-choice question), tells the
// user when there is nothing to export, and writes the file whole (the old file stays until the new
// one is complete). Failures are told in one box: a file that cannot be written by its own message,
// anything else by "ExportError". While one export runs, another call does nothing.
class clsExportQuestion {
public:
    // The bar's value and maximum and the label's text; the window lets its events through there.
    using Progress = exchange::ExportProgress;

    // The document of the selection (type number → ticked libraries), without telling anything.
    // Throws DbError or exchange::ExportFailed.
    static exchange::ExportResult BuildDocument(const exchange::ExportSelection &selection, const Progress &progress = {});

    // The whole export into strFile. True when it ran to its end, also when there was nothing to
    // export (said in a box, no file written); false after a failure (said in a box).
    bool ExportQuestion(const exchange::ExportSelection &selection, const QString &strFile,
                        const Progress &progress = {}, QWidget *parent = nullptr);
    bool isRunning() const { return m_running; }
    // Whether the last export wrote its file, and how many questions it holds.
    bool wroteFile() const { return m_wrote; }
    qint64 lastQuestionCount() const { return m_lastCount; }

private:
    bool m_running = false;
    bool m_wrote = false;
    qint64 m_lastCount = 0;
};
