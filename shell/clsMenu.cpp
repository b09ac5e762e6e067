#include "clsMenu.h"

#include "AppContext.h"
#include "AppUtilities.h"
#include "DbError.h"
#include "FormRegistry.h"
#include "NavigationTree.h"
#include "clsInitDataTier.h"
#include "modLanguage.h"

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTreeWidget>
#include <exception>

namespace {

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isAdministrator(int level)
{
    return level == 1 || level == 2;
}

clsMenu::PopupHandler &popupHandler()
{
    static clsMenu::PopupHandler handler;
    return handler;
}

std::function<void()> &connectionSettingHandler()
{
    static std::function<void()> handler;
    return handler;
}

// What a visibility table does to one item for one column.
enum Mark : char { Shown = 'S', Hidden = 'H', Unchanged = '-' };

struct VisibilityRow {
    const char *item;
    const char *marks;   // one mark per column of the table
};

// The user menu: columns "Group", "GroupRoot" or "".
const VisibilityRow kUserTable[] = {
    {"mnuUserManageUser", "SS"},
    {"mnuUserManageNewUser", "SS"},
    {"mnuUserManageModifyUser", "HH"},
    {"mnuUserManageDeleteUser", "HH"},
    {"mnuUserManageQueryUser", "SS"},
    {"mnuUserManageLine1", "SS"},
    {"mnuUserManageUserGroup", "SS"},
    {"mnuUserManageNewUserGroup", "SS"},
    {"mnuUserManageModifyUserGroup", "SH"},
    {"mnuUserManageDeleteUserGroup", "HH"},
    {"mnuUserManageQueryUserGroup", "SS"},
    {"mnuUserManageLine2", "SS"},
    {"mnuUserManageRightManage", "HH"},
    {"mnuUserManageUserProperty", "HH"},
    {"mnuUserManageGroupProperty", "SH"},
    {"mnuUserManageLine4", "SH"},
};

// The library menu: columns "Library", "LibraryRoot", "QuestionType", "".
const VisibilityRow kLibraryTable[] = {
    {"mnuLibraryManageQuestionLibrary", "SSSS"},
    {"mnuLibraryManageNewQuestionLibrary", "SSHS"},
    {"mnuLibraryManageModifyQuestionLibrary", "SHHH"},
    {"mnuLibraryManageDeleteQuestionLibrary", "-HHH"},
    {"mnuLibraryManageQueryQuestionLibrary", "SSSS"},
    {"mnuLibraryManageLine1", "SSSS"},
    {"mnuLibraryManageQuestion", "SSSS"},
    {"mnuLibraryManageNewQuestion", "SHSS"},
    {"mnuLibraryManageModifyQuestion", "HHHH"},
    {"mnuLibraryManageDeleteQuestion", "HHHH"},
    {"mnuLibraryManageQueryQuestion", "SSSS"},
    {"mnuLibraryManageLine2", "SSSS"},
    {"mnuLibraryManageQuestionType", "SSSS"},
    {"mnuLibraryManageLine3", "SSSS"},
    {"mnuLibraryManageQuestionLibraryProperty", "SHHH"},
    {"mnuLibraryManageQuestionProperty", "HHHH"},
    {"mnuLibraryManageLine5", "SHHH"},
};

// The paper menu: columns "TestPaper", "Homework", "Exercise", "TestPaperRoot", "".
const VisibilityRow kPaperTable[] = {
    {"mnuTestPaperTestPaperManage", "SSSSS"},
    {"mnuTestPaperNew", "SHHHS"},
    {"mnuTestPaperModify", "HHHHH"},
    {"mnuTestPaperDelete", "HHHHH"},
    {"mnuTestPaperQuery", "SHHHS"},
    {"mnuTestPaperLine1", "SHHSS"},
    {"mnuTestPaperNewHomework", "HSHHS"},
    {"mnuTestPaperModifyHomework", "HHHHH"},
    {"mnuTestPaperDeleteHomework", "HHHHH"},
    {"mnuTestPaperQueryHomework", "HSHHS"},
    {"mnuTestPaperLine2", "HSHHS"},
    {"mnuTestPaperNewExercise", "HHSHS"},
    {"mnuTestPaperModifyExercise", "HHHHH"},
    {"mnuTestPaperDeleteExercise", "HHHHH"},
    {"mnuTestPaperQueryExercise", "HHSHS"},
    {"mnuTestPaperLine3", "HHSHS"},
    {"mnuTestPaperImport", "SHHSS"},
    {"mnuTestPaperExport", "SHHSS"},
    {"mnuTestPaperImportHomework", "HSHSS"},
    {"mnuTestPaperExportHomework", "HSHSS"},
    {"mnuTestPaperImportExercise", "HHSSS"},
    {"mnuTestPaperExportExercise", "HHSSS"},
    {"mnuTestPaperLine4", "SSSSS"},
    {"mnuTestPaperPrint", "HHHHH"},
    {"mnuTestPaperPreview", "HHHHH"},
    {"mnuTestPaperTestPaperProperty", "HHHHH"},
    {"mnuTestPaperHomeworkProperty", "HHHHH"},
    {"mnuTestPaperExerciseProperty", "HHHHH"},
    {"mnuTestPaperLine5", "HHHHH"},
};

// The column of a type word in each table; -1 when the table does not know the word.
int userColumn(const QString &type)
{
    if (same(type, "Group"))
        return 0;
    if (same(type, "GroupRoot") || type.isEmpty())
        return 1;
    return -1;
}

int libraryColumn(const QString &type)
{
    static const char *const words[] = {"Library", "LibraryRoot", "QuestionType"};
    for (int i = 0; i < 3; ++i)
        if (same(type, words[i]))
            return i;
    return type.isEmpty() ? 3 : -1;
}

int paperColumn(const QString &type)
{
    static const char *const words[] = {"TestPaper", "Homework", "Exercise", "TestPaperRoot"};
    for (int i = 0; i < 4; ++i)
        if (same(type, words[i]))
            return i;
    return type.isEmpty() ? 4 : -1;
}

// Items shown to administrators (levels 1 and 2) only. The user menu's import and export items
// follow the level at every change of that menu; backup and restore and the connection settings
// could replace the shared database, so teachers do not get them either.
const char *const kAdministratorItems[] = {
    "mnuUserManageImportUser", "mnuUserManageExportUser", "mnuUserManageLine3",
    "mnuSystemBackup", "mnuSystemDataSourceConfig",
};

struct ToolbarKey {
    const char *key;
    const char *item;
};
const ToolbarKey kToolbarKeys[] = {
    {"NewUser", "mnuUserManageNewUser"},
    {"NewUserGroup", "mnuUserManageNewUserGroup"},
    {"NewQuestion", "mnuLibraryManageNewQuestion"},
    {"NewLibrary", "mnuLibraryManageNewQuestionLibrary"},
    {"NewExam", "mnuTestPaperNew"},
    {"Config", "mnuSystemDataSourceConfig"},
    {"Help", "mnuHelpManual"},
};

} // namespace

