/*
 * Lets a user list question libraries and edit one on the Detail page: its parent, name, builder,
 * allowed question types and remark. The window's boxes and the record object m_Library are kept
 * in step: bound fields go through the DataWindow base, while parent, builder and type ticks are
 * passed on by handlers as the user changes them. ShowMe is the entry for outside commands and
 * leads to the list, to NewLibrary or to a filtered record. ShowRecord then fills the page from
 * the record, and m_settingParent and m_fillingTypes mark the moments when code, not the user,
 * changes a control.
 */
#include "frmQuestionLibrary.h"

#include "AppContext.h"
#include "DbError.h"
#include "LibraryTypes.h"
#include "MessageSource.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "TextHelpers.h"
#include "UserLookups.h"
#include "clsQuestionLibrary.h"
#include "ctrlButtonTabMenu.h"
#include "frmSelectLibrary.h"
#include "frmSelectObject.h"
#include "modLanguage.h"

#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTreeWidget>

namespace {

// Identifies the window to DataWindow and to modLanguage's text lookups, and goes into some error
// captions, so a changed value also changes which texts are found.
const QString kWindow = QStringLiteral("frmQuestionLibrary");

// Changes only the Base role, the background a line edit draws behind its text. Starting from the
// widget's own palette keeps its other colours.
void paint(QWidget *w, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
}

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both have to be
// tested.
bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

frmQuestionLibrary::frmQuestionLibrary(QWidget *parent) : DataWindow(kWindow, parent)
{
    QFrame *frame = detailFrame();
    auto *form = new QGridLayout(frame);
    auto label = [&](const char *name, int row) { addNamedLabel(form, QString::fromLatin1(name), row); };
    auto line = [&](const char *name) {
        auto *e = new QLineEdit(frame);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto picker = [&](const char *name) {
        auto *b = new Menlatch::ctrlButtonTabMenu(frame);
        b->setObjectName(QString::fromLatin1(name));
        b->setCaption(QStringLiteral("..."));
        b->setFixedSize(24, 22);
        return b;
    };
    // The stretch of 1 gives the field all spare width, so the button keeps its fixed size at the
    // right edge of column 1.
    auto withButton = [&](QWidget *field, QWidget *button, int row) {
        auto *box = new QHBoxLayout;
        box->setSpacing(2);
        box->addWidget(field, 1);
        box->addWidget(button);
        form->addLayout(box, row, 1);
    };

    label("lblParentNode", 0);
    label("lblLibraryNo", 1);
    label("lblLibraryName", 2);
    label("lblBuilder", 3);
    label("lblBuildDate", 4);
    label("lblLevel", 5);
    label("lblRootNode", 6);
    label("lblQuestionType", 7);
    label("lblRemark", 8);

    txtParentNode = line("txtParentNode");
    // The box shows a library's name, so it takes a name's length.
    txtParentNode->setMaxLength(50);
    cmdSelectLibrary = picker("cmdSelectLibrary");
    withButton(txtParentNode, cmdSelectLibrary, 0);
    txtLibraryNo = line("txtLibraryNo");
    txtLibraryNo->setEnabled(false);
    paint(txtLibraryNo, QColor(224, 224, 224));
    form->addWidget(txtLibraryNo, 1, 1);
    txtLibraryName = line("txtLibraryName");
    paint(txtLibraryName, QColor(236, 238, 221));
    form->addWidget(txtLibraryName, 2, 1);
    txtBuilder = line("txtBuilder");
    txtBuilder->setMaxLength(50);
    cmdSelectBuilder = picker("cmdSelectBuilder");
    withButton(txtBuilder, cmdSelectBuilder, 3);
    // The build date is the day the library was made: shown, not edited.
    dtpBuildDate = new QDateEdit(frame);
    dtpBuildDate->setObjectName(QStringLiteral("dtpBuildDate"));
    dtpBuildDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpBuildDate->setReadOnly(true);
    dtpBuildDate->setButtonSymbols(QAbstractSpinBox::NoButtons);
    form->addWidget(dtpBuildDate, 4, 1);
    txtLevel = line("txtLevel");
    txtLevel->setReadOnly(true);
    form->addWidget(txtLevel, 5, 1);
    txtRootNode = line("txtRootNode");
    txtRootNode->setReadOnly(true);
    form->addWidget(txtRootNode, 6, 1);
    lvwQuestionType = new QTreeWidget(frame);
    lvwQuestionType->setObjectName(QStringLiteral("lvwQuestionType"));
    lvwQuestionType->setColumnCount(2);
    lvwQuestionType->setHeaderHidden(true);
    lvwQuestionType->setRootIsDecorated(false);
    // The hidden column carries the type number beside the visible name; typeTicked reads it back
    // with text(1).toInt().
    lvwQuestionType->setColumnHidden(1, true);
    lvwQuestionType->setMinimumHeight(120);
    form->addWidget(lvwQuestionType, 7, 1);
    txtRemark = new QPlainTextEdit(frame);
    txtRemark->setObjectName(QStringLiteral("txtRemark"));
    form->addWidget(txtRemark, 8, 1);
    form->setColumnStretch(1, 1);
    form->setRowStretch(7, 1);
    form->setRowStretch(8, 1);

    m_Library = new clsQuestionLibrary(this);
    m_Library->setAutocoding(true);
    setRecord(m_Library);
    // The parent and builder boxes join the walk without a field name, because their text needs
    // resolving first and reaches the record through the handlers below. The date box and the type
    // list are not registered here; eventFilter moves the focus in and out of them.
    addToWalk(txtParentNode, 0);
    bindField(txtLibraryNo, QStringLiteral("QuestionLibraryNo"), 1);
    bindField(txtLibraryName, QStringLiteral("QuestionLibraryName"), 2);
    addToWalk(txtBuilder, 3);
    bindField(txtRemark, QStringLiteral("Remark"), 5);
    setFirstField(txtLibraryName);
    // BindGrid gives the grid model the same five names in the same order; change both lists
    // together.
    setGridColumns({QStringLiteral("QuestionLibraryNo"), QStringLiteral("QuestionLibraryName"),
                    QStringLiteral("BuilderName"), QStringLiteral("BuildDate"), QStringLiteral("Remark")});
    setPageButtons({QStringLiteral("New"), QStringLiteral("Modify"), QStringLiteral("Delete"), QStringLiteral("Query"),
                    QStringLiteral("Refresh"), QStringLiteral("Help")},
                   {QStringLiteral("New"), QStringLiteral("Help")});
    setQueryFieldKind(QStringLiteral("BuildDate"), clsQuery::FieldKind::Date);

    // The shown values a save or a parent change may alter.
    connect(m_Library, &RecordBase::valuesChanged, this, [this] { showDerived(); });
    connect(txtParentNode, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_settingParent)
            return;
        try {
            m_Library->setParentNode(text);
        } catch (const std::exception &e) {
            Prompt::critical(describe(e), g_AppTitle, this);
        }
        // Runs even when setParentNode threw, so the record's copy of the box text still matches
        // what the user sees.
        m_Library->setParentBoxText(text);
        Modified();
    });
    // textEdited comes from typing only, not from setText. Code that fills the box itself, such as
    // SelectBuilder and confirmBuilder, therefore has to call setBuilderName as well.
    connect(txtBuilder, &QLineEdit::textEdited, this, [this](const QString &text) {
        try {
            m_Library->setBuilderName(TrimSpaces(text));
        } catch (const std::exception &e) {
            Prompt::critical(describe(e), g_AppTitle, this);
        }
        Modified();
    });
    connect(lvwQuestionType, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { typeTicked(item); });
    connect(cmdSelectLibrary, &Menlatch::ctrlButtonTabMenu::Click, this, [this] { SelectParentLibrary(); });
    connect(cmdSelectBuilder, &Menlatch::ctrlButtonTabMenu::Click, this, [this] { SelectBuilder(); });

