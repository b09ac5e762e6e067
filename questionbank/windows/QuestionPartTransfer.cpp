/*
 * Moves one question part between its rich box and its buffer; storing leaves at most one of plain
 * text and RTF filled, and showing picks the form by which one that is.
 */
#include "QuestionPartTransfer.h"

#include "RichTextBox.h"

namespace QuestionPartTransfer {

void StorePart(const RichTextBox &box, QuestionPartBuffer &buffer)
{
    if (box.objectCount() > 0) {
        buffer.RtfText = box.TextRTF();
        buffer.PlainText.clear();
        return;
    }
    buffer.PlainText = box.Text();
    buffer.RtfText.clear();
    buffer.PictureName.clear();
}

void ShowPart(const QuestionPartBuffer &buffer, RichTextBox &box)
{
    if (!buffer.PlainText.isEmpty())
        box.setText(buffer.PlainText);
    else if (!buffer.RtfText.isEmpty())
        box.setTextRTF(buffer.RtfText);
    else
        box.setText(QString());
}

} // namespace QuestionPartTransfer