// One row of a router: what a menu item does.
struct clsMenu::Route {
    enum Action {
        Nothing,            // the item does nothing
        Send,               // ShowMe of the window
        SendThenSecond,     // ShowMe with status and parameters, then ShowMe with `second` and none
        Alias,              // routed as the item `alias` of the same router
        Modal,              // the window loaded and shown modally
        ConnectionSetting,  // the connection settings dialog
        Help,               // the help file
    };
    // Fills the parameters from the selected node; false when the command does not apply to it.
    using Parameters = std::function<bool(clsMenu &menu, QVariantList &params)>;

    QString word;       // main-menu word; "" for the items that open a window directly
    QString item;
    Action action = Nothing;
    QString window;
    QString status;
    Parameters params;  // null: an empty parameter array
    QString listFirst;  // the list item routed first while the window is not loaded
    QString second;
    QString alias;
    bool administratorOnly = false;
};

namespace {

using Route = clsMenu::Route;

Route::Parameters fixed(const QString &value)
{
    return [value](clsMenu &, QVariantList &p) {
        p = {value};
        return true;
    };
}

const Route::Parameters kEmptyText = fixed(QString());

bool kindIn(const clsMenu &m, std::initializer_list<NodeKey::Kind> kinds)
{
    const NodeKey::Kind kind = m.GetSelectedNodeKey().kind();
    for (NodeKey::Kind k : kinds)
        if (kind == k)
            return true;
    return false;
}

// The id of a user-group or class node, else "".
bool groupIdOrEmpty(clsMenu &m, QVariantList &p)
{
    p = {kindIn(m, {NodeKey::Kind::UserGroup, NodeKey::Kind::Class}) ? m.GetSelectedNodeId() : QString()};
    return true;
}

// The id of a group node of any kind; the command does not apply to other nodes.
bool groupIdOnly(clsMenu &m, QVariantList &p)
{
    if (!kindIn(m, {NodeKey::Kind::UserGroup, NodeKey::Kind::Class, NodeKey::Kind::Grade}))
        return false;
    p = {m.GetSelectedNodeId()};
    return true;
}

Route showMe(const char *word, const char *item, const char *window, const char *status,
           Route::Parameters params = {}, const char *listFirst = "")
{
    Route r;
    r.word = QLatin1String(word);
    r.item = QLatin1String(item);
    r.action = Route::Send;
    r.window = QLatin1String(window);
    r.status = QLatin1String(status);
    r.params = std::move(params);
    r.listFirst = QLatin1String(listFirst);
    return r;
}

Route nothing(const char *word, const char *item)
{
    Route r;
    r.word = QLatin1String(word);
    r.item = QLatin1String(item);
    return r;
}

Route alias(const char *word, const char *item, const char *target)
{
    Route r = nothing(word, item);
    r.action = Route::Alias;
    r.alias = QLatin1String(target);
    return r;
}

Route listThen(const char *item, const char *kind, const char *second)
{
    Route r = showMe("TestPaper", item, "frmShowTestPaper", "List",
                   fixed(QStringLiteral("TestPaperType='%1'").arg(QLatin1String(kind))));
    r.action = Route::SendThenSecond;
    r.second = QLatin1String(second);
    return r;
}

Route administrator(Route r)
{
    r.administratorOnly = true;
    return r;
}

QList<Route> buildRoutes()
{
    QList<Route> t;

    // Items that open their window directly; these come first, so that an item found by its
    // name alone runs as the menu bar runs it.
    t << showMe("", "mnuUserManageModifyUser", "frmUser", "Modify", kEmptyText)
      << showMe("", "mnuUserManageDeleteUser", "frmUser", "Delete", kEmptyText)
      << administrator(showMe("", "mnuUserManageImportUser", "frmImportUser", ""))
      << administrator(showMe("", "mnuUserManageExportUser", "frmExportUser", ""))
      << showMe("", "mnuLibraryManageKnowledge", "frmKnowledge", "List")
      << showMe("", "mnuLibraryManageAbility", "frmAbility", "List");
    {
        Route help = nothing("", "mnuHelpManual");
        help.action = Route::Help;
        Route about = nothing("", "mnuHelpAbout");
        about.action = Route::Modal;
        about.window = QStringLiteral("frmAbout");
        t << help << about;
    }

    // The user router.
    const char *U = "UserManage";
    t << showMe(U, "mnuUserManageUser", "frmUser", "List", groupIdOrEmpty)
      << showMe(U, "mnuUserManageNewUser", "frmUser", "New", groupIdOrEmpty)
      << showMe(U, "mnuUserManageModifyUser", "frmUser", "Modify")
      << showMe(U, "mnuUserManageDeleteUser", "frmUser", "Delete")
      << showMe(U, "mnuUserManageQueryUser", "frmUser", "Query", kEmptyText, "mnuUserManageUser")
      << showMe(U, "mnuUserManageUserGroup", "frmUserGroup", "List", kEmptyText)
      << showMe(U, "mnuUserManageNewUserGroup", "frmUserGroup", "New",
              [](clsMenu &m, QVariantList &p) {
                  if (kindIn(m, {NodeKey::Kind::Class}))
                      p = {m.GetSelectedNodeParentId()};
                  else if (kindIn(m, {NodeKey::Kind::Grade}))
                      p = {m.GetSelectedNodeId()};
                  else
                      p = {QString()};
                  return true;
              },
              "mnuUserManageUserGroup")
      << showMe(U, "mnuUserManageModifyUserGroup", "frmUserGroup", "Modify", groupIdOnly,
              "mnuUserManageUserGroup")
      << showMe(U, "mnuUserManageDeleteUserGroup", "frmUserGroup", "Delete", groupIdOnly)
      << showMe(U, "mnuUserManageQueryUserGroup", "frmUserGroup", "Query", kEmptyText,
              "mnuUserManageUserGroup")
      << nothing(U, "mnuUserManageRightManage")
      << showMe(U, "mnuUserManageUserProperty", "frmUser", "Modify",
              [](clsMenu &m, QVariantList &p) {
                  p.clear();
                  return kindIn(m, {NodeKey::Kind::UserGroup});
              })
      << alias(U, "mnuUserManageGroupProperty", "mnuUserManageModifyUserGroup");

    // The library router.
    const char *L = "LibraryManage";
    t << showMe(L, "mnuLibraryManageQuestionLibrary", "frmQuestionLibrary", "List", kEmptyText)
      << showMe(L, "mnuLibraryManageNewQuestionLibrary", "frmQuestionLibrary", "New",
              [](clsMenu &m, QVariantList &p) {
                  if (kindIn(m, {NodeKey::Kind::Library}))
                      p = {m.GetSelectedNodeId()};
                  else if (kindIn(m, {NodeKey::Kind::QuestionType}))
                      p = {m.GetSelectedNodeParentId()};
                  else
                      p = {QString()};
                  return true;
              })
      << showMe(L, "mnuLibraryManageModifyQuestionLibrary", "frmQuestionLibrary", "Modify",
              [](clsMenu &m, QVariantList &p) {
                  if (!kindIn(m, {NodeKey::Kind::Library}))
                      return false;
                  p = {m.GetSelectedNodeId()};
                  return true;
              },
              "mnuLibraryManageQuestionLibrary")
      << showMe(L, "mnuLibraryManageDeleteQuestionLibrary", "frmQuestionLibrary", "Delete", kEmptyText)
      << showMe(L, "mnuLibraryManageQueryQuestionLibrary", "frmQuestionLibrary", "Query", kEmptyText)
      << showMe(L, "mnuLibraryManageQuestion", "frmQuestion", "List", {})   // parameters: questionListParameters
      << showMe(L, "mnuLibraryManageNewQuestion", "frmQuestion", "New",
              [](clsMenu &m, QVariantList &p) {
                  if (kindIn(m, {NodeKey::Kind::QuestionType}))
                      p = {m.GetSelectedNodeParentId(), m.GetSelectedNodeId()};
                  else if (kindIn(m, {NodeKey::Kind::Library}))
                      p = {m.GetSelectedNodeId()};
                  else
                      p = {QString()};
                  return true;
              })
      << showMe(L, "mnuLibraryManageModifyQuestion", "frmQuestion", "Modify", kEmptyText)
      << showMe(L, "mnuLibraryManageDeleteQuestion", "frmQuestion", "Delete", kEmptyText)
      << showMe(L, "mnuLibraryManageQueryQuestion", "frmQuestion", "Query", kEmptyText)
      << showMe(L, "mnuLibraryManageQuestionType", "frmQuestionType", "List", kEmptyText)
      << showMe(L, "mnuLibraryManageExportQuestion", "frmExportQuestion", "")
      << showMe(L, "mnuLibraryManageImportQuestion", "frmImport", "ImportQuestion")
      << nothing(L, "mnuLibraryManageQuestionLibraryProperty")
      << nothing(L, "mnuLibraryManageQuestionProperty");

    // The paper router.
    const char *P = "TestPaper";
    t << showMe(P, "mnuTestPaperTestPaperManage", "frmShowTestPaper", "List", kEmptyText)
      << showMe(P, "mnuTestPaperNew", "frmNewTestPaper", "New", fixed(QStringLiteral("TestPaper")))
      << nothing(P, "mnuTestPaperModify") << nothing(P, "mnuTestPaperDelete")
      << showMe(P, "mnuTestPaperQuery", "frmShowTestPaper", "Query", kEmptyText, "mnuTestPaperTestPaperManage")
      << showMe(P, "mnuTestPaperNewHomework", "frmNewTestPaper", "New", fixed(QStringLiteral("Homework")))
      << nothing(P, "mnuTestPaperModifyHomework") << nothing(P, "mnuTestPaperDeleteHomework")
      << alias(P, "mnuTestPaperQueryHomework", "mnuTestPaperQuery")
      << showMe(P, "mnuTestPaperNewExercise", "frmNewTestPaper", "New", fixed(QStringLiteral("Exercise")))
      << nothing(P, "mnuTestPaperModifyExercise") << nothing(P, "mnuTestPaperDeleteExercise")
      << alias(P, "mnuTestPaperQueryExercise", "mnuTestPaperQuery")
      << listThen("mnuTestPaperImport", "Exam", "Import")
      << listThen("mnuTestPaperExport", "Exam", "Export")
      << listThen("mnuTestPaperImportHomework", "Homework", "Import")
      << listThen("mnuTestPaperExportHomework", "Homework", "Export")
      << listThen("mnuTestPaperImportExercise", "Exercise", "Import")
      << listThen("mnuTestPaperExportExercise", "Exercise", "Export")
      << nothing(P, "mnuTestPaperPrint") << nothing(P, "mnuTestPaperPreview")
      << nothing(P, "mnuTestPaperTestPaperProperty") << nothing(P, "mnuTestPaperHomeworkProperty")
      << nothing(P, "mnuTestPaperExerciseProperty");

    // The system router.
    const char *S = "System";
    t << showMe(S, "mnuSystemPhrase", "frmPhrase", "List");
    {
        Route backup = nothing(S, "mnuSystemBackup");
        backup.action = Route::Modal;
        backup.window = QStringLiteral("frmDataBR");
        Route config = nothing(S, "mnuSystemDataSourceConfig");
        config.action = Route::ConnectionSetting;
        t << administrator(backup) << administrator(config);
    }
    return t;
}

} // namespace

