/*
 * Builds the main window and ties its menus, tool bars, panes, child windows and tab strip
 * together. The constructor creates the widgets and registers the hooks through which other code
 * reaches this window; initMainForm then fills in texts, settings, the router and the tree. Menu
 * clicks, and those tool bar keys that stand for a menu item, go through dispatchCommand, which
 * looks the item up in a static table. Windows loaded by the form registry are framed by
 * addChildWindow, and syncTabs mirrors the frames in the tab strip. Closing and re-login both ask
 * the loaded windows first, and one refusal stops them.
 */
#include "MDIMainForm.h"

#include "AppContext.h"
#include "AppUtilities.h"
#include "Clock.h"
#include "FormRegistry.h"
#include "OnlineServices.h"
#include "frmBrowser.h"
#include "IniFile.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "StyleIcons.h"
#include "TextHelpers.h"
#include "clsMenu.h"
#include "clsNavigation.h"
#include "clsSplitter.h"
#include "clsStatusBar.h"
#include "ctrlButtonTabMenu.h"
#include "modLanguage.h"
#include "modNavigation.h"
#include "modPublic.h"

#include <QMessageBox>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMovie>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStyle>
#include <QStyleHints>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace {

// With QUORIN_WINDOW_REPORT naming a file, the main window writes there how it places its child
// windows and where their own close buttons are: the desktop check, which sees only the screen,
// reads it.
void report(const QString &line)
{
    // The variable is read once, at the first call. The file is opened, appended to and closed for
    // each line, so a reader finds a line there as soon as the call returns.
    static const QString file = qEnvironmentVariable("QUORIN_WINDOW_REPORT");
    if (file.isEmpty())
        return;
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write((line + QLatin1Char('\n')).toUtf8());
}

// True even when the variable is set to nothing; report() then drops the lines, since it has no
// file name to open.
bool reporting() { return qEnvironmentVariableIsSet("QUORIN_WINDOW_REPORT"); }

QString point(const QPoint &p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()); }

// Returned by reference so that the constructor and destructor can assign to it. Being a QPointer,
// it reads as null once the window is destroyed, and callers test for that.
QPointer<MDIMainForm> &currentMain()
{
    static QPointer<MDIMainForm> main;
    return main;
}

// Names are compared without regard to case, matching the lower-cased keys under which buildMenus
// stores menus and items.
bool same(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// A twip is 1/1440 inch, so at 96 pixels an inch 15 twips make one pixel: a width of 330 twips
// comes to 22 pixels.
int px(double twips)
{
    return TwipsToPixels(twips);
}

// What a menu item's click does.
enum class ItemAction {
    Routed,   // through the command router
    Direct,   // opens its window directly
    Rebuild,  // builds the navigation tree again
    Arrange,  // arranges the child windows
    Help,     // the help file or the About box
    Nothing,
};

// One line of a menu. A hidden item is still created and can still be found by name; only its
// action is made invisible.
struct ItemSpec {
    const char *name;          // "-" plus a name: a separator of that name
    ItemAction action;
    const char *shortcut;      // "" for none
    bool hidden;
};

// One menu of the bar. The word is stored for each of its items and handed to clsMenu::MenuClick
// with the item's name. The initializer_list does not own its elements, so a copied MenuSpec still
// points into the table.
struct MenuSpec {
    const char *name;
    const char *word;
    bool hidden;
    std::initializer_list<ItemSpec> items;
};

// Short aliases that let each item of menuTable stand on one line.
constexpr ItemAction R = ItemAction::Routed;
constexpr ItemAction D = ItemAction::Direct;
constexpr ItemAction B = ItemAction::Rebuild;
constexpr ItemAction A = ItemAction::Arrange;
constexpr ItemAction H = ItemAction::Help;
constexpr ItemAction N = ItemAction::Nothing;

// The single source for the menus: buildMenus creates the actions from it and actionOf reads from
// it what a click does. Item names must be unique without regard to case, since the lookup maps
// are keyed by the lower-cased name and actionOf stops at the first match. An item should begin
// with its menu's name, because designCaption cuts that prefix off.
const std::initializer_list<MenuSpec> &menuTable()
{
    static const std::initializer_list<MenuSpec> table = {
        {"mnuUserManage", "UserManage", false, {
            {"mnuUserManageUser", R, "Ctrl+Y", false},
            {"mnuUserManageNewUser", R, "Ctrl+U", false},
            {"mnuUserManageModifyUser", D, "", false},
            {"mnuUserManageDeleteUser", D, "", false},
            {"mnuUserManageQueryUser", R, "", false},
            {"-mnuUserManageLine1", N, "", false},
            {"mnuUserManageImportUser", D, "", false},
            {"mnuUserManageExportUser", D, "", false},
            {"mnuUserManageUserProperty", N, "", false},
            {"-mnuUserManageLine2", N, "", false},
            {"mnuUserManageUserGroup", R, "Ctrl+R", false},
            {"mnuUserManageNewUserGroup", R, "Ctrl+G", false},
            {"mnuUserManageModifyUserGroup", R, "", false},
            {"mnuUserManageDeleteUserGroup", R, "", false},
            {"mnuUserManageQueryUserGroup", R, "", false},
            {"-mnuUserManageLine3", N, "", true},
            {"mnuUserManageImportUserGroup", N, "", true},
            {"mnuUserManageExportUserGroup", N, "", true},
            {"mnuUserManageGroupProperty", R, "", false},
            {"-mnuUserManageLine4", N, "", false},
            {"mnuUserManageRightManage", N, "", false},
            {"mnuUserManageRefresh", B, "Ctrl+F", false},
        }},
        {"mnuLibraryManage", "LibraryManage", false, {
            {"mnuLibraryManageQuestionLibrary", R, "Ctrl+D", false},
            {"mnuLibraryManageNewQuestionLibrary", R, "Ctrl+L", false},
            {"mnuLibraryManageModifyQuestionLibrary", R, "", false},
            {"mnuLibraryManageDeleteQuestionLibrary", R, "", false},
            {"mnuLibraryManageQueryQuestionLibrary", R, "", false},
            {"mnuLibraryManageImportQuestionLibrary", N, "", true},
            {"mnuLibraryManageExportQuestionLibrary", N, "", true},
            {"mnuLibraryManageQuestionLibraryProperty", N, "", false},
            {"-mnuLibraryManageLine1", N, "", false},
            {"mnuLibraryManageQuestion", R, "Ctrl+S", false},
            {"mnuLibraryManageNewQuestion", R, "Ctrl+Q", false},
            {"mnuLibraryManageModifyQuestion", R, "", false},
            {"mnuLibraryManageDeleteQuestion", R, "", false},
            {"mnuLibraryManageQueryQuestion", R, "", false},
            {"-mnuLibraryManageLine2", N, "", false},
            {"mnuLibraryManageImportQuestion", R, "", false},
            {"mnuLibraryManageExportQuestion", R, "", false},
            {"mnuLibraryManageQuestionProperty", N, "", false},
            {"-mnuLibraryManageLine3", N, "", false},
            {"mnuLibraryManageQuestionType", R, "Ctrl+X", false},
            {"-mnuLibraryManageLine4", N, "", false},
            {"mnuLibraryManageKnowledge", D, "Ctrl+K", false},
            {"mnuLibraryManageAbility", D, "", false},
            {"-mnuLibraryManageLine5", N, "", false},
            {"mnuLibraryManageRefresh", B, "", false},
        }},
        {"mnuTestPaper", "TestPaper", false, {
            {"mnuTestPaperTestPaperManage", R, "Ctrl+M", false},
            {"mnuTestPaperNew", R, "Ctrl+T", false},
            {"mnuTestPaperModify", N, "", true},
            {"mnuTestPaperDelete", N, "", true},
            {"mnuTestPaperQuery", R, "", false},
            {"mnuTestPaperImport", R, "", false},
            {"mnuTestPaperExport", R, "", false},
            {"mnuTestPaperTestPaperProperty", N, "", false},
            {"-mnuTestPaperLine1", N, "", false},
            {"mnuTestPaperNewHomework", R, "Ctrl+H", false},
            {"mnuTestPaperModifyHomework", N, "", true},
            {"mnuTestPaperDeleteHomework", N, "", true},
            {"mnuTestPaperQueryHomework", R, "", false},
            {"mnuTestPaperImportHomework", R, "", false},
            {"mnuTestPaperExportHomework", R, "", false},
            {"mnuTestPaperHomeworkProperty", N, "", false},
            {"-mnuTestPaperLine2", N, "", false},
            {"mnuTestPaperNewExercise", R, "Ctrl+E", false},
            {"mnuTestPaperModifyExercise", N, "", true},
            {"mnuTestPaperDeleteExercise", N, "", true},
            {"mnuTestPaperQueryExercise", R, "", false},
            {"mnuTestPaperImportExercise", R, "", false},
            {"mnuTestPaperExportExercise", R, "", false},
            {"mnuTestPaperExerciseProperty", N, "", false},
            {"-mnuTestPaperLine3", N, "", false},
            {"mnuTestPaperPrint", N, "", false},
            {"mnuTestPaperPreview", N, "", false},
            {"-mnuTestPaperLine4", N, "", false},
            {"-mnuTestPaperLine5", N, "", false},
            {"mnuTestPaperRefresh", B, "", false},
        }},
        {"mnuExam", "Exam", true, {
            {"mnuExamExamManage", N, "", false},
            {"mnuExamNewExam", N, "", false},
            {"mnuExamModifyExam", N, "", false},
            {"mnuExamDeleteExam", N, "", false},
            {"mnuExamQueryExam", N, "", false},
            {"mnuExamWebExamine", N, "", false},
            {"mnuExamExamMonitor", N, "", false},
            {"mnuExamAnswerGrade", N, "", false},
            {"mnuExamAnswerAnalyse", N, "", false},
            {"mnuExamImportExam", N, "", false},
            {"mnuExamExportExam", N, "", false},
            {"mnuExamExamProperty", N, "", false},
            {"mnuExamRefresh", N, "", false},
        }},
        {"mnuSystem", "System", false, {
            {"mnuSystemPhrase", R, "", true},
            {"mnuSystemBackup", R, "", false},
            {"mnuSystemImport", N, "", true},
            {"mnuSystemExport", N, "", true},
            {"mnuSystemDataSourceConfig", R, "", false},
        }},
        {"mnuWindow", "Window", false, {
            {"mnuWindowCascade", A, "", false},
            {"mnuWindowTileHorizontal", A, "", false},
            {"mnuWindowTileVertical", A, "", false},
            {"mnuWindowArrangeIcons", A, "", false},
        }},
        {"mnuHelp", "Help", false, {
            {"mnuHelpManual", H, "", false},
            {"mnuHelpAbout", H, "", false},
        }},
    };
    return table;
}

// Searches the whole table in order and skips separators. A name that is not found gives Nothing,
// so dispatchCommand ignores it instead of guessing a route.
ItemAction actionOf(const QString &itemName)
{
    for (const MenuSpec &m : menuTable())
        for (const ItemSpec &i : m.items)
            if (i.name[0] != '-' && same(itemName, i.name))
                return i.action;
    return ItemAction::Nothing;
}

// A design caption from a name: "mnuUserManageNewUser" -> "New User" (the catalogue replaces it).
QString designCaption(const QString &name, const QString &menuName)
{
    // Worked example: "mnuTestPaperNewHomework" in the menu "mnuTestPaper" leaves "NewHomework"
    // and gives "New Homework". For a menu itself the second argument is empty, so only "mnu" is
    // cut and "mnuTestPaper" gives "Test Paper".
    QString rest = name;
    // The size test keeps the caption from becoming empty: a name equal to its menu's name falls
    // through to the "mnu" branch.
    if (!menuName.isEmpty() && rest.startsWith(menuName) && rest.size() > menuName.size())
        rest = rest.mid(menuName.size());
    else if (rest.startsWith(QLatin1String("mnu")))
        rest = rest.mid(3);
    QString out;
    for (int i = 0; i < rest.size(); ++i) {
        // A space goes only before a capital that follows something other than a capital, so a run
        // of capitals stays together: "ExamPDF" would become "Exam PDF".
        if (i > 0 && rest.at(i).isUpper() && !rest.at(i - 1).isUpper())
            out += QLatin1Char(' ');
        out += rest.at(i);
    }
    return out;
}

// The visible tool bar: key, picture from the icon theme and the style's picture when the theme
// lacks it; an empty key is a separator. Captions come from the catalogue (tool bar "XToolbar1").
struct ButtonSpec {
    // The key becomes the action's object name, and toolbarButtonClick decides by that name what a
    // click does. Changing a key here means changing the comparison there too.
    const char *key;
    const char *themeIcon;
    QStyle::StandardPixmap picture;
};

const ButtonSpec kXToolbar[] = {
    {"", "", QStyle::SP_CustomBase},
    {"Homepage", "go-home", QStyle::SP_DirHomeIcon},
    {"ModifyPwd", "dialog-password", QStyle::SP_DialogResetButton},
    {"ReLogin", "system-switch-user", QStyle::SP_BrowserReload},
    {"", "", QStyle::SP_CustomBase},
    {"NewUser", "list-add-user", QStyle::SP_FileDialogNewFolder},
    {"NewUserGroup", "user-group-new", QStyle::SP_DirLinkIcon},
    {"", "", QStyle::SP_CustomBase},
    {"NewQuestion", "document-new", QStyle::SP_FileIcon},
    {"NewLibrary", "folder-new", QStyle::SP_DirClosedIcon},
    {"", "", QStyle::SP_CustomBase},
    {"NewExam", "document-edit", QStyle::SP_FileDialogDetailedView},
    {"", "", QStyle::SP_CustomBase},
    {"Config", "configure", QStyle::SP_ComputerIcon},
    {"Help", "help-contents", QStyle::SP_DialogHelpButton},
    {"", "", QStyle::SP_CustomBase},
    {"quit", "system-shutdown", QStyle::SP_DialogCloseButton},
};

// Each key serves as both the first caption and the object name of its action; clicks arrive at
// hiddenToolbarButtonClick under that name.
const char *const kHiddenToolbarKeys[] = {"NewUser", "NewUserGroup", "NewQuestion", "NewLibrary", "NewExam",
                                          "WebExamine", "Monitor", "Config", "Help", "Quit"};

// initMainForm reads the pane setting under these names and writeNavigationVisible stores it under
// them, so both sides must keep using the same constants.
const QString kConfigSection = QStringLiteral("SystemConfig");
const QString kNavigationVisible = QStringLiteral("NavigationVisible");

} // namespace

