#pragma once
#include <QString>
#include <functional>

// How record classes, which link the data layer only, keep the main window's navigation tree in
// step after their saves and deletes. The UI layer's tree helpers (NavigationTree) install the
// procedures when a tree is registered; until then every call does nothing and answers true.
// Keys and kinds are those of NavigationTree.h ("Library_0012_3", kind "library").
namespace NavigationUpkeep {

struct Procedures {
    std::function<bool(const QString &kind, const QString &parentKey, const QString &key, const QString &text)> add;
    std::function<bool(const QString &kind, const QString &key, const QString &text)> setText;
    std::function<bool(const QString &kind, const QString &newParentKey, const QString &key, const QString &newKey)>
        move;
    std::function<bool(const QString &key)> remove;
};

void install(Procedures procedures);

bool AddNavigationNode(const QString &kind, const QString &parentKey, const QString &key, const QString &text);
bool SetNavigationNodeText(const QString &kind, const QString &key, const QString &text);
bool MoveNavigationNode(const QString &kind, const QString &newParentKey, const QString &key, const QString &newKey);
bool RemoveNavigationNode(const QString &key);

} // namespace NavigationUpkeep
