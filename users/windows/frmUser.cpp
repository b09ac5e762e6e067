/*
 * Lists user accounts and edits one of them, with the widgets as a view of the record object
 * m_User. The constructor binds plain columns by name and wires password, age, sex, state and type
 * by hand through setters that are each followed by Modified. ShowRecord goes the other way and
 * copies the record into those widgets. Creating a user depends on the current level; opening,
 * saving and deleting first ask the record for a refusal, whose key picks the message shown.
 * ShowMe maps a command word to these paths.
 */
#include "frmUser.h"

#include "AppContext.h"
#include "DbError.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "RightsPage.h"
#include "ToolbarState.h"
#include "clsUser.h"
#include "ctrlButtonTabMenu.h"
#include "modLanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>

namespace {

const QString kName = QStringLiteral("frmUser");
// The type code of each option (0 student, 1 administrator, 2 teacher).
QString typeOfOption(int option)
{
    // An option other than 1 or 2 falls through to the student type.
    return option == 1 ? clsUser::AdministratorType : option == 2 ? clsUser::TeacherType : clsUser::StudentType;
}

} // namespace

frmUser::frmUser(QWidget *parent) : RightsWindow(kName, parent)
{
    QFrame *frame = detailFrame();
    auto *columns = new QHBoxLayout(frame);

    // Left: the account, its type and state.
    auto *left = new QGridLayout;
    const auto label = [this](QGridLayout *grid, const char *name, int row) {
        addNamedLabel(grid, QString::fromLatin1(name), row);
    };
    const auto line = [&](QGridLayout *grid, const char *name, int row) {
        auto *e = new QLineEdit(frame);
        e->setObjectName(QString::fromLatin1(name));
        grid->addWidget(e, row, 1);
        return e;
    };
    label(left, "lblUserNo", 0);
    label(left, "lblUserName", 1);
    label(left, "lblLoginName", 2);
    label(left, "lblPassWord", 3);
    label(left, "lblRepeatPassWord", 4);
    txtUserNo = line(left, "txtUserNo", 0);
    txtUserName = line(left, "txtUserName", 1);
    txtLoginName = line(left, "txtLoginName", 2);
    txtPassword = line(left, "txtPassword", 3);
    txtRepeatPassword = line(left, "txtRepeatPassword", 4);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtRepeatPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setMaxLength(128);
    txtRepeatPassword->setMaxLength(128);
    // User numbers are given by the numbering at save time.
    txtUserNo->setEnabled(false);
    QPalette grey = txtUserNo->palette();
    grey.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
    txtUserNo->setPalette(grey);

    Frame2 = new QGroupBox(QStringLiteral("Frame2"), frame);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto *types = new QVBoxLayout(Frame2);
    // The buttons are laid out as administrator, teacher, student, while the array index stays the
    // option number that typeOfOption expects.
    for (int option : {1, 2, 0}) {
        optUserType[option] = new QRadioButton(Frame2);
        optUserType[option]->setObjectName(QStringLiteral("optUserType_%1").arg(option));
        types->addWidget(optUserType[option]);
        connect(optUserType[option], &QRadioButton::clicked, this, [this, option] { typeClicked(option); });
    }
    // setChecked emits no clicked signal, so this does not reach typeClicked and the record.
    optUserType[0]->setChecked(true);
    left->addWidget(Frame2, 5, 0, 1, 2);
    label(left, "lblRemark", 6);
    txtRemark = new QPlainTextEdit(frame);
    txtRemark->setObjectName(QStringLiteral("txtRemark"));
    left->addWidget(txtRemark, 6, 1);
    chkState = new QCheckBox(frame);
    chkState->setObjectName(QStringLiteral("chkState"));
    left->addWidget(chkState, 7, 1);
    columns->addLayout(left, 1);

    // Right: the additional data.
    auto *extra = new QGroupBox(QStringLiteral("fraAppendData"), frame);
    extra->setObjectName(QStringLiteral("fraAppendData"));
    auto *right = new QGridLayout(extra);
    const auto extraLabel = [&](const char *name, int row) {
        auto *l = new QLabel(QString::fromLatin1(name), extra);
        l->setObjectName(QString::fromLatin1(name));
        right->addWidget(l, row, 0, Qt::AlignRight | Qt::AlignTop);
    };
    const auto extraLine = [&](const char *name, int row) {
        auto *e = new QLineEdit(extra);
        e->setObjectName(QString::fromLatin1(name));
        right->addWidget(e, row, 1);
        return e;
    };
    const char *labels[] = {"lblSchoolNo", "lblSex", "lblAge", "lblContact", "lblAddress", "lblPostcode",
                            "lblTelephone", "lblEMail"};
    // The index is also the grid row, so the order of the labels must match the row numbers given
    // to the fields below, and the bound must match the length of the array.
    for (int i = 0; i < 8; ++i)
        extraLabel(labels[i], i);
    txtSchoolNo = extraLine("txtSchoolNo", 0);
    cboSex = new QComboBox(extra);
    cboSex->setObjectName(QStringLiteral("cboSex"));
    cboSex->addItems({modLanguage::GetMessageText(kName, QStringLiteral("SexMale")),
                     modLanguage::GetMessageText(kName, QStringLiteral("SexFemale"))});
    right->addWidget(cboSex, 1, 1);
    txtAge = extraLine("txtAge", 2);
    txtAge->setMaxLength(20);
    txtContact = extraLine("txtContact", 3);
    txtAddress = new QPlainTextEdit(extra);
    txtAddress->setObjectName(QStringLiteral("txtAddress"));
    right->addWidget(txtAddress, 4, 1);
    txtPostcode = extraLine("txtPostcode", 5);
    txtTelephone = extraLine("txtTelephone", 6);
    txtEMail = extraLine("txtEMail", 7);
    right->setRowStretch(8, 1);
    columns->addWidget(extra, 1);

    // Never shown: the group list and the rights page.
    lstGroupList = new QListWidget(this);
    lstGroupList->setObjectName(QStringLiteral("lstGroupList"));
    lstGroupList->hide();
    m_User = new clsUser(this);
    setRecord(m_User);
    // The last argument is the position in the field walk, running from 0 to 13 without a gap.
    // Password, its repeat, sex and age only join the walk, because their values are carried by
    // the handlers below and by ShowRecord.
    bindField(txtUserNo, QStringLiteral("UserNo"), 0);
    bindField(txtUserName, QStringLiteral("UserName"), 1);
    bindField(txtLoginName, QStringLiteral("LoginName"), 2);
    addToWalk(txtPassword, 3);
    addToWalk(txtRepeatPassword, 4);
    bindField(txtRemark, QStringLiteral("Remark"), 5);
    bindField(txtSchoolNo, QStringLiteral("SchoolNo"), 6);
    addToWalk(cboSex, 7);
    addToWalk(txtAge, 8);
    bindField(txtContact, QStringLiteral("Contact"), 9);
    bindField(txtAddress, QStringLiteral("Address"), 10);
    bindField(txtPostcode, QStringLiteral("Postcode"), 11);
    bindField(txtTelephone, QStringLiteral("Telephone"), 12);
    bindField(txtEMail, QStringLiteral("Email"), 13);
    setFirstField(txtUserName);
    // The rights page: reachable by no header, as the permissions are the user levels.
    addRightsPage(m_User);
    setPageButtons({QStringLiteral("New"), QStringLiteral("Modify"), QStringLiteral("Delete"), QStringLiteral("Query"),
                    QStringLiteral("Refresh"), QStringLiteral("Help")},
                   {QStringLiteral("New"), QStringLiteral("Help")});

    // Fields the record holds apart from its columns.
    connect(txtPassword, &QLineEdit::textEdited, this, [this](const QString &t) {
        // textEdited is emitted for typing but not for setText, so ShowRecord and SaveData can
        // refill the box without coming through here.
        m_User->setPWD(t);
        Modified();
    });
    connect(txtRepeatPassword, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_User->setRepeatPwd(t);
        Modified();
    });
    connect(txtAge, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_User->setAgeText(t);
        Modified();
    });
    connect(cboSex, &QComboBox::activated, this, [this](int index) {
        if (m_filling)
            return;
        // The first entry, male, is stored as true; ShowRecord turns true back into index 0, so
        // the order of the entries must stay as it is.
        m_User->setSex(index == 0);
        Modified();
    });
    // clicked, unlike toggled, is not emitted by setChecked, so showing a user does not write the
    // state back.
    connect(chkState, &QCheckBox::clicked, this, [this](bool on) {
        m_User->setState(on);
        Modified();
    });
    // itemChanged is emitted for changes made in code too. That is why filling the list is fenced
    // with m_filling, and why the "new" command can tick a group from code and have it stored like
    // a click.
    connect(lstGroupList, &QListWidget::itemChanged, this, &frmUser::groupTicked);

    // A failed look-up does not keep the window from opening. The flag has to be cleared on both
    // ways out, or groupTicked would ignore every later tick.
    try {
        m_filling = true;
        for (const QString &name : m_User->GroupNames()) {
            auto *item = new QListWidgetItem(name, lstGroupList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        m_filling = false;
    } catch (const std::exception &) {
        m_filling = false;   // the list only mirrors the user's groups
    }
    finishSetUp();
}

frmUser::~frmUser() = default;

// ---------------------------------------------------------------- the list

void frmUser::BindGrid()
{
    // The filter is the group number kept from the last "list" command, so later reloads through
    // this method show the same selection.
    m_User->DataSource(m_groupFilter);
    // The columns are set up on the first call only. A failure to fetch their captions is
    // swallowed, and since the flag is already set it is not tried again.
    if (!m_columnsSet) {
        m_columnsSet = true;
        QList<RecordSetModel::Column> columns;
        for (const char *f : {"UserNo", "UserName", "LoginName", "Remark"})
            columns.append({QString::fromLatin1(f), QString()});
        gridModel()->setColumns(columns);
        try {
            modLanguage::ApplyGridColumnTexts(kName, grid());
        } catch (const std::exception &) {
        }
    }
}

// Carries out a command word in any letter case; only "list" and "new" use the parameter, a group
// number. The result is true in every case: refusals and failures are reported by messages, and an
// unknown word merely shows the window.
bool frmUser::ShowMe(const QString &status, const QVariantList &params)
{
    show();
    activateWindow();
    const QString s = status.toLower();
    const QString parameter = params.isEmpty() ? QString() : params.first().toString().trimmed();
    try {
        if (s == QLatin1String("list")) {
            m_groupFilter = parameter;
            if (currentPage() != ListPage) {
                selectPage(ListPage);   // asks about unsaved changes
                if (currentPage() != ListPage)
                    return true;
            }
            RefreshList();
            stateLabel()->hide();
        } else if (s == QLatin1String("new")) {
            if (!m_User->DataState())
                BindGrid();
            if (!newUser())
                return true;
            // The list holds names, so the number is turned into a name first; without a match
            // nothing is ticked. Ticking the item runs groupTicked, which stores the group in the
            // record and asks for its rights.
            if (!parameter.isEmpty()) {
                const QString name = m_User->GroupNameOf(parameter);
                const QList<QListWidgetItem *> items = lstGroupList->findItems(name, Qt::MatchExactly);
                if (!name.isEmpty() && !items.isEmpty())
                    items.first()->setCheckState(Qt::Checked);
            }
            txtUserName->setFocus();
        } else if (s == QLatin1String("modify")) {
            // With no rows there is no current user to act on, so "modify", "delete" and "query"
            // do nothing.
            if (recordCountShown() > 0)
                EditCurrentRow();
        } else if (s == QLatin1String("delete")) {
            if (recordCountShown() > 0) {
                DeleteCommand();
                ToolbarState::SetToolbarState(QStringLiteral("DeleteState"), 0, toolbar());
            }
        } else if (s == QLatin1String("query")) {
            if (recordCountShown() > 0)
                QueryList();
        }
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle + kName + QStringLiteral(".ShowMe"), this);
    }
    return true;
}

