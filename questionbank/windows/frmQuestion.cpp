/*
 * Runs the question editing window: a List page with the questions of one type and a Detail page
 * for editing one question. The record g_Question and the buffers in g_QuestionParts stand between
 * stored data and controls. ShowRecord fills the controls from them; most one-line fields write
 * back through change handlers, while storeParts copies the rich boxes during SaveData. The
 * current type index, 0 to 9, lives in g_Question->g_QuestionType, is changed through
 * SetQuestionType, and decides the table listed, the answer page shown and the boxes used. A
 * paper's question can also be opened here and saved as a copy.
 */
#include "frmQuestion.h"

#include "AppUtilities.h"
#include "AppContext.h"
#include "DbError.h"
#include "FieldNavigation.h"
#include "FormRegistry.h"
#include "GridHelpers.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "QuestionPartTransfer.h"
#include "RecordSetModel.h"
#include "RichTextBox.h"
#include "TextHelpers.h"
#include "ToolbarState.h"
#include "UserLookups.h"
#include "clsQuestion.h"
#include "clsSelectObject.h"
#include "ctrlButtonTabMenu.h"
#include "frmPlay.h"
#include "frmSelectLibrary.h"
#include "frmSelectObject.h"
#include "frmZoomout.h"
#include "modLanguage.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCheckBox>
#include <QHash>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

using QuestionTables::Buffer;

namespace {

const QString kWindow = QStringLiteral("frmQuestion");

QString message(const char *key)
{
    return modLanguage::GetMessageText(kWindow, QString::fromLatin1(key));
}

QString shared(const char *key)
{
    return modLanguage::GetMessageText(QString(), QString::fromLatin1(key));
}

QString zoomText(const char *key)
{
    return modLanguage::GetMessageText(QStringLiteral("frmZoomout"), QString::fromLatin1(key));
}

// Up to 15 significant digits without trailing zeros, so 5.0 is shown as "5" and 2.5 as "2.5".
QString scoreText(double score)
{
    return QString::number(score, 'g', 15);
}

// The list's columns, in grid order.
const QStringList &listColumns()
{
    // The position in this list is the grid column's number. unstoredColumnWidth chooses widths by
    // that number, so moving or inserting a column here means changing its case labels as well.
    static const QStringList columns = {
        QStringLiteral("QuestionNo"),   QStringLiteral("QuestionText"), QStringLiteral("QuestionPicture"),
        QStringLiteral("ContentKind"),  QStringLiteral("Degree"),       QStringLiteral("Ability"),
        QStringLiteral("DefaultScore"), QStringLiteral("ParentClass"),  QStringLiteral("BuilderName"),
        QStringLiteral("BuildDate"),    QStringLiteral("Remark"),       QStringLiteral("ExplainPicture"),
        QStringLiteral("ExplainAudio"), QStringLiteral("ExplainVideo")};
    return columns;
}

// Object names of the answer pages by type index. They are used to find a page, not to caption it:
// the tab itself shows the name from builtInQuestionTypes.
const char *const kTabCaptions[] = {"Single",  "Multi",     "YesNo",     "FillEmpty",    "Read",
                                    "Answer",  "Composition", "Calculate", "Laboratorial", "Construct"};

} // namespace

// Spells both cases of each letter into the pattern, so the filter also matches on systems where
// file names are case-sensitive: extension "wav" gives "*.[Ww][Aa][Vv]". Digits and other
// characters without two cases are copied as they are.
QString frmQuestion::caseBlindFilter(const QString &caption, const QString &extension)
{
    QString pattern = QStringLiteral("*.");
    for (QChar c : extension) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            pattern += QLatin1Char('[') + c.toUpper() + c.toLower() + QLatin1Char(']');
        else
            pattern += c;
    }
    return caption + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

frmQuestion::frmQuestion(QWidget *parent) : DataWindow(kWindow, parent)
{
    // The type list of the List page, beside the tab headers.
    cboListQuestionType = new QComboBox(this);
    cboListQuestionType->setObjectName(QStringLiteral("cboListQuestionType"));
    // The entries follow the order of the built-in types, so an entry's index is the type index
    // used throughout the window, one less than the type number.
    for (const BuiltInQuestionType &t : builtInQuestionTypes())
        cboListQuestionType->addItem(t.name);
    headerBar()->insertWidget(2, cboListQuestionType);

    buildDetailPage();

    // The record has to exist before a control sends a change signal, because the handlers
    // connected in buildDetailPage write to g_Question without testing it. Giving it the window
    // through setBoxes lets it ask for the present content of the boxes.
    g_Question = new clsQuestion(this);
    g_Question->setBoxes(this);
    setRecord(g_Question);
    setQueryFieldKind(QStringLiteral("BuildDate"), clsQuery::FieldKind::Date);
    setPageButtons({QStringLiteral("New"), QStringLiteral("Modify"), QStringLiteral("Delete"), QStringLiteral("Query"),
                    QStringLiteral("Refresh"), QStringLiteral("Help")},
                   {QStringLiteral("New"), QStringLiteral("Save"), QStringLiteral("Help")});
    setFirstField(txtParentNode);

    // The walk of Enter and the arrows: the one-line fields and lists (the rich boxes keep Enter).
    int tab = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{txtParentNode, cboQuestionType, txtContentKind, txtAbilityKind,
                                                       cboScore, cboDegree, txtBuilder, txtRemark, txtparentClass,
                                                       txtAudio, txtVideo})
        addToWalk(w, tab++);

    // Entry 0 of the type list before the list is bound: single choice, no library yet.
    cboQuestionType->setCurrentIndex(0);
    cboListQuestionType->setCurrentIndex(0);
    showAnswerPage(0);
    finishSetUp();
    // After the walk's own filters, so the library box sees its Enter first.
    txtParentNode->installEventFilter(this);
    try {
        // A failure to fetch the texts must not keep the window from opening; the buttons then
        // keep the captions they were built with. The option texts below are treated the same way.
        modLanguage::ApplyButtonTexts(this);
    } catch (const std::exception &) {
    }
    try {
        modLanguage::ApplyOptionTexts(this);
    } catch (const std::exception &) {
    }

    // Score and difficulty start at 0.
    for (int i = 0; i <= 10; ++i) {
        // Adding the first entry to an empty combo box selects it and sends its change signal, so
        // these lists are filled after g_Question has been created. The explicit zeros below do
        // not depend on whether such a signal was sent.
        cboScore->addItem(QString::number(i));
        cboDegree->addItem(QString::number(i));
    }
    cboScore->setCurrentIndex(0);
    cboDegree->setCurrentIndex(0);
    g_Question->setDefaultScore(0);
    g_Question->setDegree(0);

    // The activated signal comes from a choice by the user and not from setCurrentIndex.
    // SetQuestionType can therefore set both type lists to the same entry without being called
    // again by them.
    connect(cboListQuestionType, &QComboBox::activated, this, [this](int index) { SetQuestionType(index); });
    connect(cboQuestionType, &QComboBox::activated, this, [this](int index) {
        showAnswerPage(index);
        SetQuestionType(index);
        // A new question that changes its type starts that type's answer empty: an answer page
        // left from an earlier question is not taken over unseen.
        if (currentPage() == DetailPage && g_Question->g_blnNewRecord)
            clearAnswerPage();
    });
    cboListQuestionType->setVisible(currentPage() == ListPage);
}

// The record is a child object of the window and is deleted only by the base destructor, after
// this class's own part is gone. Taking the boxes away first keeps it from asking a half-destroyed
// window for their content.
frmQuestion::~frmQuestion()
{
    if (g_Question)
        g_Question->setBoxes(nullptr);
}

