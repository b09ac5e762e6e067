#pragma once
#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class clsOnlineServices;
class clsSplitter;
class frmBrowser;
class QMovie;
class clsStatusBar;
namespace Menlatch { class ctrlButtonTabMenu; }

// Tells a double click on the tab strip from two single clicks: two clicks at most 500 ms apart
// whose positions differ by no more than the double-click distance in either direction.
class TabClickTracker {
public:
    static constexpr qint64 DoubleClickMs = 500;
    // halfWidth/halfHeight: the largest distance allowed in each direction; <0 takes the system's.
    explicit TabClickTracker(int halfWidth = -1, int halfHeight = -1);
    // Whether a click at pos at the time tick (ms) completes a double click with the last one.
    bool isDoubleClick(const QPoint &pos, qint64 tick) const;
    // Remembers a click as the previous one.
    void remember(const QPoint &pos, qint64 tick);

private:
    int m_halfWidth;
    int m_halfHeight;
    QPoint m_lastPos;
    qint64 m_lastTick = 0;
    bool m_hasLast = false;
};

// The main window: menu bar, tool bar, side-button strip, navigation pane with its tree, help
// pane, the tab strip of open child windows, the workspace (QMdiArea) and the status bar. Every
// child window opens inside it as a sub-window with a tab.
//
// Controls carry the names the rest of the program finds them by: menus and menu items are
// QMenus/QActions named mnuXxx; the visible tool bar "XToolbar1" and the hidden "Toolbar" hold
// QActions named by their keys; the status bar "StatusBar" holds the panels "Message", "Company",
// "Operator", "Date", "Time"; the panes are "picNavigation" and "picHelp"; the tree is
// "trvNavigationBottom"; the tab strip is "RevMDITabsCtl1".
//
// Hook points for the command router (clsMenu):
//  * dispatchCommand(itemName): every menu item, every tool-bar key that stands for a menu item
//    and every tree activation end here. Items the window handles itself (Refresh, Window,
//    Help, the direct user/catalogue windows) are done here; the rest reach routeMenuClick().
//  * routeMenuClick(menuWord, itemName): the place of clsMenu::MenuClick(menuWord, itemName, {}).
//  * nodeClicked(node): the tree's node click (the place of the router's node-click handler);
//    nodeContextMenu(node, globalPos): the tree's context menu.
//  * initRouter(): runs in the load order where clsNavigation and clsMenu are made;
//    initMenuVisible(): right after the tree is built (clsMenu::InitMenuVisible).
//  * onlineCheck(): the 50 ms one-shot timer's work (online services); showHomePage(): the
//    "Homepage" key.
class MDIMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIMainForm(QWidget *parent = nullptr);
    ~MDIMainForm() override;

    // The main window that is open (null when none).
    static MDIMainForm *current();

    QMdiArea *mdiArea() const { return m_mdi; }
    QTreeWidget *trvNavigationBottom() const { return m_tree; }
    QTabBar *tabStrip() const { return m_tabs; }
    QToolBar *XToolbar1() const { return m_xToolbar; }
    QToolBar *hiddenToolbar() const { return m_toolbar; }
    QWidget *picNavigation() const { return m_picNavigation; }
    QWidget *picHelp() const { return m_picHelp; }
    QWidget *picTop() const { return m_picTop; }
    clsSplitter *navigationSplitter() const { return m_navigationSplitter; }
    clsSplitter *helpSplitter() const { return m_helpSplitter; }
    clsStatusBar *statusBarWriter() const { return m_statusBar.get(); }
    QTimer *tmrInit() const { return m_tmrInit; }
    QTimer *tmrHomePage() const { return m_tmrHomePage; }
    QTimer *MenuTimer() const { return m_menuTimer; }
    // The online services: the online flag, the remote configuration, the update offer, the banner.
    clsOnlineServices *onlineServices() const { return m_onlineServices; }
    // The banner place in the tool bar (hidden until a banner is shown) and the browser window
    // of the home page (null until the first request, or after the user closed it).
    QLabel *picAds() const { return m_picAds; }
    bool isBannerShown() const;
    frmBrowser *browserWindow() const;

    // A menu item or menu by name (letter case not counting), or null.
    QAction *menuItem(const QString &name) const;
    QMenu *menu(const QString &name) const;
    // The menu word of an item ("UserManage", "LibraryManage", "TestPaper", "Exam", "System",
    // "Window", "Help"); "" for a name that is no item.
    QString menuWordOf(const QString &itemName) const;

    // Puts a window into the workspace as a sub-window with a tab and shows it at a size that
    // shows its controls, inside the work area; the window takes the focus.
    QMdiSubWindow *addChildWindow(QWidget *window);
    // Activates a sub-window and gives the focus to its chosen control, else its first one.
    void focusChildWindow(QMdiSubWindow *sub);

    // Hook points (see above).
    void dispatchCommand(const QString &itemName);
    void nodeClicked(QTreeWidgetItem *node);

    // A press of a tool-bar button by key (letter case not counting).
    void toolbarButtonClick(const QString &key);
    void hiddenToolbarButtonClick(const QString &key);

    // Builds the navigation tree again from the database.
    void RefreshNavigationTree();

    // Re-login: the key arms MenuTimer; when it fires, ReLogin asks and closes the windows.
    void BeginReLogin();
    void ReLogin();

    // A click on the tab strip at a position it reports (double click closes the active child).
    void TabClick(const QPoint &pos);

    // Lays out the panes' contents again.
    void layoutPanes();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMenus();
    void buildToolbars();
    void buildSideButtons(QWidget *strip);
    void buildPanes();
    void buildStatusBar();
    void initMainForm();
    void applyTexts();
    void syncTabs();
    void fillWindowList();
    void tileWindows(bool horizontal);
    void arrangeIcons();
    bool closeChildWindows();
    void fitIntoWorkArea(QMdiSubWindow *sub, QSize content);
    void keepInsideWorkArea(QMdiSubWindow *sub);
    void closeEmptyFrame(QMdiSubWindow *sub);
    void reportChild(QMdiSubWindow *sub);
    void reportControls();
    void writeNavigationVisible();

    void routeMenuClick(const QString &menuWord, const QString &itemName);
    void nodeContextMenu(QTreeWidgetItem *node, const QPoint &globalPos);
    void initRouter();
    void initMenuVisible();
    void onlineCheck();
    void showHomePage();
    void showAdsBanner(const QString &pictureFile);
    void hideAdsBanner();
    void hostBrowser(frmBrowser *window);

    QMdiArea *m_mdi = nullptr;
    QTabBar *m_tabs = nullptr;
    QTreeWidget *m_tree = nullptr;
    QToolBar *m_xToolbar = nullptr;
    QToolBar *m_toolbar = nullptr;
    QWidget *m_picTop = nullptr;
    QFrame *m_fraTop = nullptr;
    QWidget *m_picLeft = nullptr;
    QWidget *m_picNavigation = nullptr;
    QWidget *m_picHelp = nullptr;
    Menlatch::ctrlButtonTabMenu *m_navigationTop = nullptr;
    Menlatch::ctrlButtonTabMenu *m_helpTop = nullptr;
    QMenu *m_windowMenu = nullptr;
    QList<QAction *> m_windowListActions;
    QHash<QString, QAction *> m_items;      // lower-case name -> item
    QHash<QString, QMenu *> m_menus;        // lower-case name -> menu
    QHash<QString, QString> m_menuWords;    // lower-case item name -> menu word
    QHash<QObject *, QWidget *> m_sideButtonTargets;  // clickable part -> the container
    QList<QMdiSubWindow *> m_tabWindows;
    bool m_syncingTabs = false;

    clsSplitter *m_navigationSplitter = nullptr;
    clsSplitter *m_helpSplitter = nullptr;
    std::unique_ptr<clsStatusBar> m_statusBar;
    TabClickTracker m_tabClicks;

    QTimer *m_tmrInit = nullptr;
    QTimer *m_tmrHomePage = nullptr;
    QTimer *m_menuTimer = nullptr;
    QTimer *m_clock = nullptr;

    clsOnlineServices *m_onlineServices = nullptr;
    QLabel *m_picAds = nullptr;
    QAction *m_picAdsAction = nullptr;
    QMovie *m_adsMovie = nullptr;
    QPointer<QWidget> m_browser;
};
