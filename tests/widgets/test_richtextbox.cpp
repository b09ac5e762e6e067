/*
 * Drives RichTextBox through its setters, simulated keys and clicks, and the clipboard, then reads
 * the result back as RTF, plain text, an object count or a formula's source at a document
 * position. Each test builds its own boxes, so only application-wide state such as focus and the
 * clipboard carries over between them. Prompts are answered by a recorder whose answer has to be
 * set before the command that asks for it.
 */
#include "RichTextTestSupport.h"

#include "CodePage.h"
#include "Formula.h"
#include "Prompt.h"
#include "RichTextBox.h"
#include "RichTextObjects.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A file that does not open records a failure but the test goes on with an empty array. EXPECT is
// used because a fatal ASSERT only compiles in a function returning void.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(FIXTURES "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

TEST(RichTextBox, StoredPartComesBackUnchangedUntilEdited)
{
    RichTextBox box;
    const QByteArray stored = fixture("hand_object.rtf");
    // Latin-1 maps each byte to one character and back, so the comparison below is byte for byte.
    box.setTextRTF(QString::fromLatin1(stored));
    EXPECT_EQ(box.TextRTF().toLatin1(), stored);
    EXPECT_EQ(box.objectCount(), 1);

    box.show();
    box.setFocus();
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, QStringLiteral("abc"));
    const QString edited = box.TextRTF();
    EXPECT_NE(edited.toLatin1(), stored);
    EXPECT_TRUE(box.Text().endsWith(QStringLiteral("abc")));
    EXPECT_EQ(box.objectCount(), 1);

    // What the box gives is what it takes.
    RichTextBox other;
    // Starts from RTF the box wrote itself, not from the fixture, so writing it a second time must
    // give the identical string.
    other.setTextRTF(edited);
    EXPECT_EQ(other.TextRTF(), edited);
    EXPECT_EQ(other.Text(), box.Text());
}

TEST(RichTextBox, PlainTextAndObjectCount)
{
    RichTextBox box;
    box.setText(QStringLiteral("第一行\r\n第二行"));
    EXPECT_EQ(box.Text(), QStringLiteral("第一行\r\n第二行"));
    EXPECT_EQ(box.objectCount(), 0);
    box.moveCursor(QTextCursor::End);
    EXPECT_TRUE(box.insertFormula(QStringLiteral("x^2")));
    EXPECT_EQ(box.objectCount(), 1);
    EXPECT_FALSE(box.insertFormula(QStringLiteral("   ")));
    EXPECT_EQ(box.objectCount(), 1);
    box.setTextRTF(QString());
    EXPECT_EQ(box.Text(), QString());
    EXPECT_EQ(box.objectCount(), 0);
}

TEST(RichTextBox, FormulaIsTypedAndEditedThroughThePromptService)
{
    CodePage::Pin page(936);
    Prompt::Recorder prompts;
    RichTextBox box;
    box.setText(QStringLiteral("解："));
    box.moveCursor(QTextCursor::End);
    prompts.answerValue(QStringLiteral("\\sqrt{2}"));
    ASSERT_TRUE(box.insertFormulaInteractive());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("插入公式"));
    EXPECT_EQ(box.objectCount(), 1);

    // The cursor before the formula: the same command edits it, offering its source.
    box.moveCursor(QTextCursor::End);
    // The two characters of the text take positions 0 and 1 and the formula is one character at 2,
    // so one step left from the end lands just before it.
    box.moveCursor(QTextCursor::Left);
    prompts.answerValue(QStringLiteral("\\sqrt{3}"));
    ASSERT_TRUE(box.insertFormulaInteractive());
    EXPECT_EQ(prompts.requests()[1].defaultValue, QStringLiteral("\\sqrt{2}"));
    EXPECT_EQ(box.objectCount(), 1);
    EXPECT_EQ(richtext::formulaSourceAt(*box.document(), 2), QStringLiteral("\\sqrt{3}"));

    // Cancelled: nothing changes.
    const QString before = box.TextRTF();
    prompts.answerValue(QString());
    // No formula follows the cursor here, so what is cancelled is an insertion, not an edit.
    box.moveCursor(QTextCursor::End);
    EXPECT_FALSE(box.insertFormulaInteractive());
    EXPECT_EQ(box.TextRTF(), before);
}

TEST(RichTextBox, EventsTheEditorHooks)
{
    RichTextBox box;
    box.show();
    QSignalSpy change(&box, &RichTextBox::Change);
    QSignalSpy focus(&box, &RichTextBox::GotFocus);
    QSignalSpy mouseUp(&box, &RichTextBox::MouseUp);
    box.activateWindow();
    box.setFocus(Qt::MouseFocusReason);
    // Lets pending activation and focus events arrive before the input is sent.
    QApplication::processEvents();
    QTest::keyClicks(&box, QStringLiteral("a"));
    QTest::mouseClick(box.viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_GE(change.count(), 1);
    EXPECT_GE(focus.count(), 1);
    ASSERT_GE(mouseUp.count(), 1);
    EXPECT_EQ(mouseUp.last().at(0).value<Qt::MouseButton>(), Qt::RightButton);
}

TEST(RichTextBox, CopyAndPasteKeepFormulasWhole)
{
    RichTextBox from, to;
    from.setText(QStringLiteral("a"));
    from.moveCursor(QTextCursor::End);
    from.insertFormula(QStringLiteral("\\frac{1}{3}"));
    from.selectAll();
    from.copy();
    to.paste();
    EXPECT_EQ(to.objectCount(), 1);
    // The letter is at position 0, so the pasted formula is at 1.
    EXPECT_EQ(richtext::formulaSourceAt(*to.document(), 1), QStringLiteral("\\frac{1}{3}"));
    EXPECT_EQ(to.Text(), from.Text());
}