// --- TabClickTracker ---------------------------------------------------------------------------

TabClickTracker::TabClickTracker(int halfWidth, int halfHeight) : m_halfWidth(halfWidth), m_halfHeight(halfHeight) {}

// Judges a click against the remembered one. Both distances and the time limit are inclusive: with
// a half width of 4, a click at x=100 followed by one at x=104 can count as double, one at x=105
// cannot. The first click can never be a double click, since nothing is remembered yet.
bool TabClickTracker::isDoubleClick(const QPoint &pos, qint64 tick) const
{
    if (!m_hasLast)
        return false;
    const int systemDistance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    // A negative half size means that the platform's own double-click distance applies; 0 is a
    // real limit and demands the same coordinate.
    const int halfWidth = m_halfWidth >= 0 ? m_halfWidth : systemDistance;
    const int halfHeight = m_halfHeight >= 0 ? m_halfHeight : systemDistance;
    // TabClick takes its ticks from the clock's date and time, which can be set back between two
    // clicks. The elapsed time is then negative, and the test below rejects it.
    const qint64 elapsed = tick - m_lastTick;
    return std::abs(pos.x() - m_lastPos.x()) <= halfWidth && std::abs(pos.y() - m_lastPos.y()) <= halfHeight
        && elapsed >= 0 && elapsed <= DoubleClickMs;
}

// Replaces the remembered click whatever the verdict on it was, so a third quick click is measured
// against the second one.
void TabClickTracker::remember(const QPoint &pos, qint64 tick)
{
    m_lastPos = pos;
    m_lastTick = tick;
    m_hasLast = true;
}

// --- MDIMainForm -------------------------------------------------------------------------------

MDIMainForm *MDIMainForm::current()
{
    // Null before the first main window exists and after the last one is gone; the hooks installed
    // by the constructor rely on that.
    return currentMain().data();
}