// ---------------------------------------------------------------- building

RichTextBox *frmQuestion::richBox(const QString &name, const QString &zoomCaption, QWidget *parent, QWidget **zoomRow)
{
    // The box and its zoom button share one row widget. The caller receives the box as the result
    // and the row through zoomRow, and it is the row that has to be placed in the layout.
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    auto *box = new RichTextBox(row);
    box->setObjectName(name);
    // A right click opens the zoom window, so the box's own context menu is switched off.
    box->setContextMenuPolicy(Qt::NoContextMenu);
    auto *zoom = new QPushButton(QStringLiteral("ZoomOut"), row);
    // rtxtQuestionText: cmdQuestionZoomOut; rtxtSingleA: cmdSingleAZoomOut.
    QString stem = name.mid(4);
    if (stem.endsWith(QLatin1String("Text")))
        stem.chop(4);
    zoom->setObjectName(QStringLiteral("cmd") + stem + QStringLiteral("ZoomOut"));
    zoom->setAutoDefault(false);
    // Without a focus policy the button does not take the focus when clicked, so the box being
    // edited keeps its caret and stays the active one.
    zoom->setFocusPolicy(Qt::NoFocus);
    auto *v = new QVBoxLayout;
    v->addWidget(zoom);
    v->addStretch();
    h->addWidget(box, 1);
    h->addLayout(v);
    m_zoomButtons.insert(box, zoom);
    // Every rich box: its zoom button, a right click, and the focus that makes it the formula
    // target. A change does nothing at once: the change test compares the boxes when asked.
    connect(zoom, &QPushButton::clicked, this, [this, box, zoomCaption] { showZoomWindow(box, zoomCaption); });
    connect(box, &RichTextBox::GotFocus, this, [this, box] { m_rtxtActive = box; });
    connect(box, &RichTextBox::MouseUp, this, [this, box](Qt::MouseButton button) {
        if (button == Qt::RightButton)
            showZoomWindow(box, QString());
    });
    connect(box, &RichTextBox::Change, this, &frmQuestion::Modified);
    *zoomRow = row;
    return box;
}

