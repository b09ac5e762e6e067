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

// What the windows that move users or questions in and out of Word documents share: a tree with a
// check box on every node, a progress bar with its label, and the window's key beside Close,
// centred under them. The window builds its own tree each time it is shown.
class TickTreeWindow : public QWidget, public ChildWindow {
    Q_OBJECT
public:
    ~TickTreeWindow() override;

    // Shows the window and rebuilds its tree (status and parameters are not read).
    bool ShowMe(const QString &status, const QVariantList &params) override;

    QTreeWidget *trvTree = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *lblProgressBar = nullptr;
    QPushButton *cmdClose = nullptr;

protected:
    // Makes the tree (named `treeName`), the progress bar and its label of the window `name`.
    TickTreeWindow(const QString &name, const QString &treeName, QWidget *parent);

    // Makes Close after `action` and lays the window out: the tree, `above` (may be null), the
    // progress bar and its label, the two keys, `below` (may be null). Then the caption and the
    // key texts come from the catalogue, and the label texts too when asked for.
    enum class LabelTexts { Own, FromCatalogue };
    void finish(QPushButton *action, QLayout *above, QWidget *below, LabelTexts labels);

    // Fills the tree with its nodes, each with a check box, all clear.
    virtual void buildTree() = 0;

    // A tick changed on the node (not while the tree is being built or ticks are being set).
    virtual void nodeTicked(QTreeWidgetItem *item) = 0;

    bool m_ticking = false;

private:
    void itemChanged(QTreeWidgetItem *item);
};