// The order of construction matters. The widgets come first, then the timers and online services,
// then the hooks that let other code find this window, and initMainForm last, because it uses all
// of these: it names the panes for the splitters, fills the tree and starts the first timer.
MDIMainForm::MDIMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MDIMainForm"));
    setWindowTitle(g_AppTitle);
    // The window deletes itself after an accepted close, so it has to be created with new. It is
    // also why the timer handlers below hold a QPointer to it while they let events run.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1024, 720);

    buildMenus();
    buildToolbars();

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("MDIClient"));
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_picLeft = new QWidget(central);
    m_picLeft->setObjectName(QStringLiteral("picLeft"));
    m_picLeft->setFixedWidth(px(330));
    m_picLeft->setAutoFillBackground(true);
    QPalette leftPalette = m_picLeft->palette();
    // The hexadecimal value in the note on this line has its bytes in the order blue, green, red:
    // DB is blue, E3 green and E7 red, hence the reversed order of the arguments.
    leftPalette.setColor(QPalette::Window, QColor(0xE7, 0xE3, 0xDB));  // &H00DBE3E7
    m_picLeft->setPalette(leftPalette);
    buildSideButtons(m_picLeft);
    row->addWidget(m_picLeft);

    buildPanes();
    // The panes sit between the button strip and the work area. Only the work area, added below,
    // has a stretch factor, so a pane that is hidden or made narrower gives its width to the child
    // windows.
    row->addWidget(m_picNavigation);
    row->addWidget(m_picHelp);

    auto *work = new QWidget(central);
    auto *column = new QVBoxLayout(work);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = new QTabBar(work);
    m_tabs->setObjectName(QStringLiteral("RevMDITabsCtl1"));
    m_tabs->setDocumentMode(true);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    // The filter sees a press before the tab bar does; eventFilter activates the tab itself and
    // passes the position to TabClick.
    m_tabs->installEventFilter(this);
    column->addWidget(m_tabs);
    m_mdi = new QMdiArea(work);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setBackground(palette().brush(QPalette::Dark));   // the application-workspace colour
    column->addWidget(m_mdi, 1);
    // The viewport, not the area, is the space in which the child windows lie. Its Resize events
    // make eventFilter pull them back inside.
    m_mdi->viewport()->installEventFilter(this);
    row->addWidget(work, 1);
    setCentralWidget(central);

    // Activation by any route, be it a click into a window, the Window menu or code, ends here and
    // moves the current tab along.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *) { syncTabs(); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // syncTabs changes tabs itself while m_tabWindows still holds the previous list; without
        // the flag those changes would activate the wrong window. The range test covers a tab with
        // no frame on record.
        if (m_syncingTabs || index < 0 || index >= m_tabWindows.size())
            return;
        m_mdi->setActiveSubWindow(m_tabWindows.at(index));
    });

    buildStatusBar();

    // Runs once, 50 ms after initMainForm starts it, and leads to the online check.
    m_tmrInit = new QTimer(this);
    m_tmrInit->setObjectName(QStringLiteral("tmrInit"));
    m_tmrInit->setSingleShot(true);
    m_tmrInit->setInterval(50);
    connect(m_tmrInit, &QTimer::timeout, this, [this] {
        m_tmrInit->stop();
        // Let the window be drawn first; it may be closed meanwhile.
        QPointer<MDIMainForm> self(this);
        QCoreApplication::processEvents();
        if (self)
            onlineCheck();
    });
    // Started by the homePageDue signal of the online services rather than here. The delay gives
    // the event loop a turn before the browser window is created.
    m_tmrHomePage = new QTimer(this);
    m_tmrHomePage->setObjectName(QStringLiteral("tmrHomePage"));
    m_tmrHomePage->setSingleShot(true);
    m_tmrHomePage->setInterval(100);
    connect(m_tmrHomePage, &QTimer::timeout, this, [this] {
        m_tmrHomePage->stop();
        QPointer<MDIMainForm> self(this);
        QCoreApplication::processEvents();
        if (self)
            showHomePage();
    });
    // BeginReLogin starts this timer, so that ReLogin runs from the event loop and not inside the
    // click handler of a tool bar that it may go on to close.
    m_menuTimer = new QTimer(this);
    m_menuTimer->setObjectName(QStringLiteral("MenuTimer"));
    m_menuTimer->setSingleShot(true);
    m_menuTimer->setInterval(200);
    connect(m_menuTimer, &QTimer::timeout, this, [this] {
        m_menuTimer->stop();
        ReLogin();
    });

    // The services report through signals only; the connections are made before onlineCheck calls
    // Start(), so no early signal is missed.
    m_onlineServices = new clsOnlineServices(this);
    m_onlineServices->setObjectName(QStringLiteral("m_OnlineServices"));
    connect(m_onlineServices, &clsOnlineServices::homePageDue, m_tmrHomePage, qOverload<>(&QTimer::start));
    connect(m_onlineServices, &clsOnlineServices::showBanner, this, &MDIMainForm::showAdsBanner);
    connect(m_onlineServices, &clsOnlineServices::hideBanner, this, &MDIMainForm::hideAdsBanner);

    // Set before the hooks below and before initMainForm, since the hooks find the main window
    // through current().
    currentMain() = this;
    // The host captures nothing and looks the main window up when it is called. It therefore stays
    // usable after this window is gone, and the browser window then opens on its own.
    frmBrowser::setWindowHost([](frmBrowser *window) {
        if (MDIMainForm *main = MDIMainForm::current())
            main->hostBrowser(window);
        else
            window->show();
    });
    NavigationTree::setIconProvider(&modNavigation::Image);
    NavigationTree::setCurrent(m_tree);
    FormRegistry &registry = FormRegistry::instance();
    registry.add(this, objectName());
    // Another database, or one whose content was replaced: the tree shows what it holds now.
    connect(&registry, &FormRegistry::databaseChanged, this, &MDIMainForm::RefreshNavigationTree);
    // Dialogs stay windows of their own; every other window the registry loads gets a frame in the
    // workspace. The main window is left out because it is registered in the same registry.
    registry.setLoadHook([](QWidget *window, const QString &) {
        if (MDIMainForm *main = MDIMainForm::current(); main && window != main && !qobject_cast<QDialog *>(window))
            main->addChildWindow(window);
    });

    initMainForm();
}

MDIMainForm::~MDIMainForm()
{
    // The workspace, the windows still in it and the tab strip go only with the widget base,
    // after this window's members: their last signals must not reach it any more.
    if (m_mdi) {
        // Disconnecting from this also removes the lambdas that were connected with this as their
        // context. The child needs it as well as its frame: addChildWindow listens to the child's
        // title changes and to its destruction.
        for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
            sub->disconnect(this);
            if (QWidget *child = sub->widget())
                child->disconnect(this);
        }
        m_mdi->disconnect(this);
    }
    if (m_tabs)
        m_tabs->disconnect(this);
    // Only the window that is still current clears the shared pointer and the load hook. If a
    // newer main window has taken over, its registration stays untouched.
    if (currentMain() == this) {
        currentMain() = nullptr;
        FormRegistry::instance().setLoadHook(nullptr);
    }
    if (m_onlineServices)
        m_onlineServices->disconnect(this);
}

// Walks menuTable once and records three lookups under lower-cased names: menus, items, and the
// menu word of each item. The other methods reach menus and items through these maps.
void MDIMainForm::buildMenus()
{
    QMenuBar *bar = menuBar();
    for (const MenuSpec &m : menuTable()) {
        const QString menuName = QString::fromLatin1(m.name);
        auto *menu = new QMenu(designCaption(menuName, QString()), bar);
        menu->setObjectName(menuName);
        m_menus.insert(menuName.toLower(), menu);
        QAction *menuAction = bar->addMenu(menu);
        // Visibility belongs to the menu's action in the bar, so hiding it takes the whole menu
        // away whatever flags its items carry.
        menuAction->setVisible(!m.hidden);
        for (const ItemSpec &i : m.items) {
            QAction *item;
            if (i.name[0] == '-') {
                item = menu->addSeparator();
                // The leading dash is skipped, so the separator "-mnuTestPaperLine1" is found as
                // "mnuTestPaperLine1".
                item->setObjectName(QString::fromLatin1(i.name + 1));
            } else {
                const QString name = QString::fromLatin1(i.name);
                item = menu->addAction(designCaption(name, menuName));
                item->setObjectName(name);
                if (*i.shortcut)
                    item->setShortcut(QKeySequence(QString::fromLatin1(i.shortcut)));
                // Only real items get a word. Separators have none, and dispatchCommand stops on
                // an empty word.
                m_menuWords.insert(name.toLower(), QString::fromLatin1(m.word));
                // The name is captured by value because the lambda outlives this loop; every menu
                // click enters the program through this one connection.
                connect(item, &QAction::triggered, this, [this, name] { dispatchCommand(name); });
            }
            item->setVisible(!i.hidden);
            m_items.insert(item->objectName().toLower(), item);
        }
        if (same(menuName, "mnuWindow")) {
            m_windowMenu = menu;
            // The list of open windows is rebuilt each time the menu is about to open, so nothing
            // has to keep it current in between.
            connect(menu, &QMenu::aboutToShow, this, &MDIMainForm::fillWindowList);
        }
    }
}

// Creates two bars: the visible XToolbar1, and a panel with a second bar that starts hidden. Both
// report clicks by the object name of the action, and the hidden one passes its keys on to the
// handler of the visible one.
void MDIMainForm::buildToolbars()
{
    // The hidden panel above the tool bar with the hidden tool bar in its frame.
    m_xToolbar = new QToolBar(this);
    m_xToolbar->setObjectName(QStringLiteral("XToolbar1"));
    m_xToolbar->setMovable(false);
    m_xToolbar->setFloatable(false);
    // 22 pixels: the size at which the icon theme draws every one of these pictures in its one
    // line style (larger sizes mix in its coloured pictures).
    m_xToolbar->setIconSize(QSize(22, 22));
    m_xToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const ButtonSpec &b : kXToolbar) {
        if (!*b.key) {
            m_xToolbar->addSeparator();
            continue;
        }
        // The caption is empty at first; applyTexts supplies it later through the action's name.
        QAction *a = m_xToolbar->addAction(StyleIcons::themed(QString::fromLatin1(b.themeIcon), b.picture), QString());
        a->setObjectName(QString::fromLatin1(b.key));
    }
    connect(m_xToolbar, &QToolBar::actionTriggered, this,
            [this](QAction *a) { toolbarButtonClick(a->objectName()); });
    // The banner place at the right end of the tool bar, hidden until a banner is shown.
    auto *spacer = new QWidget(m_xToolbar);
    spacer->setObjectName(QStringLiteral("picAdsSpacer"));
    // The expanding spacer takes all the free width and so pushes the banner place to the right
    // end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_xToolbar->addWidget(spacer)->setObjectName(QStringLiteral("picAdsSpacer"));
    m_picAds = new QLabel(m_xToolbar);
    m_picAds->setObjectName(QStringLiteral("picAds"));
    m_picAds->setFixedSize(px(4240), px(795));
    m_picAds->setAlignment(Qt::AlignCenter);
    m_picAds->setAutoFillBackground(true);
    m_picAds->setStyleSheet(QStringLiteral("background: white;"));
    // A tool bar controls the visibility of an embedded widget through the action that addWidget
    // returns. The banner is therefore shown and hidden with m_picAdsAction, not with the label.
    m_picAdsAction = m_xToolbar->addWidget(m_picAds);
    m_picAdsAction->setObjectName(QStringLiteral("picAdsPlace"));
    m_picAdsAction->setVisible(false);

    m_picTop = new QWidget(this);
    m_picTop->setObjectName(QStringLiteral("picTop"));
    m_picTop->setFixedHeight(px(705));
    m_fraTop = new QFrame(m_picTop);
    m_fraTop->setObjectName(QStringLiteral("fraTop"));
    // The frame starts 90 twips above the panel and is 705 + 90 = 795 twips high, so its lower
    // edge, at -90 + 795 = 705, meets the lower edge of the panel while its upper border is cut
    // off.
    m_fraTop->move(px(30), px(-90));
    m_fraTop->resize(px(12000), px(705) + px(90));
    m_toolbar = new QToolBar(m_fraTop);
    m_toolbar->setObjectName(QStringLiteral("Toolbar"));
    m_toolbar->setGeometry(px(30), px(150), px(12000), px(600));
    for (const char *key : kHiddenToolbarKeys) {
        QAction *a = m_toolbar->addAction(QString::fromLatin1(key));
        a->setObjectName(QString::fromLatin1(key));
    }
    m_toolbar->hide();
    connect(m_toolbar, &QToolBar::actionTriggered, this,
            [this](QAction *a) { hiddenToolbarButtonClick(a->objectName()); });
    m_picTop->installEventFilter(this);

    // picTop docks above the visible tool bar.
    auto *topBar = new QToolBar(this);
    topBar->setObjectName(QStringLiteral("picTopDock"));
    topBar->setMovable(false);
    topBar->setFloatable(false);
    topBar->addWidget(m_picTop);
    addToolBar(Qt::TopToolBarArea, topBar);
    // The break puts the visible tool bar on a row of its own below the panel's bar.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_xToolbar);
    // Takes the panel's entry out of the main window's tool bar context menu, leaving the side
    // button in eventFilter to switch it.
    topBar->toggleViewAction()->setVisible(false);
    // Both the docked bar and the panel inside it are hidden. Whoever shows the panel must show
    // its parent too, as eventFilter does.
    topBar->setVisible(false);
    m_picTop->setVisible(false);
}

