/*
 * Lists user groups and edits one of them: name, remark, kind and, for a class, its grade and
 * students. The widgets write to m_UserGroup through bound fields and setters, and ShowRecord
 * copies the record back into them. The type code decides what can be edited: 1 is a grade, 2 a
 * class, 3 the teachers, and other values count as system. ShowMe maps a command word to opening,
 * creating, deleting or querying. The window checks the user's level before it creates or saves,
 * and leaves the rules for opening and deleting to the record class.
 */
#include "frmUserGroup.h"

#include "AppUtilities.h"
#include "AppContext.h"
#include "DbError.h"
#include "FieldNavigation.h"
#include "Prompt.h"
#include "RightsPage.h"
#include "ToolbarState.h"
#include "UserLookups.h"
#include "clsUseGroup.h"
#include "frmSelectObject.h"
#include "modLanguage.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kWindow = QStringLiteral("frmUserGroup");

QLabel *label(QWidget *parent, const char *name, const QString &design)
{
    auto *l = new QLabel(design, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog, an auto-default button can be pressed by Enter from another field; here Enter
    // belongs to the field walk.
    b->setAutoDefault(false);
    return b;
}

} // namespace

frmUserGroup::frmUserGroup(QWidget *parent) : RightsWindow(kWindow, parent)
{
    QFrame *frame = detailFrame();
    auto *form = new QGridLayout(frame);

    txtGroupNo = new QLineEdit(frame);
    txtGroupNo->setObjectName(QStringLiteral("txtGroupNo"));
    txtGroupName = new QLineEdit(frame);
    txtGroupName->setObjectName(QStringLiteral("txtGroupName"));
    txtRemark = new QPlainTextEdit(frame);
    txtRemark->setObjectName(QStringLiteral("txtRemark"));
    txtRemark->setMaximumHeight(80);
    form->addWidget(label(frame, "lblUserGroupNo", QString()), 0, 0, Qt::AlignRight);
    form->addWidget(txtGroupNo, 0, 1);
    form->addWidget(label(frame, "lblUserGroupName", QString()), 1, 0, Qt::AlignRight);
    form->addWidget(txtGroupName, 1, 1);
    form->addWidget(label(frame, "lblRemark", QString()), 2, 0, Qt::AlignRight | Qt::AlignTop);
    form->addWidget(txtRemark, 2, 1, 1, 2);

    // The group number comes from the numbering and is never typed.
    txtGroupNo->setEnabled(false);
    QPalette grey = txtGroupNo->palette();
    grey.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
    txtGroupNo->setPalette(grey);

    // The four buttons share one parent, so Qt keeps them mutually exclusive without a button
    // group.
    auto *kinds = new QHBoxLayout;
    optGrade = new QRadioButton(frame);
    optGrade->setObjectName(QStringLiteral("optGrade"));
    optClass = new QRadioButton(frame);
    optClass->setObjectName(QStringLiteral("optClass"));
    optTeacher = new QRadioButton(frame);
    optTeacher->setObjectName(QStringLiteral("optTeacher"));
    optSystem = new QRadioButton(frame);
    optSystem->setObjectName(QStringLiteral("optSystem"));
    // These two only display a kind. ShowRecord checks them for built-in groups, and no code here
    // enables them.
    optTeacher->setEnabled(false);
    optSystem->setEnabled(false);
    optClass->setChecked(true);
    for (QRadioButton *o : {optGrade, optClass, optTeacher, optSystem})
        kinds->addWidget(o);
    kinds->addStretch();
    form->addWidget(label(frame, "Label4", QString()), 3, 0, Qt::AlignRight);
    form->addLayout(kinds, 3, 1, 1, 2);

    fraClassProperty = new QGroupBox(frame);
    fraClassProperty->setObjectName(QStringLiteral("fraClassProperty"));
    auto *cls = new QGridLayout(fraClassProperty);
    txtGrade = new QLineEdit(fraClassProperty);
    txtGrade->setObjectName(QStringLiteral("txtGrade"));
    cmdGrade = button(fraClassProperty, "cmdGrade", QStringLiteral("..."));
    cmdGrade->setFixedWidth(30);
    auto *gradeRow = new QHBoxLayout;
    gradeRow->addWidget(label(fraClassProperty, "Label5", QString()));
    gradeRow->addWidget(txtGrade, 1);
    gradeRow->addWidget(cmdGrade);
    cls->addLayout(gradeRow, 0, 0, 1, 3);
    lstAllStudent = new QListWidget(fraClassProperty);
    lstAllStudent->setObjectName(QStringLiteral("lstAllStudent"));
    lstContainStudent = new QListWidget(fraClassProperty);
    lstContainStudent->setObjectName(QStringLiteral("lstContainStudent"));
    for (QListWidget *l : {lstAllStudent, lstContainStudent})
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cmdRightMoveOne = button(fraClassProperty, "cmdRightMoveOne", QStringLiteral(">"));
    cmdRightMoveAll = button(fraClassProperty, "cmdRightMoveAll", QStringLiteral(">>"));
    cmdLeftMoveOne = button(fraClassProperty, "cmdLeftMoveOne", QStringLiteral("<"));
    cmdLeftMoveAll = button(fraClassProperty, "cmdLeftMoveAll", QStringLiteral("<<"));
    auto *moves = new QVBoxLayout;
    moves->addStretch();
    for (QPushButton *b : {cmdRightMoveOne, cmdRightMoveAll, cmdLeftMoveOne, cmdLeftMoveAll})
        moves->addWidget(b);
    moves->addStretch();
    cls->addWidget(label(fraClassProperty, "Label3", QString()), 1, 0);
    cls->addWidget(label(fraClassProperty, "Label1", QString()), 1, 2);
    cls->addWidget(lstAllStudent, 2, 0);
    cls->addLayout(moves, 2, 1);
    cls->addWidget(lstContainStudent, 2, 2);
    form->addWidget(fraClassProperty, 4, 0, 1, 2);

    auto *note = label(frame, "Label6", QString());
    note->setWordWrap(true);
    note->setMaximumWidth(160);
    note->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    form->addWidget(note, 4, 2);
    form->setColumnStretch(1, 1);
    form->setRowStretch(4, 1);

    m_UserGroup = new clsUseGroup(this);
    setRecord(m_UserGroup);
    // New groups always take their number from the numbering of t_UserGroup.
    m_UserGroup->setAutocoding(true);
    // A failed look-up of the prefix is reported, and the window is still built.
    try {
        m_UserGroup->setAutocodingFormat(m_UserGroup->NumberPrefix());
    } catch (const std::exception &e) {
        showFailure(QStringLiteral("InitForm"), e);
    }
    // The numbers are positions in the field walk, and eventFilter names some of them as targets:
    // 3 grade, 4 class, 8 and 10 the two buttons that move single students. Renumbering here needs
    // the same change there. Position 7 is not used.
    bindField(txtGroupNo, QStringLiteral("GroupNo"), 0);
    bindField(txtGroupName, QStringLiteral("GroupName"), 1);
    bindField(txtRemark, QStringLiteral("Remark"), 2);
    addToWalk(optGrade, 3);
    addToWalk(optClass, 4);
    // A grade's name may be as long as any group name.
    txtGrade->setMaxLength(50);
    addToWalk(txtGrade, 5);
    addToWalk(cmdGrade, 6);
    addToWalk(cmdRightMoveOne, 8);
    addToWalk(cmdRightMoveAll, 9);
    addToWalk(cmdLeftMoveOne, 10);
    addToWalk(cmdLeftMoveAll, 11);
    setFirstField(txtGroupName);
    setGridColumns({QStringLiteral("GroupNo"), QStringLiteral("GroupName"), QStringLiteral("Remark")});
    // The rights tab: reachable by no header (the permissions are the user levels), its grids
    // never filled; ticks and boxes still reach the record object.
    addRightsPage(m_UserGroup);
    setPageButtons({QStringLiteral("New"), QStringLiteral("Modify"), QStringLiteral("Delete"), QStringLiteral("Query"),
                    QStringLiteral("Refresh"), QStringLiteral("Help")},
                   {QStringLiteral("New"), QStringLiteral("Help")});
    finishSetUp();
    FieldNavigation::PressButtonsOnEnter(this);
    // Each set of texts has its own try block, so a failure in one does not keep the other from
    // being applied.
    for (const auto &apply : {&modLanguage::ApplyOptionTexts, &modLanguage::ApplyFrameTexts}) {
        try {
            apply(this);
        } catch (const std::exception &) {
        }
    }

    // textChanged is used because it also fires for setText: a grade put in by chooseGrade or by
    // the "new" command reaches the record just as typed text does. m_filling shuts out
    // ShowRecord, which only displays the stored grade.
    connect(txtGrade, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_filling)
            return;
        try {
            m_UserGroup->setGradeName(text.trimmed());
        } catch (const std::exception &e) {
            showFailure(QStringLiteral("txtGrade_Change"), e);
        }
        Modified();
    });
    // clicked is not emitted by setChecked, so ShowRecord can check a kind without changing the
    // record's type.
    connect(optGrade, &QRadioButton::clicked, this, [this] { gradeClicked(); });
    connect(optClass, &QRadioButton::clicked, this, [this] { classClicked(); });
    connect(cmdGrade, &QPushButton::clicked, this, [this] { pickGrade(); });
    // One routine serves both directions with the lists swapped; the last argument says whether
    // the whole list moves.
    connect(cmdRightMoveOne, &QPushButton::clicked, this, [this] { moveStudents(lstAllStudent, lstContainStudent, false); });
    connect(cmdRightMoveAll, &QPushButton::clicked, this, [this] { moveStudents(lstAllStudent, lstContainStudent, true); });
    connect(cmdLeftMoveOne, &QPushButton::clicked, this, [this] { moveStudents(lstContainStudent, lstAllStudent, false); });
    connect(cmdLeftMoveAll, &QPushButton::clicked, this, [this] { moveStudents(lstContainStudent, lstAllStudent, true); });
    // Installed after the base's field walk, so these keys are seen first.
    for (QWidget *w : {static_cast<QWidget *>(txtRemark), static_cast<QWidget *>(lstAllStudent),
                       static_cast<QWidget *>(lstContainStudent)})
        w->installEventFilter(this);
}