const QList<clsMenu::Route> &clsMenu::routes()
{
    static const QList<Route> table = buildRoutes();
    return table;
}

clsMenu::clsMenu(QWidget *mainWindow, QTreeWidget *tree, FormRegistry *registry, QObject *parent)
    : QObject(parent), m_mainWindow(mainWindow), m_tree(tree), m_registry(registry)
{
    // The routed menus bring their commands up to date whenever they open, so a window class
    // registered after start-up enables its items by itself.
    for (const char *name : {"mnuUserManage", "mnuLibraryManage", "mnuTestPaper", "mnuSystem", "mnuHelp"})
        if (QMenu *m = menu(QLatin1String(name)))
            connect(m, &QMenu::aboutToShow, this, &clsMenu::UpdateCommandAvailability);
}

FormRegistry &clsMenu::registry() const
{
    return m_registry ? *m_registry : FormRegistry::instance();
}

void clsMenu::setPopupHandler(PopupHandler handler)
{
    popupHandler() = std::move(handler);
}

void clsMenu::setConnectionSettingHandler(std::function<void()> handler)
{
    connectionSettingHandler() = std::move(handler);
}

// ---- the window's items -------------------------------------------------------------------

// The window's actions in the order findChildren gives them, and the same by folded name. A pass
// that shows, hides, enables or disables many items (start-up, a menu opening) looks each item up
// here instead of walking and comparing every action of the window for each one; nothing in such a
// pass adds, removes or renames an action.
struct clsMenu::ActionIndex {
    QList<QAction *> all;
    QHash<QString, QList<QAction *>> byName;
};

