#pragma once
#include <QImage>
#include <QString>
#include <memory>

class QTableWidget;
class QuestionDetailSource;

// Writes one question of the bank, read-only, into the viewer's grid: the type's name, the question
// (its picture, or its text with the score), the choices of a choice question, and the answer.
class clsShowQuestionDetail {
public:
    // The source defaults to the question bank's tables over the shared connection.
    explicit clsShowQuestionDetail(std::unique_ptr<QuestionDetailSource> source = nullptr);
    ~clsShowQuestionDetail();

    QString QuestionTypeNo() const { return m_questionTypeNo; }
    void setQuestionTypeNo(const QString &value) { m_questionTypeNo = value; }
    QString ParentNo() const { return m_parentNo; }
    void setParentNo(const QString &value) { m_parentNo = value; }
    QString questionno() const { return m_questionNo; }
    void setQuestionno(const QString &value) { m_questionNo = value; }

    bool DataSource() { return false; }
    // Fills the grid; its result is always False, as callers expect. A failed look-up is shown in an
    // error box titled with the application title and "FillGrid", and the grid keeps what it had
    // been given so far.
    bool FillGrid(QTableWidget *vsflxGrid);

    // The grid's row height in twips for a picture: half its height in hundredths of a millimetre,
    // halves rounded to the even neighbour.
    static int rowHeightTwipsForPicture(const QImage &picture);
    // The score as shown: the number at the start of the text in its shortest form ("5", "2.5").
    static QString scoreText(const QString &defaultScore);

private:
    bool fill(QTableWidget *grid);
    void placePicture(QTableWidget *grid, int row, int col, const QString &name, const QImage &picture);

    std::unique_ptr<QuestionDetailSource> m_source;
    QString m_questionTypeNo, m_parentNo, m_questionNo;
};
