#pragma once
#include "DataWindow.h"
#include "QuestionBoxes.h"

#include <QList>
#include <QPointer>
#include <functional>

class clsQuestion;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QPushButton;
class QTabWidget;
#include "RichTextBox.h"
namespace Menlatch { class ctrlButtonTabMenu; }

// The question editor: the questions of one library and one type in the list, one question on the
// Detail page with its library, type, number, knowledge point, ability, score, difficulty, builder,
// source number, remark, audio and video, its text and explanation in rich boxes and one answer
// page per type (choices with their options, the yes/no options, or an answer box). Formulas go
// into the rich box that had the focus last; every rich box opens the zoom window from its button
// or a right click.
//
// The record is clsQuestion (g_Question): the window moves the boxes into the content buffers
// before a save and shows the buffers after a read (QuestionPartTransfer), and hands its boxes to
// the record's change test. One window serves the menu, the navigation tree and the paper editor
// (EditPaperQuestion).
class frmQuestion : public DataWindow, private QuestionBoxes {
    Q_OBJECT
public:
    explicit frmQuestion(QWidget *parent = nullptr);
    ~frmQuestion() override;

    // "List", "New", "Modify", "Delete", "Query" with {library number, QuestionTypeNo} as the
    // navigation tree and the menu give them; "EditPaperQuestion" with {paper number, library
    // number, question number, QuestionTypeNo} is the paper editor's entry (EditPaperQuestion).
    bool ShowMe(const QString &status, const QVariantList &params) override;

    // The paper editor's entry: opens a paper's question for editing as a copy. A question open on
    // the Detail page is settled first (the save question; Cancel cancels the entry). The list is
    // rebuilt for the question's library and type and stands on it, the question is read into the
    // Detail page, and the next save inserts the edited question as a new question (the original
    // stays as it is) and points the paper's row (paper, question, library, type) to the copy.
    // False when the entry was cancelled or the question is not in its library any more (the
    // user has been told).
    // copied, when given, is called with the copy's number once the copy is saved and the paper's
    // row points to it.
    using CopiedHandler = std::function<void(const QString &copyNo)>;
    bool EditPaperQuestion(const QString &testPaperNo, const QString &parentNode, const QString &questionNo,
                           int questionTypeNo, CopiedHandler copied = {});
    // The same on the program's one editor window, loaded through the window registry when needed.
    // Callers that do not link the question bank's windows can send the registry
    // ShowMe("frmQuestion", "EditPaperQuestion", {paper, library, question, type}) themselves.
    static bool OpenPaperQuestionAsCopy(const QString &testPaperNo, const QString &parentNode,
                                        const QString &questionNo, int questionTypeNo, CopiedHandler copied = {});

    // A file dialog's filter that takes the extension in any case ("*.wav" also finds "A.WAV").
    static QString caseBlindFilter(const QString &caption, const QString &extension);

    // Starts a new question (New, F5).
    void g_NewRecord();
    // Opens the list's current row on the Detail page (Modify, F6, F12, Enter, double click).
    void g_ModifyRecord();
    // The type index 0 to 9: both type lists, the answer page and the list follow it.
    void SetQuestionType(int typeIndex);
    // The library box's Enter: the typed number or name becomes the question's library and the box
    // shows the library's name (empty, with a message, for a text naming no library).
    void libraryEntered();
    // The editor's formula button: a formula into the rich box that had the focus last.
    void InsertFormula();

    // DataWindow
    bool SaveData() override;
    void Modified() override {}
    void selectPage(int index) override;
    void runCommand(const QString &word) override;
    bool leaveDetailPage() override;

    clsQuestion *g_Question = nullptr;
    RichTextBox *activeBox() const { return m_rtxtActive; }
    // The rich box of a content buffer for the current type.
    RichTextBox *boxFor(QuestionTables::Buffer buffer) const;
    // The answer box of a type index 3 to 9 (null for 0 to 2).
    RichTextBox *answerBox(int typeIndex) const;
    QPushButton *zoomButton(RichTextBox *box) const;