class clsMenu::ActionPass {
public:
    explicit ActionPass(clsMenu &menu) : m_menu(menu)
    {
        if (m_menu.m_actionIndex || !m_menu.m_mainWindow)
            return;   // an outer pass already holds the index
        m_index.all = m_menu.m_mainWindow->findChildren<QAction *>();
        for (QAction *a : std::as_const(m_index.all))
            m_index.byName[a->objectName().toCaseFolded()].append(a);
        m_menu.m_actionIndex = &m_index;
        m_owner = true;
    }
    ~ActionPass()
    {
        if (m_owner)
            m_menu.m_actionIndex = nullptr;
    }
    ActionPass(const ActionPass &) = delete;
    ActionPass &operator=(const ActionPass &) = delete;

private:
    clsMenu &m_menu;
    ActionIndex m_index;
    bool m_owner = false;
};

const QList<QAction *> &clsMenu::allActions(QList<QAction *> &scratch) const
{
    if (m_actionIndex)
        return m_actionIndex->all;
    scratch = m_mainWindow->findChildren<QAction *>();
    return scratch;
}

QList<QAction *> clsMenu::actions(const QString &name) const
{
    QList<QAction *> out;
    if (!m_mainWindow)
        return out;
    if (m_actionIndex)
        return m_actionIndex->byName.value(name.toCaseFolded());
    const QList<QAction *> all = m_mainWindow->findChildren<QAction *>();
    for (QAction *a : all)
        if (same(a->objectName(), name))
            out.append(a);
    return out;
}

