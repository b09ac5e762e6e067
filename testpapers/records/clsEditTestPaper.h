#pragma once
#include "CompositionTree.h"
#include "RecordBase.h"

#include <QSet>
#include <QStringList>
#include <memory>

// One saved paper opened for editing: the record behind the paper editor. It holds the paper's
// header (the record's values over its t_TestPaper row), the question list (one row per question
// of the paper, kept in memory until the save), the candidate list of questions offered for adding
// and the default-score table. It loads the paper, tells whether the paper or a question has been
// examined, offers the questions of the ticked library-tree leaves and appends the chosen ones,
// marks questions for removal, follows a question that the editor copied, resets scores to the
// type defaults, counts the list, and saves header and questions in one transaction.
//
// The question list's rows pass through these states until the next load:
//   stored (Valid 1, NewQuestion 0)      the save rewrites Score and OrderIndex
//   added (Valid 1, NewQuestion 1)       the save inserts it
//   stored, marked (Valid 0)             the save deletes it
//   added, marked                        the save leaves it out
// Rows carry their type's number (QuestionTypeNo) and their main library's number
// (QuestionLibraryNo) beside the names shown.
//
// The save locks the paper's own row (another save of the same paper waits for it, up to the
// lock wait), refuses when the paper has gone, when a stored row it would change has changed
// elsewhere, or when a question it would add is stored already; and for an examined paper (listed
// in t_Examine) it refuses every change of the paper's questions, type order and properties but
// its validity times and the questions' scores. Every refusal and failure is told to the user and
// leaves nothing of the save stored.
//
// The record links the data layer only; messages go through the prompt service.
class clsEditTestPaper : public RecordBase {
    Q_OBJECT
public:
    explicit clsEditTestPaper(QObject *parent = nullptr);
    ~clsEditTestPaper() override;

    // --- the paper ---
    QString TestpaperNo() const { return m_testPaperNo; }
    void setTestpaperNo(const QString &no) { m_testPaperNo = no.trimmed(); }

    QString TestPaperName() const { return text(QStringLiteral("TestPaperName")); }
    void setTestPaperName(const QString &v) { setValue(QStringLiteral("TestPaperName"), v); }
    // Date-time texts ("yyyy-MM-dd HH:mm:ss"); "" when the paper holds none.
    QString ValidTime() const { return text(QStringLiteral("ValidTime")); }
    void setValidTime(const QString &v) { setValue(QStringLiteral("ValidTime"), v); }
    QString InvalidTime() const { return text(QStringLiteral("InvalidTime")); }
    void setInvalidTime(const QString &v) { setValue(QStringLiteral("InvalidTime"), v); }
    QString Remark() const { return text(QStringLiteral("Remark")); }
    void setRemark(const QString &v) { setValue(QStringLiteral("Remark"), v); }
    // "Exam", "HomeWork" or "Exercise".
    QString TestPaperType() const { return text(QStringLiteral("TestPaperType")); }
    void setTestPaperType(const QString &v) { setValue(QStringLiteral("TestPaperType"), v); }
    QString Builder() const { return text(QStringLiteral("Builder")); }
    QString BuildDate() const { return text(QStringLiteral("BuildDate")); }
    int Degree() const { return value(QStringLiteral("Degree")).toInt(); }
    void setDegree(int v) { setValue(QStringLiteral("Degree"), v); }
    int TatolScore() const { return value(QStringLiteral("TatolScore")).toInt(); }
    void setTatolScore(int v) { setValue(QStringLiteral("TatolScore"), v); }
    int PassScore() const { return value(QStringLiteral("PassScore")).toInt(); }
    void setPassScore(int v) { setValue(QStringLiteral("PassScore"), v); }

    // Rows read by the last GetTestPaperDetail and the sum of their scores.
    int QuestionCount() const { return m_questionCount; }
    float QuestionTatolScore() const { return m_questionTotal; }

    // True when t_Examine lists the paper. Raises DbError.
    bool IsExamined();

    // Reads the paper's header row into the values; False (values unchanged) when the paper has
    // no header row. Raises DbError.
    bool GetTestPaperMain();
    // Rebuilds the question list from the paper's stored rows (in type order, then question
    // number) and returns it. Raises DbError.
    RowSet *GetTestPaperDetail();
    RowSet *detailList() const;

