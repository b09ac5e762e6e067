#include "modNavigation.h"

#include "CodePage.h"
#include "DbError.h"
#include "MessageSource.h"
#include "NavigationRows.h"
#include "NavigationTree.h"
#include "NodeKey.h"
#include "Prompt.h"
#include "StyleIcons.h"
#include "TextHelpers.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

namespace modNavigation {
namespace {

// A fault of the data that stops the build (a parent missing, a key used twice).
struct BuildFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The fixed nodes' texts, from the catalogue in the workstation's script.
QString treeText(const char *key)
{
    return MessageSource::text(QStringLiteral("NavigationTree"), QLatin1String(key));
}

// Adds nodes under parents found by key. The whole tree is built below a detached root and put
// into the view once, so a build of thousands of nodes costs one insertion in the view. Keys are
// looked up without regard to case and without being folded.
class Builder {
public:
    explicit Builder(QTreeWidget *view) : m_view(view) {}
    ~Builder() { attach(); }

    QTreeWidgetItem *add(const NodeKey &parentKey, const NodeKey &key, const QString &text, int image)
    {
        QTreeWidgetItem *parent = nullptr;
        if (!parentKey.isEmpty()) {
            parent = m_nodes.value(parentKey);
            if (!parent)
                throw BuildFault("parent missing");
        }
        return add(parent, key, text, image);
    }

    QTreeWidgetItem *add(const QString &parentKey, const QString &key, const QString &text, int image)
    {
        return add(NodeKey(parentKey), NodeKey(key), text, image);
    }

    // parent null: the root.
    QTreeWidgetItem *add(QTreeWidgetItem *parent, const NodeKey &key, const QString &text, int image)
    {
        if (!parent && m_root)
            throw BuildFault("second root");
        QTreeWidgetItem *&slot = m_nodes[key];
        if (slot)
            throw BuildFault("key used twice");
        QTreeWidgetItem *item = NavigationTree::newNode(key, text, image);
        slot = item;
        if (parent)
            parent->addChild(item);
        else
            m_root = item;
        return item;
    }

    // A node no other node names as its parent (a question type): kept out of the key index.
    void addLeaf(QTreeWidgetItem *parent, const NodeKey &key, const QString &text, int image)
    {
        parent->addChild(NavigationTree::newNode(key, text, image));
    }

    QTreeWidgetItem *node(const NodeKey &key) const { return m_nodes.value(key); }