// Builds the narrow strip at the left edge from a small table. The boxes are plain frames with a
// picture and a label; their clicks are recognised in eventFilter through m_sideButtonTargets.
void MDIMainForm::buildSideButtons(QWidget *strip)
{
    struct Side {
        const char *container, *picture, *label;
        int top, height;
        bool visible;
        QStyle::StandardPixmap image;
    };
    // Positions and heights are in twips. Each box begins 15 twips before the previous one ends,
    // so that their borders overlap: the first ends at -30 + 1215 = 1185 and the second starts at
    // 1170. The three invisible ones keep their place.
    const Side sides[] = {
        {"tdbctnNavigationButton", "imgNavigationButton", "lblNavigationButton", -30, 1215, true, QStyle::SP_FileDialogListView},
        {"tdbctnToolbarButton", "imgToolbarButton", "lblToolbarButton", 1170, 1215, false, QStyle::SP_TitleBarShadeButton},
        {"tdbctnHelpButton", "imgHelpButton", "lblHelpButton", 2370, 1305, false, QStyle::SP_MessageBoxQuestion},
        {"TDBContainer3D1", "imgExit", "lblExit", 3660, 1305, false, QStyle::SP_DialogCloseButton},
    };
    for (const Side &s : sides) {
        auto *box = new QFrame(strip);
        box->setObjectName(QString::fromLatin1(s.container));
        box->setFrameShape(QFrame::StyledPanel);
        box->setFrameShadow(QFrame::Raised);
        box->setGeometry(px(-30) + 2, px(s.top) + 2, px(345), px(s.height));
        auto *pic = new QLabel(box);
        pic->setObjectName(QString::fromLatin1(s.picture));
        pic->setPixmap(StyleIcons::standard(s.image).pixmap(16, 16));
        pic->setGeometry(2, 4, box->width() - 4, 18);
        pic->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        auto *label = new QLabel(box);
        label->setObjectName(QString::fromLatin1(s.label));
        // One character a line: the strip is one character wide and the text wraps.
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setGeometry(2, 24, box->width() - 4, box->height() - 26);
        // The control prefix of three letters is cut off first, so "lblNavigationButton" gives
        // "Navigation Button" until the texts are applied.
        label->setText(designCaption(QString::fromLatin1(s.label).mid(3), QString()));
        box->setVisible(s.visible);
        const bool exit = !qstrcmp(s.container, "TDBContainer3D1");
        // The exit button answers on its picture and label only.
        if (!exit)
            box->installEventFilter(this), m_sideButtonTargets.insert(box, box);
        pic->installEventFilter(this);
        label->installEventFilter(this);
        // Picture and label cover most of the box and receive the mouse themselves, so both are
        // mapped to the box whose name decides the action.
        m_sideButtonTargets.insert(pic, box);
        m_sideButtonTargets.insert(label, box);
    }
}

// Creates the navigation and help panes. Their children have no layout; layoutPanes places them by
// hand whenever a pane changes size, which is why both panes carry the event filter.
void MDIMainForm::buildPanes()
{
    // Gives both pane headers the same look; only the name and the starting width differ. The
    // colours and styles have to be set here once, as layoutPanes changes nothing but the size.
    auto makeHeader = [](QWidget *pane, const char *name, int widthTwips) {
        auto *h = new Menlatch::ctrlButtonTabMenu(pane);
        h->setObjectName(QString::fromLatin1(name));
        h->setBorderStyle(1);
        h->setHeaderStyle(0);
        h->setBackColor(0x8000000Fu);
        h->setBorderColor(0x80000011u);
        h->setSelectBackColor(14410727u);
        h->setEnterBackColor(13741485u);
        h->setFontSize(9);
        h->setIsHaveFocus(false);
        h->setSelected(false);
        h->setGeometry(0, 0, px(widthTwips), px(255));
        return h;
    };

    m_picNavigation = new QWidget(this);
    // initMainForm attaches the splitter by this object name, so renaming the pane means changing
    // the Attach call as well.
    m_picNavigation->setObjectName(QStringLiteral("picNavigation"));
    m_picNavigation->setProperty("alignment", int(SplitterDrag::AlignLeft));
    m_picNavigation->setFixedWidth(px(2220));
    m_navigationTop = makeHeader(m_picNavigation, "ctrlNavigationTop", 2175);
    m_tree = new QTreeWidget(m_picNavigation);
    m_tree->setObjectName(QStringLiteral("trvNavigationBottom"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setSortingEnabled(false);
    // Lets the tree measure one row and reuse the height for the others, which holds only as long
    // as every row is equally high.
    m_tree->setUniformRowHeights(true);
    // Long names scroll sideways instead of being cut.
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal is emitted for mouse clicks, so the keyboard needs the separate path through
    // eventFilter. Both end in nodeClicked.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node, int) { nodeClicked(node); });
    // Enter on a node does what a click on it does.
    m_tree->installEventFilter(this);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The position arrives in viewport coordinates, which is what itemAt expects; mapping it
        // from the tree instead would be off by the frame and any header.
        nodeContextMenu(m_tree->itemAt(pos), m_tree->viewport()->mapToGlobal(pos));
    });
    m_picNavigation->installEventFilter(this);

    m_picHelp = new QWidget(this);
    m_picHelp->setObjectName(QStringLiteral("picHelp"));
    m_picHelp->setProperty("alignment", int(SplitterDrag::AlignLeft));
    m_picHelp->setFixedWidth(px(2220));
    m_helpTop = makeHeader(m_picHelp, "ctrlHelpTop", 2145);
    m_picHelp->installEventFilter(this);

    // A click on a pane's header hides the pane. The side buttons toggle the same visibility and
    // bring it back.
    connect(m_navigationTop, &Menlatch::ctrlButtonTabMenu::Click, this, [this] { m_picNavigation->hide(); });
    connect(m_helpTop, &Menlatch::ctrlButtonTabMenu::Click, this, [this] { m_picHelp->hide(); });
}

// Fills the status bar with framed labels that are later addressed by object name. The message
// panel stretches over the free width; the others are permanent widgets at the right, which
// temporary messages do not cover.
void MDIMainForm::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    auto panel = [bar](const char *key, const QString &text, bool permanent) {
        auto *l = new QLabel(text, bar);
        l->setObjectName(QString::fromLatin1(key));
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        if (permanent)
            bar->addPermanentWidget(l);
        else
            bar->addWidget(l, 1);
        return l;
    };
    panel("Message", QString(), false);
    panel("Company", QStringLiteral("Orwenna Technology Company"), true);
    panel("Operator", QStringLiteral("Operator："), true);
    QLabel *date = panel("Date", QString(), true);
    QLabel *time = panel("Time", QString(), true);
    // The date and time panels keep themselves current.
    auto tick = [date, time] {
        const QDateTime now = Clock::now();
        date->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
        time->setText(now.toString(QStringLiteral("HH:mm")));
    };
    // Called once directly so that date and time do not stay empty for the first second.
    tick();
    m_clock = new QTimer(this);
    // The panel shows minutes only, but ticking every second keeps a new minute from appearing
    // more than about a second late.
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, tick);
    m_clock->start();
}

void MDIMainForm::applyTexts()
{
    // One handler surrounds all the steps: the first text element that is missing ends the
    // sequence. What was applied before it stays, and the later controls keep the captions they
    // were built with.
    try {
        modLanguage::ApplyMainMenuTexts(this);
        modLanguage::ApplyStatusBarTexts(statusBar());
        modLanguage::ApplyNavigationPanelText(this);
        modLanguage::ApplyHelpPanelText(this);
        modLanguage::ApplyToolbarTexts(m_toolbar, QStringLiteral("MDIMainForm"));
        modLanguage::ApplyToolbarTexts(m_xToolbar, QStringLiteral("XToolbar1"));
        modLanguage::ApplyToolbarPanelText(this);
        modLanguage::ApplyExitText(this);
    } catch (const modLanguage::ElementNotFound &e) {
        modLanguage::ShowErrorMessage(QStringLiteral("InitMainForm"), e.source(), e.description(), e.number());
    }
}