// Lays the page out in six columns, captions in the even ones and fields in the odd ones. Rows 0
// to 3 hold the one-line fields, row 4 the question text, row 5 the explanation and row 6 the
// answer pages. The controls are created first and connected at the end, so building the page
// itself runs none of the field handlers.
void frmQuestion::buildDetailPage()
{
    QFrame *frame = detailFrame();
    auto *form = new QGridLayout(frame);
    form->setContentsMargins(6, 6, 6, 6);
    form->setHorizontalSpacing(4);
    form->setVerticalSpacing(4);
    auto label = [&](const char *name, const QString &design, int row, int column) {
        return addNamedLabel(form, QString::fromLatin1(name), row, column, Qt::AlignRight | Qt::AlignVCenter, design);
    };
    auto line = [&](const char *name) {
        auto *e = new QLineEdit(frame);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto button = [&](const char *name, const QString &caption, int width) {
        auto *b = new Menlatch::ctrlButtonTabMenu(frame);
        b->setObjectName(QString::fromLatin1(name));
        b->setCaption(caption);
        b->setFixedSize(width, 22);
        return b;
    };
    auto withButtons = [&](QWidget *field, std::initializer_list<QWidget *> buttons, int row, int column) {
        auto *box = new QHBoxLayout;
        box->setSpacing(2);
        box->addWidget(field, 1);
        for (QWidget *b : buttons)
            box->addWidget(b);
        form->addLayout(box, row, column);
    };

    // Captions come from the catalogue by each label's name.
    label("lblParentNode", QString(), 0, 0);
    label("lblQuestionType", QString(), 0, 2);
    label("lblQuestionNo", QString(), 0, 4);
    label("lblContentKind", QString(), 1, 0);
    label("lblAbility", message("AbilityLabel"), 1, 2);
    label("lblScore", QString(), 1, 4);
    label("lblBuilder", QString(), 2, 0);
    label("lblDegree", QString(), 2, 2);
    label("lblParentClass", QString(), 2, 4);
    label("lblAudioName", QString(), 3, 0);
    label("lblVideoName", QString(), 3, 2);
    label("lblRemark", QString(), 3, 4);
    label("lblQuestionText", QString(), 4, 0)->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label("lblExplainText", QString(), 5, 0)->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Kept for the catalogue's sake, never shown.
    label("lblLibraryNo", QString(), 6, 0)->hide();

    txtParentNode = line("txtParentNode");
    // The box shows the library's name, so it takes a name's length.
    txtParentNode->setMaxLength(50);
    cmdSelectLibrary = button("cmdSelectLibrary", QStringLiteral("..."), 24);
    withButtons(txtParentNode, {cmdSelectLibrary}, 0, 1);
    cboQuestionType = new QComboBox(frame);
    cboQuestionType->setObjectName(QStringLiteral("cboQuestionType"));
    for (const BuiltInQuestionType &t : builtInQuestionTypes())
        cboQuestionType->addItem(t.name);
    form->addWidget(cboQuestionType, 0, 3);
    txtQuestionNo = line("txtQuestionNo");
    // The number is given by the record, not typed. The field is filled by ShowRecord and again
    // after a save, and focusControl passes over it because it is disabled.
    txtQuestionNo->setEnabled(false);
    QPalette grey = txtQuestionNo->palette();
    grey.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
    txtQuestionNo->setPalette(grey);
    form->addWidget(txtQuestionNo, 0, 5);

    txtContentKind = line("txtContentKind");
    ctrlContentKind = button("ctrlContentKind", QStringLiteral("..."), 24);
    withButtons(txtContentKind, {ctrlContentKind}, 1, 1);
    txtAbilityKind = line("txtAbilityKind");
    ctrlAbilityKind = button("ctrlAbilityKind", QStringLiteral("..."), 24);
    withButtons(txtAbilityKind, {ctrlAbilityKind}, 1, 3);
    cboScore = new QComboBox(frame);
    cboScore->setObjectName(QStringLiteral("cboScore"));
    // The list offers 0 to 10, but a score such as 2.5 can be typed. NoInsert keeps a typed score
    // from being added to the list when Enter is pressed.
    cboScore->setEditable(true);
    cboScore->setInsertPolicy(QComboBox::NoInsert);
    form->addWidget(cboScore, 1, 5);

    txtBuilder = line("txtBuilder");
    ctrlSelectBuilder = button("ctrlSelectBuilder", QStringLiteral("..."), 24);
    withButtons(txtBuilder, {ctrlSelectBuilder}, 2, 1);
    cboDegree = new QComboBox(frame);
    cboDegree->setObjectName(QStringLiteral("cboDegree"));
    form->addWidget(cboDegree, 2, 3);
    txtparentClass = line("txtparentClass");
    txtparentClass->setMaxLength(10);
    form->addWidget(txtparentClass, 2, 5);

    txtAudio = line("txtAudio");
    ctrlSelectAudio = button("ctrlSelectAudio", QStringLiteral("..."), 24);
    cmdPlayAudio = button("cmdPlayAudio", message("PlayMedia"), 40);
    withButtons(txtAudio, {ctrlSelectAudio, cmdPlayAudio}, 3, 1);
    txtVideo = line("txtVideo");
    ctrlSelectVideo = button("ctrlSelectVideo", QStringLiteral("..."), 24);
    cmdPlayVideo = button("cmdPlayVideo", message("PlayMedia"), 40);
    withButtons(txtVideo, {ctrlSelectVideo, cmdPlayVideo}, 3, 3);
    txtRemark = line("txtRemark");
    form->addWidget(txtRemark, 3, 5);

    // This pointer is reused: each richBox call sets it to the row of the box just made, so the
    // row has to be placed before the next call.
    QWidget *row = nullptr;
    rtxtQuestionText = richBox(QStringLiteral("rtxtQuestionText"), zoomText("CaptionQuestion"), frame, &row);
    form->addWidget(row, 4, 1, 1, 5);
    cmdInserE = button("cmdInserE", message("InsertFormula"), 64);
    form->addWidget(cmdInserE, 4, 0, Qt::AlignRight | Qt::AlignBottom);
    rtxtExplainText = richBox(QStringLiteral("rtxtExplainText"), zoomText("CaptionExplain"), frame, &row);
    form->addWidget(row, 5, 1, 1, 5);
    form->addWidget(buildAnswerPages(), 6, 0, 1, 6);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    form->setColumnStretch(5, 1);
    form->setRowStretch(4, 3);
    form->setRowStretch(5, 2);
    form->setRowStretch(6, 4);

    // Field handlers: each keeps one property of the record equal to its control.
    connect(txtContentKind, &QLineEdit::textChanged, this, [this](const QString &t) { g_Question->setContentKind(t); });
    connect(txtAbilityKind, &QLineEdit::textChanged, this, [this](const QString &t) { g_Question->setAbility(t); });
    connect(txtRemark, &QLineEdit::textChanged, this, [this](const QString &t) { g_Question->setRemark(t); });
    connect(txtparentClass, &QLineEdit::textChanged, this, [this](const QString &t) { g_Question->setParentClass(t); });
    connect(txtAudio, &QLineEdit::textChanged, this, [this](const QString &t) { g_Question->setAudioName(t); });
    connect(txtVideo, &QLineEdit::textChanged, this, [this](const QString &t) { g_Question->setVideoName(t); });
    connect(txtQuestionNo, &QLineEdit::textChanged, this, [this](const QString &t) { g_Question->setquestionno(t); });
    connect(txtBuilder, &QLineEdit::textChanged, this, [this](const QString &t) {
        // Looking up the builder can fail in the database. The error is shown here because an
        // exception must not pass out of a slot into Qt's event handling. The handler runs at each
        // change of the text, not just when the field is left.
        try {
            g_Question->setBuilderName(t);   // looks the builder's user number up
        } catch (const std::exception &e) {
            Prompt::critical(describe(e), g_AppTitle + kWindow + QStringLiteral(".txtBuilder_Change"), this);
        }
    });
    // An entry that is not a number would store 0, the result of a failed toInt.
    connect(cboDegree, &QComboBox::currentTextChanged, this, [this](const QString &t) { g_Question->setDegree(t.toInt()); });
    connect(cboScore, &QComboBox::editTextChanged, this, &frmQuestion::scoreEdited);
    connect(cmdSelectLibrary, &Menlatch::ctrlButtonTabMenu::Click, this, &frmQuestion::pickLibrary);
    connect(ctrlContentKind, &Menlatch::ctrlButtonTabMenu::Click, this, [this] { pickCatalogue(true); });
    connect(ctrlAbilityKind, &Menlatch::ctrlButtonTabMenu::Click, this, [this] { pickCatalogue(false); });
    connect(ctrlSelectBuilder, &Menlatch::ctrlButtonTabMenu::Click, this, &frmQuestion::pickBuilder);
    connect(ctrlSelectAudio, &Menlatch::ctrlButtonTabMenu::Click, this, [this] { pickMedia(true); });
    connect(ctrlSelectVideo, &Menlatch::ctrlButtonTabMenu::Click, this, [this] { pickMedia(false); });
    connect(cmdPlayAudio, &Menlatch::ctrlButtonTabMenu::Click, this, [this] { playMedia(true); });
    connect(cmdPlayVideo, &Menlatch::ctrlButtonTabMenu::Click, this, [this] { playMedia(false); });
    connect(cmdInserE, &Menlatch::ctrlButtonTabMenu::Click, this, &frmQuestion::InsertFormula);
}

// The tabs are added in type order, because showAnswerPage uses the type index directly as the tab
// index. The calls of page below must therefore run from 0 to 9 without a gap, whatever kind of
// page they build.
QWidget *frmQuestion::buildAnswerPages()
{
    SSTab = new QTabWidget(detailFrame());
    SSTab->setObjectName(QStringLiteral("SSTab"));
    const QString letters = QStringLiteral("ABCDEF");
    auto page = [this](int index) {
        auto *p = new QWidget(SSTab);
        // The answer page's name is its design name; its tab shows the type's name.
        p->setObjectName(QString::fromLatin1(kTabCaptions[index]));
        SSTab->addTab(p, builtInQuestionTypes().value(index).name);
        return p;
    };
    auto choices = [&](QWidget *p, const char *stem, int count, bool single) {
        auto *g = new QGridLayout(p);
        g->setContentsMargins(4, 4, 4, 4);
        g->setSpacing(3);
        // The group lets one option at most be on, and it is also what showAnswerControls uses to
        // switch that rule off for a moment. Check boxes of a multiple choice need no group.
        auto *group = single ? new QButtonGroup(p) : nullptr;
        for (int i = 0; i < count; ++i) {
            const QString letter = letters.mid(i, 1);
            auto *l = new QLabel(letter, p);
            l->setObjectName(QStringLiteral("lbl%1%2").arg(QLatin1String(stem), letter));
            g->addWidget(l, i, 0);
            QAbstractButton *option = nullptr;
            if (single) {
                auto *o = new QRadioButton(p);
                o->setObjectName(QStringLiteral("optSingle_%1").arg(i));
                group->addButton(o, i);
                optSingle << o;
                option = o;
                connect(o, &QRadioButton::toggled, this, [this, letter](bool on) {
                    // Changing the option sends two signals, one for the button going off and one
                    // for the button going on. The letter is taken from the second kind alone, so
                    // the outgoing option cannot overwrite the answer.
                    if (on)
                        g_Question->setAnswer(letter);
                });
            } else {
                auto *c = new QCheckBox(p);
                c->setObjectName(QStringLiteral("chkMulti_%1").arg(i));
                chkMulti << c;
                option = c;
                connect(c, &QCheckBox::toggled, this, &frmQuestion::multiClicked);
            }
            // The letter travels with the button: showAnswerControls compares it with the stored
            // answer, and multiClicked joins the letters of the ticked boxes from it.
            option->setProperty("Tag", letter);
            g->addWidget(option, i, 1);
            QWidget *row = nullptr;
            const QString name = QStringLiteral("rtxt%1%2").arg(QLatin1String(stem), letter);
            RichTextBox *box = richBox(name, zoomText("CaptionChoice") + letter, p, &row);
            (single ? rtxtSingle : rtxtMulti) << box;
            // Appended in letter order, so position i in rtxtSingle or rtxtMulti belongs to letter
            // A + i. boxFor and countFilled both depend on that order.
            g->addWidget(row, i, 2);
            g->setRowStretch(i, 1);
        }
        g->setColumnStretch(2, 1);
    };
    choices(page(0), "Single", 5, true);
    choices(page(1), "Multi", 6, false);

    QWidget *yesNo = page(2);
    auto *yl = new QHBoxLayout(yesNo);
    for (int i = 0; i < 2; ++i) {
        optYesNo[i] = new QRadioButton(yesNo);   // captions from the catalogue
        optYesNo[i]->setObjectName(QStringLiteral("optYesNo_%1").arg(i));
        yl->addWidget(optYesNo[i]);
        // Both buttons share one handler that looks at the first button alone: YesNoAnswer is true
        // when optYesNo[0] is on, whichever of the two sent the signal.
        connect(optYesNo[i], &QRadioButton::toggled, this, [this] { g_Question->YesNoAnswer = optYesNo[0]->isChecked(); });
    }
    yl->addStretch();

    auto answer = [&](int index, const char *name) {
        QWidget *p = page(index);
        auto *h = new QHBoxLayout(p);
        h->setContentsMargins(4, 4, 4, 4);
        auto *l = new QLabel(message("AnswerLabel"), p);
        h->addWidget(l, 0, Qt::AlignTop);
        QWidget *row = nullptr;
        RichTextBox *box = richBox(QString::fromLatin1(name), zoomText("CaptionAnswer"), p, &row);
        h->addWidget(row, 1);
        return box;
    };
    rtxtFillEmpty = answer(3, "rtxtFillEmpty");
    rtxtRead = answer(4, "rtxtRead");
    rtxtAnswer = answer(5, "rtxtAnswer");
    rtxtComposition = answer(6, "rtxtComposition");
    rtxtCalculate = answer(7, "rtxtCalculate");
    rtxtLaboratorial = answer(8, "rtxtLaboratorial");
    rtxtConstruct = answer(9, "rtxtConstruct");
    return SSTab;
}

// ---------------------------------------------------------------- boxes

RichTextBox *frmQuestion::answerBox(int typeIndex) const
{
    // The choice and yes/no types, index 0 to 2, have no single answer box and give nullptr, as
    // does an index out of range.
    switch (typeIndex) {
    case 3: return rtxtFillEmpty;
    case 4: return rtxtRead;
    case 5: return rtxtAnswer;
    case 6: return rtxtComposition;
    case 7: return rtxtCalculate;
    case 8: return rtxtLaboratorial;
    case 9: return rtxtConstruct;
    default: return nullptr;
    }
}

// Finds the box by buffer instead of by type. The option boxes are found by distance from the
// first buffer of their group, so Buffer::SingleC is 2 past SingleA and gives rtxtSingle[2].
// Callers test the result, since a buffer without a box gives nullptr.
RichTextBox *frmQuestion::boxFor(Buffer buffer) const
{
    const int b = int(buffer);
    if (buffer == Buffer::QuestionText)
        return rtxtQuestionText;
    if (buffer == Buffer::ExplainText)
        return rtxtExplainText;
    if (b >= int(Buffer::SingleA) && b <= int(Buffer::SingleE))
        return rtxtSingle.value(b - int(Buffer::SingleA));
    if (b >= int(Buffer::MultiA) && b <= int(Buffer::MultiF))
        return rtxtMulti.value(b - int(Buffer::MultiA));
    switch (buffer) {
    case Buffer::FillEmpty: return rtxtFillEmpty;
    case Buffer::Read: return rtxtRead;
    case Buffer::Composition: return rtxtComposition;
    case Buffer::Answer: {
        // One buffer, four boxes: the current type's.
        RichTextBox *box = answerBox(g_Question ? g_Question->g_QuestionType : 5);
        // With type index 7 this gives rtxtCalculate. If the current type has no answer box, or
        // has one with a buffer of its own, such as index 4 with rtxtRead, the result falls back
        // to rtxtAnswer.
        return box && box != rtxtFillEmpty && box != rtxtRead && box != rtxtComposition ? box : rtxtAnswer;
    }
    default: return nullptr;
    }
}

QPushButton *frmQuestion::zoomButton(RichTextBox *box) const
{
    return m_zoomButtons.value(box);
}

// With text and rtf below, this reports what a box holds at this moment, not what storeParts last
// put into the buffers. A buffer without a box counts as empty.
int frmQuestion::objectCount(Buffer buffer) const
{
    const RichTextBox *box = boxFor(buffer);
    return box ? box->objectCount() : 0;
}

QString frmQuestion::text(Buffer buffer) const
{
    const RichTextBox *box = boxFor(buffer);
    return box ? box->Text() : QString();
}

QString frmQuestion::rtf(Buffer buffer) const
{
    const RichTextBox *box = boxFor(buffer);
    return box ? box->TextRTF() : QString();
}

// Copies the boxes of the current type alone, so leftovers on the answer pages of other types do
// not reach the buffers. Until this runs, typing in a rich box has changed nothing in
// g_QuestionParts, which is why SaveData calls it before SaveRecord.
void frmQuestion::storeParts()
{
    for (const QuestionTables::Part &p : g_Question->type().parts)
        if (RichTextBox *box = boxFor(p.buffer))
            QuestionPartTransfer::StorePart(*box, g_QuestionParts.of(p));
}

// With A, B and D filled and C empty the result is 2, so D is not counted.
int frmQuestion::countFilled(const QList<RichTextBox *> &boxes)
{
    // The choices in a row from A: the first empty box ends them.
    int n = 0;
    for (const RichTextBox *box : boxes) {
        // A box that holds just an embedded object, such as a formula, may have no text of its
        // own, so both tests are needed before it counts as empty.
        if (box->objectCount() == 0 && box->Text().isEmpty())
            break;
        ++n;
    }
    return n;
}

// ---------------------------------------------------------------- the list

void frmQuestion::BindGrid()
{
    // The list reads the grid's columns, in pages as the grid asks for them.
    const QStringList &columns = listColumns();
    g_Question->setListColumns(columns);
    g_Question->DataSource(g_Question->type().questionTable, QStringLiteral("*"), QString());
    // The table changes with the type but the columns do not, so columns and headings are set
    // once, at the first binding. The functions stored in the columns ask g_Question for its rows
    // when they are called, and so keep working after another table has been bound.
    if (!m_columnsSet) {
        m_columnsSet = true;
        QList<RecordSetModel::Column> list;
        // The file columns say whether the question has the file, never its stored name.
        static const QHash<QString, QString> kinds = {{QStringLiteral("QuestionPicture"), QStringLiteral("Picture")},
                                                      {QStringLiteral("ExplainPicture"), QStringLiteral("Picture")},
                                                      {QStringLiteral("ExplainAudio"), QStringLiteral("Audio")},
                                                      {QStringLiteral("ExplainVideo"), QStringLiteral("Video")}};
        for (const QString &f : columns) {
            RecordSetModel::Column c{f, QString()};
            // A rich stem shows its words and formulas; the day a question was built, without a time.
            if (f == QLatin1String("QuestionText"))
                c.display = [this](int row) -> QVariant { return g_Question->ListText(row); };
            else if (f == QLatin1String("BuildDate"))
                c.display = [this](int row) -> QVariant {
                    RowSet *rs = g_Question->rowSet();
                    const int field = rs->fieldIndex(QStringLiteral("BuildDate"));
                    // A missing field or a text that is no date ends as an invalid date, and the
                    // cell is then left empty instead of showing a made-up day.
                    const QDateTime day = field < 0 ? QDateTime() : DateTimeFromText(NzText(rs->valueAt(row, field)));
                    return day.isValid() ? QVariant(day.date().toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
                };
            // The kind is part of the catalogue key: Audio leads to the texts HasAudio and
            // NoAudio. Columns without a kind get neither text and show their value.
            const QString kind = kinds.value(f);
            if (!kind.isEmpty()) {
                c.present = modLanguage::GetMessageText(kWindow, QStringLiteral("Has") + kind);
                c.absent = modLanguage::GetMessageText(kWindow, QStringLiteral("No") + kind);
            }
            list.append(c);
        }
        gridModel()->setColumns(list);
        // Headings that cannot be fetched are not worth losing the list for, so the error is
        // dropped and the rows are still shown.
        try {
            modLanguage::ApplyGridColumnTexts(kWindow, grid());
        } catch (const std::exception &) {
        }
    }
}

int frmQuestion::unstoredColumnWidth(int column) const
{
    // Wide enough for what each column holds: a number, a line of the stem, a day, a name; the
    // headings (up to four characters) fit every column.
    const QFontMetrics cells(grid()->font());
    const QFontMetrics headings(grid()->horizontalHeader()->font());
    // One wide character is measured in both fonts and the larger width taken, so cells and
    // headings fit alike. With em = 14 the QuestionText column gets 24 * 14 = 336 pixels plus the
    // padding, and an ordinary column 56 plus the padding.
    const int em = qMax(cells.horizontalAdvance(QChar(0x4E2D)), headings.horizontalAdvance(QChar(0x4E2D)));
    const int padding = 2 * grid()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid()) + 12;
    int content = 4 * em;
    switch (column) {
    case 1: content = 24 * em; break;                                          // QuestionText
    case 3: content = 8 * em; break;                                           // ContentKind
    case 5: case 8: content = 6 * em; break;                                   // Ability, BuilderName
    case 9: content = cells.horizontalAdvance(QStringLiteral("0000-00-00")); break;  // BuildDate
    case 10: content = 12 * em; break;                                         // Remark
    default: break;
    }
    // The date column is measured from digits and might come out narrower than its heading, so
    // four wide characters are the least width for every column.
    return qMax(content, 4 * em) + padding;
}

// The one place where the type is switched. It brings the record, both type lists, the answer page
// and the question list to the same index; callers that set g_QuestionType alone would leave them
// apart. An index outside 0 to 9 is taken as 0. It does not save or ask, so callers settle unsaved
// changes before it where that matters.
void frmQuestion::SetQuestionType(int typeIndex)
{
    if (typeIndex < 0 || typeIndex >= QuestionTables::TypeCount)
        typeIndex = 0;
    g_Question->g_QuestionType = typeIndex;
    cboListQuestionType->setCurrentIndex(typeIndex);
    cboQuestionType->setCurrentIndex(typeIndex);
    showAnswerPage(typeIndex);
    try {
        // The list is read after the type has been set, because BindGrid takes the table name from
        // the current type. If reading fails, the message is shown and the window stays on the new
        // type.
        BindGrid();
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle + kWindow + QStringLiteral(".SetQuestionType"), this);
    }
    // Another type usually has another number of questions, and the List page's toolbar depends on
    // that count.
    if (currentPage() == ListPage)
        SetToolbarForPage(ListPage);
}

