#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class FormRegistry;
#include <QTreeWidget>
class QTreeWidgetItem;
#include <QWidget>
class clsMenu;

// Listens to the main window's navigation tree: a click on a node opens the list window for that
// node, a right click pops up the context menu for the selected node. It keeps its own clsMenu for
// the context menus; both clsMenu objects of the main window work on the same window and tree, so
// what one makes visible the other sees.
class clsNavigation : public QObject {
    Q_OBJECT
public:
    // With bindToTree it listens to the tree's clicks and right-button releases itself; without,
    // the owner passes them on to NodeClick and ShowNodePopupMenu. registry null: the program's.
    clsNavigation(QWidget *mainWindow, QTreeWidget *tree, FormRegistry *registry = nullptr,
                  bool bindToTree = true, QObject *parent = nullptr);
    ~clsNavigation() override;

    // A click on a node: "UserGroup" and "Class" nodes list the group's users, "QuestionType"
    // nodes the library's questions of that type, the paper kinds the papers of that kind (not
    // while the paper list is exporting), "Help" opens the help file; other nodes open nothing.
    // A second click on the node clicked last sends nothing while its window is still open.
    void NodeClick(QTreeWidgetItem *node);

    // The context menu of the tree's selected node (no menu without one).
    void ShowNodePopupMenu();

    QString LastClickedKey() const { return m_lastKey; }
    clsMenu *menu() const { return m_menu; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FormRegistry &registry() const;
    bool listOnce(const QString &window, const QString &key, const QVariantList &params);

    QTreeWidget *tree() const { return qobject_cast<QTreeWidget *>(m_trvNavigation.data()); }

    QPointer<QWidget> m_trvNavigation;   // kept as widgets: events reach us while the tree dies
    QPointer<QObject> m_viewport;
    clsMenu *m_menu = nullptr;
    FormRegistry *m_registry = nullptr;
    QString m_lastKey;
};