// ---------------------------------------------------------------- look-ups

QString frmUserGroup::GetGroupNameByGroupNo(const QString &strGroupNo)
{
    return m_UserGroup->GroupNameOf(strGroupNo);
}

QString frmUserGroup::GetGroupNameByGroupName(const QString &strGroupName)
{
    return m_UserGroup->GroupNameNamed(strGroupName);
}

QString frmUserGroup::GetGroupNoByGroupName(const QString &strGroupName)
{
    return m_UserGroup->GroupNoNamed(strGroupName);
}

void frmUserGroup::showFailure(const QString &routine, const std::exception &e)
{
    // The title names the place of the failure: for the routine "ShowMe" it ends in
    // "frmUserGroup.ShowMe".
    Prompt::critical(describe(e), g_AppTitle + kWindow + QLatin1Char('.') + routine, this);
}

// ---------------------------------------------------------------- commands

bool frmUserGroup::levelMayChange() const
{
    // Asked before a group is created or saved. Opening a stored group is decided by mayOpenRecord
    // instead.
    return g_CurrentUserLevel == 1 || g_CurrentUserLevel == 2;
}

// Carries out a command word in any letter case. The first parameter is a grade's number for "new"
// and the group's own number for "modify" and "delete". The result is false only when "list"
// cannot leave the current page; other refusals, and failures reported here, still return true.
bool frmUserGroup::ShowMe(const QString &status, const QVariantList &params)
{
    show();
    activateWindow();
    const QString s = status.toLower();
    try {
        if (s == QLatin1String("list")) {
            if (currentPage() != ListPage) {
                selectPage(ListPage);   // the save question; Cancel or a failed save stays
                if (currentPage() != ListPage)
                    return false;
            }
            RefreshList();
            stateLabel()->hide();
        } else if (s == QLatin1String("new")) {
            // NewGroup looks at the row count to decide how the page gets filled, so an empty list
            // is loaded first.
            if (recordCountShown() <= 0)
                BindGrid();
            if (!NewGroup())
                return true;
            const QString grade = params.isEmpty() ? QString() : params.first().toString().trimmed();
            // The number is turned into the grade's name, and setting the box stores it in the new
            // group through the textChanged handler.
            if (!grade.isEmpty())
                txtGrade->setText(GetGroupNameByGroupNo(grade));
            txtGroupName->setFocus();
            stateLabel()->show();
        } else if (s == QLatin1String("modify")) {
            const QString no = params.isEmpty() ? QString() : params.first().toString().trimmed();
            const bool fromList = currentPage() == ListPage;
            bool settled = true;
            // The command replaces the group on the Detail page, so unsaved changes are settled
            // first. Cancel drops the command, Yes goes on only if the save succeeds, and No goes
            // on without saving. Coming from the list there is nothing to settle.
            if (!fromList && m_UserGroup->DataIsChanged()) {
                const int answer = Prompt::message(
                    modLanguage::GetMessageText(kWindow, QStringLiteral("DataIsChanged")),
                    AppUtilities::promptTitle(this, modLanguage::GetMessageText(QString(), QStringLiteral("PromptCaption"))),
                    Prompt::Icon::Question,
                    Prompt::Yes | Prompt::No | Prompt::Cancel, this);
                if (answer == Prompt::Cancel)
                    return true;
                if (answer == Prompt::Yes)
                    settled = SaveData();
            }
            if (!settled)
                return true;
            if (!no.isEmpty()) {
                m_UserGroup->setFilter(QString());
                // A quote inside the number is doubled so that it stays part of the value: A'1
                // becomes 'A''1'.
                m_UserGroup->setFilter(QStringLiteral("GroupNo = '%1'").arg(QString(no).replace('\'', QStringLiteral("''"))));
            }
            m_UserGroup->g_blnNewRecord = false;
            if (fromList) {
                selectPage(DetailPage);
            } else if (recordCountShown() <= 0) {
                // With no row to show, the page is turned into a new group.
                m_UserGroup->g_blnNewRecord = true;
                ShowRecord();
            } else {
                // The built-in groups are guarded on this way in as well.
                ShowRecord();
                if (!mayOpenRecord())
                    selectPage(ListPage);
            }
            // The page is read again because a refused group leads back to the list, where the
            // label stays hidden.
            stateLabel()->setVisible(currentPage() != ListPage);
        } else if (s == QLatin1String("delete")) {
            // From a tree node the node's group is deleted, never whichever row the list stands on.
            const QString no = params.isEmpty() ? QString() : params.first().toString().trimmed();
            // DeleteCommand acts on the current row, so the list is moved to the named group
            // first; if that group cannot be found, nothing is deleted. On another page the row is
            // left alone, and DeleteCommand does nothing there either.
            if (!no.isEmpty() && currentPage() == ListPage && !selectGroup(no))
                return true;
            if (recordCountShown() > 0)
                DeleteCommand();
        } else if (s == QLatin1String("query")) {
            if (recordCountShown() > 0)
                QueryList();
        }
    } catch (const std::exception &e) {
        showFailure(QStringLiteral("ShowMe"), e);
    }
    return true;
}

