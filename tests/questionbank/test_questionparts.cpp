// The hand-over between a rich box and its content buffer: a box with an embedded object gives
// its RTF, any other box its text as typed; showing never sets both, and a plain buffer is shown
// as plain text even when an earlier question's RTF is still in it.
#include "QuestionPartTransfer.h"
#include "RichTextBox.h"
#include "TestPictures.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

using QuestionPartTransfer::ShowPart;
using QuestionPartTransfer::StorePart;

TEST(QuestionPartTransfer, BoxesWithAndWithoutObjectsStoreAndShowByTheirKind)
{
    RichTextBox box;
    QuestionPartBuffer buffer{QStringLiteral("old"), QStringLiteral("{\\rtf1 old}"), QStringLiteral("Old1.bmp")};

    // Formatted text without an object: plain, exactly as typed; its formatting is not kept.
    box.setText(QStringLiteral("  加粗的题目 "));
    box.selectAll();
    box.setFontWeight(QFont::Bold);
    StorePart(box, buffer);
    EXPECT_EQ(buffer.PlainText, QStringLiteral("  加粗的题目 "));
    EXPECT_EQ(buffer.RtfText, QString());
    EXPECT_EQ(buffer.PictureName, QString());
    EXPECT_FALSE(buffer.isRich());

    // Text with a picture: the whole RTF, the picture name kept, and it comes back with its object.
    box.setText(QStringLiteral("看图："));
    box.moveCursor(QTextCursor::End);
    ASSERT_TRUE(box.insertPicture(solidPng(8, 8, Qt::red)));
    buffer.PictureName = QStringLiteral("Kept1.bmp");
    StorePart(box, buffer);
    EXPECT_TRUE(buffer.isRich());
    EXPECT_EQ(buffer.PlainText, QString());
    EXPECT_TRUE(buffer.RtfText.startsWith(QStringLiteral("{\\rtf1")));
    EXPECT_EQ(buffer.PictureName, QStringLiteral("Kept1.bmp"));
    RichTextBox shown;
    ShowPart(buffer, shown);
    EXPECT_EQ(shown.objectCount(), 1);
    EXPECT_EQ(shown.TextRTF(), buffer.RtfText);   // unchanged, it gives back what it was given

    // The object deleted again: the part turns plain and its RTF goes.
    shown.selectAll();
    shown.textCursor().removeSelectedText();
    shown.setText(QStringLiteral("没有图了"));
    StorePart(shown, buffer);
    EXPECT_EQ(buffer.PlainText, QStringLiteral("没有图了"));
    EXPECT_EQ(buffer.RtfText, QString());

    // A plain part with an earlier question's RTF left over is shown as its text.
    buffer.RtfText = QStringLiteral("{\\rtf1 earlier}");
    ShowPart(buffer, shown);
    EXPECT_EQ(shown.Text(), QStringLiteral("没有图了"));
    EXPECT_EQ(shown.objectCount(), 0);

    // An empty part leaves the box empty.
    ShowPart(QuestionPartBuffer{}, shown);
    EXPECT_EQ(shown.Text(), QString());
}

} // namespace
