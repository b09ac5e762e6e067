#pragma once
#include "FormRegistry.h"
#include "PaperWindowParts.h"

#include "clsEditTestPaper.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QFrame;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class RecordSetModel;

// The paper editor "编辑试卷": one saved paper (exam, homework or exercise) with its properties
// and type order (page 0), its questions with their scores and the default scores (page 1), and,
// while questions are being added, the library tree with the questions it offers (page 2). The
// window holds widgets only; the paper, its lists and the save are the record's
// (clsEditTestPaper). Every change stays in the window and the record until "保存试卷"; closing
// with unsaved changes asks first. An examined paper keeps its properties, type order and
// questions: those controls are disabled, its validity times and scores stay editable. The fields of
// page 0 are the PropertyFields every paper window has.
class frmEditTestPaper : public QWidget, public ChildWindow, public PaperWindowParts::PropertyFields {
    Q_OBJECT
public:
    explicit frmEditTestPaper(QWidget *parent = nullptr);
    ~frmEditTestPaper() override;

    // The question editor's way in for a paper's question edited as a copy: it opens the editor on
    // the question (owner: the paper editor) and calls copied with the copy's number once the copy
    // is saved and the paper's row points to it. "修改题目" is offered only while one is installed.
    using CopiedHandler = std::function<void(const QString &copyNo)>;
    using QuestionCopyEditor =
        std::function<void(QWidget *owner, const clsEditTestPaper::QuestionRef &question, CopiedHandler copied)>;
    static void setQuestionCopyEditor(QuestionCopyEditor editor);
    static bool hasQuestionCopyEditor();

    // "Modify" with the paper number opens that paper; any other status only shows the window.
    bool ShowMe(const QString &status, const QVariantList &params) override;

    clsEditTestPaper *record() const { return m_EditTestPaper.get(); }
    int currentPage() const;
    bool examined() const { return m_examined; }
    // True when a property, a score, a question or the type order changed since the paper was
    // opened or saved.
    bool hasUnsavedChanges() const;

    // The window's commands, as its buttons run them.
    void LoadPaper();
    void SetControlStates();
    bool CheckProperties();
    bool SavePaper();
    void NewQuestions();
    void ListCandidates();
    bool TakeCandidates();
    void ModifyQuestion();
    void DeleteQuestion();
    void ShowDetail(bool candidate);
    void SetScores();
    void Recount();
    void MoveType(int step);
    // Page 2 current: back to the question list, the window stays (False). Otherwise asks about
    // unsaved changes (Yes saves, Cancel stays) and answers whether the window may close.
    bool TryClose();

    QTabWidget *SSTab = nullptr;
    // page 1
    QTableView *tdbgQuestion = nullptr;
    QFrame *fraTatol = nullptr;
    QLineEdit *txtCount = nullptr;
    QLineEdit *txtDeleteCount = nullptr;
    QLineEdit *txtTatolScore = nullptr;
    QTableView *tdbgScore = nullptr;
    QPushButton *cmdSetScore = nullptr;
    // page 2
    QTreeWidget *tvwQuestionLibrary = nullptr;
    QTableView *tdbgNewQuestion = nullptr;
    QFrame *fraNewQuestionNum = nullptr;
    QPushButton *cmdGetQuestion = nullptr;
    // buttons
    QPushButton *cmdSaveTestPaper = nullptr;
    QPushButton *cmdSaveQuestion = nullptr;
    QPushButton *cmdNew = nullptr;
    QPushButton *cmdModify = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdDetail = nullptr;
    QPushButton *cmdExit = nullptr;

    RecordSetModel *questionModel() const { return m_questionModel; }
    RecordSetModel *candidateModel() const { return m_candidateModel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void InitForm();
    void ShowPaperHeader();
    void showListMode();
    // Asks about unsaved changes: true to go on (saved, or dropped on No), false on Cancel or a
    // failed save.
    bool askToSave();
    void fillTree();
    void treeItemChanged(QTreeWidgetItem *item);
    void pageChanged(int page);
    QStringList shownProperties() const;
    QStringList shownOrder() const;
    void showTotals(qint64 count, qint64 deleted, double total);
    void showError(const QString &routine, const std::exception &e);

    std::unique_ptr<clsEditTestPaper> m_EditTestPaper;
    RecordSetModel *m_questionModel = nullptr;
    RecordSetModel *m_candidateModel = nullptr;
    RecordSetModel *m_scoreModel = nullptr;
    QStringList m_savedProperties;   // the property controls as the paper holds them
    bool m_examined = false;
    bool m_loading = false;
    bool m_closed = false;
};