QList<QAction *> clsMenu::toolbarActions(const QString &key) const
{
    QList<QAction *> out;
    if (!m_mainWindow || key.isEmpty())
        return out;
    QList<QAction *> scratch;
    for (QAction *a : allActions(scratch)) {
        if (a->objectName().startsWith(QLatin1String("mnu"), Qt::CaseInsensitive))
            continue;
        if (same(a->objectName(), key) || (a->data().typeId() == QMetaType::QString && same(a->data().toString(), key)))
            out.append(a);
    }
    return out;
}

QMenu *clsMenu::menu(const QString &name) const
{
    if (!m_mainWindow)
        return nullptr;
    const QList<QMenu *> menus = m_mainWindow->findChildren<QMenu *>();
    for (QMenu *m : menus)
        if (same(m->objectName(), name))
            return m;
    for (QAction *a : actions(name))
        if (a->menu())
            return a->menu();
    return nullptr;
}

void clsMenu::setVisible(const QString &name, bool visible)
{
    for (QAction *a : actions(name))
        a->setVisible(visible);
}

// ---- visibility ---------------------------------------------------------------------------

void clsMenu::applyTable(int table, const QString &type)
{
    const VisibilityRow *rows = nullptr;
    size_t count = 0;
    int column = -1;
    switch (table) {
    case 1:
        rows = kUserTable, count = std::size(kUserTable), column = userColumn(type);
        break;
    case 2:
        rows = kLibraryTable, count = std::size(kLibraryTable), column = libraryColumn(type);
        break;
    default:
        rows = kPaperTable, count = std::size(kPaperTable), column = paperColumn(type);
        break;
    }
    if (column < 0)
        return;
    for (size_t i = 0; i < count; ++i) {
        const char mark = rows[i].marks[column];
        if (mark != Unchanged)
            setVisible(QLatin1String(rows[i].item), mark == Shown);
    }
}

