#include "modNavigation.h"

#include "CodePage.h"
#include "DbError.h"
#include "MessageSource.h"
#include "NavigationTree.h"
#include "NodeKey.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "RowSet.h"
#include "StyleIcons.h"
#include "clsConnection.h"
#include "clsQueryDataAccess.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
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

QString text(const RowSet &rs, int row, int field)
{
    return TrimSpaces(rs.valueAt(row, field).toString());
}

void addLibraries(Builder &b, clsQueryDataAccess &data, bool traditional, bool withTypes, TypeNodes when)
{
    QTreeWidgetItem *librarySet = b.node(NodeKey::branch(NodeKey::Kind::Library));
    // The types every library may hold, with their numbers folded once for matching.
    auto types = std::make_shared<QList<NavigationTree::TypeEntry>>();
    QHash<QString, int> typeByNo;   // folded number -> position
    QSet<QString> twice;            // folded numbers two types carry
    if (withTypes) {
        const RowSet &rs = *data.QueryRecordEx(
            QStringLiteral("SELECT QuestionTypeNo, QuestionTypeName FROM t_QuestionType ORDER BY SysID"));
        const int no = rs.requireField(QStringLiteral("QuestionTypeNo"));
        const int name = rs.requireField(QStringLiteral("QuestionTypeName"));
        for (int r = 0; r < rs.recordCount(); ++r) {
            const QString typeNo = text(rs, r, no);
            const QString folded = typeNo.toLower();
            if (typeByNo.contains(folded))
                twice.insert(folded);
            else
                typeByNo.insert(folded, types->size());
            types->append({typeNo, text(rs, r, name)});
        }
    }
    const NavigationTree::TypeTable table = types;

    // Parents come before their children: ordered by depth.
    const QString order = traditional ? QStringLiteral(" ORDER BY Level")
                                      : QStringLiteral(" ORDER BY Level, QuestionLibraryNo");
    const RowSet &rs = *data.QueryRecordEx(QStringLiteral("SELECT QuestionLibraryNo, QuestionLibraryName, Level, "
                                                          "ParentNode, ContainQuestionType FROM t_QuestionLibrary")
                                           + order);
    const int noField = rs.requireField(QStringLiteral("QuestionLibraryNo"));
    const int nameField = rs.requireField(QStringLiteral("QuestionLibraryName"));
    const int levelField = rs.requireField(QStringLiteral("Level"));
    const int parentField = rs.requireField(QStringLiteral("ParentNode"));
    const int typesField = rs.requireField(QStringLiteral("ContainQuestionType"));
    for (int r = 0; r < rs.recordCount(); ++r) {
        const QString no = text(rs, r, noField);
        const int level = rs.valueAt(r, levelField).toInt();
        const NodeKey key = NodeKey::library(no, level);
        QTreeWidgetItem *library = level == 2
            ? b.add(librarySet, key, text(rs, r, nameField), NavigationTree::LibraryImage)
            : b.add(NodeKey::library(text(rs, r, parentField), level - 1), key, text(rs, r, nameField),
                    NavigationTree::LibraryImage);
        if (!withTypes)
            continue;
        // The library's list, each whole item matched once, in the order of the type table.
        QList<int> contained;
        for (const QString &item : rs.valueAt(r, typesField).toString().split(QLatin1Char(',')))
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
            b.addLeaf(library, NodeKey::questionType(no, table->at(at).no, level + 1), table->at(at).name,
                      NavigationTree::QuestionTypeImage);
    }
}

void addGroups(Builder &b, clsQueryDataAccess &data)
{
    QTreeWidgetItem *groupSet = b.node(NodeKey::branch(NodeKey::Kind::UserGroup));
    // Every group with its kind row (FunctionType 7, "GroupType"; ObjectNo "Group_" + GroupNo).
    // The kind row's columns are taken by name, so the flags column needs no quoting here.
    const RowSet &rs = *data.QueryRecordEx(QStringLiteral("SELECT g.GroupNo AS NavGroupNo, g.GroupName AS NavGroupName, "
                                                          "g.ParentNode AS NavParentNode, f.* FROM t_FunctionRight f "
                                                          "LEFT JOIN t_UserGroup g ON f.ObjectNo = 'Group_' || g.GroupNo "
                                                          "WHERE f.FunctionName = ? ORDER BY g.GroupNo"),
                                           {QStringLiteral("GroupType")});
    const int noField = rs.requireField(QStringLiteral("NavGroupNo"));
    const int nameField = rs.requireField(QStringLiteral("NavGroupName"));
    const int parentField = rs.requireField(QStringLiteral("NavParentNode"));
    const int typeField = rs.requireField(QStringLiteral("FunctionType"));
    const int rightField = rs.requireField(QStringLiteral("Right"));

    struct Class {
        QString no, name, parent;
    };
    QList<Class> classes;
    for (int r = 0; r < rs.recordCount(); ++r) {
        if (TrimSpaces(rs.valueAt(r, typeField).toString()) != QLatin1String("7"))
            continue;
        // A kind row whose group is gone names no group: passed over.
        if (rs.valueAt(r, noField).isNull())
            continue;
        const QString no = text(rs, r, noField);
        const QString name = text(rs, r, nameField);
        QString kind = rs.valueAt(r, rightField).toString();
        while (kind.endsWith(QLatin1Char(' ')))
            kind.chop(1);
        if (kind.startsWith(QLatin1String("100")) || kind.startsWith(QLatin1String("111"))
            || kind.startsWith(QLatin1String("001"))) {
            const bool builtIn = no == QLatin1String("001") || no == QLatin1String("002");
            b.add(groupSet, NodeKey::group(builtIn ? NodeKey::Kind::UserGroup : NodeKey::Kind::Grade, no), name,
                  NavigationTree::UserGroupImage);
        } else if (kind.startsWith(QLatin1String("010"))) {
            const QString parent = text(rs, r, parentField);
            if (!parent.isEmpty())
                classes.append({no, name, parent});
        }
    }
    // Classes after every grade, so a class finds its grade whatever the numbers.
    for (const Class &cl : std::as_const(classes))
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

    clsConnection *c = g_Connection;
    clsQueryDataAccess data;
    bool openedHere = false;
    bool ok = true;
    QString failure;   // what went wrong when it is no fault of the data
    {
        Builder b(tree);
        try {
            if (!c)
                throw BuildFault("no connection");
            openedHere = !c->isOpen();
            failure = c->OpenConnection();
            if (!c->isOpen())
                throw BuildFault("connection refused");
            failure.clear();
            data.OpenConnection();

            b.add(QString(), QStringLiteral("Root_Root_0"), treeText("RootNode"),
                  traditional ? RootImage950 : RootImage936);
            if (content != TreeContent::UserGroups) {
                b.add(QStringLiteral("Root_Root_0"), QStringLiteral("Root_Library_1"),
                      treeText("LibrarySet"), LibrarySetImage);
                addLibraries(b, data, traditional, content != TreeContent::Libraries, types);
            }
            if (content == TreeContent::UserGroups || content == TreeContent::Full) {
                b.add(QStringLiteral("Root_Root_0"), QStringLiteral("Root_UserGroup_1"),
                      treeText("UserGroupSet"), UserGroupSetImage);
                addGroups(b, data);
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
    // The connection is closed unless it was open before (an operation of the caller holds it).
    if (c && openedHere)
        data.Disconnection();
    if (!ok)
        Prompt::message(failure.isEmpty() ? buildFailureText() : failure,
                        MessageSource::sharedText(QStringLiteral("InformationFormCaption")),
                        Prompt::Icon::Information);
    return ok;
}

} // namespace modNavigation
