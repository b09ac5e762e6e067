/*
 * Shows a record's rights in five grids, three allow-add boxes and a tree of libraries to tick.
 * bind() attaches the row sets, and the page reports user edits by signals instead of changing the
 * record itself. The library tree and the library grid show the same choice: markLibraries()
 * copies the grid's rows into the ticks, while a tick by the user goes out through nodeChanged().
 * m_marking separates the two directions and has to be set while code changes the tree. Grids are
 * addressed by function type, 1 to 5, which is not the order of the tabs.
 */
#include "RightsPage.h"

#include "GridHelpers.h"
#include "NavigationTree.h"
#include "RecordSetModel.h"
#include "RowSet.h"
#include "TextHelpers.h"
#include "modLanguage.h"
#include "modNavigation.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The columns each grid shows: the display field, the flags its kind has, and for libraries the
// number last (column 10).
QList<RecordSetModel::Column> columnsOf(int functionType)
{
    // Indexed by the function type itself; slot 0 is a filler, so the argument must be 1 to 5.
    static const char *const names[] = {nullptr, "Remark", "QuestionLibraryName", "GroupName", "TestpaperName",
                                        "ExamineName"};
    QList<RecordSetModel::Column> columns{{QString::fromLatin1(names[functionType]), QString(), false, true}};
    // The display field and nine flags make ten columns, 0 to 9, which puts the library number at
    // 10. Papers and exams skip one flag and end up with nine columns.
    for (const char *flag : {"AllowBrowse", "AllowAddNew", "AllowModify", "AllowDelete", "AllowQuery", "AllowImport",
                             "AllowExport", "AllowPrint", "AllowPreview"}) {
        if ((functionType == 4 || functionType == 5) && qstrcmp(flag, "AllowAddNew") == 0)
            continue;   // papers and exams are not added per object
        columns.append({QString::fromLatin1(flag), QString(), true});
    }
    if (functionType == 2)
        columns.append({QStringLiteral("QuestionLibraryNo"), QString(), false, true, false, true});
    return columns;
}

int levelOf(const QTreeWidgetItem *node)
{
    // A missing node or a key without a depth counts as level 0, which libraryNoOf() treats as no
    // library.
    return node ? NavigationTree::keyOf(node).depth().value_or(0) : 0;
}

} // namespace