void clsMenu::SetSubMenuUserManageVisibility(const QString &strClickObjectType, const QStringList &)
{
    applyTable(1, strClickObjectType);
    const bool admin = isAdministrator(g_CurrentUserLevel);
    for (const char *item : {"mnuUserManageImportUser", "mnuUserManageExportUser", "mnuUserManageLine3"})
        setVisible(QLatin1String(item), admin);
}

void clsMenu::SetSubMenuQuestionLibraryVisibility(const QString &strClickObjectType, const QStringList &)
{
    applyTable(2, strClickObjectType);
}

void clsMenu::SetSubMenuTestPaperVisibility(const QString &strClickObjectType, const QStringList &)
{
    applyTable(3, strClickObjectType);
}

bool clsMenu::IsCommandAllowedForLevel(const QString &itemName, int level)
{
    for (const char *item : kAdministratorItems)
        if (same(itemName, QLatin1String(item)))
            return isAdministrator(level);
    return true;
}

void clsMenu::applyLevelItems()
{
    // Hidden from non-administrators; for administrators they keep what the main window gave them.
    for (const char *item : kAdministratorItems)
        if (!IsCommandAllowedForLevel(QLatin1String(item), g_CurrentUserLevel))
            setVisible(QLatin1String(item), false);
    // A system menu left with nothing to choose is not shown at all.
    if (QMenu *system = menu(QStringLiteral("mnuSystem"))) {
        bool any = false;
        for (QAction *a : system->actions())
            any = any || (a->isVisible() && !a->isSeparator());
        if (!any)
            system->menuAction()->setVisible(false);
    }
}

void clsMenu::InitMenuVisible()
{
    const ActionPass pass(*this);
    SetSubMenuUserManageVisibility(QString());
    SetSubMenuQuestionLibraryVisibility(QString());
    SetSubMenuTestPaperVisibility(QString());
    applyLevelItems();
    UpdateCommandAvailability();
}

// ---- availability -------------------------------------------------------------------------

bool clsMenu::IsRoutedCommand(const QString &itemName) const
{
    return findRouteForItem(itemName) != nullptr;
}

bool clsMenu::IsCommandAvailable(const QString &itemName) const
{
    const Route *r = findRouteForItem(itemName);
    for (int depth = 0; r && r->action == Route::Alias && depth < 4; ++depth)
        r = findRoute(r->word, r->alias);
    if (!r)
        return true;
    if (r->administratorOnly && !isAdministrator(g_CurrentUserLevel))
        return false;
    switch (r->action) {
    case Route::Send:
    case Route::SendThenSecond:
    case Route::Modal:
        return registry().hasClass(r->window) || registry().isLoaded(r->window);
    default:
        return true;
    }
}

namespace {

// A command whose window is not there yet says so where the pointer rests; an available one shows
// its own text again.
void setAvailable(QAction *action, bool available, const QString &notAvailable)
{
    action->setEnabled(available);
    action->setToolTip(available ? QString() : notAvailable);
}

QString notAvailableText()
{
    return modLanguage::GetMessageText(QString(), QStringLiteral("CommandNotAvailable"));
}

} // namespace