    // Comes before the filters below because Qt asks the most recently installed event filter
    // first.
    finishSetUp();
    // Ahead of the field walk: Enter confirms the parent and the builder.
    txtParentNode->installEventFilter(this);
    txtBuilder->installEventFilter(this);
    dtpBuildDate->installEventFilter(this);
    lvwQuestionType->installEventFilter(this);
}

// ---------------------------------------------------------------- the list

void frmQuestionLibrary::BindGrid()
{
    m_Library->DataSource();
    // The columns are set up on the first call only; later calls just reload the rows. The flag is
    // raised before the work, so a failure with the header texts is not tried again.
    if (!m_columnsSet) {
        m_columnsSet = true;
        QList<RecordSetModel::Column> columns;
        for (const char *f : {"QuestionLibraryNo", "QuestionLibraryName", "BuilderName", "BuildDate", "Remark"})
            columns.append({QString::fromLatin1(f), QString()});
        gridModel()->setColumns(columns);
        // Header texts are not essential: an exception here is dropped and the list still opens.
        try {
            modLanguage::ApplyGridColumnTexts(kWindow, grid());
        } catch (const std::exception &) {
        }
    }
}

// The status is compared without regard to case, and an unknown one merely brings the window to
// the front. False means that the user cancelled or a save failed, so the requested page or record
// was not opened.
bool frmQuestionLibrary::ShowMe(const QString &status, const QVariantList &params)
{
    show();
    activateWindow();
    const QString s = status.toLower();
    const QString first = params.isEmpty() ? QString() : TrimSpaces(params.at(0).toString());
    if (s == QLatin1String("list")) {
        if (currentPage() == DetailPage) {
            // selectPage may stay on the Detail page, so the page is read again afterwards to
            // learn whether the change happened.
            selectPage(ListPage);
            if (currentPage() == DetailPage)
                return false;   // the save question was cancelled or the save failed
        }
        try {
            BindGrid();
        } catch (const std::exception &e) {
            Prompt::critical(describe(e), g_AppTitle + kWindow + QStringLiteral(".ShowMe"), this);
        }
        SetToolbarForPage(ListPage);
        stateLabel()->hide();
    } else if (s == QLatin1String("new")) {
        // NewLibrary decides by the number of rows and may take the parent from the current row,
        // so the list has to be loaded first.
        if (!m_Library->DataState())
            BindGrid();
        // Null and empty differ here: without parameters NewLibrary looks for a parent itself,
        // while an empty first parameter is taken as the proposed parent as it stands.
        if (!NewLibrary(params.isEmpty() ? nullptr : &first))
            return false;
        txtLibraryName->setFocus();
        stateLabel()->show();
    } else if (s == QLatin1String("modify")) {
        if (currentPage() == DetailPage && !AskSaveChanges())
            return false;
        if (!m_Library->DataState())
            BindGrid();
        // Without a number the present filter and row stay, and that row is opened. With one, the
        // filter narrows the list to that library; a quote inside the number is doubled so that it
        // cannot end the literal, as in A'1, which becomes 'A''1'.
        if (!first.isEmpty()) {
            m_Library->setFilter(QString());
            QString quoted = first;
            quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
            m_Library->setFilter(QStringLiteral("QuestionLibraryNo = '%1'").arg(quoted));
        }
        m_Library->g_blnNewRecord = false;
        // When the Detail page is already open there is no page change to bring up the record, so
        // ShowRecord is called directly.
        if (currentPage() == ListPage)
            selectPage(DetailPage);
        else
            ShowRecord();
        stateLabel()->show();
    } else if (s == QLatin1String("delete")) {
        if (recordCountShown() > 0)
            DeleteCommand();
    } else if (s == QLatin1String("query")) {
        if (recordCountShown() > 0)
            QueryList();
    }
    // Reached only if no branch returned false, so a cancelled command leaves the previous
    // automatic parent in place.
    if (!params.isEmpty())
        m_Library->setAutoParentNode(first);
    return true;
}