    // Opens the default-score table (every type with its default score, in the types' order) and
    // returns it; typeOrder receives every type name with the paper's own types at their stored
    // places. The order becomes the paper's type order. Raises DbError.
    RowSet *GetDefaultScore(QStringList &typeOrder);
    RowSet *scoreTable() const;
    // The paper's type order (every type name); a row's OrderIndex is its type's place in it.
    void setTypeOrder(const QStringList &order) { m_typeOrder = order; }
    QStringList typeOrder() const { return m_typeOrder; }

    // --- adding questions ---
    // Fills the library tree (libraries with their question types); False after telling the user
    // when the libraries cannot be read.
    bool GetLibrary();
    CompositionTree &tree() { return m_tree; }
    // A tick the user gave a tree node (the node and its direct children; none on the root).
    void checkNode(int index, bool checked) { m_tree.checkWithChildren(index, checked); }
    // Rebuilds the candidate list from the ticked question-type leaves: the leaf's questions whose
    // Degree equals the paper's, each ticked with its type's default score. Raises DbError.
    RowSet *GetQuestion();
    RowSet *candidateList() const;
    // Appends the ticked candidates to the question list. False, after naming the first one, when
    // a ticked candidate is stored in the paper already or kept in the list already (also as one
    // appended before); nothing is appended then. Raises DbError.
    bool SaveQuestion();

    // --- the question list ---
    // A question of the lists, for the question viewer or the question editor.
    struct QuestionRef {
        QString testPaperNo;
        QString questionNo;
        QString parentNode;   // the question's library
        QString typeNo;
        QString typeName;
        bool valid() const { return !questionNo.isEmpty() && !typeNo.isEmpty(); }
    };
    // The current row of the question list handed to the question editor to be edited as a copy:
    // False when the list is empty, or (after the message) when an examined paper holds the
    // question. Raises DbError.
    bool ModifyQuestion(QuestionRef &ref);
    // The editor saved a copy of a paper's question under a new number and re-pointed the paper's
    // stored row to it: the list's rows of the old question follow (number and text), so a later
    // score change or removal reaches the stored row. Raises DbError.
    void followCopy(const QString &oldQuestionNo, const QString &newQuestionNo, const QString &parentNode,
                    const QString &typeNo);
    // Marks the current row for removal after the user's Yes: False when the list is empty, when
    // an examined paper holds the question (after the message) or on No. Raises DbError.
    bool DeleteQuestion();
    // The question of the current row: tab -1 the question list, 2 the candidate list. False when
    // that list is empty, the row has no question number or the type is unknown.
    bool ShowQuestionDetail(int tab, QuestionRef &ref);
    // Gives every kept row its type's default score; the sum of the kept rows' scores.
    double SetScore();
    // Kept rows, marked rows and the kept rows' score sum.
    void GetQuestionInfo(qint64 &count, qint64 &deleted, float &total) const;
    // True when the question list or the type order changed since the last load.
    bool listChanged() const;

    // --- saving ---
    // Writes the header from the values and every change of the question list in one transaction
    // under the paper's row lock; True when committed. Every refusal and failure is shown.
    bool Savetestpaper();

private:
    struct Types;
    QStringList changedLockedColumns() const;
    // The keys (question, library, type) of the paper's stored rows; the connection is open.
    QSet<QString> storedKeys() const;
    bool questionIsExamined(const QString &questionNo, const QString &typeNo);
    void writeDetail(bool examined, const Types &types);
    void appendDetailRow(const QVector<QVariant> &values);
    QString paperMessage(const QString &key) const;

    QString m_testPaperNo;
    int m_questionCount = 0;
    float m_questionTotal = 0;
    CompositionTree m_tree;
    std::unique_ptr<clsPersistentDataAccess> m_detail;
    std::unique_ptr<clsPersistentDataAccess> m_candidates;
    std::unique_ptr<clsPersistentDataAccess> m_scores;
    QStringList m_typeOrder;
    QStringList m_loadedOrder;
    bool m_listChanged = false;
    bool m_quiet = false;   // changes made by the record itself while it loads or follows a copy
};
