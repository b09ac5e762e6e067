#pragma once
#include "DbError.h"

#include <QString>

// An SQLite result code in the classes the program tells apart, with the catalogue's text (the
// same for a statement of the connection and for whole-database work on a file): a full disk, a
// read-only or damaged file, a lock held elsewhere. primary: the engine's own text, kept for codes
// without a text of the program's.
DbError sqliteError(int resultCode, const QString &primary, const QString &source);