// The numbered steps depend on each other. The texts need the finished menus and bars, the tree
// and the menu visibility need the router objects, and the saved pane setting must be applied
// before the layout and before the first focus is chosen.
void MDIMainForm::initMainForm()
{
    // 1. caption, 2. texts
    if (const QString caption = modLanguage::GetFormCaption(objectName()); !caption.isEmpty())
        setWindowTitle(caption);
    applyTexts();
    // 3. the splitters of the two panes
    m_navigationSplitter = new clsSplitter(this);
    m_navigationSplitter->Attach(QStringLiteral("picNavigation"));
    m_helpSplitter = new clsSplitter(this);
    m_helpSplitter->Attach(QStringLiteral("picHelp"));
    connect(m_navigationSplitter, &clsSplitter::Resize, this, [this](int) { layoutPanes(); });
    connect(m_helpSplitter, &clsSplitter::Resize, this, [this](int) { layoutPanes(); });
    // 4. the help pane starts hidden
    m_picHelp->hide();
    // 5.-7. router objects and the status bar's operator
    m_statusBar = std::make_unique<clsStatusBar>(statusBar());
    m_statusBar->setOperator(g_CurrentLoginName);
    initRouter();
    // 8. the saved pane setting
    const QString visible = IniFile::read(AppContext::path(QStringLiteral("Config.ini")), kConfigSection,
                                          kNavigationVisible, QStringLiteral("0"));
    // Only a value that starts with 1 shows the pane. A missing entry counts as "0", so the pane
    // is hidden on a first start.
    m_picNavigation->setVisible(visible.startsWith(QLatin1Char('1')));
    // 9. the tree, 10. the menus' visibility
    modNavigation::BuildNavigationTree(m_tree, modNavigation::TreeContent::Full);
    initMenuVisible();
    // Keys the main window serves itself stay disabled while what they open is missing: the
    // password window and the browser window until they register.
    for (QAction *a : m_xToolbar->actions()) {
        if (same(a->objectName(), "ModifyPwd"))
            clsMenu::SetCommandAvailable(a, FormRegistry::instance().hasClass(QStringLiteral("frmEditPW")));
        else if (same(a->objectName(), "Homepage"))
            clsMenu::SetCommandAvailable(a, FormRegistry::instance().hasClass(QStringLiteral("frmBrowser")));
    }
    // 11. the online check starts 50 ms later
    m_tmrInit->start();
    // Where the menus' items are once a menu opens (see reportControls for the rest).
    if (reporting())
        for (QMenu *menu : std::as_const(m_menus))
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                // At aboutToShow the menu has no final place on the screen yet. The zero timer
                // reads the item positions after the menu has opened.
                QTimer::singleShot(0, this, [menu] {
                    for (QAction *a : menu->actions())
                        if (a->isVisible() && a->isEnabled() && !a->isSeparator())
                            report(QStringLiteral("item %1 %2").arg(a->objectName(), point(menu->mapToGlobal(menu->actionGeometry(a).center()))));
                });
            });
    // Done last, when it is settled which panes show; the children then have their proper sizes
    // before the window is first drawn.
    layoutPanes();
    // The keyboard starts in the navigation tree when it shows.
    if (m_picNavigation->isVisibleTo(this))
        m_tree->setFocus(Qt::OtherFocusReason);
}

// Finds items and named separators without regard to case and gives null for an unknown name, so
// callers must test the result.
QAction *MDIMainForm::menuItem(const QString &name) const
{
    return m_items.value(name.toLower());
}

QMenu *MDIMainForm::menu(const QString &name) const
{
    return m_menus.value(name.toLower());
}

// Empty for separators and unknown names; dispatchCommand uses that as its test for a real
// command.
QString MDIMainForm::menuWordOf(const QString &itemName) const
{
    return m_menuWords.value(itemName.toLower());
}

// Places the children of the three panes by hand. It runs after a resize of the window or a pane,
// a splitter move and a side button click. It only resizes children, never the panes themselves,
// so the Resize filter does not call it again without end.
void MDIMainForm::layoutPanes()
{
    // Widths and heights in twips as the panes lay them out; each step stands alone.
    if (m_picTop && m_fraTop) {
        m_fraTop->move(0, m_fraTop->y());
        m_fraTop->resize(m_picTop->width() + px(10), m_fraTop->height());
        if (m_toolbar)
            m_toolbar->setGeometry(px(10), m_toolbar->y(), std::max(0, m_fraTop->width() - px(100)), m_toolbar->height());
    }
    if (m_picNavigation && m_navigationTop && m_tree) {
        const int inner = m_picNavigation->width();
        m_navigationTop->resize(std::max(0, inner - px(50)), m_navigationTop->height());
        // The tree starts below the header with a gap of 20 twips. At 96 pixels an inch the
        // header's 255 twips are 17 pixels, and the tree follows about a pixel lower.
        const int top = m_navigationTop->y() + m_navigationTop->height() + px(20);
        // The lower limits of 0 matter when a pane is dragged narrower than the 50 twips kept free
        // at its right, or is lower than its header: the difference would be negative.
        m_tree->setGeometry(0, top, std::max(0, inner - px(50)),
                            std::max(0, m_picNavigation->height() - top + px(25)));
    }
    if (m_picHelp && m_helpTop)
        m_helpTop->resize(std::max(0, m_picHelp->width() - px(50)), m_helpTop->height());
}

void MDIMainForm::resizeEvent(QResizeEvent *event)
{
    // The base class arranges bars and central widget first, so that layoutPanes works with the
    // new sizes.
    QMainWindow::resizeEvent(event);
    layoutPanes();
    if (reporting())
        QTimer::singleShot(0, this, &MDIMainForm::reportControls);
}