    // Puts what was built into the view (once) and expands the root.
    void attach()
    {
        if (!m_root || m_attached || !m_view)
            return;
        m_attached = true;
        m_view->addTopLevelItem(m_root);
        m_root->setExpanded(true);
    }

private:
    QTreeWidget *m_view;
    QTreeWidgetItem *m_root = nullptr;
    QHash<NodeKey, QTreeWidgetItem *> m_nodes;
    bool m_attached = false;
};

void addLibraries(Builder &b, NavigationRows &rows, bool traditional, bool withTypes, TypeNodes when)
{
    QTreeWidgetItem *librarySet = b.node(NodeKey::branch(NodeKey::Kind::Library));
    // The types every library may hold, with their numbers folded once for matching.
    auto types = std::make_shared<QList<NavigationTree::TypeEntry>>();
    QHash<QString, int> typeByNo;   // folded number -> position
    QSet<QString> twice;            // folded numbers two types carry
    if (withTypes) {
        for (const NavigationRows::QuestionType &type : rows.questionTypes()) {
            const QString folded = type.no.toLower();
            if (typeByNo.contains(folded))
                twice.insert(folded);
            else
                typeByNo.insert(folded, types->size());
            types->append({type.no, type.name});
        }
    }
    const NavigationTree::TypeTable table = types;

    // Parents come before their children: ordered by depth.
    for (const NavigationRows::Library &row : rows.libraries(traditional)) {
        const NodeKey key = NodeKey::library(row.no, row.level);
        QTreeWidgetItem *library = row.level == 2
            ? b.add(librarySet, key, row.name, NavigationTree::LibraryImage)
            : b.add(NodeKey::library(row.parent, row.level - 1), key, row.name, NavigationTree::LibraryImage);
        if (!withTypes)
            continue;
        // The library's list, each whole item matched once, in the order of the type table.
        QList<int> contained;
        for (const QString &item : row.containedTypes.split(QLatin1Char(',')))
            if (const QString t = TrimSpaces(item).toLower(); !t.isEmpty()) {
                // Two types of one number would give two nodes of one key.
                if (twice.contains(t))
                    throw BuildFault("key used twice");
                if (const int at = typeByNo.value(t, -1); at >= 0 && !contained.contains(at))
                    contained.append(at);
            }
        if (contained.isEmpty())
            continue;
        std::sort(contained.begin(), contained.end());
        if (when == TypeNodes::OnExpand) {
            NavigationTree::deferTypes(library, table, std::move(contained));
            continue;
        }
        for (int at : std::as_const(contained))
            b.addLeaf(library, NodeKey::questionType(row.no, table->at(at).no, row.level + 1), table->at(at).name,
                      NavigationTree::QuestionTypeImage);
    }
}

void addGroups(Builder &b, NavigationRows &rows)
{
    QTreeWidgetItem *groupSet = b.node(NodeKey::branch(NodeKey::Kind::UserGroup));
    QList<NavigationRows::Group> classes;
    for (const NavigationRows::Group &g : rows.groups()) {
        switch (g.kind) {
        case NavigationRows::GroupKind::BuiltIn:
            b.add(groupSet, NodeKey::group(NodeKey::Kind::UserGroup, g.no), g.name, NavigationTree::UserGroupImage);
            break;
        case NavigationRows::GroupKind::Grade:
            b.add(groupSet, NodeKey::group(NodeKey::Kind::Grade, g.no), g.name, NavigationTree::UserGroupImage);
            break;
        case NavigationRows::GroupKind::Class:
            classes.append(g);
            break;
        }
    }
    // Classes after every grade, so a class finds its grade whatever the numbers.
    for (const NavigationRows::Group &cl : std::as_const(classes))
        b.add(NodeKey::group(NodeKey::Kind::Grade, cl.parent), NodeKey::group(NodeKey::Kind::Class, cl.no), cl.name,
              NavigationTree::UserGroupImage);
}

} // namespace

QIcon Image(int number)
{
    if (number < 1 || number > ImageCount)
        return QIcon();
    static const QStyle::StandardPixmap pictures[ImageCount] = {
        QStyle::SP_ComputerIcon,            // 1
        QStyle::SP_DirClosedIcon,           // 2 library
        QStyle::SP_DirHomeIcon,             // 3 user groups
        QStyle::SP_DirLinkIcon,             // 4 group, grade, class
        QStyle::SP_FileDialogNewFolder,     // 5
        QStyle::SP_FileDialogDetailedView,  // 6 papers, exam
        QStyle::SP_FileDialogStart,         // 7
        QStyle::SP_FileDialogEnd,           // 8
        QStyle::SP_FileDialogToParent,      // 9
        QStyle::SP_DialogHelpButton,        // 10 help
        QStyle::SP_DriveHDIcon,             // 11 library set
        QStyle::SP_FileDialogInfoView,      // 12 manual
        QStyle::SP_DesktopIcon,             // 13
        QStyle::SP_ComputerIcon,            // 14 root (950)
        QStyle::SP_FileIcon,                // 15 question type
        QStyle::SP_FileDialogContentsView,  // 16 homework
        QStyle::SP_FileDialogListView,      // 17 exercise
        QStyle::SP_FileLinkIcon,            // 18
        QStyle::SP_ComputerIcon,            // 19 root (936)
    };
    return StyleIcons::standard(pictures[number - 1]);
}

QString buildFailureText()
{
    return MessageSource::sharedText(QStringLiteral("DataMayBeWrong"));
}

bool BuildNavigationTree(QTreeWidget *tree, TreeContent content, TypeNodes types)
{
    if (!tree)
        return false;
    tree->clear();
    const int page = CodePage::current();
    if (page != CodePage::Simplified && page != CodePage::Traditional)
        return true;
    const bool traditional = page == CodePage::Traditional;

    bool ok = true;
    QString failure;   // what went wrong when it is no fault of the data
    {
        Builder b(tree);
        std::optional<NavigationRows> rows;
        try {
            rows.emplace();
            b.add(QString(), QStringLiteral("Root_Root_0"), treeText("RootNode"),
                  traditional ? RootImage950 : RootImage936);
            if (content != TreeContent::UserGroups) {
                b.add(QStringLiteral("Root_Root_0"), QStringLiteral("Root_Library_1"),
                      treeText("LibrarySet"), LibrarySetImage);
                addLibraries(b, *rows, traditional, content != TreeContent::Libraries, types);
            }
            if (content == TreeContent::UserGroups || content == TreeContent::Full) {
                b.add(QStringLiteral("Root_Root_0"), QStringLiteral("Root_UserGroup_1"),
                      treeText("UserGroupSet"), UserGroupSetImage);
                addGroups(b, *rows);
            }
            if (content == TreeContent::Full) {
                const QString root = QStringLiteral("Root_Root_0");
                const QString papers = QStringLiteral("Root_TestPaper_1");
                b.add(root, papers, treeText("TestPaperSet"), TestPaperImage);
                b.add(papers, QStringLiteral("TestPaper_Exam_2"), treeText("Exam"),
                      TestPaperImage);
                b.add(papers, QStringLiteral("TestPaper_Exercise_2"), treeText("Exercise"),
                      ExerciseImage);
                b.add(papers, QStringLiteral("TestPaper_Homework_2"), treeText("Homework"),
                      HomeworkImage);
                b.add(root, QStringLiteral("Root_Help_1"), treeText("Help"), HelpImage);
                b.add(QStringLiteral("Root_Help_1"), QStringLiteral("Help_Manual_2"),
                      treeText("Manual"), ManualImage);
            }
        } catch (const DbError &e) {
            ok = false;
            if (e.liesElsewhere())
                failure = e.description();
        } catch (const BuildFault &) {
            ok = false;
        }
        b.attach();
    }
    NavigationTree::setIconProvider(&Image);
    NavigationTree::makeTypesOnExpand(tree);
    if (!ok)
        Prompt::message(failure.isEmpty() ? buildFailureText() : failure,
                        MessageSource::sharedText(QStringLiteral("InformationFormCaption")),
                        Prompt::Icon::Information);
    return ok;
}

} // namespace modNavigation