RightsPage::RightsPage(const QString &windowName, QWidget *parent) : QFrame(parent), m_windowName(windowName)
{
    setObjectName(QStringLiteral("tdbctnRight"));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    auto *boxes = new QHBoxLayout;
    // clicked comes from the user's action and not from setChecked(), so bind() can set the boxes
    // without reporting a change. The lambda reads the three pointers at the time of the click,
    // when they all exist, although the first box is connected before the others are made.
    const auto box = [&](const char *name) {
        auto *b = new QCheckBox(this);
        b->setObjectName(QString::fromLatin1(name));
        boxes->addWidget(b);
        connect(b, &QCheckBox::clicked, this, [this] {
            emit allowAddChanged(chkAddPaper->isChecked(), chkAddGroup->isChecked(), chkAddExamine->isChecked());
        });
        return b;
    };
    chkAddPaper = box("chkAddPaper");
    chkAddGroup = box("chkAddGroup");
    chkAddExamine = box("chkAddExamine");
    boxes->addStretch();
    layout->addLayout(boxes);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    layout->addWidget(SSTab1, 1);
    const auto makeGrid = [&](const char *name, QWidget *owner) {
        auto *g = new QTableView(owner);
        g->setObjectName(QString::fromLatin1(name));
        GridHelpers::GridStyle style;
        style.allowUpdate = true;
        style.alternateRows = false;
        style.markingStyle = 6;
        GridHelpers::InitGridStyle(g, style);
        auto *model = new RecordSetModel(nullptr, g);
        model->attachView(g);
        // Resizing by code raises this flag too, which is why loadWidths() resets it as its last
        // step.
        connect(g->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { m_widthsChanged = true; });
        model->afterCellCommit = [this](int, int) { emit gridEdited(); };
        return g;
    };
    tdbgGroup = makeGrid("tdbgGroup", SSTab1);
    tdbgTestPaper = makeGrid("tdbgTestPaper", SSTab1);
    auto *libraryTab = new QSplitter(SSTab1);
    tvwQuestionLibrary = new QTreeWidget(libraryTab);
    tvwQuestionLibrary->setObjectName(QStringLiteral("tvwQuestionLibrary"));
    tvwQuestionLibrary->setHeaderHidden(true);
    tdbgLibrary = makeGrid("tdbgLibrary", libraryTab);
    tdbgForm = makeGrid("tdbgForm", SSTab1);
    tdbgExamine = makeGrid("tdbgExamine", SSTab1);
    // The order decides the tab numbers: groups 0, papers 1, libraries 2, windows 3, exams 4.
    // LibraryTab is 2, so a page inserted before the libraries must change it. The names serve as
    // titles until applyTexts() replaces them.
    for (auto [page, name] : {std::pair<QWidget *, const char *>{tdbgGroup, "tdbgGroup"}, {tdbgTestPaper, "tdbgTestPaper"},
                              {libraryTab, "tdbgLibrary"}, {tdbgForm, "tdbgForm"}, {tdbgExamine, "tdbgExamine"}})
        SSTab1->addTab(page, QString::fromLatin1(name));
    // bind() marks the tree just when the library tab is in front; otherwise the marking waits for
    // this switch.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == LibraryTab)
            markLibraries();
    });
    connect(tvwQuestionLibrary, &QTreeWidget::itemChanged, this, &RightsPage::nodeChanged);
}

QTableView *RightsPage::grid(int functionType) const
{
    switch (functionType) {
    case 1: return tdbgForm;
    case 2: return tdbgLibrary;
    case 3: return tdbgGroup;
    case 4: return tdbgTestPaper;
    case 5: return tdbgExamine;
    default: return nullptr;
    }
}

void RightsPage::bind(const std::function<RowSet *(int)> &gridOf, bool addPaper, bool addGroup, bool addExamine)
{
    for (int type = 1; type <= 5; ++type) {
        auto *model = qobject_cast<RecordSetModel *>(grid(type)->model());
        RowSet *rows = gridOf(type);
        // The row set goes in before the columns that name its fields, and the texts come last
        // because setColumns() has just replaced the columns. Without a row set the columns stay
        // as they were. A failure in the texts is swallowed so that the remaining grids and the
        // boxes are still filled.
        model->setRowSet(rows);
        if (rows)
            model->setColumns(columnsOf(type));
        try {
            modLanguage::ApplyGridColumnTexts(m_windowName, grid(type));
        } catch (const std::exception &) {
        }
    }
    chkAddPaper->setChecked(addPaper);
    chkAddGroup->setChecked(addGroup);
    chkAddExamine->setChecked(addExamine);
    if (SSTab1->currentIndex() == LibraryTab)
        markLibraries();
}

void RightsPage::buildLibraryTree()
{
    // Giving a node its first check state raises itemChanged. Without the flag nodeChanged() would
    // report the libraries as unticked while the tree is being built.
    m_marking = true;
    modNavigation::BuildNavigationTree(tvwQuestionLibrary, modNavigation::TreeContent::Libraries);
    // Only libraries are ticked; the root nodes carry no box.
    for (QTreeWidgetItemIterator it(tvwQuestionLibrary); *it; ++it) {
        if (!libraryNoOf(*it).isEmpty()) {
            (*it)->setFlags((*it)->flags() | Qt::ItemIsUserCheckable);
            (*it)->setCheckState(0, Qt::Unchecked);
        } else {
            (*it)->setFlags((*it)->flags() & ~Qt::ItemIsUserCheckable);
        }
    }
    tvwQuestionLibrary->expandAll();
    m_marking = false;
}