void clsMenu::SetCommandAvailable(QAction *action, bool available)
{
    if (action)
        setAvailable(action, available, available ? QString() : notAvailableText());
}

void clsMenu::UpdateCommandAvailability()
{
    const ActionPass pass(*this);
    const QString notAvailable = notAvailableText();
    for (const Route &r : routes()) {
        if (r.action == Route::Nothing)
            continue;
        const bool available = IsCommandAvailable(r.item);
        for (QAction *a : actions(r.item))
            setAvailable(a, available, notAvailable);
    }
    for (const ToolbarKey &k : kToolbarKeys) {
        const QString item = QLatin1String(k.item);
        const bool allowed = IsCommandAllowedForLevel(item, g_CurrentUserLevel);
        const bool available = IsCommandAvailable(item);
        for (QAction *a : toolbarActions(QLatin1String(k.key))) {
            a->setVisible(allowed);
            setAvailable(a, available, notAvailable);
        }
    }
}

// ---- the selected node --------------------------------------------------------------------

QTreeWidgetItem *clsMenu::selectedNode() const
{
    return NavigationTree::selectedNode(tree());
}

NodeKey clsMenu::GetSelectedNodeKey() const { return NavigationTree::keyOf(selectedNode()); }

QString clsMenu::GetSelectedNodeKind() const { return NavigationTree::nodeKind(selectedNode()); }

QString clsMenu::GetSelectedNodeId() const { return NavigationTree::nodeId(selectedNode()); }

QString clsMenu::GetSelectedNodeParentId() const { return NavigationTree::nodeParentId(selectedNode()); }

// ---- popping up ---------------------------------------------------------------------------

void clsMenu::popup(QMenu *m)
{
    if (!m)
        return;
    UpdateCommandAvailability();
    if (popupHandler())
        popupHandler()(m);
    else
        m->exec(QCursor::pos());
}

void clsMenu::PopupMenu(const QString &strMenuName)
{
    const QString word = strMenuName.trimmed();
    static const char *const pairs[][2] = {{"UserGroup", "mnuUserManage"}, {"Library", "mnuLibraryManage"},
                                           {"TestPaper", "mnuTestPaper"},  {"Examine", "mnuExam"},
                                           {"Help", "mnuHelp"}};
    for (const auto &p : pairs)
        if (same(word, QLatin1String(p[0]))) {
            popup(menu(QLatin1String(p[1])));
            return;
        }
}

QVariant clsMenu::PopupMenuEx(const QString &strMainMenu, const QString &strClickObjectType,
                              const QStringList &strParameter)
{
    if (same(strMainMenu, "UserManage")) {
        SetSubMenuUserManageVisibility(strClickObjectType, strParameter);
        popup(menu(QStringLiteral("mnuUserManage")));
    } else if (same(strMainMenu, "QuestionLibrary")) {
        SetSubMenuQuestionLibraryVisibility(strClickObjectType, strParameter);
        popup(menu(QStringLiteral("mnuLibraryManage")));
    } else if (same(strMainMenu, "TestPaper")) {
        SetSubMenuTestPaperVisibility(strClickObjectType, strParameter);
        popup(menu(QStringLiteral("mnuTestPaper")));
    }
    return {};
}

// ---- routing ------------------------------------------------------------------------------

const clsMenu::Route *clsMenu::findRoute(const QString &menuWord, const QString &itemName) const
{
    for (const Route &r : routes())
        if (same(r.word, menuWord) && same(r.item, itemName))
            return &r;
    return nullptr;
}

const clsMenu::Route *clsMenu::findRouteForItem(const QString &itemName) const
{
    const QString name = itemName.trimmed();
    for (const Route &r : routes())
        if (same(r.item, name))
            return &r;
    return nullptr;
}

bool clsMenu::send(const QString &window, const QString &status, const QVariantList &params)
{
    if (!registry().hasClass(window) && !registry().isLoaded(window))
        return false;
    registry().ShowMe(window, status, params);
    return true;
}

bool clsMenu::showModal(const QString &window)
{
    QWidget *w = registry().load(window);
    if (!w)
        return false;
    auto *dialog = qobject_cast<QDialog *>(w);
    if (!dialog) {
        w->show();
        return true;
    }
    QPointer<QDialog> guard(dialog);
    dialog->exec();
    if (guard)
        registry().unload(guard);
    return true;
}