// One filter serves several watched objects, told apart by pointer and event type. Returning false
// lets the widget handle the event as usual; returning true ends it here, which is done for Enter
// in the tree, a press on a tab and a completed side button click.
bool MDIMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_picNavigation || watched == m_picTop || watched == m_picHelp) && event->type() == QEvent::Resize) {
        layoutPanes();
        return false;
    }
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Without a current node the key is left to the tree, so nodeClicked is never called with
        // null from here.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_tree->currentItem()) {
            nodeClicked(m_tree->currentItem());
            return true;
        }
        return false;
    }
    // The close may still be refused after this filter has seen it. The check is therefore queued,
    // and closeEmptyFrame then looks at whether the window really went away. The QPointer covers a
    // frame that is deleted before the timer fires.
    if (event->type() == QEvent::Close) {
        // A child window asked to close: once the close has run its course, a frame left empty goes.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(static_cast<QWidget *>(watched)->parentWidget());
            sub && sub->widget() == watched && sub->mdiArea() == m_mdi)
            QTimer::singleShot(0, this, [this, frame = QPointer<QMdiSubWindow>(sub)] { closeEmptyFrame(frame); });
        return false;
    }
    if (m_mdi && watched == m_mdi->viewport() && event->type() == QEvent::Resize) {
        // A smaller work area (a smaller main window, the tab strip shown) keeps every window inside.
        for (QMdiSubWindow *sub : m_mdi->subWindowList())
            keepInsideWorkArea(sub);
        return false;
    }
    if (watched == m_tabs && event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint pos = me->position().toPoint();
        // tabAt gives -1 beside the tabs; such a press stays with the tab bar.
        const int index = m_tabs->tabAt(pos);
        if (index >= 0) {
            // The strip activates the clicked tab's window itself; the click is then judged.
            m_tabs->setCurrentIndex(index);
            // setCurrentIndex signals only a change. When the clicked tab is already the current
            // one, its window still has to be activated here.
            if (index < m_tabWindows.size())
                m_mdi->setActiveSubWindow(m_tabWindows.at(index));
            // Comes after the activation because TabClick acts on the active window, which must by
            // now be the one whose tab was clicked.
            TabClick(pos);
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // For objects that are not side buttons the map gives null, and the release passes on to
        // the base class.
        if (QWidget *box = m_sideButtonTargets.value(watched)) {
            auto *me = static_cast<QMouseEvent *>(event);
            auto *w = static_cast<QWidget *>(watched);
            // Letting go outside the pressed part cancels the click, as it does on an ordinary
            // button.
            if (!w->rect().contains(me->position().toPoint()))
                return false;
            const QString name = box->objectName();
            if (same(name, "tdbctnNavigationButton"))
                m_picNavigation->setVisible(!m_picNavigation->isVisible());
            else if (same(name, "tdbctnToolbarButton")) {
                // The panel sits inside a docked bar that is hidden with it. The wanted state is
                // read once beforehand, since it goes to both the panel and that bar.
                const bool show = !m_picTop->isVisible();
                m_picTop->setVisible(show);
                if (QWidget *dock = m_picTop->parentWidget())
                    dock->setVisible(show);
            } else if (same(name, "tdbctnHelpButton"))
                m_picHelp->setVisible(!m_picHelp->isVisible());
            else if (same(name, "TDBContainer3D1"))
                QTimer::singleShot(0, this, &QWidget::close);   // the windows are asked first
            layoutPanes();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- child windows and the tab strip -----------------------------------------------------------

QMdiSubWindow *MDIMainForm::addChildWindow(QWidget *window)
{
    if (!window)
        return nullptr;
    // Calling this twice for one window is harmless: the load hook may have framed it before
    // hostBrowser asks again, and the second call returns the same frame without connecting its
    // signals a second time.
    if (auto *existing = qobject_cast<QMdiSubWindow *>(window->parentWidget()); existing && existing->mdiArea() == m_mdi)
        return existing;
    // The size the window's controls ask for: the size it was given when it places them itself,
    // else what its layout wants; read before the frame lays it out.
    QSize content = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    // Whatever size was asked for, the content is raised to its minimum in each direction: 200 x
    // 500 with a minimum of 300 x 100 becomes 300 x 500.
    content = content.expandedTo(window->minimumSizeHint()).expandedTo(window->minimumSize());
    QMdiSubWindow *sub = m_mdi->addSubWindow(window);
    // Closing the frame deletes it together with the window inside, and the destroyed signal below
    // then updates the tabs.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The frame shows the program's own icon, in its title bar and in the menu bar when maximised.
    sub->setWindowIcon(modPublic::ProgramIcon());
    sub->installEventFilter(this);
    // A window that closes itself (its own close button) takes its frame and tab with it.
    window->installEventFilter(this);
    // The name is taken now because the window may no longer exist when the signal comes. By then
    // sub is only an address: it is compared with list entries and never dereferenced.
    connect(sub, &QObject::destroyed, this, [this, sub, name = FormRegistry::instance().nameOf(window)] {
        if (reporting()) {
            // The frame going may still be listed.
            const QList<QMdiSubWindow *> left = m_mdi->subWindowList();
            report(QStringLiteral("closed %1 frames=%2").arg(name).arg(left.size() - int(left.contains(sub))));
        }
        // Removed at once and not only in the queued syncTabs, since a tab change in between would
        // otherwise activate a deleted frame.
        m_tabWindows.removeAll(sub);
        // Queued because the workspace may still list the frame while it is being destroyed.
        QTimer::singleShot(0, this, &MDIMainForm::syncTabs);
    });
    // Covers a window that is deleted without a close event. The frame may have gone first; the
    // QPointer is null then and closeEmptyFrame returns.
    connect(window, &QObject::destroyed, this, [this, frame = QPointer<QMdiSubWindow>(sub)] {
        QTimer::singleShot(0, this, [this, frame] { closeEmptyFrame(frame); });
    });
    connect(window, &QWidget::windowTitleChanged, this, [this] { syncTabs(); });
    // The tab strip shows before the window is placed: the work area is what remains below it.
    sub->show();
    // Called directly so that the strip is already visible, and the layout activated next gives
    // the work area its reduced height before the window is fitted into it.
    syncTabs();
    if (QLayout *column = m_mdi->parentWidget()->layout())
        column->activate();
    fitIntoWorkArea(sub, content);
    // The window that opens takes the focus, once the click or key that opened it is done with
    // (the tree or the menu would otherwise keep it and the user's next key would be lost).
    QPointer<QMdiSubWindow> opened(sub);
    // The zero timer runs after the current event. The window can be closed again before that, so
    // the pointer is tested here, and once more after the focus change, whose handlers may close
    // it too.
    QTimer::singleShot(0, this, [this, opened] {
        if (opened)
            focusChildWindow(opened);
        if (opened && reporting())
            reportChild(opened);
    });
    return sub;
}

// Gives a newly opened frame its first size. Example with an area of 800 x 600 and a frame that
// adds 8 x 30: content of 640 x 480 leads to 648 x 510, while controls that need at least 850
// pixels in width make the window maximised.
void MDIMainForm::fitIntoWorkArea(QMdiSubWindow *sub, QSize content)
{
    if (!sub || !sub->widget() || sub->isMaximized() || sub->isMinimized())
        return;
    const QRect area = m_mdi->viewport()->rect();
    // A work area under 50 pixels in either direction gives no usable measure, so the size is left
    // alone.
    if (area.width() < 50 || area.height() < 50)
        return;
    // The frame around the window: its title bar and borders.
    sub->layout()->activate();
    // The activated layout has just set the window's size inside the frame, so the difference is
    // exactly what title bar and borders add. Without the activation the old inner size would be
    // measured.
    const QSize frame = (sub->size() - sub->widget()->size()).expandedTo(QSize(0, 0));
    // Large enough for the controls, never larger than the work area, and wholly inside it. A
    // window whose controls cannot be shown in the work area fills it.
    const QSize least = sub->widget()->minimumSizeHint().expandedTo(sub->widget()->minimumSize()) + frame;
    if (least.width() > area.width() || least.height() > area.height()) {
        sub->showMaximized();
        return;
    }
    // Raised to the least size first and cut to the area last, so the area wins. The test above
    // has already made sure that the least size fits into it.
    const QSize wanted = (content.expandedTo(QSize(0, 0)) + frame).expandedTo(least).boundedTo(area.size());
    sub->resize(wanted);
    keepInsideWorkArea(sub);
}

// Corrects a frame after the work area changed or a new size was set. Hidden, minimised and
// maximised frames are left alone, the last because they follow the area anyway.
void MDIMainForm::keepInsideWorkArea(QMdiSubWindow *sub)
{
    if (!sub || !sub->widget() || sub->isHidden() || sub->isMaximized() || sub->isMinimized())
        return;
    const QRect area = m_mdi->viewport()->rect();
    if (area.width() < 50 || area.height() < 50)
        return;
    // Smaller when the work area shrank, never below what the controls need; then moved inside.
    const QSize least = sub->minimumSizeHint().expandedTo(sub->minimumSize());
    // Here the least size is applied last and wins over the area, so a window can stay larger than
    // a very small work area.
    const QSize fitted = sub->size().boundedTo(area.size()).expandedTo(least);
    if (fitted != sub->size())
        sub->resize(fitted);
    QPoint at = sub->pos();
    // QRect::right() is the last pixel inside, hence the + 1. In an area 800 wide, a frame 300
    // wide at x=600 moves to 799 + 1 - 300 = 500. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp requires.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - sub->width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - sub->height())));
    if (at != sub->pos())
        sub->move(at);
}

void MDIMainForm::reportControls()
{
    // The tool bar's keys and the menu bar's menus, at their places on the screen now.
    for (QAction *a : m_xToolbar->actions())
        if (QWidget *button = m_xToolbar->widgetForAction(a); button && button->isVisible())
            report(QStringLiteral("key %1 %2").arg(a->objectName(), point(button->mapToGlobal(button->rect().center()))));
    for (QAction *a : menuBar()->actions())
        if (a->menu() && a->isVisible())
            report(QStringLiteral("menu %1 %2").arg(a->menu()->objectName(),
                                                   point(menuBar()->mapToGlobal(menuBar()->actionGeometry(a).center()))));
}

// Writes one line on how a child window was placed: whether the frame lies inside the work area,
// whether the window has its minimum size, and how many controls are cut off, followed by the
// screen positions of the title bar and a close button.
void MDIMainForm::reportChild(QMdiSubWindow *sub)
{
    QWidget *child = sub->widget();
    if (!child)
        return;
    const QRect area = m_mdi->viewport()->rect();
    // A maximised frame counts as fitting without a comparison, since its borders may reach beyond
    // the area.
    const bool fits = sub->isMaximized() || area.contains(sub->geometry());
    const QSize least = child->minimumSizeHint().expandedTo(child->minimumSize());
    const bool sized = child->width() >= least.width() && child->height() >= least.height();
    // Controls the frame cuts (those inside a scrolling area count as shown).
    int cut = 0;
    for (QWidget *w : child->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(child) || w->isWindow() || w->size().isEmpty())
            continue;
        bool scrolled = false;
        // Climbs the parents up to the window and stops at the first scrolling area. A control
        // inside one may lie outside the visible part without being lost.
        for (QWidget *p = w->parentWidget(); p && p != child && !scrolled; p = p->parentWidget())
            scrolled = qobject_cast<QAbstractScrollArea *>(p) != nullptr;
        // The control's corner is mapped to the window because its own position is relative to its
        // direct parent, which may be a nested container.
        if (!scrolled && !child->rect().contains(QRect(w->mapTo(child, QPoint(0, 0)), w->size())))
            ++cut;
    }
    QString line = QStringLiteral("shown %1 fits=%2 sized=%3 cut=%4 height=%5 maximised=%6 title=%7")
                       .arg(FormRegistry::instance().nameOf(child))
                       .arg(int(fits))
                       .arg(int(sized))
                       .arg(cut)
                       .arg(child->height())
                       .arg(int(sub->isMaximized()))
                       .arg(point(sub->mapToGlobal(QPoint(sub->width() / 2, 6))));
    for (const char *name : {"cmdExit", "cmdClose"})
        if (auto *button = child->findChild<QAbstractButton *>(QLatin1String(name)); button && button->isVisible()) {
            line += QStringLiteral(" close=") + point(button->mapToGlobal(button->rect().center()));
            // One close button is enough: cmdExit is looked for first, and cmdClose counts only
            // when no visible cmdExit was found.
            break;
        }
    report(line);
    reportControls();   // a maximised window puts its buttons into the menu bar
}

void MDIMainForm::closeEmptyFrame(QMdiSubWindow *sub)
{
    // A frame whose window has closed (or gone) is closed too; a minimised frame hides its window
    // itself and stays.
    if (!sub || !sub->isVisible() || sub->isMinimized() || sub->isShaded())
        return;
    // A child that is not hidden means the close was refused or the window was shown again, so its
    // frame stays.
    if (QWidget *child = sub->widget(); child && !child->isHidden())
        return;
    // Hidden before the queued deletion, because syncTabs skips hidden frames: the tab goes at
    // once although the object lives until the event loop runs again.
    sub->hide();
    sub->deleteLater();
    syncTabs();
}

// Puts the keyboard focus into a child window unless it is already there. It can be called
// repeatedly, as nodeClicked does, without taking the focus from a control inside the window.
void MDIMainForm::focusChildWindow(QMdiSubWindow *sub)
{
    QWidget *child = sub ? sub->widget() : nullptr;
    if (!child || !sub->isVisible())
        return;
    if (m_mdi->activeSubWindow() != sub)
        m_mdi->setActiveSubWindow(sub);
    QWidget *focus = QApplication::focusWidget();
    if (focus && child->isAncestorOf(focus))
        return;
    // The control the window chose, else its first control that takes the keyboard.
    QWidget *target = child->focusWidget();
    // The control remembered by the window can have been hidden or disabled since; the focus would
    // then be set to something that takes no keys.
    if (!target || !target->isVisible() || !target->isEnabled()) {
        target = nullptr;
        // The focus chain is a ring through all widgets of the top-level window, so the walk ends
        // when it returns to the child. Controls outside the child are passed over, as are those
        // not reached with the Tab key.
        for (QWidget *w = child->nextInFocusChain(); w && w != child; w = w->nextInFocusChain())
            if (child->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                target = w;
                break;
            }
    }
    (target ? target : child)->setFocus(Qt::OtherFocusReason);
}

// Rebuilds the tab strip from the workspace: tab number i always belongs to entry i of
// m_tabWindows. Frames are taken in order of creation, so activating a window does not move its
// tab.
void MDIMainForm::syncTabs()
{
    if (!m_tabs || !m_mdi)
        return;
    // Silences the currentChanged handler until the new list is stored and the current tab is set.
    m_syncingTabs = true;
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
    QList<QMdiSubWindow *> open;
    for (QMdiSubWindow *w : windows)
        if (w->widget() && !w->isHidden())
            open.append(w);
    // Surplus tabs go from the end and the rest are given new titles. With windows A, B and C,
    // closing B removes the third tab and renames the second to C.
    while (m_tabs->count() > open.size())
        m_tabs->removeTab(m_tabs->count() - 1);
    for (int i = 0; i < open.size(); ++i) {
        const QString title = open.at(i)->widget()->windowTitle();
        if (i < m_tabs->count())
            m_tabs->setTabText(i, title);
        else
            m_tabs->addTab(title);
    }
    m_tabWindows = open;
    // With no active frame the index is -1, and the strip keeps the tab it had.
    const int active = open.indexOf(m_mdi->activeSubWindow());
    if (active >= 0)
        m_tabs->setCurrentIndex(active);
    // Hiding or showing the strip changes the height of the work area, and the viewport's Resize
    // filter then moves the windows back inside.
    m_tabs->setVisible(!open.isEmpty());
    m_syncingTabs = false;
}

// Called after the clicked tab's window has been activated. A click judged to be double closes
// that window; a single one is only remembered.
void MDIMainForm::TabClick(const QPoint &pos)
{
    const qint64 tick = Clock::now().toMSecsSinceEpoch();
    if (m_tabClicks.isDoubleClick(pos, tick)) {
        if (QMdiSubWindow *active = m_mdi->activeSubWindow()) {
            QWidget *child = active->widget();
            // A window that the registry knows under its name is unloaded through it, so that the
            // registry's list stays right. Any other is closed through its frame.
            if (child && FormRegistry::instance().form(FormRegistry::instance().nameOf(child)) == child)
                FormRegistry::instance().unload(child);
            else
                active->close();
        }
    }
    // The clock is read again because unloading in between can take time, for instance when a
    // window asks a question. The remembered tick is the end of this handling, not the moment of
    // the press.
    m_tabClicks.remember(pos, Clock::now().toMSecsSinceEpoch());
}

void MDIMainForm::fillWindowList()
{
    // The entries of the previous opening are taken out first, or the list would grow with each
    // opening. Their deletion is queued, as this runs while the menu is about to open.
    for (QAction *a : std::as_const(m_windowListActions)) {
        m_windowMenu->removeAction(a);
        a->deleteLater();
    }
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    m_windowListActions.append(m_windowMenu->addSeparator());
    int n = 0;
    for (QMdiSubWindow *w : windows) {
        // The title is inserted last, so a percent sign in it is not taken for a placeholder. The
        // ampersand makes the first digit of the number the access key.
        QAction *a = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == m_mdi->activeSubWindow());
        // The window can be gone by the time the entry is chosen; the QPointer then makes the
        // click do nothing.
        connect(a, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(w)] {
            if (sub)
                m_mdi->setActiveSubWindow(sub);
        });
        m_windowListActions.append(a);
    }
}