// Makes the group the current row and tells whether it was found. The loaded rows are searched
// first, and the list is reloaded at most once, so a group that is already shown costs no reload.
bool frmUserGroup::selectGroup(const QString &groupNo)
{
    const QString condition = QStringLiteral("GroupNo = '%1'").arg(QString(groupNo).replace('\'', QStringLiteral("''")));
    RowSet *rs = m_UserGroup->rowSet();
    // A closed row set counts as not found, so a list that was never loaded takes the reload path
    // below.
    int row = rs->isOpen() ? rs->findRow(condition) : -1;
    if (row < 0) {
        // Not among the rows shown (a query restricts the list, or it was never loaded).
        RefreshList();
        row = rs->isOpen() ? rs->findRow(condition) : -1;
    }
    if (row < 0)
        return false;
    rs->setCurrentRow(row);
    return true;
}

// Starts a new group and returns true only if the Detail page is open at the end. ShowMe depends
// on that before it fills in the grade.
bool frmUserGroup::NewGroup()
{
    if (!levelMayChange()) {
        Prompt::critical(modLanguage::GetMessageText(kWindow, QStringLiteral("NoRightSaveGroup")),
                         modLanguage::GetMessageText(QString(), QStringLiteral("InformationFormCaption")), this);
        return false;
    }
    // Leaving a changed group asks first; Cancel or a failed save keeps it.
    const bool onDetail = currentPage() == DetailPage;
    if (onDetail && !AskSaveChanges())
        return false;
    // Raised before the page change and before ShowRecord, so both already find a new record.
    m_UserGroup->g_blnNewRecord = true;
    if (!onDetail)
        selectPage(DetailPage);   // reads the new group itself only when the list is empty
    // Coming from a list with 0 rows, selectPage has already read the new group. With 5 rows, or
    // when the Detail page was open before, the page is filled here.
    if (onDetail || recordCountShown() > 0)
        ShowRecord();
    txtGroupName->setFocus();
    return currentPage() == DetailPage;
}