// ---------------------------------------------------------------- commands

void frmUser::showRefusal(const QString &key, bool critical)
{
    // The flag changes only the caption; the box is the critical one in both cases.
    Prompt::critical(modLanguage::GetMessageText(kName, key),
                     modLanguage::GetMessageText(QString(), critical ? QStringLiteral("CriticalFormCaption")
                                                                     : QStringLiteral("InformationFormCaption")),
                     this);
}

// Returns true only when a new record stands on the Detail page. ShowMe relies on this before it
// ticks a group, since a tick made on the list page would be ignored.
bool frmUser::newUser()
{
    if (g_CurrentUserLevel != 1 && g_CurrentUserLevel != 2) {
        showRefusal(QStringLiteral("NoRightNewUser"));
        return false;
    }
    startNewRecord();
    // The outcome of startNewRecord is read from the page and the record flag, because the window
    // may have stayed where it was.
    if (currentPage() != DetailPage || !m_User->g_blnNewRecord)
        return false;
    optUserType[0]->setEnabled(true);
    // Only level 1 may create an administrator; level 2 is left with student and teacher. All
    // three buttons are set, because opening a stored user may have left some of them disabled.
    optUserType[1]->setEnabled(g_CurrentUserLevel == 1);
    optUserType[2]->setEnabled(true);
    return true;
}

