#pragma once
#include "RtfReader.h"

#include <QByteArray>

class QTextDocument;

namespace richtext {

// The stored RTF of one rich part and the document it was read into. Saving a part that has not
// been changed since it was loaded gives back the stored bytes exactly, whatever they hold (the
// writer's own form, another program's RTF, parts the reader did not understand); a changed part
// is written afresh by writeRtf. "Changed" means the document now writes differently from the way
// it wrote right after loading, so an edit that is undone again counts as no change.
class RichTextPart {
public:
    // Reads the RTF into the document and remembers it.
    ReadReport load(const QByteArray &rtf, QTextDocument *doc, const ReadOptions &options = ReadOptions());
    // Forgets the stored RTF: the next save writes the document afresh.
    void clear();

    bool isUnchanged(const QTextDocument &doc) const;
    QByteArray save(const QTextDocument &doc) const;

    const QByteArray &original() const { return m_original; }
    bool hasOriginal() const { return m_loaded; }

private:
    QByteArray m_original;
    QByteArray m_asWritten;   // the document written right after loading
    bool m_loaded = false;
};

} // namespace richtext
