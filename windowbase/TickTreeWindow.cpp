/*
 * Builds a tree window in two stages: the constructor makes the tree and progress widgets, then
 * finish() adds the buttons, layout, signals and texts. ShowMe() has the derived class fill the
 * tree, and later item changes reach it through nodeTicked(). While m_ticking is true those
 * changes are held back.
 */
#include "TickTreeWindow.h"

#include "modLanguage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TickTreeWindow::TickTreeWindow(const QString &name, const QString &treeName, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    // Closing deletes the object, so a plain pointer kept to it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    trvTree = new QTreeWidget(this);
    trvTree->setObjectName(treeName);
    trvTree->setHeaderHidden(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setValue(0);
    lblProgressBar = new QLabel(this);
    lblProgressBar->setObjectName(QStringLiteral("lblProgressBar"));
}

TickTreeWindow::~TickTreeWindow() = default;

void TickTreeWindow::finish(QPushButton *action, QLayout *above, QWidget *below, LabelTexts labels)
{
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(action);
    buttons->addWidget(cmdClose);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(trvTree, 1);
    if (above)
        layout->addLayout(above);
    layout->addWidget(ProgressBar);
    layout->addWidget(lblProgressBar);
    layout->addLayout(buttons);
    if (below)
        layout->addWidget(below);

    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(trvTree, &QTreeWidget::itemChanged, this, &TickTreeWindow::itemChanged);

    setWindowTitle(modLanguage::GetFormCaption(objectName()));
    // An exception here is swallowed, leaving the controls with whatever texts they have by then.
    try {
        modLanguage::ApplyButtonTexts(this);
        if (labels == LabelTexts::FromCatalogue)
            modLanguage::ApplyLabelTexts(this);
    } catch (const std::exception &) {
    }
}

bool TickTreeWindow::ShowMe(const QString &, const QVariantList &)
{
    show();
    activateWindow();
    // QTreeWidget emits itemChanged for changes made in code too, so filling the tree could
    // otherwise call nodeTicked().
    m_ticking = true;
    buildTree();
    m_ticking = false;
    return true;
}

void TickTreeWindow::itemChanged(QTreeWidgetItem *item)
{
    // A nodeTicked() that changes other nodes' ticks re-enters here unless it sets m_ticking
    // first.
    if (!m_ticking)
        nodeTicked(item);
}