// Starts a new library under the proposed parent. With a null pointer the parent comes from the
// navigation tree: a selected library itself, or the library above a selected question type. For
// other nodes it is the list's current row, and with no such row it stays empty. Returns false,
// with nothing changed, when the save question is cancelled.
bool frmQuestionLibrary::NewLibrary(const QString *proposedParent)
{
    const bool onDetail = currentPage() == DetailPage;
    if (onDetail && !AskSaveChanges())
        return false;
    QString parent;
    if (proposedParent) {
        parent = *proposedParent;
    } else {
        const QString kind = NavigationTree::GetSelectedNodeKind().toLower();
        if (kind == QLatin1String("library"))
            parent = NavigationTree::GetSelectedNodeId();
        else if (kind == QLatin1String("questiontype"))
            parent = NavigationTree::GetSelectedNodeParentId();
        else if (recordCountShown() > 0 && m_Library->rowSet()->currentRow() >= 0)
            parent = NzText(m_Library->rowSet()->value(QStringLiteral("QuestionLibraryNo")));
    }
    // The parent and the new-record flag have to be set before the page change and ShowRecord,
    // which read the record.
    m_Library->setAutoParentNode(parent);
    m_Library->g_blnNewRecord = true;
    if (!onDetail)
        selectPage(DetailPage);   // reads the new record itself only when the list is empty
    // Together with the page change this reads the record once in each case. From an empty list
    // selectPage does it and this is skipped; from a list of 3 rows, or when already on Detail,
    // ShowRecord does it here.
    if (onDetail || recordCountShown() > 0)
        ShowRecord();
    try {
        m_Library->setParentNode(parent);
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle, this);
    }
    // ShowRecord filled the parent box before setParentNode ran, so the box, level and root have
    // to be shown again.
    ShowParentLibrary();
    Modified();
    txtLibraryName->setFocus();
    return true;
}

