/*
 * Checks formulas as objects in a text document: a source string is inserted as one object
 * character, written to RTF as a source group plus a PNG picture, and read back from there. The
 * round-trip tests compare the source and the text around it, once through RichTextPart, which
 * also answers for the stored bytes. The layout tests call renderFormula without a document and
 * compare sizes with each other, not with fixed values. The last test hands the written file to
 * LibreOffice and searches the HTML it makes.
 */
#include "RichTextTestSupport.h"

#include "Formula.h"
#include "RichTextObjects.h"
#include "RichTextPart.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace richtext;

namespace {

// Position of the first object character of the document, -1 when none.
int firstObject(const QTextDocument &doc)
{
    // Plain text has one UTF-16 unit per document position, so the index serves as a cursor
    // position: after the five characters of 求根公式： it is 5.
    return int(doc.toPlainText().indexOf(QChar::ObjectReplacementCharacter));
}

} // namespace

TEST(Formula, SourceSurvivesTheRoundTripThroughRtf)
{
    // Backslashes and braces mean something in RTF too, and the Chinese needs escapes, so a source
    // written unescaped would not come back equal.
    const QString source = QStringLiteral("x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a} \\text{（其中}a\\neq 0\\text{）}");
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("求根公式："));
    ASSERT_TRUE(insertFormula(c, source));
    c.insertText(QStringLiteral("。"));
    EXPECT_EQ(embeddedObjectCount(doc), 1);

    const QByteArray rtf = writeRtf(doc);
    // RTF readers skip a group marked \* whose keyword they do not know; the PNG beside it is what
    // they show.
    EXPECT_TRUE(rtf.contains("{\\*\\quorinformula "));
    EXPECT_TRUE(rtf.contains("\\pngblip"));
    QTextDocument back;
    RichTextPart part;
    part.load(rtf, &back);
    EXPECT_EQ(formulaSourceAt(back, firstObject(back)), source);
    EXPECT_EQ(embeddedObjectCount(back), 1);
    EXPECT_EQ(part.save(back), rtf);

    // Editing the source gives a new picture and keeps the rest.
    ASSERT_TRUE(replaceFormula(&back, firstObject(back), QStringLiteral("a^2+b^2=c^2")));
    EXPECT_EQ(formulaSourceAt(back, firstObject(back)), QStringLiteral("a^2+b^2=c^2"));
    EXPECT_EQ(plainText(back), QStringLiteral("求根公式：\xFFFC。"));
    EXPECT_NE(part.save(back), rtf);
}

TEST(Formula, SourceInAnotherCodePageLeavesTheTextAfterItIntact)
{
    // The formula's group changes the count of fallback bytes; the text after it must not see that.
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("A😀"));
    insertFormula(c, QStringLiteral("\\text{中}"));
    c.insertText(QStringLiteral("文字"));
    QTextDocument back;
    readRtf(writeRtf(doc), &back);
    // A wrong fallback count would swallow or add characters at the start of 文字, right after the
    // formula.
    EXPECT_EQ(plainText(back), QStringLiteral("A😀\xFFFC文字"));
}

TEST(Formula, FormulaWithoutItsPictureIsDrawnAgain)
{
    installFormulaPainter();
    QTextDocument doc;
    readRtf("{\\rtf1 x {\\*\\quorinformula \\\\alpha^2} y}", &doc);
    EXPECT_EQ(embeddedObjectCount(doc), 1);
    EXPECT_EQ(formulaSourceAt(doc, firstObject(doc)), QStringLiteral("\\alpha^2"));
    EXPECT_EQ(plainText(doc), QStringLiteral("x \xFFFC y"));
}

