#pragma once
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class clsAllPicture;
class clsQueryDataAccess;

// One question as the viewer shows it, read whole before anything is shown.
struct QuestionDetail {
    enum class Kind { Other, SingleChoice, MultiChoice, YesNo };
    bool typeFound = false;   // the type names one of the question tables
    Kind kind = Kind::Other;
    QString typeName;
    QString defaultScore;
    QString questionPicture;
    QString questionText;     // empty when the question is shown as its picture
    QStringList choicePictures, choiceTexts;   // A, B, ... (five single, six multiple choice)
    QString answer;           // a true-or-false question: the stored truth value as text
    QString answerPicture;    // only for a question that is no choice and has no answer text

    bool isChoice() const { return kind == Kind::SingleChoice || kind == Kind::MultiChoice; }
};

// What the question viewer reads: single column values of one row, found by a key column, and
// pictures by name. The database source reads the question bank's tables and the picture store;
// tests give a small in-memory one.
class QuestionDetailSource {
public:
    virtual ~QuestionDetailSource() = default;
    virtual void open() {}
    virtual void close() {}
    // The column of the first row of the table whose key column holds the value; the text
    // "Not Found" when no row matches. Raises DbError when the look-up fails.
    virtual QVariant lookUp(const QString &table, const QString &keyColumn, const QString &keyValue,
                            const QString &column) = 0;
    // The picture of that name: the SysImage file when it holds exactly the stored picture, else the
    // picture store (which writes the file). A null image when there is none or it is no picture.
    virtual QImage picture(const QString &name) = 0;
    // The question of that type and number. This one asks lookUp column by column; the database
    // source reads the type's row and the question's row once each. Raises DbError when a read fails.
    virtual QuestionDetail read(const QString &questionTypeNo, const QString &questionNo);

protected:
    // The detail from the values of the question's row, by column name.
    template <class Column>
    static QuestionDetail detailOf(const QString &table, const QString &typeName, Column column);
};

// The question bank's tables over the shared connection. Table names the database hands over
// (t_QuestionType.TableName) are used only when they name one of the ten question tables, so no
// stored value can change what a statement does.
class DatabaseQuestionDetailSource : public QuestionDetailSource {
public:
    DatabaseQuestionDetailSource();
    ~DatabaseQuestionDetailSource() override;
    void open() override;
    void close() override;
    QVariant lookUp(const QString &table, const QString &keyColumn, const QString &keyValue,
                    const QString &column) override;
    QImage picture(const QString &name) override;
    QuestionDetail read(const QString &questionTypeNo, const QString &questionNo) override;

    static bool isKnownTable(const QString &table);

private:
    std::unique_ptr<clsQueryDataAccess> m_query;
    std::unique_ptr<clsAllPicture> m_pictures;   // made at the first picture missing from the cache
};
