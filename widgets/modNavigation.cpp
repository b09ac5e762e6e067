#include "modNavigation.h"

#include "CodePage.h"
#include "DbError.h"
#include "MessageSource.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "RowSet.h"
#include "clsConnection.h"
#include "clsQueryDataAccess.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>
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
// into the view once, so a build of thousands of nodes costs one insertion in the view.
class Builder {
public:
    explicit Builder(QTreeWidget *view) : m_view(view) {}
    ~Builder() { attach(); }

    void add(const QString &parentKey, const QString &key, const QString &text, int image)
    {
        const QString lookup = key.toLower();
        if (m_nodes.contains(lookup))
            throw BuildFault("key used twice");
        auto *item = new QTreeWidgetItem;
        item->setText(0, text);
        item->setData(0, NavigationTree::NodeKeyRole, key);
        item->setData(0, NavigationTree::NodeImageRole, image);
        item->setIcon(0, Image(image));
        if (parentKey.isEmpty()) {
            if (m_root) {
                delete item;
                throw BuildFault("second root");
            }
            m_root = item;
        } else {
            QTreeWidgetItem *parent = m_nodes.value(parentKey.toLower());
            if (!parent) {
                delete item;
                throw BuildFault("parent missing");
            }
            parent->addChild(item);
        }
        m_nodes.insert(lookup, item);
    }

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
    QHash<QString, QTreeWidgetItem *> m_nodes;
    bool m_attached = false;
};

QString text(const RowSet &rs, int row, int field)
{
    return TrimSpaces(rs.valueAt(row, field).toString());
}

// The whole items of a comma list, each without spaces around it.
QSet<QString> listItems(const QString &list)
{
    QSet<QString> items;
    for (const QString &item : list.split(QLatin1Char(',')))
        if (const QString t = TrimSpaces(item); !t.isEmpty())
            items.insert(t.toLower());
    return items;
}

void addLibraries(Builder &b, clsQueryDataAccess &data, bool traditional, bool withTypes)
{
    struct Type {
        QString no;
        QString name;
    };
    QList<Type> types;
    if (withTypes) {
        const RowSet &rs = *data.QueryRecordEx(
            QStringLiteral("SELECT QuestionTypeNo, QuestionTypeName FROM t_QuestionType ORDER BY SysID"));
        const int no = rs.requireField(QStringLiteral("QuestionTypeNo"));
        const int name = rs.requireField(QStringLiteral("QuestionTypeName"));
        for (int r = 0; r < rs.recordCount(); ++r)
            types.append({text(rs, r, no), text(rs, r, name)});
    }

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
        const QString key = QStringLiteral("Library_%1_%2").arg(no).arg(level);
        const QString parentKey = level == 2
            ? QStringLiteral("Root_Library_1")
            : QStringLiteral("Library_%1_%2").arg(text(rs, r, parentField)).arg(level - 1);
        b.add(parentKey, key, text(rs, r, nameField), NavigationTree::LibraryImage);
        if (!withTypes)
            continue;
        const QSet<QString> contained = listItems(rs.valueAt(r, typesField).toString());
        if (contained.isEmpty())
            continue;
        for (const Type &t : std::as_const(types))
            if (contained.contains(t.no.toLower()))
                b.add(key, QStringLiteral("QuestionType_%1_%2_%3").arg(no, t.no).arg(level + 1), t.name,
                      NavigationTree::QuestionTypeImage);
    }
}

void addGroups(Builder &b, clsQueryDataAccess &data)
{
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
            b.add(QStringLiteral("Root_UserGroup_1"),
                  QStringLiteral("%1_%2_2").arg(builtIn ? QStringLiteral("UserGroup") : QStringLiteral("Grade"), no),
                  name, NavigationTree::UserGroupImage);
        } else if (kind.startsWith(QLatin1String("010"))) {
            const QString parent = text(rs, r, parentField);
            if (!parent.isEmpty())
                classes.append({no, name, parent});
        }
    }
    // Classes after every grade, so a class finds its grade whatever the numbers.
    for (const Class &cl : std::as_const(classes))
        b.add(QStringLiteral("Grade_%1_2").arg(cl.parent), QStringLiteral("Class_%1_3").arg(cl.no), cl.name,
              NavigationTree::UserGroupImage);
}

} // namespace

QIcon Image(int number)
{
    if (number < 1 || number > ImageCount)
        return QIcon();
    static QList<QIcon> icons;
    if (icons.isEmpty()) {
        QStyle *style = QApplication::style();
        const QStyle::StandardPixmap pictures[ImageCount] = {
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
        for (QStyle::StandardPixmap p : pictures)
            icons.append(style ? style->standardIcon(p) : QIcon());
    }
    return icons.at(number - 1);
}

QString buildFailureText()
{
    return MessageSource::sharedText(QStringLiteral("DataMayBeWrong"));
}

bool BuildNavigationTree(QTreeWidget *tree, bool libraryOnly, bool withQuestionTypes, bool userGroupsOnly)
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
    {
        Builder b(tree);
        try {
            if (!c)
                throw BuildFault("no connection");
            openedHere = !c->isOpen();
            data.OpenConnection();
            if (!c->isOpen())
                throw BuildFault("connection refused");

            b.add(QString(), QStringLiteral("Root_Root_0"), treeText("RootNode"),
                  traditional ? RootImage950 : RootImage936);
            if (!userGroupsOnly) {
                b.add(QStringLiteral("Root_Root_0"), QStringLiteral("Root_Library_1"),
                      treeText("LibrarySet"), LibrarySetImage);
                addLibraries(b, data, traditional, !libraryOnly || withQuestionTypes);
            }
            if (userGroupsOnly || (!libraryOnly && !withQuestionTypes)) {
                b.add(QStringLiteral("Root_Root_0"), QStringLiteral("Root_UserGroup_1"),
                      treeText("UserGroupSet"), UserGroupSetImage);
                addGroups(b, data);
            }
            if (!userGroupsOnly && !libraryOnly && !withQuestionTypes) {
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
        } catch (const DbError &) {
            ok = false;
        } catch (const BuildFault &) {
            ok = false;
        }
        b.attach();
    }
    // The connection is closed unless it was open before (an operation of the caller holds it).
    if (c && openedHere)
        data.Disconnection();
    if (!ok)
        Prompt::message(buildFailureText(), MessageSource::sharedText(QStringLiteral("InformationFormCaption")),
                        Prompt::Icon::Information);
    return ok;
}

} // namespace modNavigation