void frmUser::NewCommand()
{
    newUser();
}

// Works on the current row and only from the list page. If the check itself throws, the user gets
// the message and nothing is deleted.
void frmUser::DeleteCommand()
{
    if (currentPage() != ListPage || recordCountShown() <= 0)
        return;
    try {
        const QString refusal = m_User->DeleteRefusal();
        if (!refusal.isEmpty()) {
            // Only this one refusal gets the critical caption; the others get the information
            // caption.
            showRefusal(refusal, refusal == QLatin1String("SuperUserCanNotDelete"));
            return;
        }
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle + kName + QStringLiteral(".DeleteUser"), this);
        return;
    }
    m_User->DeleteRecord();
}

// Decides whether a page change may go ahead before the base class carries it out. The rights page
// is barred while student or administrator is checked, and a stored user is opened from the list
// only if OpenRefusal gives no key. Other changes, such as going back to the list or opening a new
// record, pass straight to the base.
void frmUser::selectPage(int index)
{
    if (index == HiddenPage) {
        // Students and administrators get their rights from their type.
        if (optUserType[0]->isChecked() || optUserType[1]->isChecked()) {
            Prompt::information(modLanguage::GetMessageText(kName, QStringLiteral("RightsAutoAssigned")), QString(), this);
            return;
        }
        RightsWindow::selectPage(index);
        return;
    }
    if (index == DetailPage && currentPage() == ListPage && recordCountShown() > 0 && !m_User->g_blnNewRecord) {
        // Opening a stored user.
        try {
            const QString refusal = m_User->OpenRefusal();
            if (!refusal.isEmpty()) {
                showRefusal(refusal);
                // The list stays open after a refusal, so the headers are set back to match it.
                tabHeader(DetailPage)->setSelected(false);
                tabHeader(ListPage)->setSelected(true);
                return;
            }
        } catch (const std::exception &e) {
            Prompt::critical(describe(e), g_AppTitle + kName + QStringLiteral(".SelectPage"), this);
            return;
        }
        RightsWindow::selectPage(index);
        // The base class may have stayed on the list; the type buttons are then left as they are.
        if (currentPage() != DetailPage)
            return;
        // Users cannot change the type of their own account, whatever their level. The numbers are
        // compared without regard to letter case.
        const bool own = m_User->UserNo().compare(g_CurrentUserNo.trimmed(), Qt::CaseInsensitive) == 0;
        if (own) {
            for (QRadioButton *option : optUserType)
                option->setEnabled(false);
        } else if (g_CurrentUserLevel == 1) {
            for (QRadioButton *option : optUserType)
                option->setEnabled(true);
        } else {
            // A level other than 1 cannot give the administrator type, and only level 2 keeps the
            // teacher type.
            optUserType[1]->setEnabled(false);
            if (g_CurrentUserLevel != 2)
                optUserType[2]->setEnabled(false);
        }
        return;
    }
    RightsWindow::selectPage(index);
}

