#pragma once
#include "clsPersistentDataAccess.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <exception>
#include <functional>
#include <memory>

// What the preview reads besides the paper's own rows: the question types, one question's row and
// pictures by name. The database source reads the question tables and the picture store; tests
// may hand in their own.
class PaperPreviewSource {
public:
    struct QuestionType {
        QString tableName;   // "" when the type does not exist
        QString typeName;
    };
    virtual ~PaperPreviewSource() = default;
    virtual void open() {}
    virtual void close() {}
    virtual QuestionType questionType(const QString &typeNo) = 0;
    // The question's row, column names in lower case, values through NzText; empty when there is
    // no such question.
    virtual QHash<QString, QString> question(const QString &table, const QString &questionNo) = 0;
    // A null image when there is no such picture.
    virtual QImage picture(const QString &name) = 0;
    // The stored rich text (RTF) of the question's rich parts, from the rich-part table of the
    // question table, by column name in lower case; empty when the question has no such row. A
    // source that keeps no rich parts has none.
    virtual QHash<QString, QString> richParts(const QString &table, const QString &questionNo)
    {
        Q_UNUSED(table);
        Q_UNUSED(questionNo);
        return {};
    }
};

// Opens a source for one pass over a paper and closes it whichever way the pass ends.
class PaperPreviewSourceSession {
public:
    explicit PaperPreviewSourceSession(PaperPreviewSource &source) : m_source(source) { m_source.open(); }
    ~PaperPreviewSourceSession()
    {
        try {
            m_source.close();
        } catch (const std::exception &) {
        }
    }
    PaperPreviewSourceSession(const PaperPreviewSourceSession &) = delete;
    PaperPreviewSourceSession &operator=(const PaperPreviewSourceSession &) = delete;

private:
    PaperPreviewSource &m_source;
};

// The shared connection: a question with one statement, a picture from the cache file when it
// holds one, else from the picture store (which writes the file). Table names from
// t_QuestionType are used only when they name one of the ten question tables.
class DatabasePaperPreviewSource : public PaperPreviewSource {
public:
    DatabasePaperPreviewSource();
    ~DatabasePaperPreviewSource() override;
    void open() override;
    void close() override;
    QuestionType questionType(const QString &typeNo) override;
    QHash<QString, QString> question(const QString &table, const QString &questionNo) override;
    QImage picture(const QString &name) override;
    QHash<QString, QString> richParts(const QString &table, const QString &questionNo) override;

private:
    std::unique_ptr<class clsQueryDataAccess> m_query;
};

// The laid-out paper: what the preview grid shows, row by row, 14 columns (column 0 takes the
// question numbers, 1 to 13 the content). Built without a window; the preview window draws it.
struct PaperPreviewCell {
    QString text;
    QImage picture;
    bool hasPicture() const { return !picture.isNull(); }
};

struct PaperPreviewRow {
    enum Kind { Heading, QuestionLine, Choices, AnswerLabel, Answer };
    Kind kind = Heading;
    bool merged = false;        // equal neighbouring cells show as one
    bool bold = false;
    double fontSize = 0;        // 0: the grid's own size
    bool windowBackground = false;  // columns 1 to 13 in the window-background colour
    int heightTwips = 0;        // 0: the grid's own height
    QString rowData;            // question lines: ParentNode|QuestionTypeNo|QuestionNo
    QVector<PaperPreviewCell> cells = QVector<PaperPreviewCell>(14);
};

// Lays out one saved paper: for each question, in the paper's order (type position, then
// question number), a heading row (the type's name when it differs from the last heading), the
// question line (running number, text and score, or the question's picture), the choices of
// choice questions, the answer label and the answer.
//
// Each question is read once (one statement), each type and each picture once per preview. A
// missing question type stops the layout after a message (the rows laid out so far stay); a
// missing picture or an answer that cannot be read shows a short placeholder and the layout goes on.
class clsTestPaperPreview : public QObject {
    Q_OBJECT
public:
    explicit clsTestPaperPreview(QObject *parent = nullptr);
    ~clsTestPaperPreview() override;

    QString TestpaperNo() const { return m_testPaperNo; }
    void setTestpaperNo(const QString &no) { m_testPaperNo = no; }
    QString Filter() const { return m_filter; }
    void setFilter(const QString &condition);

    // Reads the paper's question rows (in paper order) into memory. Raises DbError.
    void DataSource();
    RowSet *rows() { return m_rows.DataSource(); }

    // Progress: (questions done, questions in all), called before each question.
    using Progress = std::function<void(int value, int maximum)>;

    // Lays out the rows read by DataSource. False when there were none (the caller keeps what it
    // shows) or the layout stopped at a missing type (the rows so far are in layout()).
    bool PreviewTestPaper(const Progress &progress = {});
    // The same for rows read elsewhere (the composer's picked questions).
    bool PreviewQuestion(clsPersistentDataAccess &rows, const Progress &progress = {});

    const QList<PaperPreviewRow> &layout() const { return m_layout; }

    // Tests hand in their own source (before the first preview).
    void setSource(std::unique_ptr<PaperPreviewSource> source);

    // The question table of the ten types that the name stands for, as the program spells it; ""
    // for any other name (a rich-part table included).
    static QString knownQuestionTable(const QString &table);
    // The score as the question line writes it: the leading number of the text, shortest form.
    static QString scoreText(const QVariant &score);
    // A row's height in twips for a picture: half its height in hundredths of a millimetre.
    static int pictureRowHeight(const QImage &picture);

private:
    bool render(RowSet *rows, const Progress &progress);

    QString m_testPaperNo;
    QString m_filter;
    clsPersistentDataAccess m_rows;
    std::unique_ptr<PaperPreviewSource> m_source;
    QList<PaperPreviewRow> m_layout;
};