void frmUserGroup::NewCommand()
{
    NewGroup();
}

void frmUserGroup::DeleteCommand()
{
    if (currentPage() != ListPage)
        return;
    // The record class refuses in this order: level, built-in group, a grade with classes; then it
    // asks and deletes the group with its rights rows, memberships and tree node.
    m_UserGroup->DeleteRecord();
    // Runs whether the group was deleted or the request was refused, so the toolbar is set for the
    // list in both cases.
    SetToolbarForPage(ListPage);
}

bool frmUserGroup::SaveData()
{
    if (currentPage() == ListPage)
        return false;
    // NewGroup checks the level too, but a stored group gets here without passing through it.
    if (!levelMayChange()) {
        Prompt::critical(modLanguage::GetMessageText(kWindow, QStringLiteral("NoRightSaveGroup")),
                         modLanguage::GetMessageText(QString(), QStringLiteral("InformationFormCaption")), this);
        return false;
    }
    return RightsWindow::SaveData();
}

// Asks the record class whether the current user level may modify this group. The message is shown
// here, so a caller only has to react to false.
bool frmUserGroup::mayOpenRecord()
{
    if (clsUseGroup::mayModify(m_UserGroup->GroupNo(), g_CurrentUserLevel))
        return true;
    Prompt::critical(modLanguage::GetMessageText(kWindow, QStringLiteral("NoRightModify")),
                     modLanguage::GetMessageText(QString(), QStringLiteral("CriticalFormCaption")), this);
    return false;
}