void MDIMainForm::tileWindows(bool horizontal)
{
    QList<QMdiSubWindow *> windows;
    // Hidden and minimised frames are not counted, so they leave no gap among the tiles.
    for (QMdiSubWindow *w : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (!w->isHidden() && !w->isMinimized())
            windows.append(w);
    if (windows.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *w = windows.at(i);
        // A maximised frame is returned to normal before it gets its tile geometry.
        w->showNormal();
        // Horizontal: one above the other, each as wide as the workspace; vertical: side by side.
        if (horizontal) {
            // Whole-number division: three windows in 700 pixels get 233 each, which leaves 1
            // pixel free at the bottom.
            const int h = area.height() / n;
            w->setGeometry(area.left(), area.top() + i * h, area.width(), h);
        } else {
            const int wd = area.width() / n;
            w->setGeometry(area.left() + i * wd, area.top(), wd, area.height());
        }
    }
}

// Lines up the minimised frames from left to right along the lower edge. With the last row of the
// area at 599 and a frame 30 high, it goes to y = 599 - 30 + 1 = 570.
void MDIMainForm::arrangeIcons()
{
    const QRect area = m_mdi->viewport()->rect();
    int x = area.left();
    for (QMdiSubWindow *w : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized())
            continue;
        w->move(x, area.bottom() - w->height() + 1);
        x += w->width();
    }
}

// --- commands ----------------------------------------------------------------------------------

void MDIMainForm::dispatchCommand(const QString &itemName)
{
    // An item without a menu word is a separator or unknown and is ignored before the table is
    // searched.
    const QString word = menuWordOf(itemName);
    if (word.isEmpty())
        return;
    // The action kind from menuTable decides who serves the command: clsMenu for Routed, Direct
    // and Help, this window for Rebuild and Arrange.
    switch (actionOf(itemName)) {
    case ItemAction::Routed:
        routeMenuClick(word, itemName);
        return;
    case ItemAction::Rebuild:
        RefreshNavigationTree();
        return;
    case ItemAction::Arrange:
        if (same(itemName, "mnuWindowCascade"))
            m_mdi->cascadeSubWindows();
        else if (same(itemName, "mnuWindowTileHorizontal"))
            tileWindows(true);
        else if (same(itemName, "mnuWindowTileVertical"))
            tileWindows(false);
        else if (same(itemName, "mnuWindowArrangeIcons"))
            arrangeIcons();
        return;
    case ItemAction::Help:
    case ItemAction::Direct:
        // The router opens these too, with the same level checks as every other command.
        if (auto *router = findChild<clsMenu *>(QStringLiteral("m_Menu"), Qt::FindDirectChildrenOnly))
            router->RunCommand(itemName);
        return;
    case ItemAction::Nothing:
        return;
    }
}

void MDIMainForm::routeMenuClick(const QString &menuWord, const QString &itemName)
{
    // The router is found by its object name among the direct children. Until initRouter has
    // created it there is none, and the click has no effect.
    if (auto *router = findChild<clsMenu *>(QStringLiteral("m_Menu"), Qt::FindDirectChildrenOnly))
        router->MenuClick(menuWord, itemName, {});
}

void MDIMainForm::nodeClicked(QTreeWidgetItem *node)
{
    // Remembered so that a click which opens or raises nothing can be told from one that does.
    // Only a changed active window takes the focus from the tree.
    QMdiSubWindow *before = m_mdi->activeSubWindow();
    if (auto *navigation = findChild<clsNavigation *>(QStringLiteral("m_Navigation"), Qt::FindDirectChildrenOnly))
        navigation->NodeClick(node);
    // A window the click brought forward takes the focus from the tree: at once, for a key that
    // follows straight away, and again once the click's own handling (which may give the tree the
    // focus back) is over.
    QPointer<QMdiSubWindow> shown(m_mdi->activeSubWindow());
    // A window opened by this click goes through addChildWindow, which queues a focus change of
    // its own; focusChildWindow returns early when the focus is already inside, so the repeated
    // calls do not disturb each other.
    if (shown && shown != before) {
        focusChildWindow(shown);
        QTimer::singleShot(0, this, [this, shown] {
            if (shown)
                focusChildWindow(shown);
        });
    }
}

void MDIMainForm::nodeContextMenu(QTreeWidgetItem *node, const QPoint &globalPos)
{
    // The menu is the one of the selected node, and it opens at the mouse.
    Q_UNUSED(node);
    Q_UNUSED(globalPos);
    if (auto *navigation = findChild<clsNavigation *>(QStringLiteral("m_Navigation"), Qt::FindDirectChildrenOnly))
        navigation->ShowNodePopupMenu();
}

void MDIMainForm::initRouter()
{
    // The tree's clicks reach the navigation through nodeClicked and nodeContextMenu.
    auto *navigation = new clsNavigation(this, m_tree, nullptr, false, this);
    // The object names given here are the keys by which nodeClicked, dispatchCommand and others
    // find these objects. They must stay as they are, and both objects must remain direct children
    // of this window.
    navigation->setObjectName(QStringLiteral("m_Navigation"));
    auto *router = new clsMenu(this, m_tree, nullptr, this);
    router->setObjectName(QStringLiteral("m_Menu"));
}

void MDIMainForm::initMenuVisible()
{
    if (auto *router = findChild<clsMenu *>(QStringLiteral("m_Menu"), Qt::FindDirectChildrenOnly))
        router->InitMenuVisible();
}

void MDIMainForm::onlineCheck()
{
    // Reachability, then the remote configuration, the update offer and the banner; it arms
    // tmrHomePage for the home page.
    m_onlineServices->Start();
}