bool frmUser::SaveData()
{
    // The list page has no record under edit, so false here means that nothing was saved.
    if (currentPage() == ListPage)
        return false;
    const QString refusal = m_User->SaveRefusal();
    if (!refusal.isEmpty()) {
        showRefusal(refusal);
        return false;
    }
    const bool saved = RightsWindow::SaveData();
    // The number is given during the save, so the box is filled again from the record whatever the
    // outcome.
    txtUserNo->setText(m_User->UserNo());
    if (saved) {
        // After a successful save the boxes show what the record now holds, which need not be what
        // was typed.
        txtPassword->setText(m_User->PWD());
        txtRepeatPassword->setText(m_User->RepeatPwd());
    }
    return saved;
}

// ---------------------------------------------------------------- the record's fields

void frmUser::ShowRecord()
{
    // The base class fills the bound fields; the rest is copied by hand. m_filling is raised
    // because setting check marks emits itemChanged, and groupTicked would otherwise rebuild the
    // record's groups from a list that is only half updated.
    RightsWindow::ShowRecord();
    m_filling = true;
    txtPassword->setText(m_User->PWD());
    txtRepeatPassword->setText(m_User->RepeatPwd());
    txtAge->setText(m_User->AgeText());
    cboSex->setCurrentIndex(m_User->Sex() ? 0 : 1);
    chkState->setChecked(m_User->State());
    const QString type = m_User->UserType();
    // The type is a string of flags: first place administrator, second teacher, third student.
    // "010" selects option 2. The student flag is tested first, so "011" selects option 0, and a
    // string without a flag leaves the buttons unchanged.
    if (type.mid(2, 1) == QLatin1String("1"))
        optUserType[0]->setChecked(true);
    else if (type.left(1) == QLatin1String("1"))
        optUserType[1]->setChecked(true);
    else if (type.mid(1, 1) == QLatin1String("1"))
        optUserType[2]->setChecked(true);
    // The hidden group list mirrors the user's groups.
    const QStringList groups = m_User->GroupName().split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The record keeps the group names joined by commas, the form groupTicked writes. Names must
    // match in full, and an empty string unticks every item.
    for (int i = 0; i < lstGroupList->count(); ++i) {
        QListWidgetItem *item = lstGroupList->item(i);
        item->setCheckState(groups.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

void frmUser::typeClicked(int option)
{
    m_User->setUserType(typeOfOption(option));
    Modified();
}

// Rebuilds the record's whole group list from the ticks instead of adding or removing one name, so
// the list and the record agree after each change: ticks on A and C give "A,C". Changes made
// during filling or on the list page are ignored. Only a new user goes on to fetch rights.
void frmUser::groupTicked(QListWidgetItem *item)
{
    if (m_filling || currentPage() == ListPage)
        return;
    QStringList ticked;
    for (int i = 0; i < lstGroupList->count(); ++i)
        if (lstGroupList->item(i)->checkState() == Qt::Checked)
            ticked << lstGroupList->item(i)->text();
    m_User->setGroupName(ticked.join(QLatin1Char(',')));
    Modified();
    if (!m_User->g_blnNewRecord)
        return;
    // Stays empty when the group was unticked; GetUserRight is then asked with an empty number,
    // and the grids are bound again only if it returns true.
    QString groupNo;
    try {
        if (item->checkState() == Qt::Checked)
            groupNo = m_User->GroupNoOf(item->text());
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle, this);
        return;
    }
    if (m_User->GetUserRight(groupNo))
        bindRights();
}

void frmUser::bindRights()
{
    // The page receives a function instead of finished grids, so it can ask the record for the
    // grid of a type by its number.
    tdbctnRight->bind([this](int type) { return m_User->rightsGrid(type); }, m_User->AllowAddPaper(),
                      m_User->AllowAddGroup(), m_User->AllowAddExamine());
}
