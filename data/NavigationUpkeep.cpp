/*
 * Passes node changes on to the procedures last given to install(); each is tested on its own, and
 * where one is missing the call does nothing and answers true.
 */
#include "NavigationUpkeep.h"

namespace NavigationUpkeep {

namespace {
Procedures &installed()
{
    static Procedures p;
    return p;
}
} // namespace

void install(Procedures procedures)
{
    // Replaces the whole set, so a procedure left empty in the new one is no longer called.
    installed() = std::move(procedures);
}

bool AddNavigationNode(const QString &kind, const QString &parentKey, const QString &key, const QString &text)
{
    return installed().add ? installed().add(kind, parentKey, key, text) : true;
}

bool SetNavigationNodeText(const QString &kind, const QString &key, const QString &text)
{
    return installed().setText ? installed().setText(kind, key, text) : true;
}

bool MoveNavigationNode(const QString &kind, const QString &newParentKey, const QString &key, const QString &newKey)
{
    return installed().move ? installed().move(kind, newParentKey, key, newKey) : true;
}

bool RemoveNavigationNode(const QString &key)
{
    return installed().remove ? installed().remove(key) : true;
}

} // namespace NavigationUpkeep
