#pragma once
#include "FormRegistry.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLayout;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the user import and export windows share: the group branch of the navigation tree with a
// check box on every node, a progress bar with its label, and the window's key beside Close,
// centred under them.
class UserExchangeWindow : public QWidget, public ChildWindow {
    Q_OBJECT
public:
    ~UserExchangeWindow() override;

    // Shows the window and rebuilds its tree (status and parameters are not read).
    bool ShowMe(const QString &status, const QVariantList &params) override;

    QTreeWidget *trvGroup = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *lblProgressBar = nullptr;
    QPushButton *cmdClose = nullptr;

protected:
    // Makes the tree, the progress bar and its label of the window `name`.
    UserExchangeWindow(const QString &name, QWidget *parent);

    // Makes Close after `action` and lays the window out: the tree, `above` (may be null), the
    // progress bar and its label, the two keys, `below` (may be null). Then the caption and the
    // key texts come from the catalogue, with the label texts too when `labelTexts` is set.
    void finish(QPushButton *action, QLayout *above, QWidget *below, bool labelTexts);

    // A tick changed on the node (not while the tree is being built or ticks are being set).
    virtual void nodeTicked(QTreeWidgetItem *item) = 0;

    bool m_ticking = false;

private:
    void itemChanged(QTreeWidgetItem *item);
};

// The kind and the number of a node key ("Class_101_3" gives "class" and "101").
QString nodeKindOf(const QString &key);
QString nodeNumberOf(const QString &key);