// Deletes from the list page only; on the Detail page the call does nothing. The toolbar is set
// again afterwards because the number of rows may have changed.
void frmQuestionLibrary::DeleteCommand()
{
    if (currentPage() != ListPage)
        return;
    m_Library->DeleteRecord();
    SetToolbarForPage(ListPage);
}

// ---------------------------------------------------------------- the record

void frmQuestionLibrary::ShowRecord()
{
    // The base goes first and fills the bound fields; the lines after it fill the controls that
    // have no binding.
    DataWindow::ShowRecord();
    txtBuilder->setText(m_Library->BuilderName());
    const QDateTime built = DateTimeFromText(m_Library->BuildDate());
    // An empty or unreadable build date shows as today.
    dtpBuildDate->setDate(built.isValid() ? built.date() : QDate::currentDate());
    ShowParentLibrary();
    fillQuestionTypes();
    Modified();
}

// Replaces the box's text with the name of the parent the record holds. With no existing parent,
// or after a failed lookup, the box becomes empty. The record is told the same text, so its copy
// and the box agree.
void frmQuestionLibrary::ShowParentLibrary()
{
    QString name;
    const QString parent = m_Library->ParentNode();
    if (parent != clsQuestionLibrary::ParentNodeIsNotExist) {
        try {
            name = m_Library->libraryName(parent);
        } catch (const std::exception &e) {
            Prompt::critical(describe(e), g_AppTitle, this);
        }
    }
    m_settingParent = true;
    txtParentNode->setText(name);
    m_settingParent = false;
    m_Library->setParentBoxText(name);
    showDerived();
}

void frmQuestionLibrary::showDerived()
{
    txtLevel->setText(QString::number(m_Library->Level()));
    txtRootNode->setText(m_Library->RootNodeName());
}

void frmQuestionLibrary::fillQuestionTypes()
{
    // Each item is already in the tree when its flags and tick are set, so these calls emit
    // itemChanged. The flag keeps typeTicked from taking them for the user's clicks.
    m_fillingTypes = true;
    lvwQuestionType->clear();
    try {
        for (const clsQuestionLibrary::TypeItem &t : m_Library->FillQuestionType()) {
            auto *item = new QTreeWidgetItem(lvwQuestionType, {t.name, QString::number(t.no)});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, t.contained ? Qt::Checked : Qt::Unchecked);
        }
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle + kWindow + QStringLiteral(".ShowRecord"), this);
    }
    // Placed after the catch so that a failed read also lowers the flag; otherwise later ticks
    // would be ignored.
    m_fillingTypes = false;
}

// Passes the ticked types to the record after each click. Unticking is refused while the library
// has questions of that type: the tick returns, a message appears and the record keeps its list.
void frmQuestionLibrary::typeTicked(QTreeWidgetItem *item)
{
    if (m_fillingTypes || !item)
        return;
    const int type = item->text(1).toInt();
    if (item->checkState(0) == Qt::Unchecked) {
        bool used = false;
        try {
            used = m_Library->IsQuestionTypeHasQuestion(type);
        } catch (const std::exception &e) {
            // Unknown whether questions use it: the tick stays.
            Prompt::critical(describe(e), g_AppTitle, this);
            used = true;
        }
        if (used) {
            // Restoring the tick emits itemChanged again; the flag stops that from re-entering
            // this method.
            m_fillingTypes = true;
            item->setCheckState(0, Qt::Checked);
            m_fillingTypes = false;
            Prompt::critical(modLanguage::GetMessageText(kWindow, QStringLiteral("QuestionTypeHasQuestion")),
                             modLanguage::GetMessageText(QString(), QStringLiteral("CriticalFormCaption")), this);
            return;
        }
    }
    // The list is rebuilt from all ticks instead of adding or removing one number, so it follows
    // the tree's order and holds no leftovers.
    QList<int> ticked;
    for (int i = 0; i < lvwQuestionType->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = lvwQuestionType->topLevelItem(i);
        if (it->checkState(0) == Qt::Checked)
            ticked.append(it->text(1).toInt());
    }
    const QString list = LibraryTypes::format(ticked);
    // The formatted text starts with a comma, which mid(1) drops: ",1,3," would become "1,3,". A
    // lone comma means nothing is ticked and is stored as empty text.
    m_Library->setContainQuestionType(list == QLatin1String(",") ? QString() : list.mid(1));
    Modified();
}

