/*
 * Lets the user tick one library in a tree and hands back its number. The constructor fills the
 * tree from the database and indexes the nodes by lower-case number; each tick then goes through
 * nodeChanged, which keeps a single box ticked and records the number in m_result. exec copies
 * m_result into g_ReturnLibraryName before and after the showing, so a caller who wants a library
 * ticked at the start must set that field and call g_CheckNode first, as Select does.
 */
#include "frmSelectLibrary.h"

#include "AppContext.h"
#include "DbError.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "clsQuestionLibrary.h"
#include "modLanguage.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int KeyRole = Qt::UserRole + 1;
const QString kKeyPrefix = QStringLiteral("A_");

// Cuts the prefix off the node's key: "A_17" gives "17", a null item gives "".
QString numberOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, KeyRole).toString().mid(kKeyPrefix.size()) : QString();
}

} // namespace

frmSelectLibrary::frmSelectLibrary(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectLibrary"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QStringLiteral("Select Question  Library"));

    tvwQuestionLibrary = new QTreeWidget(this);
    tvwQuestionLibrary->setObjectName(QStringLiteral("tvwQuestionLibrary"));
    tvwQuestionLibrary->setHeaderHidden(true);
    tvwQuestionLibrary->setUniformRowHeights(true);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("tdbctn"));
    bar->setFixedHeight(33);
    cmdSelect = new QPushButton(QStringLiteral("Select"), bar);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    cmdSelect->setDefault(true);
    cmdExit = new QPushButton(QStringLiteral("Close"), bar);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdSelect->setFixedSize(77, 25);
    cmdExit->setFixedSize(83, 25);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 4, 0, 4);
    barLayout->setSpacing(0);
    barLayout->addStretch();
    barLayout->addWidget(cmdSelect);
    barLayout->addWidget(cmdExit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tvwQuestionLibrary, 1);
    layout->addWidget(bar);
    // Never narrower than its two buttons.
    setMinimumWidth(cmdSelect->width() + cmdExit->width());
    resize(320, 400);

    connect(cmdSelect, &QPushButton::clicked, this, [this] { accept(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] {
        // Both are cleared because exec copies m_result over g_ReturnLibraryName once the dialog
        // has closed; a number left in m_result would come back as the result.
        m_result.clear();
        g_ReturnLibraryName.clear();
        reject();
    });
    connect(tvwQuestionLibrary, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { nodeChanged(item); });

    fillTree();
    // A failed text lookup must not keep the dialog from opening; buttons not yet reached keep
    // their English captions.
    try {
        modLanguage::ApplyButtonTexts(this);
    } catch (const std::exception &) {
    }
}

void frmSelectLibrary::fillTree()
{
    tvwQuestionLibrary->clear();
    m_nodes.clear();
    m_ticked = nullptr;
    QList<clsQuestionLibrary::LibraryNode> rows;
    try {
        rows = clsQuestionLibrary::GetLibraryName();
    } catch (const DbError &e) {
        // With or without a message the tree stays empty, and the dialog can still be opened and
        // closed.
        if (!e.description().isEmpty())
            Prompt::critical(e.description(), g_AppTitle, this);
        return;
    }
    // Parents come before their children (ordered by level). A library whose parent is missing
    // is shown at the top, so every library can be picked.
    QList<QTreeWidgetItem *> roots;
    m_ticking = true;
    for (const clsQuestionLibrary::LibraryNode &row : std::as_const(rows)) {
        // Level 2 is the top of this tree. For other levels the lookup gives null when the parent
        // has no node yet, which is why the order of the rows matters.
        QTreeWidgetItem *parent = row.level == 2 ? nullptr : m_nodes.value(row.parent.toLower());
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem();
        if (!parent)
            roots.append(item);
        item->setText(0, row.name);
        item->setData(0, KeyRole, kKeyPrefix + row.no);
        item->setData(0, NavigationTree::NodeImageRole, NavigationTree::LibraryImage);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        m_nodes.insert(row.no.toLower(), item);
    }
    tvwQuestionLibrary->addTopLevelItems(roots);
    m_ticking = false;
}

QTreeWidgetItem *frmSelectLibrary::node(const QString &libraryNo) const
{
    return m_nodes.value(libraryNo.trimmed().toLower());
}

// Runs for any change to a node, but acts on a new tick only. With A ticked and B clicked, A is
// unticked while m_ticking is set, so the nested call returns at once, and B becomes the result.
void frmSelectLibrary::nodeChanged(QTreeWidgetItem *item)
{
    if (m_ticking || !item || item->checkState(0) != Qt::Checked)
        return;   // an untick keeps the library ticked last
    m_ticking = true;
    if (m_ticked && m_ticked != item)
        m_ticked->setCheckState(0, Qt::Unchecked);
    m_ticking = false;
    m_ticked = item;
    m_result = numberOf(item);
    g_ReturnLibraryName = m_result;
}

// Looks for the number first, ignoring case, and then for a name, which must match exactly.
void frmSelectLibrary::g_CheckNode()
{
    const QString wanted = g_ReturnLibraryName.trimmed();
    if (wanted.isEmpty())
        return;
    QTreeWidgetItem *item = node(wanted);
    if (!item) {
        // A name ticks its library only when no other library carries it.
        for (QTreeWidgetItem *candidate : std::as_const(m_nodes)) {
            if (candidate->text(0) != wanted)
                continue;
            if (item) {
                // A second library with this name makes the choice ambiguous, so nothing is
                // ticked.
                item = nullptr;
                break;
            }
            item = candidate;
        }
    }
    if (!item)
        return;
    // The tick runs nodeChanged, which fills m_result; that is how the preset survives the start
    // of exec.
    item->setCheckState(0, Qt::Checked);
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    tvwQuestionLibrary->scrollToItem(item);
    tvwQuestionLibrary->setCurrentItem(item);
}

int frmSelectLibrary::exec()
{
    // A result belongs to this showing: only a ticked node gives one.
    g_ReturnLibraryName = m_result;
    const int r = QDialog::exec();
    g_ReturnLibraryName = m_result;
    return r;
}

QString frmSelectLibrary::Select(QWidget *parent, const QString &caption, const QString &libraryNo)
{
    frmSelectLibrary dlg(parent);
    dlg.setWindowTitle(caption);
    if (!libraryNo.trimmed().isEmpty()) {
        dlg.g_ReturnLibraryName = libraryNo.trimmed();
        dlg.g_CheckNode();
    }
    dlg.exec();
    return dlg.g_ReturnLibraryName;
}

void frmSelectLibrary::keyPressEvent(QKeyEvent *event)
{
    // Esc is the Close button; closing by the window frame keeps the result, as Select does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Goes through the button so that its clearing of the result runs; QDialog's own handling
        // of Esc would only reject and leave m_result in place.
        cmdExit->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
