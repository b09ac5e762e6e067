#pragma once
// Stored rich question parts (RTF) as document paragraphs, for every document the program writes
// from questions (the question export, the paper document).
#include "DocxModel.h"
#include "RichContent.h"

#include <QByteArray>
#include <vector>

class QTextImageFormat;

namespace exchange {

// The RTF of a rich part read by the rich-text layer and turned into paragraphs: text runs with
// their formatting, line breaks, pictures and formulas. Our formula objects become Word's math
// built from their source (their picture where the source cannot be expressed); pictures and
// foreign objects become their picture, PNG and JPEG kept byte for byte, other kinds (bitmaps,
// metafiles) drawn and written as PNG. Never fails: an empty or unreadable part gives one empty
// paragraph, text that is no RTF its text. Safe to call from any thread.
std::vector<docx::Block> richPartBlocks(const QByteArray &rtf);

// What an object of a document read by the rich-text layer is, for documentBlocks.
EmbeddedObject richTextObject(const QTextImageFormat &format);

} // namespace exchange