    // --- controls ---
    QComboBox *cboListQuestionType = nullptr;
    QLineEdit *txtParentNode = nullptr;
    Menlatch::ctrlButtonTabMenu *cmdSelectLibrary = nullptr;
    QComboBox *cboQuestionType = nullptr;
    QLineEdit *txtQuestionNo = nullptr;
    QLineEdit *txtContentKind = nullptr;
    Menlatch::ctrlButtonTabMenu *ctrlContentKind = nullptr;
    QLineEdit *txtAbilityKind = nullptr;
    Menlatch::ctrlButtonTabMenu *ctrlAbilityKind = nullptr;
    QComboBox *cboScore = nullptr;
    QComboBox *cboDegree = nullptr;
    QLineEdit *txtBuilder = nullptr;
    Menlatch::ctrlButtonTabMenu *ctrlSelectBuilder = nullptr;
    QLineEdit *txtRemark = nullptr;
    QLineEdit *txtparentClass = nullptr;
    QLineEdit *txtAudio = nullptr;
    Menlatch::ctrlButtonTabMenu *ctrlSelectAudio = nullptr;
    Menlatch::ctrlButtonTabMenu *cmdPlayAudio = nullptr;
    QLineEdit *txtVideo = nullptr;
    Menlatch::ctrlButtonTabMenu *ctrlSelectVideo = nullptr;
    Menlatch::ctrlButtonTabMenu *cmdPlayVideo = nullptr;
    Menlatch::ctrlButtonTabMenu *cmdInserE = nullptr;
    RichTextBox *rtxtQuestionText = nullptr;
    RichTextBox *rtxtExplainText = nullptr;
    QTabWidget *SSTab = nullptr;
    QList<RichTextBox *> rtxtSingle;     // A ... E
    QList<QRadioButton *> optSingle;     // tags A ... E
    QList<RichTextBox *> rtxtMulti;      // A ... F
    QList<QCheckBox *> chkMulti;         // tags A ... F
    QRadioButton *optYesNo[2] = {nullptr, nullptr};   // 正确, 错误
    RichTextBox *rtxtFillEmpty = nullptr;
    RichTextBox *rtxtRead = nullptr;
    RichTextBox *rtxtAnswer = nullptr;
    RichTextBox *rtxtComposition = nullptr;
    RichTextBox *rtxtCalculate = nullptr;
    RichTextBox *rtxtLaboratorial = nullptr;
    RichTextBox *rtxtConstruct = nullptr;

protected:
    void BindGrid() override;
    int unstoredColumnWidth(int column) const override;
    void ShowRecord() override;
    void NewCommand() override { g_NewRecord(); }
    void DeleteCommand() override;
    void SetToolbarForPage(int page) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // QuestionBoxes: what the change test reads.
    int objectCount(QuestionTables::Buffer buffer) const override;
    QString text(QuestionTables::Buffer buffer) const override;
    QString rtf(QuestionTables::Buffer buffer) const override;

    void buildDetailPage();
    QWidget *buildAnswerPages();
    RichTextBox *richBox(const QString &name, const QString &zoomCaption, QWidget *parent, QWidget **zoomRow);
    void showAnswerPage(int typeIndex);
    void showAnswerControls();
    void clearAnswerPage();
    void storeParts();
    void focusControl(const QString &name);
    void listTypeAndStandOn(const QString &questionNo);
    void switchToListWithoutAsking();
    void showZoomWindow(RichTextBox *box, const QString &caption);
    void pickLibrary();
    void pickCatalogue(bool knowledge);
    void pickBuilder();
    void pickMedia(bool audio);
    void playMedia(bool audio);
    void scoreEdited(const QString &text);
    void multiClicked();
    static int countFilled(const QList<RichTextBox *> &boxes);

    QPointer<RichTextBox> m_rtxtActive;
    QHash<RichTextBox *, QPushButton *> m_zoomButtons;
    bool m_leavingWithoutQuestion = false;
    bool m_enteringCopy = false;
    bool m_settingScore = false;
    bool m_columnsSet = false;
    CopiedHandler m_copied;   // told about the copy of the paper's question being edited
};
