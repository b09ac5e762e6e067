#pragma once
// The plan of a save, shared by the engine's parts: the rows to write, worked out before the
// numbering lock is asked for.
#include "ComposerSupport.h"
#include "clsNewTestPaper.h"

#include <QHash>
#include <QPair>
#include <QSet>

struct clsNewTestPaper::Plan {
    std::vector<DetailRow> rows;
    qint64 wanted = 0;
    double score = 0;
    QString mainLibraryNo;     // of the first chapter that gives the paper a question
    // Rate modes: the header's totals are those of the questions written.
    bool totalsFromRows = false;
    ComposerSupport::TypeCache types;
    QHash<QString, QPair<QString, int>> libraries;   // no (lower case) -> (parent, level)
    QSet<QString> taken;                              // "type|question": none goes in twice

    // Reads the types and the libraries. Raises DbError.
    void load();
    // A chapter's main library (Level 2), found through its parents; "" when there is none.
    QString mainLibraryOf(const QString &chapter) const;
    // Adds the row unless its question is in the paper already.
    bool take(DetailRow row);
};

// What a save asks of one pool: so many questions, written as the template row says (type, score,
// order index); the chapter's number, path and main library come from the section grid row of the
// bucket a question is drawn from.
struct ComposerWant {
    clsNewTestPaper::DetailRow row;
    QString table;
    qint64 count = 0;
    ComposerSupport::Pool *pool = nullptr;
};
