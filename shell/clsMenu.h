#pragma once
#include "NodeKey.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>

class FormRegistry;
class QAction;
class QMenu;
#include <QTreeWidget>
class QTreeWidgetItem;
#include <QWidget>

// The command router of the main window. It decides which items of the three data menus (user
// management, library management, papers) are shown for the kind of object the user acts on,
// pops one of these menus up as a context menu, and sends a menu command to the ShowMe of the
// child window that serves it, with the identifiers taken from the node selected in the
// navigation tree.
//
// It works on any window that holds the menu items as QActions named after the items
// ("mnuUserManageNewUser"), the menus as QMenus named "mnuUserManage", "mnuLibraryManage",
// "mnuTestPaper", "mnuSystem", "mnuExam", "mnuHelp", and the navigation tree. Child windows are
// reached by name through the window registry: a window class plugs in by registering there, and
// the commands that need a window whose class is not registered stay disabled.
//
// Menu words, item names, object types, toolbar keys and status words are compared without regard
// to case.
class clsMenu : public QObject {
    Q_OBJECT
public:
    // registry null: the program's registry.
    clsMenu(QWidget *mainWindow, QTreeWidget *tree, FormRegistry *registry = nullptr,
            QObject *parent = nullptr);

    // The normal state of the menus: the three visibility routines with the type "", the items
    // that depend on the user's level, and the enabled state of every routed command. The main
    // window calls it once, right after it has built the navigation tree.
    void InitMenuVisible();
    void SetSubMenuVisiblePropertyAll() {}
    void SetSubMenuVisibleProperty(const QString &) {}

    // The items of one menu for the kind of object clicked ("Group", "GroupRoot", "Library",
    // "LibraryRoot", "QuestionType", "TestPaper", "Homework", "Exercise", "TestPaperRoot" or ""
    // for the menu bar's normal state). Other words (the grid words among them) change nothing,
    // except that the user menu's import and export items always follow the user's level.
    void SetSubMenuUserManageVisibility(const QString &strClickObjectType, const QStringList &strParameter = {});
    void SetSubMenuQuestionLibraryVisibility(const QString &strClickObjectType, const QStringList &strParameter = {});
    void SetSubMenuTestPaperVisibility(const QString &strClickObjectType, const QStringList &strParameter = {});

    // Pops up a whole menu ("UserGroup", "Library", "TestPaper", "Examine", "Help") unchanged.
    void PopupMenu(const QString &strMenuName);
    // "UserManage", "QuestionLibrary" or "TestPaper": sets that menu's items for the type and pops
    // it up at the mouse; returns when the menu has closed.
    QVariant PopupMenuEx(const QString &strMainMenu, const QString &strClickObjectType,
                         const QStringList &strParameter = {});

    // Routes a menu command by its main-menu word ("UserManage", "LibraryManage", "TestPaper",
    // "System") and the item's name. True when something was sent or opened.
    bool MenuClick(const QString &strMainMenuName, const QString &strSubMenuName,
                   const QVariantList &varParameterArray = {});

    // Runs any menu item of the main window that the router serves, the main-menu word taken from
    // the item: the routed items above and the items that open a window directly (user import
    // and export, modify and delete user, knowledge points, abilities, help, about). Returns false
    // for an item the router does not serve (window arrangement, refresh, re-login): the main
    // window handles those itself.
    bool RunCommand(const QString &itemName);
    bool IsRoutedCommand(const QString &itemName) const;

    // The menu item a toolbar key stands for ("NewUser" -> "mnuUserManageNewUser"); "" for the
    // keys the main window handles itself ("Homepage", "ModifyPwd", "ReLogin", "quit", ...).
    static QString ToolbarCommand(const QString &key);
    // Runs a toolbar key through its menu item; false for a key the router does not serve.
    bool RunToolbarKey(const QString &key);

    // Whether the command can run: its window is registered and the user's level allows it.
    // Items the router does not serve, and items that do nothing, answer true.
    bool IsCommandAvailable(const QString &itemName) const;
    // Whether the user's level shows the command at all.
    static bool IsCommandAllowedForLevel(const QString &itemName, int level);
    // Enables or disables every routed item (and the toolbar actions of the keys that stand for
    // one) by IsCommandAvailable. Run by InitMenuVisible and whenever a routed menu opens, so a
    // window registered later enables its commands by itself.
    void UpdateCommandAvailability();
    // Enables or disables one menu item or tool-bar key; a disabled one says in its tool tip that
    // the command is not available yet.
    static void SetCommandAvailable(QAction *action, bool available);

    // The selected node of the navigation tree; "" when nothing is selected.
    NodeKey GetSelectedNodeKey() const;
    QString GetSelectedNodeKind() const;
    QString GetSelectedNodeId() const;
    QString GetSelectedNodeParentId() const;

    // How a context menu opens: by default at the mouse, returning when it has closed. Tests put
    // a handler here that records the menu and may trigger one of its items.
    using PopupHandler = std::function<void(QMenu *menu)>;
    static void setPopupHandler(PopupHandler handler);
    // How the connection settings dialog opens (by default the data tier's modal dialog).
    static void setConnectionSettingHandler(std::function<void()> handler);

    QWidget *mainWindow() const { return m_mainWindow; }
    QTreeWidget *tree() const { return qobject_cast<QTreeWidget *>(m_tree.data()); }
    FormRegistry &registry() const;

    // The toolbar actions that stand for a key: actions named after the key or carrying it as their
    // data. Used to keep toolbar buttons in step with their menu items.
    QList<QAction *> toolbarActions(const QString &key) const;

    struct Route;   // one row of the routing tables

private:
    static const QList<Route> &routes();
    const Route *findRoute(const QString &menuWord, const QString &itemName) const;
    const Route *findRouteForItem(const QString &itemName) const;
    bool run(const Route &route, int depth);
    bool send(const QString &window, const QString &status, const QVariantList &params);
    bool showModal(const QString &window);
    QVariantList parametersFor(const Route &route, bool &ok);
    QVariantList questionListParameters();

    QList<QAction *> actions(const QString &name) const;
    QMenu *menu(const QString &name) const;
    void setVisible(const QString &name, bool visible);
    void applyTable(int table, const QString &type);
    void applyLevelItems();
    void popup(QMenu *menu);
    QTreeWidgetItem *selectedNode() const;

    // The main window's actions found by name once for a pass over many items (see ActionPass).
    struct ActionIndex;
    class ActionPass;
    const QList<QAction *> &allActions(QList<QAction *> &scratch) const;

    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_tree;   // the navigation tree (kept as a widget: it may be dying)
    FormRegistry *m_registry = nullptr;
    const ActionIndex *m_actionIndex = nullptr;
};