void frmQuestion::showAnswerPage(int typeIndex)
{
    // One answer page at a time: the current type's.
    for (int i = 0; i < SSTab->count(); ++i)
        SSTab->setTabVisible(i, i == typeIndex);
    SSTab->setCurrentIndex(typeIndex);
}

void frmQuestion::listTypeAndStandOn(const QString &questionNo)
{
    // Binding the list anew loses the current row, so the move to the question has to come second.
    SetQuestionType(g_Question->g_QuestionType);
    g_Question->moveToQuestion(questionNo);
}

// ---------------------------------------------------------------- pages and commands

void frmQuestion::SetToolbarForPage(int page)
{
    DataWindow::SetToolbarForPage(page);
    if (page == ListPage) {
        ToolbarState::SetToolbarState(QStringLiteral("NoneState"), recordCountShown(), toolbar());
    } else {
        // On the Detail page the state depends on whether the question is new or stored, so this
        // method has to run again whenever g_blnNewRecord changes while the page is open.
        ToolbarState::SetToolbarState(g_Question->g_blnNewRecord ? QStringLiteral("NewState") : QStringLiteral("ModifyState"),
                                      0, toolbar());
        ToolbarState::SetToolbarState(QStringLiteral("SaveState"), 0, toolbar(), true);
    }
}

