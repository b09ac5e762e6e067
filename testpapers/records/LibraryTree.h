#pragma once
#include "CompositionTree.h"

// The library tree of the paper windows read from the database: the root, the library set, every
// library under its parent (by level) and, under each library, the question types it holds, in the
// order of the types' list. On a code page other than 936 and 950 the tree stays empty.
namespace LibraryTree {

// Fills tree anew. False (after telling the user) when the libraries do not form a tree or cannot
// be read.
bool load(CompositionTree &tree);

} // namespace LibraryTree