QVariantList clsMenu::questionListParameters()
{
    if (kindIn(*this, {NodeKey::Kind::Library}))
        return {GetSelectedNodeId()};
    if (kindIn(*this, {NodeKey::Kind::QuestionType}))
        return {GetSelectedNodeParentId(), GetSelectedNodeId()};
    // Any other selection lists the first top-level library, selected and opened in the tree.
    QTreeWidget *t = tree();
    QTreeWidgetItem *set = t ? NavigationTree::findNode(t, QStringLiteral("Root_Library_1")) : nullptr;
    if (!set || set->childCount() == 0)
        return {QString()};
    QTreeWidgetItem *first = set->child(0);
    t->clearSelection();
    t->setCurrentItem(first);
    first->setSelected(true);
    first->setExpanded(true);
    return {GetSelectedNodeId()};
}

QVariantList clsMenu::parametersFor(const Route &route, bool &ok)
{
    ok = true;
    QVariantList p;
    if (same(route.item, "mnuLibraryManageQuestion") && route.action == Route::Send)
        return questionListParameters();
    if (route.params)
        ok = route.params(*this, p);
    return p;
}

bool clsMenu::run(const Route &route, int depth)
{
    if (depth > 4)
        return false;
    if (route.administratorOnly && !isAdministrator(g_CurrentUserLevel))
        return false;
    switch (route.action) {
    case Route::Nothing:
        return false;
    case Route::Alias: {
        const Route *target = findRoute(route.word, route.alias);
        return target ? run(*target, depth + 1) : false;
    }
    case Route::Modal:
        return showModal(route.window);
    case Route::ConnectionSetting:
        clsInitDataTier::ShowConnectionSettingVia(connectionSettingHandler());
        // The data source may name another database now.
        registry().notifyDatabaseChanged();
        return true;
    case Route::Help: {
        // The page of the window the user works in, else the contents page.
        QString window;
        if (auto *area = m_mainWindow ? m_mainWindow->findChild<QMdiArea *>() : nullptr)
            if (QMdiSubWindow *active = area->activeSubWindow(); active && active->widget())
                window = registry().nameOf(active->widget());
        AppUtilities::ShowHelp(window);
        return true;
    }
    case Route::Send:
    case Route::SendThenSecond:
        break;
    }

    if (!registry().hasClass(route.window) && !registry().isLoaded(route.window))
        return false;
    bool applies = true;
    const QVariantList params = parametersFor(route, applies);
    if (!applies)
        return false;
    if (!route.listFirst.isEmpty() && !registry().isLoaded(route.window))
        if (const Route *list = findRoute(route.word, route.listFirst))
            run(*list, depth + 1);
    send(route.window, route.status, params);
    if (route.action == Route::SendThenSecond)
        send(route.window, route.second, {});
    return true;
}

namespace {
// An error a window raises into a command is shown like every other error of a window.
template <typename F>
bool guarded(const char *routine, F &&f)
{
    try {
        return f();
    } catch (const DbError &e) {
        modLanguage::ShowErrorMessage(QLatin1String(routine), e.source(), e.description(), int(e.number()));
    } catch (const std::exception &e) {
        modLanguage::ShowErrorMessage(QLatin1String(routine), QLatin1String(routine),
                                      QString::fromUtf8(e.what()), 0);
    }
    return false;
}
} // namespace

bool clsMenu::MenuClick(const QString &strMainMenuName, const QString &strSubMenuName, const QVariantList &)
{
    const QString word = strMainMenuName.trimmed();
    if (word.isEmpty())
        return false;
    const Route *r = findRoute(word, strSubMenuName.trimmed());
    if (!r)
        return false;
    return guarded("clsMenu.MenuClick", [&] { return run(*r, 0); });
}

bool clsMenu::RunCommand(const QString &itemName)
{
    const Route *r = findRouteForItem(itemName);
    if (!r)
        return false;
    guarded("clsMenu.RunCommand", [&] { return run(*r, 0); });
    return true;
}

QString clsMenu::ToolbarCommand(const QString &key)
{
    const QString k = key.trimmed();
    for (const ToolbarKey &t : kToolbarKeys)
        if (same(k, QLatin1String(t.key)))
            return QLatin1String(t.item);
    return {};
}

bool clsMenu::RunToolbarKey(const QString &key)
{
    const QString item = ToolbarCommand(key);
    return item.isEmpty() ? false : RunCommand(item);
}