void frmQuestion::selectPage(int index)
{
    DataWindow::selectPage(index);
    // The page is asked for again instead of trusting index, so that the controls follow the page
    // actually shown if the base class has not changed it.
    cboListQuestionType->setVisible(currentPage() == ListPage);
    if (currentPage() == DetailPage) {
        // A stored question keeps its type; a new one may still change it.
        cboQuestionType->setEnabled(g_Question->g_blnNewRecord);
        SetToolbarForPage(DetailPage);
    } else {
        SetToolbarForPage(ListPage);
    }
}

void frmQuestion::runCommand(const QString &word)
{
    // The List page is reached through its tab header only.
    if (word.compare(QLatin1String("list"), Qt::CaseInsensitive) == 0)
        return;
    DataWindow::runCommand(word);
}

// Returns true when the page may be left. Yes leaves only if the save succeeds, so a question that
// fails its checks stays open; No gives up the changes; Cancel, or closing the box, stays on the
// page.
bool frmQuestion::leaveDetailPage()
{
    if (m_leavingWithoutQuestion)
        return true;
    // Only a question that differs from what was read or saved asks; one only looked at goes.
    if (!g_Question->DataIsChanged()) {
        // Leaving without a save also ends the new-question state. If the mark stayed, the next
        // question opened would be treated as new, with its type unlocked and the toolbar in its
        // new state.
        g_Question->g_blnNewRecord = false;
        return true;
    }
    const int answer = Prompt::message(message("IsSaveData"),
                                       AppUtilities::promptTitle(this, shared("InformationFormCaption")),
                                       Prompt::Icon::Question, Prompt::Yes | Prompt::No | Prompt::Cancel, this);
    if (answer == Prompt::Yes)
        return SaveData();
    if (answer == Prompt::No) {
        g_Question->g_blnNewRecord = false;
        return true;
    }
    return false;
}

// For callers that have already settled unsaved changes through AskSaveChanges. The flag makes
// leaveDetailPage agree at once, so the user is not asked the same thing twice; it is taken back
// directly afterwards so that later page changes ask again.
void frmQuestion::switchToListWithoutAsking()
{
    if (currentPage() != DetailPage)
        return;
    m_leavingWithoutQuestion = true;
    selectPage(ListPage);
    m_leavingWithoutQuestion = false;
}