// ---------------------------------------------------------------- the detail page

void frmUserGroup::ShowRecord()
{
    // Raised before anything is filled, because setting the grade box emits textChanged, which
    // would write the shown value back and mark the group as changed.
    m_filling = true;
    RightsWindow::ShowRecord();
    try {
        // An empty or non-numeric type becomes 0. It then takes the last branch and is shown as a
        // system group, with the kinds and the class box disabled.
        const int type = m_UserGroup->GroupType().toInt();
        // A class may always be turned into a grade, but a grade may become a class only while
        // HaveGroupRelation is false. For other types both buttons are locked.
        optGrade->setEnabled(type == 1 || type == 2);
        optClass->setEnabled(type == 2 || (type == 1 && !m_UserGroup->HaveGroupRelation()));
        fraClassProperty->setEnabled(type == 2);
        lstContainStudent->clear();
        if (type == 2) {
            optClass->setChecked(true);
            // A bar follows each student, so "A|B|" splits into A, B and an empty piece. The loop
            // stops before the last piece, which drops the empty one; an empty string adds
            // nothing. UpdateContainStudent writes the same form, and the two must stay in step.
            const QStringList pieces = m_UserGroup->ContainStudent().split(QLatin1Char('|'));
            for (int i = 0; i + 1 < pieces.size(); ++i)
                lstContainStudent->addItem(pieces.at(i).trimmed());
        } else if (type == 1) {
            optGrade->setChecked(true);
        } else if (type == 3) {
            optTeacher->setChecked(true);
        } else {
            optSystem->setChecked(true);
        }
        txtGrade->setText(m_UserGroup->GradeName());
        lstAllStudent->clear();
        lstAllStudent->addItems(m_UserGroup->FillAllStudentListBox());
    } catch (const std::exception &e) {
        showFailure(QStringLiteral("ShowRecord"), e);
    }
    // Placed after the catch, so a failed read does not leave the flag up and make the grade box
    // ignore what is typed.
    m_filling = false;
    // Each pair of buttons is enabled only while the list it takes from has entries.
    cmdRightMoveOne->setEnabled(lstAllStudent->count() > 0);
    cmdRightMoveAll->setEnabled(lstAllStudent->count() > 0);
    cmdLeftMoveOne->setEnabled(lstContainStudent->count() > 0);
    cmdLeftMoveAll->setEnabled(lstContainStudent->count() > 0);
    Modified();
}

