#pragma once
#include <QList>
#include <QString>

// What the navigation tree shows, read from the database: the question types, the question
// libraries and the user groups with their kinds. The tree builder (modNavigation, in the widgets)
// turns the rows into nodes; it names no table or column.
//
// A reader holds the shared connection for its lifetime: the constructor opens it when it is not
// open (raising DbError when it cannot be opened: number Unreachable with the connection's own
// text, or Other with no text when there is no connection), the destructor closes it again when it
// was opened here. Each read is one statement; a failed read raises DbError. Texts come back with
// their blanks trimmed.
class NavigationRows {
public:
    struct QuestionType {
        QString no;
        QString name;
    };
    struct Library {
        QString no;
        QString name;
        int level = 0;           // 2 for a library under the library set, one more per step down
        QString parent;          // the number of the library above (level > 2)
        QString containedTypes;  // the stored list of type numbers, as stored
    };
    enum class GroupKind {
        BuiltIn,   // the two built-in groups, "001" and "002"
        Grade,     // any other group of the top level
        Class,     // a group under a grade
    };
    struct Group {
        QString no;
        QString name;
        GroupKind kind = GroupKind::Grade;
        QString parent;          // the grade's number (classes only)
    };

    NavigationRows();
    ~NavigationRows();
    NavigationRows(const NavigationRows &) = delete;
    NavigationRows &operator=(const NavigationRows &) = delete;

    // Every question type, in the order they were made.
    QList<QuestionType> questionTypes();
    // Every library, parents before their children (by depth; within a depth by number unless
    // byDepthOnly, when the database's order of the depth is kept).
    QList<Library> libraries(bool byDepthOnly);
    // The groups the tree shows, by number: a group whose kind code starts "100", "111" or "001"
    // stands at the top (built in or a grade), one whose code starts "010" and that names a grade
    // is a class. A kind row whose group is gone, a class without a grade and any other code are
    // left out.
    QList<Group> groups();

    // A group's kind by its number and stored kind code (FunctionType 7, "GroupType"); false when
    // the code puts the group in no place of the tree.
    static bool kindOf(const QString &groupNo, const QString &kindCode, GroupKind *kind);

private:
    bool m_openedHere = false;
};
