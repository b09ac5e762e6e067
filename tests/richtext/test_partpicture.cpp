#include "RichTextTestSupport.h"

#include "Formula.h"
#include "PartPicture.h"
#include "RichTextObjects.h"
#include "RtfWriter.h"
#include "TestPictures.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <cstring>
#include <gtest/gtest.h>

using namespace richtext;

TEST(PartPicture, CropArithmetic)
{
    struct Case { double cellPt, drawingTwips, width, height; };
    const Case cases[] = {
        {425, 1000, 8650, 750},
        {425, 5250, 8650, 5000},
        {300, 2000, 6150, 1750},
        {425, 251, 8650, 15},   // less than a pixel row left: one row is kept
        {425, 250, 8650, 15},
        {425, 0, 8650, 15},
    };
    for (const Case &c : cases) {
        const PartCrop crop = partPictureCrop(c.drawingTwips, c.cellPt);
        EXPECT_DOUBLE_EQ(crop.widthTwips, c.width) << c.cellPt << " " << c.drawingTwips;
        EXPECT_DOUBLE_EQ(crop.heightTwips, c.height) << c.cellPt << " " << c.drawingTwips;
    }
}

TEST(PartPicture, WritesPngUnderThePartsFileName)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("SysImage"));   // missing: made by the call
    const QString name = BuildPictureWithRtf("{\\rtf1 \\'d6\\'d0 text}", QStringLiteral("Singleton_QestionText12"), folder);
    EXPECT_EQ(name, QStringLiteral("Singleton_QestionText12.bmp"));
    const QString path = QDir(folder).filePath(name);
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage first = reader.read();
    EXPECT_EQ(first.width(), 577);   // (425 pt * 20 + 150) twips at 15 twips a pixel
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Singleton_QestionText12.wmf"))));

    // A second call with the same name replaces the file.
    BuildPictureWithRtf("{\\rtf1 one\\par two\\par three}", QStringLiteral("Singleton_QestionText12"), folder);
    EXPECT_GT(QImage(path).height(), first.height());
}

TEST(PartPicture, RefusesNamesThatAreNoPlainFileName)
{
    QTemporaryDir root;
    for (const QString &bad : {QString(), QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/b"),
                               QStringLiteral("a\\b"), QStringLiteral("  ")}) {
        EXPECT_THROW(BuildPictureWithRtf("{\\rtf1 x}", bad, root.path()), PartPictureError) << bad.toStdString();
    }
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::Files).isEmpty());
}

TEST(PartPicture, LayoutRules)
{
    // Trailing empty paragraphs go; a part of one empty paragraph keeps its line.
    EXPECT_EQ(renderPartPicture("{\\rtf1 text\\par\\par\\par}").height(), renderPartPicture("{\\rtf1 text}").height());
    EXPECT_GT(renderPartPicture("{\\rtf1 }").height(), 5);
    EXPECT_LT(renderPartPicture("{\\rtf1 a\\par b}").height(), renderPartPicture("{\\rtf1 a\\par b\\par c}").height());
    // Text whose RTF names no size is set at 10 points.
    EXPECT_EQ(renderPartPicture("{\\rtf1 X}"), renderPartPicture("{\\rtf1\\fs20 X}"));
    EXPECT_NE(renderPartPicture("{\\rtf1 X}"), renderPartPicture("{\\rtf1\\fs24 X}"));
    // Text that runs past the cell's width wraps instead of being cut off.
    const QByteArray longLine = "{\\rtf1 " + QByteArray(400, 'w').replace("ww", "w ") + "}";
    EXPECT_GT(renderPartPicture(longLine).height(), 2 * renderPartPicture("{\\rtf1 w}").height());
}

TEST(PartPicture, FormulasAndPicturesAreDrawn)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("解："));
    insertFormula(c, QStringLiteral("\\frac{1}{2}"));
    const QImage image = renderPartPicture(writeRtf(doc));
    // The formula's fraction bar stands right of the text.
    int dark = 0;
    for (int x = image.width() / 20; x < image.width() / 5; ++x)
        for (int y = 0; y < image.height(); ++y)
            dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);
    EXPECT_GT(image.height(), renderPartPicture("{\\rtf1 x}").height());
}

