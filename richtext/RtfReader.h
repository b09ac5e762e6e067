#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

class QTextDocument;

namespace richtext {

struct ReadOptions {
    // Metafile pictures are drawn through a separate converter process; off, they show a
    // placeholder of their size (their bytes are kept all the same).
    bool drawMetafiles = true;
    // Group nesting deeper than this is not read as structure: from there on the input is kept
    // as visible text.
    int maxDepth = 400;
    // Largest picture (decoded bytes) read; a larger one keeps its bytes but shows a placeholder.
    qsizetype maxPictureBytes = 32 * 1024 * 1024;
    // Page of text that is no RTF and not UTF-8 either.
    int fallbackCodePage = 936;
    // Size of text whose RTF names none (RTF's own default is 12 points).
    int defaultHalfPoints = 24;
};

struct ReadReport {
    bool isRtf = false;     // the input began as RTF
    bool sound = true;      // everything was read as RTF
    QString problem;        // what was not sound, in English for the log
    qsizetype soundUpTo = 0;  // bytes read as RTF before the first unsound spot
};

// Replaces the document's content by the RTF. Reads as far as the input is sound; an input
// that is not RTF at all becomes its text, and what follows an unsound spot (groups nested
// beyond reason, text after the document's last group) is kept as visible text, so nothing is
// silently lost. Never fails; memory stays bounded by the input's size.
ReadReport readRtf(const QByteArray &rtf, QTextDocument *doc, const ReadOptions &options = ReadOptions());

// A hook that draws our formula source into a picture (set by the formula module so the reader
// can rebuild a formula whose picture is missing).
using FormulaPainter = std::function<QByteArray(const QString &source)>;   // PNG bytes
void setFormulaPainter(FormulaPainter painter);
QByteArray paintFormula(const QString &source);

} // namespace richtext