// ---------------------------------------------------------------- parent and builder

void frmQuestionLibrary::SelectParentLibrary()
{
    const QString parent = m_Library->ParentNode();
    // A parent of "0" or ParentNodeIsNotExist goes to the dialog as empty text, any other as it
    // is. The caption is kept under frmQuestion's texts, not this window's.
    const QString chosen = frmSelectLibrary::Select(
        this, modLanguage::GetMessageText(QStringLiteral("frmQuestion"), QStringLiteral("SelectLibraryCaption")),
        parent == clsQuestionLibrary::ParentNodeIsNotExist || parent == QLatin1String("0") ? QString() : parent);
    if (chosen.isEmpty())
        return;
    try {
        m_Library->setParentNode(chosen);
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle, this);
    }
    // Also runs after a failed change, so the box shows the parent the record really holds and not
    // the rejected choice.
    ShowParentLibrary();
    Modified();
}

void frmQuestionLibrary::SelectBuilder()
{
    QString login;
    try {
        login = frmSelectObject::Select(
            this, modLanguage::GetMessageText(QStringLiteral("frmQuestion"), QStringLiteral("SelectBuilderCaption")),
            UserLookups::nonStudents());
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle + kWindow + QStringLiteral(".SelectBuilder"), this);
        return;
    }
    // An empty result leaves both the box and the record's builder as they were.
    if (login.isEmpty())
        return;
    txtBuilder->setText(login);
    try {
        m_Library->setBuilderName(login);
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle, this);
    }
    Modified();
}

void frmQuestionLibrary::confirmBuilder()
{
    QString login;
    try {
        // Turns the typed text into a login and shows it. If this throws, the two lines after it
        // are skipped and the typed text stays in the box for correction.
        login = m_Library->resolveBuilder(txtBuilder->text());
        txtBuilder->setText(login);
        m_Library->setBuilderName(login);
    } catch (const std::exception &e) {
        Prompt::critical(describe(e), g_AppTitle, this);
    }
    Modified();
}

// Handles keys on the Detail page for the four controls with their own rules. Returning true
// consumes the key, so the base never sees it; everything else goes on to DataWindow.
bool frmQuestionLibrary::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && currentPage() == DetailPage) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == txtParentNode && isEnter(key)) {
            // Typing has already passed the text to the record, so Enter only has to show which
            // library it led to.
            ShowParentLibrary();
            Modified();
            return true;
        }
        if (watched == txtBuilder) {
            if (isEnter(key)) {
                confirmBuilder();
                return true;
            }
            if (key->key() == Qt::Key_F10) {
                SelectBuilder();
                return true;
            }
        }
        if (watched == dtpBuildDate) {
            if (key->key() == Qt::Key_Down || isEnter(key)) {
                lvwQuestionType->setFocus();
                return true;
            }
            if (key->key() == Qt::Key_Up) {
                txtBuilder->setFocus();
                return true;
            }
        }
        if (watched == lvwQuestionType) {
            const QTreeWidgetItem *current = lvwQuestionType->currentItem();
            // The cast is needed because indexOfTopLevelItem takes a non-const pointer; the item
            // is not changed.
            const int row = current ? lvwQuestionType->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(current)) : -1;
            // The arrows leave the list only at its ends and otherwise move between rows. With 10
            // types Down leaves from row 9 and Up from row 0. In an empty list the row is -1,
            // which equals count - 1 and is below 0, so both keys still lead out.
            if (key->key() == Qt::Key_Down && row == lvwQuestionType->topLevelItemCount() - 1) {
                txtRemark->setFocus();
                return true;
            }
            if (key->key() == Qt::Key_Up && row <= 0) {
                dtpBuildDate->setFocus();
                return true;
            }
        }
    }
    return DataWindow::eventFilter(watched, event);
}