TEST(PartPicture, OnlyChangedPartsAreDrawnAgain)
{
    struct Case { const char *rtf, *stored, *picture; bool draw; };
    const Case cases[] = {
        {"{\\rtf1 a}", "{\\rtf1 a}", "Read_Answer3.bmp", false},
        {"{\\rtf1 a}", "{\\rtf1 b}", "Read_Answer3.bmp", true},
        {"{\\rtf1 a}", "{\\rtf1 a}", "", true},        // a rich part without a picture yet
        {"{\\rtf1 a}", "", "Read_Answer3.bmp", true},    // turned rich since the last save
    };
    for (const Case &c : cases)
        EXPECT_EQ(partPictureNeedsDrawing(c.rtf, c.stored, QString::fromLatin1(c.picture)), c.draw) << c.rtf << " " << c.stored;
}

TEST(PartPicture, PicturesReadFromRtfAreDrawn)
{
    QFile file(QStringLiteral(FIXTURES "/hand_pictures.rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QImage image = renderPartPicture(file.readAll());
    int red = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(red, 50);   // the PNG's and the JPEG's red halves
}

namespace {

// A part of some text and one picture of the given PNG, shown at the goal size in twips. The
// paragraph's indent and space before it (10 twips, two thirds of a pixel) put the picture off the
// pixel grid.
QByteArray partWithPicture(const QImage &picture, int goalTwipsW, int goalTwipsH)
{
    const QByteArray png = pngBytesOf(picture);
    return "{\\rtf1\\li10\\sb10\\fs21 xyz {\\pict\\pngblip\\picw" + QByteArray::number(picture.width()) + "\\pich"
        + QByteArray::number(picture.height()) + "\\picwgoal" + QByteArray::number(goalTwipsW) + "\\pichgoal"
        + QByteArray::number(goalTwipsH) + " " + png.toHex() + "} xyz}";
}

// Where the picture stands pixel for pixel in the drawing, or a null point.
QPoint findExact(const QImage &drawing, const QImage &picture)
{
    const QImage d = drawing.convertToFormat(QImage::Format_RGB32);
    const QImage p = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y + p.height() <= d.height(); ++y)
        for (int x = 0; x + p.width() <= d.width(); ++x) {
            bool same = true;
            for (int py = 0; py < p.height() && same; ++py)
                same = std::memcmp(d.constScanLine(y + py) + 4 * x, p.constScanLine(py), 4 * p.width()) == 0;
            if (same)
                return QPoint(x, y);
        }
    return QPoint();
}

} // namespace

TEST(PartPicture, PicturesAtTheirOwnSizeArePixelExactAndScaledOnesSmoothed)
{
    // A 1-pixel checkerboard in two colours: any resampling mixes them.
    QImage board(16, 12, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            board.setPixel(x, y, (x + y) % 2 ? qRgb(200, 20, 20) : qRgb(20, 20, 200));

    // At its own size (15 twips a pixel at 96 dots per inch).
    const QImage own = renderPartPicture(partWithPicture(board, 16 * 15, 12 * 15));
    EXPECT_FALSE(findExact(own, board).isNull());

    // Shown at twice its size: smoothed, so shades between the two colours appear.
    const QImage twice = renderPartPicture(partWithPicture(board, 32 * 15, 24 * 15));
    EXPECT_TRUE(findExact(twice, board).isNull());
    int mixed = 0;
    for (int y = 0; y < twice.height(); ++y)
        for (int x = 0; x < twice.width(); ++x) {
            const QRgb c = twice.pixel(x, y);
            mixed += qRed(c) > 40 && qRed(c) < 180 && qBlue(c) > 40 && qBlue(c) < 180;
        }
    EXPECT_GT(mixed, 200);
}