TEST(Formula, LayoutGrowsWithItsContent)
{
    const QSizeF plain = renderFormula(QStringLiteral("x")).sizePt;
    const QSizeF power = renderFormula(QStringLiteral("x^2")).sizePt;
    const QSizeF frac = renderFormula(QStringLiteral("\\frac{1}{2}")).sizePt;
    const QSizeF nested = renderFormula(QStringLiteral("\\frac{\\frac{1}{2}}{\\frac{3}{4}}")).sizePt;
    const QSizeF paren = renderFormula(QStringLiteral("(x)")).sizePt;
    const QSizeF grown = renderFormula(QStringLiteral("\\left(\\frac{\\frac{1}{2}}{\\frac{3}{4}}\\right)")).sizePt;
    const QSizeF m1 = renderFormula(QStringLiteral("\\begin{pmatrix} a \\end{pmatrix}")).sizePt;
    const QSizeF m22 = renderFormula(QStringLiteral("\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}")).sizePt;
    EXPECT_GT(power.width(), plain.width());
    EXPECT_GT(power.height(), plain.height());
    EXPECT_GT(frac.height(), plain.height() * 1.5);
    EXPECT_GT(nested.height(), frac.height());
    // Brackets need only cover their content, so equal height is enough here; the next check
    // proves they grew beyond those of (x).
    EXPECT_GE(grown.height(), nested.height());
    EXPECT_GT(grown.height(), paren.height() * 1.5);
    EXPECT_GT(m22.width(), m1.width() * 1.5);
    EXPECT_GT(m22.height(), m1.height() * 1.5);
    // The same source draws the same bytes.
    EXPECT_EQ(formulaPng(QStringLiteral("\\sum_{i=1}^{n} i^2")), formulaPng(QStringLiteral("\\sum_{i=1}^{n} i^2")));
}

TEST(Formula, AnySourceDrawsSomething)
{
    // Broken or extreme input: unclosed groups, a closing brace or \right without a partner, an
    // unknown command, 2000 nested braces, 6000 characters in a row, a matrix row of 1001 cells.
    const QString sources[] = {
        QStringLiteral("\\frac{"), QStringLiteral("}}}{{{"), QStringLiteral("\\left( x"),
        QStringLiteral("\\right)"), QStringLiteral("\\sqrt["), QStringLiteral("\\begin{pmatrix} a & b \\\\"),
        QStringLiteral("\\unknowncommand x^^__"), QStringLiteral("\\"), QStringLiteral("x_{"),
        QString(2000, QLatin1Char('{')) + QStringLiteral("x"), QString(6000, QLatin1Char('x')),
        QStringLiteral("\\begin{matrix}") + QString(1000, QLatin1Char('&')), QStringLiteral("中文\\text{中文}"),
    };
    for (const QString &s : sources) {
        SCOPED_TRACE(s.left(40).toStdString());
        const FormulaPicture p = renderFormula(s);
        EXPECT_FALSE(p.image.isNull());
        EXPECT_GT(p.sizePt.width(), 0);
    }
}

// Other RTF readers show the formula's picture and skip its source.
TEST(Formula, LibreOfficeShowsThePicture)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("公式 "));
    // SOURCEMARK can reach the HTML as text only if the reader took the source group for content.
    insertFormula(c, QStringLiteral("\\frac{a}{b} + SOURCEMARK"));
    QFile rtf(dir.filePath(QStringLiteral("formula.rtf")));
    ASSERT_TRUE(rtf.open(QIODevice::WriteOnly));
    rtf.write(writeRtf(doc));
    // Closed so that the bytes are written out before the other process opens the file.
    rtf.close();
    QProcess lo;
    lo.setWorkingDirectory(dir.path());
    // A profile inside the temporary folder keeps this run apart from the user's settings and from
    // an instance already open.
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/profile"),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("html"),
                       QStringLiteral("--outdir"), dir.path(), rtf.fileName()});
    ASSERT_TRUE(lo.waitForFinished(450000));   // a fresh profile is slow to set up on a busy machine
    QFile html(dir.filePath(QStringLiteral("formula.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly)) << lo.readAllStandardError().toStdString();
    const QByteArray page = html.readAll();
    EXPECT_TRUE(page.contains("<img")) << page.toStdString();
    EXPECT_FALSE(page.contains("SOURCEMARK"));
    EXPECT_TRUE(QString::fromUtf8(page).contains(QStringLiteral("公式")));
}