// Ends every move: it matches the buttons to the new contents and gives the record the full member
// string of the right-hand list. Entries A and B give "A|B|", and an empty list gives an empty
// string.
void frmUserGroup::UpdateContainStudent()
{
    cmdRightMoveOne->setEnabled(lstAllStudent->count() > 0);
    cmdRightMoveAll->setEnabled(lstAllStudent->count() > 0);
    cmdLeftMoveOne->setEnabled(lstContainStudent->count() > 0);
    cmdLeftMoveAll->setEnabled(lstContainStudent->count() > 0);
    QString members;
    for (int i = 0; i < lstContainStudent->count(); ++i)
        members += lstContainStudent->item(i)->text() + QLatin1Char('|');
    m_UserGroup->setContainStudent(members);
    Modified();
}

// Moves entries to the end of the other list and then updates the record. takeItem removes an item
// without deleting it and addItem hands it to the target list, so the same objects travel and none
// has to be freed here.
void frmUserGroup::moveStudents(QListWidget *from, QListWidget *to, bool all)
{
    if (all) {
        // Row 0 is taken each time, because the remaining entries move up; this also keeps their
        // order.
        while (from->count() > 0)
            to->addItem(from->takeItem(0));
    } else {
        const QList<QListWidgetItem *> selected = from->selectedItems();
        if (selected.size() == 1) {
            if (from->currentRow() >= 0)
                to->addItem(from->takeItem(from->currentRow()));
        } else if (selected.size() > 1) {
            QList<int> rows;
            for (QListWidgetItem *item : selected)
                rows << from->row(item);
            // selectedItems promises no order, so the rows are sorted to keep the students in list
            // order. The items are collected before the first is taken, because each removal
            // shifts the rows below it: of rows 1 and 3, the second is at row 2 once the first is
            // gone. That is why its row is looked up again.
            std::sort(rows.begin(), rows.end());
            QList<QListWidgetItem *> moving;
            for (int r : rows)
                moving << from->item(r);
            for (QListWidgetItem *item : moving)
                to->addItem(from->takeItem(from->row(item)));
        }
    }
    from->clearSelection();
    UpdateContainStudent();
}