// Entry for other windows, with the command word compared without case. For list and new, params
// holds the library and then the type number, both optional; for editpaperquestion it holds paper,
// library, question and type number. The result is false for an unknown word, when the user
// refuses to leave an unsaved question, or when modify finds an empty list.
bool frmQuestion::ShowMe(const QString &status, const QVariantList &params)
{
    show();
    activateWindow();
    const QString s = status.toLower();
    if (s == QLatin1String("editpaperquestion")) {
        return EditPaperQuestion(params.value(0).toString(), params.value(1).toString(), params.value(2).toString(),
                                 params.value(3).toString().trimmed().toInt());
    }
    // The library given by the caller is stored in the record before the list is read, and it is
    // emptied when no library is given, so one from an earlier call does not linger.
    g_Question->AutoParentNode = params.isEmpty() ? QString() : params.at(0).toString();
    const bool haveType = params.size() > 1;
    const int typeNo = haveType ? params.at(1).toString().trimmed().toInt() : 0;

    if (s == QLatin1String("list")) {
        if (currentPage() != ListPage) {
            if (!AskSaveChanges())
                return false;
            switchToListWithoutAsking();
        }
        // The parameter goes into the box as if it had been typed, and libraryEntered then turns
        // it into a library and shows its name. A blank parameter is not looked up.
        txtParentNode->setText(params.isEmpty() ? QString() : params.at(0).toString());
        if (!txtParentNode->text().trimmed().isEmpty())
            libraryEntered();
        // A type number of 0 or below lists the first type, as does one the lists do not have.
        const int index = !haveType || typeNo <= 0 || typeNo > QuestionTables::TypeCount ? 0 : typeNo - 1;
        // Type numbers start at 1 and indexes at 0: number 4 lists index 3, while 0, 11 or a text
        // that is no number lists index 0.
        SetQuestionType(index);
        SetToolbarForPage(ListPage);
        stateLabel()->hide();
        return true;
    }
    if (s == QLatin1String("new")) {
        // Noted before anything moves, because selectPage below changes the page and the later
        // tests need to know where the window stood at the start.
        const bool onDetail = currentPage() == DetailPage;
        if (onDetail && !AskSaveChanges())
            return false;
        txtParentNode->setText(params.isEmpty() ? QString() : params.at(0).toString());
        if (!txtParentNode->text().trimmed().isEmpty())
            libraryEntered();
        SetQuestionType(!haveType || typeNo < 1 || typeNo > QuestionTables::TypeCount ? 0 : typeNo - 1);
        // The mark comes before selectPage and ShowRecord: selectPage decides by it whether the
        // type may be changed and which toolbar state is shown.
        g_Question->g_blnNewRecord = true;
        if (!onDetail)
            selectPage(DetailPage);   // reads the new question itself only when the list is empty
        if (onDetail || recordCountShown() > 0)
            ShowRecord();
        // Needed when the Detail page was already open: selectPage has not run then, and the type
        // list may still be locked from a stored question.
        cboQuestionType->setEnabled(true);
        SetToolbarForPage(DetailPage);
        stateLabel()->show();
        return true;
    }
    if (s == QLatin1String("modify")) {
        // Without a row there is no question to open, so the caller is told. Delete and query
        // below answer true even when an empty list left them nothing to do.
        if (recordCountShown() <= 0)
            return false;
        g_ModifyRecord();
        stateLabel()->setVisible(currentPage() == DetailPage);
        return true;
    }
    if (s == QLatin1String("delete")) {
        if (recordCountShown() > 0)
            DeleteCommand();
        return true;
    }
    if (s == QLatin1String("query")) {
        if (recordCountShown() > 0)
            QueryList();
        return true;
    }
    return false;
}

// Works like the new command of ShowMe, but keeps the library and type the window is on. Changes
// to an open question are settled first, and if the user cancels, that question stays open
// unchanged.
void frmQuestion::g_NewRecord()
{
    const bool onDetail = currentPage() == DetailPage;
    if (onDetail && !AskSaveChanges())
        return;
    g_Question->g_blnNewRecord = true;
    if (!onDetail)
        selectPage(DetailPage);
    // Changing to the Detail page reads the new question itself only when the list is empty. In
    // the other cases it is read here, so that it is not read twice.
    if (onDetail || recordCountShown() > 0)
        ShowRecord();
    cboQuestionType->setEnabled(true);
    SetToolbarForPage(DetailPage);
    txtParentNode->setFocus();
}

void frmQuestion::g_ModifyRecord()
{
    EditCurrentRow();
}

void frmQuestion::DeleteCommand()
{
    // Deleting works from the list alone, on its current row, so an open and perhaps changed
    // question cannot be deleted by this command.
    if (currentPage() != ListPage || recordCountShown() <= 0)
        return;
    g_Question->g_blnNewRecord = false;
    // DeleteRecord works on the record's fields, so the current row has to be read into them
    // first. The new-question mark is cleared beforehand so that the stored row is read.
    ShowRecord();   // the current row, into the hidden Detail page
    g_Question->DeleteRecord();
    // The count is asked for again after the deletion, so that the toolbar matches the list when
    // its last question has gone.
    ToolbarState::SetToolbarState(QStringLiteral("DeleteState"), g_Question->recordCount(), toolbar());
}

// ---------------------------------------------------------------- showing and saving

void frmQuestion::ShowRecord()
{
    // Leaving the paper's question for another record ends the copy: only the question the paper
    // editor opened is saved as the paper's copy.
    if (!m_enteringCopy) {
        // Both halves go together: the paper's details in the record and the handler to be told of
        // the copy. If one stayed, a later save could be reported to the wrong paper.
        g_Question->copyFromPaper = {};
        m_copied = {};
    }
    try {
        // The record is read completely before a control is touched. If reading fails, the
        // controls keep what they showed.
        g_Question->ReadRecord();
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle + kWindow + QStringLiteral(".ShowRecord"), this);
        return;
    }
    clsQuestion &q = *g_Question;
    // Each control's handler stores the value again (the builder's number is looked up anew).
    const QString builder = q.BuilderName();
    txtQuestionNo->setText(q.questionno());
    txtContentKind->setText(q.ContentKind());
    txtAbilityKind->setText(q.Ability());
    const QString degree = QString::number(q.Degree());
    if (cboDegree->findText(degree) < 0)
        cboDegree->addItem(degree);   // a stored difficulty outside 0 to 10 is shown as it is
    cboDegree->setCurrentText(degree);
    // Selecting the entry that is already shown sends no signal, so the difficulty is also written
    // to the record directly.
    q.setDegree(degree.toInt());
    // While the flag is set, scoreEdited ignores the signal. The record keeps the score exactly as
    // read, instead of getting back a number parsed from the displayed text.
    m_settingScore = true;
    cboScore->setEditText(scoreText(q.DefaultScore()));
    m_settingScore = false;
    txtBuilder->setText(builder);
    txtAudio->setText(q.AudioName());
    txtVideo->setText(q.VideoName());
    // The record gives the library's number. libraryEntered replaces it with the library's name
    // and leaves the number in the record.
    txtParentNode->setText(q.ParentNode());
    if (!txtParentNode->text().trimmed().isEmpty())
        libraryEntered();
    txtparentClass->setText(q.ParentClass());
    txtRemark->setText(q.Remark());

    QuestionPartTransfer::ShowPart(g_QuestionParts.QuestionText(), *rtxtQuestionText);
    QuestionPartTransfer::ShowPart(g_QuestionParts.ExplainText(), *rtxtExplainText);
    // The first two parts, question text and explanation, are the same for every type and have
    // just been shown. What remains is the options or the answer box; a yes/no question has
    // nothing left here.
    for (const QuestionTables::Part &p : q.type().parts.mid(2))
        if (RichTextBox *box = boxFor(p.buffer))
            QuestionPartTransfer::ShowPart(g_QuestionParts.of(p), *box);
    showAnswerControls();
}

void frmQuestion::showAnswerControls()
{
    clsQuestion &q = *g_Question;
    // The answer is copied before a button is touched, because the buttons' handlers write to the
    // same property while they are being set.
    const QString answer = q.Answer();
    switch (q.g_QuestionType) {
    case 0: {
        // The option of the answer's letter, or none.
        QButtonGroup *group = optSingle.first()->group();
        // An exclusive group does not let its checked button be switched off. Without this step a
        // question with no answer would keep the option of the question shown before.
        group->setExclusive(false);
        for (QRadioButton *o : std::as_const(optSingle))
            o->setChecked(o->property("Tag").toString() == answer);
        group->setExclusive(true);
        // The handlers may have stored a letter on the way, or nothing at all, so the answer that
        // was read is put back.
        q.setAnswer(answer);
        break;
    }
    case 1: {
        // "A,C" ticks A and C. The letters are compared whole and without trimming, so a blank
        // after the comma would not match.
        const QStringList ticked = answer.split(QLatin1Char(','));
        for (QCheckBox *c : std::as_const(chkMulti))
            c->setChecked(ticked.contains(c->property("Tag").toString()));
        // Each tick that changes rewrites the answer from a half-set row of boxes. This last call
        // stores the final state, in letter order, even if no box changed: "C,A" becomes "A,C".
        multiClicked();
        break;
    }
    case 2: {
        const bool right = q.YesNoAnswer;
        optYesNo[right ? 0 : 1]->setChecked(true);   // the other one goes off
        // The handler sets this value from the buttons while they change, so the value read is put
        // back at the end.
        q.YesNoAnswer = right;
        break;
    }
    default:
        break;
    }
}

