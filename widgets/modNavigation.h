#pragma once
#include <QIcon>
#include <QString>

class QTreeWidget;

// The navigation tree: one root, the question libraries with the question types each contains,
// the user groups (built-in groups, grades and their classes), the three paper kinds and help.
// The main window shows the whole tree; other windows fill trees of their own with a part of it.
//
// Node keys are kind, identifier(s) and depth joined by "_" (see NavigationTree.h):
//   Root_Root_0, Root_Library_1, Library_<No>_<Level>, QuestionType_<LibraryNo>_<TypeNo>_<Level+1>,
//   Root_UserGroup_1, UserGroup_<GroupNo>_2, Grade_<GroupNo>_2, Class_<GroupNo>_3,
//   Root_TestPaper_1, TestPaper_Exam_2, TestPaper_Exercise_2, TestPaper_Homework_2,
//   Root_Help_1, Help_Manual_2.
// Nodes carry their key and picture number in the roles of NavigationTree, so the upkeep
// procedures work on a tree built here.
namespace modNavigation {

// Image numbers of the fixed nodes (positions in the main window's image list, 1-based).
constexpr int RootImage936 = 19;
constexpr int RootImage950 = 14;
constexpr int LibrarySetImage = 11;
constexpr int UserGroupSetImage = 3;
constexpr int TestPaperImage = 6;
constexpr int ExerciseImage = 17;
constexpr int HomeworkImage = 16;
constexpr int HelpImage = 10;
constexpr int ManualImage = 12;
constexpr int ImageCount = 19;

// The picture of an image number of the navigation image list (a null icon beyond it).
QIcon Image(int number);

// What a build puts into the tree.
enum class TreeContent {
    Full,                 // libraries with their types, groups, paper kinds and help
    Libraries,            // root and the libraries without types
    LibrariesWithTypes,   // root and the libraries with their types
    UserGroups,           // root and the group branch only
};

// When the question-type nodes of a library are made.
enum class TypeNodes {
    OnExpand,   // when the library is first expanded or one of them is looked up by key
    AtOnce,     // with the library (trees whose every node is ticked or walked at once)
};

// Clears the tree and fills it from the database with the content asked for.
// On a code page other than 936 and 950 the tree stays empty. The rows come from NavigationRows
// (quorin_navigation), one statement per kind of node (libraries, question types, groups). Any failure (database error,
// a parent that is not in the tree, a key used twice) ends the build with the message
// "数据可能有问题,请联系管理员!" titled "系统信息"; nodes added before it stay, and the caller
// carries on. Returns false in that case (callers may ignore the result).
bool BuildNavigationTree(QTreeWidget *tree, TreeContent content, TypeNodes types = TypeNodes::OnExpand);

// The message shown when a build fails.
QString buildFailureText();

} // namespace modNavigation