void RightsPage::markLibraries()
{
    // Keeps the ticks set below from going out as libraryTicked or libraryUnticked, which would
    // send the record's own rows back to it as edits.
    m_marking = true;
    // Root nodes are passed over, because setting a check state would give them a box.
    for (QTreeWidgetItemIterator it(tvwQuestionLibrary); *it; ++it)
        if (!libraryNoOf(*it).isEmpty())
            (*it)->setCheckState(0, Qt::Unchecked);
    auto *model = qobject_cast<RecordSetModel *>(tdbgLibrary->model());
    RowSet *rows = model ? model->rowSet() : nullptr;
    if (rows) {
        const int number = rows->requireField(QStringLiteral("QuestionLibraryNo"));
        const int name = rows->requireField(QStringLiteral("QuestionLibraryName"));
        for (int row = 0; row < rows->recordCount(); ++row) {
            const QString no = NzText(rows->valueAt(row, number));
            // The whole tree is searched for each row, up to the first node with that number. A
            // row whose library is not in the tree keeps its stored name and ticks nothing.
            for (QTreeWidgetItemIterator it(tvwQuestionLibrary); *it; ++it) {
                if (libraryNoOf(*it) == no && !no.isEmpty()) {
                    rows->setValueAt(row, name, GetLibraryPath(*it));
                    (*it)->setCheckState(0, Qt::Checked);
                    break;
                }
            }
        }
    }
    m_marking = false;
}

void RightsPage::nodeChanged(QTreeWidgetItem *item, int column)
{
    // itemChanged also fires for texts and for changes made by code; just the user's changes in
    // the first column go further.
    if (m_marking || column != 0)
        return;
    const QString no = libraryNoOf(item);
    if (no.isEmpty()) {
        item->setSelected(false);
        return;
    }
    // A tick sends the path along because the new grid row displays it; to remove a row the number
    // is enough.
    if (item->checkState(0) == Qt::Checked)
        emit libraryTicked(no, GetLibraryPath(item));
    else
        emit libraryUnticked(no);
}

QString RightsPage::GetLibraryPath(const QTreeWidgetItem *node)
{
    if (!node)
        return {};
    // For a level 3 node "Algebra" under "Maths" the result is "Maths→Algebra". The parent is
    // tested as well, since a top-level item has none.
    if (levelOf(node) == 3 && node->parent())
        return node->parent()->text(0) + QStringLiteral("→") + node->text(0);
    return node->text(0);
}

QString RightsPage::libraryNoOf(const QTreeWidgetItem *node)
{
    // Level and kind must both fit: "Library_101_2" gives "101", while "Library_101_1" gives an
    // empty string, as does a node of another kind at level 2.
    if (!node || levelOf(node) <= 1)
        return {};
    const NodeKey key = NavigationTree::keyOf(node);
    return key.is(NodeKey::Kind::Library) ? key.id() : QString();
}

void RightsPage::loadWidths()
{
    for (int type = 1; type <= 5; ++type)
        GridHelpers::LoadGridColumnWidths(m_windowName, grid(type));
    m_widthsChanged = false;
}

// The changed flag stays set after saving; loadWidths() is what clears it.
void RightsPage::saveWidths()
{
    for (int type = 1; type <= 5; ++type)
        GridHelpers::SaveGridColumnWidths(m_windowName, grid(type));
}

void RightsPage::applyTexts()
{
    // Wrapped around each call separately, so that a failure for the tab titles or one grid does
    // not keep the others from getting their texts.
    const auto attempt = [](const std::function<void()> &apply) {
        try {
            apply();
        } catch (const std::exception &) {
        }
    };
    attempt([this] { modLanguage::ApplySSTabTexts(m_windowName, SSTab1); });
    for (int type = 1; type <= 5; ++type)
        attempt([this, type] { modLanguage::ApplyGridColumnTexts(m_windowName, grid(type)); });
}
