#include "UserExchangeWindow.h"

#include "NavigationTree.h"
#include "modLanguage.h"
#include "modNavigation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

QString nodeKindOf(const QString &key)
{
    return key.section(QLatin1Char('_'), 0, 0).toLower();
}

QString nodeNumberOf(const QString &key)
{
    return key.section(QLatin1Char('_'), 1, 1);
}

UserExchangeWindow::UserExchangeWindow(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
    trvGroup = new QTreeWidget(this);
    trvGroup->setObjectName(QStringLiteral("trvGroup"));
    trvGroup->setHeaderHidden(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setValue(0);
    lblProgressBar = new QLabel(this);
    lblProgressBar->setObjectName(QStringLiteral("lblProgressBar"));
}

UserExchangeWindow::~UserExchangeWindow() = default;

void UserExchangeWindow::finish(QPushButton *action, QLayout *above, QWidget *below, bool labelTexts)
{
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(action);
    buttons->addWidget(cmdClose);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(trvGroup, 1);
    if (above)
        layout->addLayout(above);
    layout->addWidget(ProgressBar);
    layout->addWidget(lblProgressBar);
    layout->addLayout(buttons);
    if (below)
        layout->addWidget(below);

    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(trvGroup, &QTreeWidget::itemChanged, this, &UserExchangeWindow::itemChanged);

    setWindowTitle(modLanguage::GetFormCaption(objectName()));
    try {
        modLanguage::ApplyButtonTexts(this);
        if (labelTexts)
            modLanguage::ApplyLabelTexts(this);
    } catch (const std::exception &) {
    }
}

bool UserExchangeWindow::ShowMe(const QString &, const QVariantList &)
{
    show();
    activateWindow();
    // The group branch of the navigation tree with a check box on every node (a failed build
    // says so itself).
    m_ticking = true;
    modNavigation::BuildNavigationTree(trvGroup, false, false, true);
    NavigationTree::makeCheckable(trvGroup);
    trvGroup->expandAll();
    m_ticking = false;
    return true;
}

void UserExchangeWindow::itemChanged(QTreeWidgetItem *item)
{
    if (!m_ticking)
        nodeTicked(item);
}