// Turns the group into a grade. A class for which HaveUserRelation is true needs a Yes first,
// since its students would be lost; in the other cases the type changes at once.
void frmUserGroup::gradeClicked()
{
    try {
        if (m_UserGroup->GroupType() != QLatin1String("2") || !m_UserGroup->HaveUserRelation()) {
            m_UserGroup->setGroupType(QStringLiteral("1"));
            fraClassProperty->setEnabled(false);
        } else if (Prompt::message(modLanguage::GetMessageText(kWindow, QStringLiteral("GradeLosesStudents")),
                                   modLanguage::GetMessageText(QString(), QStringLiteral("InformationFormCaption")),
                                   Prompt::Icon::Warning, Prompt::Yes | Prompt::No, this)
                   == Prompt::Yes) {
            m_UserGroup->setGroupType(QStringLiteral("1"));
            fraClassProperty->setEnabled(false);
        } else {
            // The click has already checked the grade button, so the choice is put back.
            // setChecked emits no clicked signal, so classClicked is called by hand to restore the
            // type and the class box.
            optClass->setChecked(true);
            classClicked();
        }
    } catch (const std::exception &e) {
        showFailure(QStringLiteral("optGrade_Click"), e);
    }
    Modified();
}

// Only enables the class box again. Switching to grade does not clear the grade or the lists, so
// what they held is still there.
void frmUserGroup::classClicked()
{
    m_UserGroup->setGroupType(QStringLiteral("2"));
    fraClassProperty->setEnabled(true);
    Modified();
}

void frmUserGroup::pickGrade()
{
    // A new group has no number of its own yet, so the look-up gets an empty one.
    const QString own = m_UserGroup->g_blnNewRecord ? QString() : m_UserGroup->GroupNo().trimmed();
    try {
        const QString chosen = frmSelectObject::Select(
            this, modLanguage::GetMessageText(kWindow, QStringLiteral("SelectGradeCaption")), UserLookups::grades(own));
        // An empty answer keeps the grade that is already in the box.
        if (!chosen.isEmpty())
            chooseGrade(chosen);
    } catch (const std::exception &e) {
        showFailure(QStringLiteral("cmdGrade_Click"), e);
    }
}

void frmUserGroup::chooseGrade(const QString &gradeName)
{
    // Setting the text is enough, as the textChanged handler passes it to the record and calls
    // Modified.
    txtGrade->setText(gradeName);
}

// Handles Up and Down in the remark box and Enter in the two student lists while the Detail page
// is open; other events go on to DataWindow. Returning true swallows the key.
bool frmUserGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && currentPage() == DetailPage) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == txtRemark && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            // Down on the last line goes to the kind that is chosen.
            int target = -1;
            // Grade and class sit at positions 3 and 4, and Down should land on the one that is
            // checked. With neither checked, or with Up, the target stays -1.
            if (key == Qt::Key_Down)
                target = optClass->isChecked() ? 4 : optGrade->isChecked() ? 3 : -1;
            // If the focus did not move, false lets the text box use the key for its own cursor.
            if (FieldNavigation::MoveFocusByKey(this, key, 0, 11, true, target))
                return true;
            return false;
        }
        if (watched == lstAllStudent && enter) {
            // Enter leads from each list to the button that moves its selected students: position
            // 8 is ">", and 10, used for the other list, is "<". The key is swallowed whether or
            // not the focus moved.
            FieldNavigation::MoveFocusByKey(this, Qt::Key_Return, 0, 11, true, 8);
            return true;
        }
        if (watched == lstContainStudent && enter) {
            FieldNavigation::MoveFocusByKey(this, Qt::Key_Return, 0, 11, true, 10);
            return true;
        }
    }
    return DataWindow::eventFilter(watched, event);
}