// Empties buffers, boxes and buttons of the current type, leaving question text and explanation
// alone. It has to run after SetQuestionType, since the parts are taken from the type that is
// current at the moment.
void frmQuestion::clearAnswerPage()
{
    for (const QuestionTables::Part &p : g_Question->type().parts.mid(2)) {
        g_QuestionParts.of(p).clear();
        if (RichTextBox *box = boxFor(p.buffer))
            QuestionPartTransfer::ShowPart(g_QuestionParts.of(p), *box);
    }
    // Both answer properties are reset before showAnswerControls, which copies them to the
    // buttons.
    g_Question->setAnswer(QString());
    g_Question->YesNoAnswer = false;
    showAnswerControls();
}

// Builds the answer anew from the ticked boxes instead of adding or removing one letter, so it
// does not matter in which order they were clicked: C, then A gives "A,C". With nothing ticked the
// answer is empty.
void frmQuestion::multiClicked()
{
    QStringList ticked;
    for (QCheckBox *c : std::as_const(chkMulti))
        if (c->isChecked())
            ticked << c->property("Tag").toString();
    g_Question->setAnswer(ticked.join(QLatin1Char(',')));
}

void frmQuestion::scoreEdited(const QString &text)
{
    if (m_settingScore)
        return;
    bool ok = false;
    // "2.5" is stored at once. An empty text or "2x" is no number, so the text goes back to the
    // last score stored, which means the field cannot be emptied before typing a new one.
    const double score = text.trimmed().toDouble(&ok);
    if (ok) {
        g_Question->setDefaultScore(score);
        return;
    }
    // Neither empty nor letters: the score stays.
    m_settingScore = true;
    cboScore->setEditText(scoreText(g_Question->DefaultScore()));
    m_settingScore = false;
}

void frmQuestion::focusControl(const QString &name)
{
    // ValidateData reports the control at fault by its object name, which is why the names given
    // in buildDetailPage have to match it. A name that is empty, unknown or belongs to a disabled
    // control leaves the focus where it was.
    if (name.isEmpty())
        return;
    auto *field = findChild<QWidget *>(name);
    if (!field || !field->isEnabled())
        return;
    field->setFocus();
    FieldNavigation::SelectTextToEnd(field);
}

// Saves in a fixed order: ownership, validation, boxes to buffers, choice count, then the record.
// It returns true only when the record was stored; leaveDetailPage relies on that to keep a
// question that could not be saved on the screen.
bool frmQuestion::SaveData()
{
    if (currentPage() != DetailPage)
        return false;
    clsQuestion &q = *g_Question;
    try {
        // Another user's question, saved by a teacher, becomes the teacher's own copy.
        if (q.BuiltByAnotherUser()) {
            const int answer = Prompt::message(
                message("SaveOthersQuestion"),
                shared("InformationFormCaption"), Prompt::Icon::Information, Prompt::Yes | Prompt::No, this);
            if (answer != Prompt::Yes)
                return false;
            // The name is set through the field, whose handler also looks up the user number. The
            // new-question mark then makes the save add a question instead of changing the other
            // user's.
            txtBuilder->setText(g_CurrentLoginName);
            q.g_blnNewRecord = true;
        }
        const RecordBase::Validation v = q.ValidateData();
        // A refused question puts the focus on the control at fault, and nothing has been copied
        // to the buffers yet.
        if (!v.ok) {
            focusControl(v.control);
            return false;
        }
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle + kWindow + QStringLiteral(".SaveQuestion"), this);
        return false;
    }
    storeParts();
    // Choice types store how many options are filled in a row from A. The other types leave the
    // count alone.
    if (q.g_QuestionType == 0)
        q.setChoiceCount(countFilled(rtxtSingle));
    else if (q.g_QuestionType == 1)
        q.setChoiceCount(countFilled(rtxtMulti));
    // The record copies the audio and video files into the program's folders with the save.
    const bool copyOfPaperQuestion = q.g_blnNewRecord && q.copyFromPaper.active();
    const bool saved = q.SaveRecord();
    // Shown even after a failed save, so that the field agrees with the number the record now
    // holds.
    txtQuestionNo->setText(q.questionno());
    if (!saved)
        return false;
    Prompt::message(message("SaveIsSuccessful"), shared("InformationFormCaption"),
                    Prompt::Icon::Information, Prompt::Ok, this);
    // The boxes show the stored names of the copied files.
    txtAudio->setText(q.AudioName());
    txtVideo->setText(q.VideoName());
    // Kept in a local value, because reading the list anew and telling the paper editor both come
    // later and need the number of the question just saved.
    const QString no = q.questionno();
    // The copy is finished: saving again changes the new question instead of making another copy.
    q.copyFromPaper = {};
    // The save placed its row in the list; a list of another library or type is read anew,
    // around the saved question.
    if (!q.savedQuestionListed())
        listTypeAndStandOn(no);
    // The question is stored now, so its type is locked as it is for one opened from the list.
    cboQuestionType->setEnabled(false);
    SetToolbarForPage(DetailPage);
    if (copyOfPaperQuestion && m_copied) {
        // The handler is taken out of the member before it is called. It therefore runs once for a
        // copy, and a handler that opens another paper question can leave a new one in m_copied
        // without it being lost.
        const CopiedHandler copied = std::exchange(m_copied, {});
        copied(no);
    }
    return true;
}

// ---------------------------------------------------------------- the library box

void frmQuestion::libraryEntered()
{
    const QString typed = txtParentNode->text();
    if (typed.trimmed().isEmpty())
        return;
    try {
        // The box may hold a library's name or its number; the record settles which library is
        // meant. After this the record holds the number while the box shows the name.
        g_Question->setParentNode(typed);
        const QString no = g_Question->ParentNode();
        if (no.isEmpty()) {
            // A text that names no library: an empty box and the reason, never a look-up's word.
            txtParentNode->clear();
            Prompt::message(message("ParentNodeIsNotExist"), shared("CriticalFormCaption"),
                            Prompt::Icon::Warning, Prompt::Ok, this);
            return;
        }
        const QString name = g_Question->LibraryName(no);
        // The look-up answers with a fixed text when it finds no name. That text is turned into an
        // empty box so that it cannot be taken for a library's name.
        txtParentNode->setText(name == NotFoundText ? QString() : name);
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle + kWindow + QStringLiteral(".txtParentNode_KeyPress"), this);
    }
}

bool frmQuestion::eventFilter(QObject *watched, QEvent *event)
{
    // Enter resolves the library, but the key is not swallowed: it goes on to the base class, so
    // the walk to the next field still happens.
    if (watched == txtParentNode && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            libraryEntered();
    }
    return DataWindow::eventFilter(watched, event);
}

void frmQuestion::closeEvent(QCloseEvent *event)
{
    // The base class decides first whether the window may close. When it refuses, the event is not
    // accepted and no widths are saved.
    DataWindow::closeEvent(event);
    // The list's column widths are kept at every close, resized or not.
    if (event->isAccepted())
        GridHelpers::SaveGridColumnWidths(kWindow, grid());
}

