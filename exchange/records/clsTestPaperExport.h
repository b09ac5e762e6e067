#pragma once
// A saved paper as a Word document: the header block, then the paper's questions grouped into
// sections by question type (numbered in Chinese, headed by the type), each question numbered
// through the whole paper with its options laid out in lines, or, for the answers, each question's
// numbered answer. Built straight into the document model, without a window.
#include "DocxModel.h"
#include "clsTestPaperPreview.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// Why an export stopped, in the user's words (the catalogue's text in the workstation's script).
class TestPaperExportError : public std::runtime_error {
public:
    explicit TestPaperExportError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class clsTestPaperExport {
public:
    // What the dialog starts from: the paper's name, its builder's user name and its main
    // library's name ("" for what is not found).
    struct Header {
        bool found = false;        // the paper exists
        QString testPaperName;     // as stored
        QString builder;
        QString subject;
    };
    // What the user chose in the dialog.
    struct Choices {
        QString testPaperName;
        QString builder;
        QString subject;
        int paperType = 0;         // index into the paper formats
        bool answers = false;      // the answers instead of the questions
    };
    // The RTF of a rich part as document paragraphs (runs, pictures, formulas).
    using RichPartRenderer = std::function<std::vector<docx::Block>(const QByteArray &rtf)>;
    // (rows done, rows in all), before each row and once at the end.
    using Progress = std::function<void(int value, int maximum)>;

    clsTestPaperExport();
    ~clsTestPaperExport();

    // Tests hand in their own question source; the program reads the database.
    void setSource(std::unique_ptr<PaperPreviewSource> source);
    // Rich parts go through the rich-text reader (exchange::richPartBlocks) unless a test hands in
    // its own renderer.
    void setRichPartRenderer(RichPartRenderer renderer) { m_renderer = std::move(renderer); }

    // The header values of a paper. Raises DbError.
    Header ReadHeader(const QString &testPaperNo);

    // The whole document. Throws TestPaperExportError with the message to show: a detail row whose
    // type has no question table, a question that is missing from its table, or a failing read
    // names the row's type number and question number; a failure before the first row gives its
    // description.
    docx::Document ExportTestPaper(const QString &testPaperNo, const Choices &choices, const Progress &progress = {});

    // Writes the document whole or not at all. Throws TestPaperExportError with the message for a
    // document that cannot be written.
    static void WriteDocument(const docx::Document &document, const QString &path);

    // The stored yes/no answer as "对" or "错" (in the workstation's script) when it reads as a
    // truth value in any of the forms teachers write (1/0, True/False, T/F, Y/N, 对/错, 是/否,
    // 正确/错误, √/×); any other text as it is stored.
    static QString yesNoAnswerText(const QString &stored);

private:
    using Row = QHash<QString, QString>;
    using Line = std::vector<docx::Block>;

    void AddSectionHeading(const QString &heading);
    void PasteQuestion(int rowIndex);
    void PasteOption(const QString &table, int choiceCount, int choiceCountPerLine);
    void PasteField(Line &line, const QString &fieldName, const QString &beforeCode, int questionNumber);
    void PasteAnswer(int questionCount, const QString &table);

    std::vector<docx::Block> content(const QString &stem, const QString &textColumn);
    std::vector<docx::Block> plainContent(const QString &text) const;
    const Row &twin();
    void closeLine(Line &line);

    std::unique_ptr<PaperPreviewSource> m_source;
    RichPartRenderer m_renderer;

    // One export's working state.
    docx::Document *m_document = nullptr;
    QString m_table;
    QString m_questionNo;
    Row m_row;
    Row m_twin;
    bool m_twinRead = false;
    QHash<QString, QImage> m_pictures;
};