// Reached from the home page timer and from the Homepage key. It gives up when offline or when no
// address is set, uses an outside opener when the browser engine cannot start, and otherwise
// creates the browser window or brings the existing one forward.
void MDIMainForm::showHomePage()
{
    if (!m_onlineServices->online())
        return;
    const QUrl home = OnlineServices::HomePage();
    if (home.isEmpty())
        return;
    if (!BrowserEngine::canStart()) {
        // The fallback hands the address on and opens no window in the workspace.
        AppUtilities::openUrl(home);
        return;
    }
    FormRegistry &registry = FormRegistry::instance();
    // m_browser becomes null when the user closes the window, so the next call loads a new one;
    // while it is open, it is only shown again.
    if (!m_browser) {
        if (!registry.hasClass(QStringLiteral("frmBrowser")))
            return;
        // A window the user closed is gone; a new one goes to the home page again.
        m_browser = registry.load(QStringLiteral("frmBrowser"));
        if (auto *browser = qobject_cast<frmBrowser *>(m_browser.data()))
            hostBrowser(browser);
    }
    if (!m_browser)
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(m_browser->parentWidget())) {
        sub->show();
        m_mdi->setActiveSubWindow(sub);
    }
    m_browser->show();
    m_browser->setFocus();
}

void MDIMainForm::hostBrowser(frmBrowser *window)
{
    // The frame may come from an earlier call, but the status connection is made on each call, so
    // a window should be hosted only once.
    QMdiSubWindow *sub = addChildWindow(window);
    connect(window, &frmBrowser::statusText, this, [this](const QString &text) { m_statusBar->setMessage(text); });
    if (sub) {
        // Maximising overrides the size that addChildWindow worked out from the content.
        sub->showMaximized();
        m_mdi->setActiveSubWindow(sub);
    }
}

frmBrowser *MDIMainForm::browserWindow() const
{
    // Knows only the window opened by showHomePage. Browser windows that arrive through the window
    // host are framed but not recorded in m_browser.
    return qobject_cast<frmBrowser *>(m_browser.data());
}

// Shows a picture file in the banner place and replaces the one before. A picture that cannot be
// read hides the place instead of leaving it blank.
void MDIMainForm::showAdsBanner(const QString &pictureFile)
{
    if (m_adsMovie) {
        // The label lets go of the old movie before it is deleted, so it never holds one that no
        // longer exists.
        m_picAds->setMovie(nullptr);
        delete m_adsMovie;
        m_adsMovie = nullptr;
    }
    // An animated picture plays; any other shows its picture fitted into the place.
    auto *movie = new QMovie(pictureFile, QByteArray(), this);
    // More than one frame is needed to count as animated. A format that cannot tell its number of
    // frames gives 0 and is shown as a still picture.
    if (movie->isValid() && movie->frameCount() > 1) {
        m_adsMovie = movie;
        movie->setScaledSize(m_picAds->size());
        m_picAds->setMovie(movie);
        movie->start();
    } else {
        delete movie;
        QImageReader reader(pictureFile);
        // The format is taken from the file's content, so a wrong or missing name extension does
        // not matter.
        reader.setDecideFormatFromContent(true);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            hideAdsBanner();
            return;
        }
        // The still picture keeps its proportions: 400 x 100 in a place of 200 x 60 is drawn 200 x
        // 50, centred by the label. A movie is scaled to the full size of the place.
        m_picAds->setPixmap(QPixmap::fromImage(
            picture.scaled(m_picAds->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    m_picAdsAction->setVisible(true);
}

void MDIMainForm::hideAdsBanner()
{
    m_picAdsAction->setVisible(false);
}

bool MDIMainForm::isBannerShown() const
{
    // Tells whether the place is switched on, not whether it can be seen at the moment: the action
    // stays visible while the main window is minimised.
    return m_picAdsAction->isVisible();
}

// Serves the keys of both tool bars. The keys with an effect of their own are handled here; the
// rest are translated into a menu item name and take the same way as a menu click.
void MDIMainForm::toolbarButtonClick(const QString &key)
{
    if (same(key, "Homepage")) {
        // The button says what is missing rather than doing nothing.
        if (OnlineServices::HomePage().isEmpty())
            Prompt::information(modLanguage::GetMessageText(QString(), QStringLiteral("NoHomePage"))
                                    .arg(QDir::toNativeSeparators(AppContext::path(QStringLiteral("Config.ini")))),
                                modLanguage::GetMessageText(QString(), QStringLiteral("InformationFormCaption")), this);
        else
            showHomePage();
    } else if (same(key, "ModifyPwd")) {
        FormRegistry &forms = FormRegistry::instance();
        // Asked before loading, because the password window may not be registered; the key then
        // does nothing.
        if (forms.hasClass(QStringLiteral("frmEditPW")))
            if (auto *dialog = qobject_cast<QDialog *>(forms.load(QStringLiteral("frmEditPW"))))
                dialog->exec();
    } else if (same(key, "ReLogin")) {
        // Only arms the timer, so this click is finished before the question appears.
        BeginReLogin();
    } else if (same(key, "quit")) {
        // Closing asks every window first, as closing the frame does.
        QTimer::singleShot(0, this, &QWidget::close);
    } else if (same(key, "WebExamine")) {
        AppUtilities::openUrl(QUrl(QStringLiteral("http://localhost/WebExam")));
    } else if (const QString item = clsMenu::ToolbarCommand(key); !item.isEmpty()) {
        // Going through dispatchCommand keeps a tool bar key and its menu item on one path, with
        // the same checks in the router.
        dispatchCommand(item);
    }
}

void MDIMainForm::hiddenToolbarButtonClick(const QString &key)
{
    static const char *const handled[] = {"NewUser", "NewUserGroup", "NewQuestion", "NewLibrary",
                                          "NewExam", "Config", "Help", "WebExamine"};
    // Acts as a filter: only the listed keys are passed on, and any other key of the hidden bar
    // ends here without effect.
    for (const char *k : handled)
        if (same(key, k)) {
            toolbarButtonClick(key);
            return;
        }
}

void MDIMainForm::RefreshNavigationTree()
{
    // Builds the tree anew from its source. It runs when the registry reports a changed database
    // and for the Refresh items of the menus.
    modNavigation::BuildNavigationTree(m_tree, modNavigation::TreeContent::Full);
}

// --- shut-down and re-login --------------------------------------------------------------------

void MDIMainForm::writeNavigationVisible()
{
    // isVisible() also depends on the parents, so this must run while the main window itself is
    // still shown; otherwise "0" would be stored for an open pane.
    IniFile::write(AppContext::path(QStringLiteral("Config.ini")), kConfigSection, kNavigationVisible,
                   m_picNavigation->isVisible() ? QStringLiteral("1") : QStringLiteral("0"));
}

// Asks the loaded windows one after another and stops at the first refusal, bringing that window
// forward. Windows closed before it stay closed, so a cancelled exit can leave fewer windows open.
bool MDIMainForm::closeChildWindows()
{
    FormRegistry &registry = FormRegistry::instance();
    // Every other loaded window, the most recently loaded first; each may refuse.
    const QList<QWidget *> loaded = registry.forms();
    for (int i = int(loaded.size()) - 1; i >= 0; --i) {
        QWidget *w = loaded.at(i);
        // The list is a snapshot, and unloading one window may take others with it. The registry
        // is asked again each time, and a pointer no longer listed is skipped without being used.
        if (w == this || !registry.forms().contains(w))
            continue;
        if (!registry.unload(w)) {
            if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
                m_mdi->setActiveSubWindow(sub);
            w->raise();
            w->activateWindow();
            return false;
        }
    }
    // Sub-windows opened without the registry.
    const QList<QMdiSubWindow *> subs = m_mdi->subWindowList(QMdiArea::StackingOrder);
    // The stacking order ends with the topmost frame, so counting down closes the windows from the
    // front to the back.
    for (int i = int(subs.size()) - 1; i >= 0; --i) {
        QMdiSubWindow *sub = subs.at(i);
        if (!sub->close()) {
            m_mdi->setActiveSubWindow(sub);
            return false;
        }
    }
    return true;
}

void MDIMainForm::closeEvent(QCloseEvent *event)
{
    // Saved before the windows are asked, while the pane still shows its real state. The setting
    // is therefore written even when the close is refused afterwards.
    writeNavigationVisible();
    if (!closeChildWindows()) {
        // An ignored event keeps the main window open; an accepted one also deletes it, because of
        // the attribute set in the constructor.
        event->ignore();
        return;
    }
    event->accept();
}

void MDIMainForm::BeginReLogin()
{
    // Starting a running single-shot timer begins its 200 ms again, so several quick clicks lead
    // to one question.
    m_menuTimer->start();
}

void MDIMainForm::ReLogin()
{
    const auto answer = Prompt::message(modLanguage::GetMessageText(objectName(), QStringLiteral("ReLoginAsk")),
                                        modLanguage::GetMessageText(objectName(), QStringLiteral("AskCaption")),
                                        Prompt::Icon::Question, QMessageBox::Yes | QMessageBox::No, this);
    // Anything but a clear Yes, such as closing the message box, leaves the session as it is.
    if (answer != QMessageBox::Yes)
        return;
    // The application must not end when its last window closes on the way.
    const bool quitOnClose = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The main window is closed here as well, so after success only its address and the saved quit
    // setting are handed on.
    if (AppUtilities::UnloadAllForms(false)) {
        // Every window closed, this one included: start again once it is gone.
        modPublic::RestartAfterReLogin(this, quitOnClose);
        return;
    }
    // The setting must be put back on this path too, or the program would keep running after its
    // last window is closed.
    QGuiApplication::setQuitOnLastWindowClosed(quitOnClose);
    // A window refused: the last loaded one still open comes to the front.
    const QList<QWidget *> open = FormRegistry::instance().forms();
    if (!open.isEmpty()) {
        // The registry lists windows in the order of loading, so the last entry is the most
        // recently loaded one that remains.
        QWidget *w = open.last();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            m_mdi->setActiveSubWindow(sub);
        w->raise();
        w->activateWindow();
    }
}