// ---------------------------------------------------------------- copy-on-edit

bool frmQuestion::EditPaperQuestion(const QString &testPaperNo, const QString &parentNode, const QString &questionNo,
                                    int questionTypeNo, CopiedHandler copied)
{
    show();
    activateWindow();
    // A call without a question number, or with a type number outside 1 to 10, is refused before
    // the state of the window is changed.
    if (questionNo.trimmed().isEmpty() || questionTypeNo < 1 || questionTypeNo > QuestionTables::TypeCount)
        return false;
    // A question open on the Detail page is settled first; it is never saved as the paper's copy.
    if (currentPage() == DetailPage) {
        if (!AskSaveChanges())
            return false;
        switchToListWithoutAsking();
    }
    clsQuestion &q = *g_Question;
    // These details turn the next save into the paper's copy. They are set before the list is read
    // and have to be taken back on the way out if the question is not found.
    q.copyFromPaper = {questionNo.trimmed(), testPaperNo.trimmed(), parentNode.trimmed(),
                       QString::number(questionTypeNo)};
    q.AutoParentNode = parentNode.trimmed();
    txtParentNode->setText(parentNode.trimmed());
    libraryEntered();
    // The list of the question's library and type, standing on the question, whichever type the
    // window showed before.
    SetQuestionType(questionTypeNo - 1);
    // The list should now stand on the question asked for. If it stands on another row, or on
    // none, the question is gone from that library, and going on would copy the wrong one.
    if (q.GetFieldValue(QStringLiteral("QuestionNo")).toString() != questionNo.trimmed()) {
        q.copyFromPaper = {};
        Prompt::message(message("PaperQuestionNotFound"),
                        shared("CriticalFormCaption"), Prompt::Icon::Warning, Prompt::Ok, this);
        return false;
    }
    // g_ModifyRecord leads to ShowRecord, which normally drops the paper's details. The flag keeps
    // them for this one reading and is cleared at once, so that opening a different question later
    // ends the copy.
    m_enteringCopy = true;
    g_ModifyRecord();
    m_enteringCopy = false;
    // Kept for SaveData, which calls it with the number of the new question. If another record is
    // shown before a save, ShowRecord drops it uncalled.
    m_copied = std::move(copied);
    // The edited question is saved as a new one: the paper's row then points to it.
    q.g_blnNewRecord = true;
    stateLabel()->show();
    raise();
    return currentPage() == DetailPage;
}

// Opens the copy in the window the registry loads under this class's name. If the registry gives
// no window of this class the result is false and the handler is not kept.
bool frmQuestion::OpenPaperQuestionAsCopy(const QString &testPaperNo, const QString &parentNode,
                                          const QString &questionNo, int questionTypeNo, CopiedHandler copied)
{
    auto *editor = qobject_cast<frmQuestion *>(FormRegistry::instance().load(kWindow));
    return editor && editor->EditPaperQuestion(testPaperNo, parentNode, questionNo, questionTypeNo, std::move(copied));
}

// ---------------------------------------------------------------- zoom, formulas, pickers, media

void frmQuestion::showZoomWindow(RichTextBox *box, const QString &caption)
{
    frmZoomout zoom(this);
    zoom.ShowMe(box, caption);
}

void frmQuestion::InsertFormula()
{
    // There is no target until a rich box has had the focus once. After that the formula goes into
    // the box that had it last.
    if (currentPage() != DetailPage || !m_rtxtActive)
        return;
    RichTextBox *box = m_rtxtActive;
    // Clicking the button may have moved the focus, so it is given back to the box before the
    // formula is inserted.
    box->setFocus();
    box->insertFormulaInteractive();
}

void frmQuestion::pickLibrary()
{
    const QString no = frmSelectLibrary::Select(this, message("SelectLibraryCaption"), g_Question->ParentNode());
    // An empty number means that nothing was chosen, and the library stays as it was. A chosen
    // number goes the same way as typed text, so the box ends up showing the name.
    if (no.isEmpty())
        return;
    txtParentNode->setText(no);
    libraryEntered();
}

void frmQuestion::pickCatalogue(bool knowledge)
{
    frmSelectObject dlg(this);
    dlg.setWindowTitle(knowledge ? message("SelectKnowledgeCaption") : message("SelectAbilityCaption"));
    const QString table = knowledge ? QStringLiteral("t_Knowledge") : QStringLiteral("t_Ability");
    dlg.setKindTable(table);
    // The list is loaded before the dialog is shown. If that fails, the user sees the error and no
    // empty dialog.
    try {
        dlg.g_DataSource(clsSelectObject::catalogueLookup(table));
        dlg.GetKindList();
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle + kWindow + QStringLiteral(".SelectCatalogue"), this);
        return;
    }
    QWidget *button = knowledge ? static_cast<QWidget *>(ctrlContentKind) : static_cast<QWidget *>(ctrlAbilityKind);
    // The dialog keeps its horizontal position and is moved level with the button that opened it.
    dlg.move(dlg.x(), button->mapToGlobal(QPoint(0, 0)).y());
    dlg.exec();
    // Setting the text runs the field's handler, which passes the choice on to the record. A
    // dialog left without a choice changes nothing.
    if (!dlg.g_strReturn.isEmpty())
        (knowledge ? txtContentKind : txtAbilityKind)->setText(dlg.g_strReturn);
}

void frmQuestion::pickBuilder()
{
    // Users of every type but the student type.
    frmSelectObject dlg(this);
    dlg.setWindowTitle(message("SelectBuilderCaption"));
    try {
        dlg.g_DataSource(UserLookups::nonStudents());
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle + kWindow + QStringLiteral(".SelectBuilder"), this);
        return;
    }
    dlg.move(dlg.x(), ctrlSelectBuilder->mapToGlobal(QPoint(0, 0)).y());
    dlg.exec();
    // The change handler looks up the user number for the chosen name, so nothing else has to be
    // stored here.
    if (!dlg.g_strReturn.isEmpty())
        txtBuilder->setText(dlg.g_strReturn);
}

void frmQuestion::pickMedia(bool audio)
{
    const QString filter = audio ? caseBlindFilter(message("AudioFileFilter"), QStringLiteral("wav"))
                                 : caseBlindFilter(message("VideoFileFilter"), QStringLiteral("avi"));
    const QString file = Prompt::openFile(QString(), QString(), filter, this);
    // The box holds the full path of the chosen file until the question is saved; SaveData then
    // replaces it with the stored name.
    if (!file.isEmpty())
        (audio ? txtAudio : txtVideo)->setText(file);
}

void frmQuestion::playMedia(bool audio)
{
    QLineEdit *box = audio ? txtAudio : txtVideo;
    const QString name = box->text().trimmed();
    if (name.isEmpty())
        return;
    // The name in the box can be a stored name or a path just picked, so it is turned into a real
    // file before playing.
    const QString file = clsQuestion::mediaFile(name, audio ? QStringLiteral("Audio") : QStringLiteral("Video"));
    // A folder of that name does not count as a file. In that case, as with a missing file, the
    // message below is shown and the focus returns to the name.
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        frmPlay player(this);
        player.setMedia(file);
        player.play();
        player.exec();
        return;
    }
    Prompt::message(audio ? message("AudioFileIsNotExist") : message("VideoFileIsNotExist"),
                    shared("CriticalFormCaption"), Prompt::Icon::Critical, Prompt::Ok, this);
    if (box->isEnabled()) {
        box->setFocus();
        FieldNavigation::SelectTextToEnd(box);
    }
}
