#pragma once
#include "QuestionParts.h"

class RichTextBox;

// The two transfers between a rich box of the question editor and its content buffer.
namespace QuestionPartTransfer {

// Box to buffer: a box holding an embedded object gives its RTF (PlainText "", PictureName kept);
// any other box its plain text exactly as typed (RtfText and PictureName "").
void StorePart(const RichTextBox &box, QuestionPartBuffer &buffer);

// Buffer to box: a non-empty PlainText is shown as plain text, otherwise the RTF (an empty RTF
// leaves the box empty). Never both.
void ShowPart(const QuestionPartBuffer &buffer, RichTextBox &box);

} // namespace QuestionPartTransfer
