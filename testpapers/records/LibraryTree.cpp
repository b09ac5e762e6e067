/*
 * Builds the tree in one pass over the libraries, after reading the question types into a list.
 * Each library row is hung under a parent found by its key among the libraries already added, and
 * its types are added directly after it. The order by level is what makes this work, since a
 * parent must be in the tree before its children. A database error ends the load with a message
 * and a false result, and the nodes added up to then stay in the tree.
 */
#include "LibraryTree.h"

#include "CodePage.h"
#include "DbError.h"
#include "MessageSource.h"
#include "NodeKey.h"
#include "PaperReadScope.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "clsConnection.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace LibraryTree {
namespace {
const QString kSource = QStringLiteral("LibraryTree");
}

bool load(CompositionTree &tree)
{
    tree.clear();
    const int page = CodePage::current();
    // An empty tree counts as a successful load here, so true does not promise that a root exists.
    if (page != CodePage::Simplified && page != CodePage::Traditional)
        return true;
    const bool traditional = page == CodePage::Traditional;
    try {
        PaperReadScope scope(kSource);
        struct Type {
            QString no, name;
            QString folded = no.toLower();   // matched against the library's folded list
        };
        QList<Type> types;
        {
            QSqlQuery q = g_Connection->exec(
                QStringLiteral("SELECT QuestionTypeNo, QuestionTypeName FROM t_QuestionType ORDER BY SysID"), {}, kSource);
            while (q.next())
                types.append({TrimSpaces(q.value(0).toString()), TrimSpaces(q.value(1).toString())});
        }
        const int root = tree.add(-1, QStringLiteral("Root_Root_0"),
                                    MessageSource::text(QStringLiteral("NavigationTree"), QStringLiteral("RootNode")));
        const int librarySet = tree.add(root, QStringLiteral("Root_Library_1"),
                                          MessageSource::text(QStringLiteral("NavigationTree"), QStringLiteral("LibrarySet")));
        QHash<NodeKey, int> libraries;   // key -> node
        // Level must stay the first sort key, or a child could be read before its parent and be
        // refused. The library number as second key applies to the simplified code page only.
        QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT QuestionLibraryNo, QuestionLibraryName, Level, ParentNode, "
                                                        "ContainQuestionType FROM t_QuestionLibrary ORDER BY Level")
                                             + (traditional ? QString() : QStringLiteral(", QuestionLibraryNo")),
                                         {}, kSource);
        while (q.next()) {
            const QString no = TrimSpaces(q.value(0).toString());
            const int level = q.value(2).toInt();
            const NodeKey key = NodeKey::library(no, level);
            int parent = librarySet;
            // Level 2 libraries sit directly under the library set. Others look for the parent
            // number one level up: a level 4 row with parent 0102 needs a library 0102 of level 3.
            // A level below 2 finds no parent and is refused.
            if (level != 2) {
                parent = libraries.value(NodeKey::library(TrimSpaces(q.value(3).toString()), level - 1), -1);
                if (parent < 0)
                    throw DbError(DbError::Other, kSource, QStringLiteral("parent library missing"));
            }
            // Children find their parent by this key, so a second library with the same number and
            // level would make the parent ambiguous.
            if (libraries.contains(key))
                throw DbError(DbError::Other, kSource, QStringLiteral("library key used twice"));
            const int node = tree.add(parent, key.text(), TrimSpaces(q.value(1).toString()));
            libraries.insert(key, node);
            // The stored list is trimmed, folded and freed of empty items: "A, b,,B" becomes a and
            // b.
            QSet<QString> contained;
            for (const QString &item : q.value(4).toString().split(QLatin1Char(',')))
                if (const QString t = TrimSpaces(item); !t.isEmpty())
                    contained.insert(t.toLower());
            // Walking the types rather than the stored list gives each library the same type
            // order, and leaves out numbers that match no known type.
            for (const Type &t : std::as_const(types))
                if (contained.contains(t.folded))
                    tree.add(node, NodeKey::questionType(no, t.no, level + 1).text(), t.name);
        }
        return true;
    } catch (const DbError &e) {
        // A server out of reach or another user's hold is no fault of the bank's data.
        Prompt::message(e.liesElsewhere() ? e.description() : MessageSource::sharedText(QStringLiteral("DataMayBeWrong")),
                        MessageSource::sharedText(QStringLiteral("InformationFormCaption")), Prompt::Icon::Information);
        return false;
    }
}

} // namespace LibraryTree
