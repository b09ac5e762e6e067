#pragma once
#include <QByteArray>

class QTextDocument;

namespace richtext {

// Writes the document as RTF. The same content always gives the same bytes: fonts and colours are
// numbered in order of first use, every paragraph and every change of character format is written
// the same way, and nothing depends on the time, the machine or the order of a hash.
//
// Text is written in 7-bit ASCII: other characters as \uN with their GBK bytes as the fallback for
// readers without Unicode (or "?" where GBK has none). Pictures, foreign objects and hidden groups
// that came from a read document are written back with the very bytes they were read with; new
// pictures and formulas are written as PNG (\pngblip), a formula with its source in the ignorable
// destination \*\quorinformula right before its picture.
QByteArray writeRtf(const QTextDocument &doc);

} // namespace richtext
