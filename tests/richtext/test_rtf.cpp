/*
 * Checks reading and writing of RTF against fixture files and short inline strings. The usual path
 * is to read RTF into a QTextDocument and then look at its plain text, at character formats
 * through formatAt and at embedded objects through objectsOf. Round-trip tests write the document
 * again: writeRtf has to be stable on its own output, while RichTextPart has to hand back the
 * stored bytes as long as the content is unedited. Other tests feed the reader foreign, damaged
 * and absurd input and check what survives and which limits hold. One test goes past the reader
 * and compares decodePicture with QImageReader.
 */
#include "RichTextTestSupport.h"

#include "RichTextObjects.h"
#include "RichTextPart.h"
#include "RtfPicture.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "TestPictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace richtext;

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(FIXTURES "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// Sorted by name, so runs go in a fixed order. A pattern without matches gives an empty list, over
// which a loop checks nothing.
QStringList fixtureNames(const QString &pattern)
{
    return QDir(QStringLiteral(FIXTURES)).entryList({pattern}, QDir::Files, QDir::Name);
}

struct Object {
    ObjectKind kind;
    QTextImageFormat format;
    QImage image;
};

QList<Object> objectsOf(const QTextDocument &doc)
{
    QList<Object> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QTextImageFormat img = f.toImageFormat();
            // Neighbouring characters with equal formats share one fragment, so the same picture
            // twice in a row is a fragment of length 2 and has to give two entries.
            for (int i = 0; i < it.fragment().length(); ++i)
                out.append({objectKind(f), img,
                            objectImage(doc, img)});
        }
    return out;
}

// The format of the first character of the first occurrence of the text.
QTextCharFormat formatAt(QTextDocument &doc, const QString &text)
{
    const QTextCursor found = doc.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor c(&doc);
    // charFormat() describes the character before the cursor, hence one past the start: for a
    // match at 3 the cursor goes to 4.
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

} // namespace

TEST(RtfRoundTrip, OwnOutputIsByteStableForEveryFixture)
{
    const QStringList names = fixtureNames(QStringLiteral("*.rtf")) + fixtureNames(QStringLiteral("*.txt"));
    // Keeps the loop from passing because the fixture folder was not found.
    ASSERT_GE(names.size(), 10);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QTextDocument first;
        readRtf(fixture(name), &first);
        // The first write may differ from the fixture; only from here on must the bytes repeat.
        // Soundness is asked of this output alone, since the fixtures include malformed files.
        const QByteArray once = writeRtf(first);
        QTextDocument second;
        const ReadReport report = readRtf(once, &second);
        EXPECT_TRUE(report.sound) << report.problem.toStdString();
        EXPECT_EQ(writeRtf(second), once);
        EXPECT_EQ(plainText(second), plainText(first));
        EXPECT_EQ(embeddedObjectCount(second), embeddedObjectCount(first));
    }
}

TEST(RtfRoundTrip, UnchangedPartKeepsItsStoredBytes)
{
    // The damaged .rtf fixtures are in this list too, and their bytes must come back as they were.
    for (const QString &name : fixtureNames(QStringLiteral("*.rtf"))) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray stored = fixture(name);
        QTextDocument doc;
        RichTextPart part;
        part.load(stored, &doc);
        EXPECT_TRUE(part.isUnchanged(doc));
        EXPECT_EQ(part.save(doc), stored);

        // An edit that is taken back again is no change either.
        QTextCursor c(&doc);
        c.insertText(QStringLiteral("临时"));
        EXPECT_FALSE(part.isUnchanged(doc));
        EXPECT_NE(part.save(doc), stored);
        doc.undo();
        EXPECT_EQ(part.save(doc), stored);
    }
}

TEST(RtfRoundTrip, SameContentBuiltTwiceWritesTheSameBytes)
{
    // Two separate documents are built, so bytes that hang on one document object rather than on
    // its content would differ. The caller owns the result.
    auto build = [] {
        auto *doc = new QTextDocument;
        QTextCursor c(doc);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setForeground(QColor(200, 0, 0));
        c.insertText(QStringLiteral("题目 {a\\b} "));
        c.insertText(QStringLiteral("加粗"), bold);
        c.insertBlock();
        c.insertText(QStringLiteral("x²  😀 end"));
        return doc;
    };
    std::unique_ptr<QTextDocument> a(build()), b(build());
    const QByteArray bytes = writeRtf(*a);
    EXPECT_EQ(writeRtf(*b), bytes);
    QTextDocument back;
    readRtf(bytes, &back);
    EXPECT_EQ(plainText(back), QStringLiteral("题目 {a\\b} 加粗\r\nx²  😀 end"));
    EXPECT_EQ(formatAt(back, QStringLiteral("加粗")).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(back, QStringLiteral("加粗")).foreground().color(), QColor(200, 0, 0));
    // Only 7-bit text: readers in any code page get the same bytes.
    for (char ch : bytes)
        EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
}

TEST(RtfReader, ReadsGbkTextOfOlderRichEditBoxes)
{
    QTextDocument doc;
    readRtf(fixture(QStringLiteral("hand_gbk.rtf")), &doc);
    EXPECT_EQ(plainText(doc), QStringLiteral("下列函数中，偶函数是（  ）\r\n第二段 x2 \r\n"));
    EXPECT_EQ(formatAt(doc, QStringLiteral("偶函数")).fontWeight(), QFont::Bold);
    EXPECT_NE(formatAt(doc, QStringLiteral("下列")).fontWeight(), QFont::Bold);
    // Plain text holds just x2; that the 2 is raised shows in its format alone.
    EXPECT_EQ(formatAt(doc, QStringLiteral("2")).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(formatAt(doc, QStringLiteral("下列")).fontFamilies().toStringList().value(0), QStringLiteral("宋体"));
    EXPECT_DOUBLE_EQ(formatAt(doc, QStringLiteral("下列")).fontPointSize(), 9.0);
}

TEST(RtfReader, ReadsLibreOfficeFormatting)
{
    QTextDocument doc;
    readRtf(fixture(QStringLiteral("lo_formatting.rtf")), &doc);
    const QString text = plainText(doc);
    EXPECT_TRUE(text.startsWith(QStringLiteral("已知函数 粗体 斜体 下划线 x2 + a1 = 红色\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("α β ≤ ≥ € “quotes”")));
    // A line break inside a paragraph reads as \v, a paragraph end as \r\n.
    EXPECT_TRUE(text.contains(QStringLiteral("第一行\v第二行")));
    EXPECT_EQ(formatAt(doc, QStringLiteral("粗体")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(doc, QStringLiteral("斜体")).fontItalic());
    EXPECT_TRUE(formatAt(doc, QStringLiteral("下划线")).fontUnderline());
    EXPECT_EQ(formatAt(doc, QStringLiteral("红色")).foreground().color(), QColor(192, 0, 0));
    EXPECT_EQ(doc.find(QStringLiteral("居中")).block().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    // The picture and the metafile stand-in beside it are one picture.
    EXPECT_EQ(embeddedObjectCount(doc), 1);
}

TEST(RtfReader, ForeignObjectsAndUnknownGroupsSurviveAnEdit)
{
    const QByteArray stored = fixture(QStringLiteral("hand_object.rtf"));
    QTextDocument doc;
    RichTextPart part;
    part.load(stored, &doc);
    const QList<Object> objects = objectsOf(doc);
    int foreign = 0;
    for (const Object &o : objects)
        foreign += o.kind == ObjectKind::Foreign;
    EXPECT_EQ(foreign, 1);
    EXPECT_EQ(embeddedObjectCount(doc), 1);   // bookmarks and unknown groups are no objects
    EXPECT_EQ(plainText(doc), QStringLiteral("公式 \xFFFC 之后书签\r\n"));

    // With an edit, save can no longer return the stored bytes, so the checks below show what the
    // writer carries over.
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("改过 "));
    const QByteArray saved = part.save(doc);
    const qsizetype objStart = stored.indexOf("{\\object");
    // The object's group is taken to end at the first }}} after its start; adding 3 keeps those
    // braces in the piece compared.
    const qsizetype objEnd = stored.indexOf("}}}", objStart) + 3;
    EXPECT_TRUE(saved.contains(stored.mid(objStart, objEnd - objStart)));
    EXPECT_TRUE(saved.contains("{\\*\\unknownthing keep me}"));
    EXPECT_TRUE(saved.contains("{\\*\\bkmkstart mark1}"));

    QTextDocument again;
    readRtf(saved, &again);
    EXPECT_EQ(plainText(again), QStringLiteral("改过 公式 \xFFFC 之后书签\r\n"));
}

TEST(RtfReader, EveryPictureKindDecodes)
{
    QTextDocument doc;
    readRtf(fixture(QStringLiteral("hand_pictures.rtf")), &doc);
    const QList<Object> objects = objectsOf(doc);
    ASSERT_EQ(objects.size(), 5);
    struct Expect { const char *kind; QRgb colour; QPointF at; double widthPt; };
    // png, jpeg: red left half; dib: yellow; wmf, emf: the drawing's yellow frame and blue disc.
    const Expect expects[] = {
        {"png", qRgb(255, 0, 0), {0.2, 0.5}, 18},   {"jpeg", qRgb(255, 0, 0), {0.2, 0.5}, 18},
        {"dib", qRgb(255, 255, 0), {0.5, 0.5}, 15}, {"wmf", qRgb(0, 68, 204), {0.25, 0.5}, 113.4},
        {"emf", qRgb(0, 68, 204), {0.25, 0.5}, 113.4},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expects[i].kind);
        const QImage &img = objects[i].image;
        ASSERT_FALSE(img.isNull());
        // The point is a fraction of the image's size, so it holds at any resolution: {0.2, 0.5}
        // in 100 by 50 pixels is pixel (20, 25).
        const QColor got = img.pixelColor(int(img.width() * expects[i].at.x()), int(img.height() * expects[i].at.y()));
        const QColor want(expects[i].colour);
        // Metafile colours pass through the converter's palette: near enough is right.
        EXPECT_NEAR(got.red(), want.red(), 70);
        EXPECT_NEAR(got.green(), want.green(), 70);
        EXPECT_NEAR(got.blue(), want.blue(), 70);
        EXPECT_NEAR(objects[i].format.width() / UnitsPerPoint, expects[i].widthPt, 0.5);
    }
}

TEST(RtfReader, PngHeadersAreTakenAsTheImageReaderTakesThem)
{
    // The reader learns a PNG's size from its header; a picture left encoded must be one the image
    // reader reads, and any header it refuses must give the broken picture's placeholder.
    const QByteArray png = solidPng(7, 5, Qt::red);
    // Changes one byte of the PNG. The header chunk's type and data fill bytes 12 to 28 and its
    // checksum bytes 29 to 32, big-endian. With the checksum recomputed, the changed field itself
    // is what a reader has to judge; otherwise the checksum would already be wrong.
    auto withHeader = [&](int at, uchar value, bool fixChecksum) {
        QByteArray bytes = png;
        bytes[at] = char(value);
        if (fixChecksum) {
            quint32 crc = 0xffffffffu;
            for (int i = 12; i < 29; ++i) {
                crc ^= uchar(bytes[i]);
                // CRC-32 bit by bit: 0u - (crc & 1u) is all ones when the low bit is set and zero
                // otherwise, so the polynomial is mixed in just for set bits.
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
            }
            qToBigEndian<quint32>(crc ^ 0xffffffffu, bytes.data() + 29);
        }
        return bytes;
    };
    struct Case { const char *what; QByteArray bytes; };
    // Width is in bytes 16 to 19: clearing byte 19 turns 7 into 0, and 0x20 in byte 17 makes it
    // 0x00200007, or 2097159. Bytes 24, 25, 27 and 28 are bit depth, colour type, filter and
    // interlace method.
    const Case cases[] = {
        {"sound", png},
        {"header checksum wrong", withHeader(29, uchar(png[29]) ^ 0x55, false)},
        {"width 0", withHeader(19, 0, true)},
        {"width over a million", withHeader(17, 0x20, true)},
        {"colour type 2 at 4 bits", withHeader(24, 4, true)},
        {"colour type 5", withHeader(25, 5, true)},
        {"interlace method 2", withHeader(28, 2, true)},
        {"filter method 1", withHeader(27, 1, true)},
        {"no signature", withHeader(1, 'X', false)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QBuffer in;
        in.setData(c.bytes);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in, "png");
        // QImageReader's own verdict is the expectation for each case: an invalid size means it
        // refused the header.
        const QSize size = reader.canRead() ? reader.size() : QSize();
        PictureInfo info;
        info.type = BlipType::Png;
        info.data = c.bytes;
        DecodeOptions options;
        options.lazyBitmaps = true;
        const DecodedPicture pic = decodePicture(info, options);
        // Encoded bytes are to be left in place exactly when QImageReader accepts the header.
        EXPECT_EQ(!pic.encoded.isEmpty(), size.isValid());
        if (size.isValid())
            EXPECT_EQ(pic.pixels, size);
        else
            EXPECT_FALSE(pic.decoded);
    }
}

TEST(RtfReader, MalformedInputIsReadAsFarAsSound)
{
    struct Case {
        const char *file;
        // Not every flaw makes a file unsound: bad hex digits and absurd sizes are expected to
        // read as sound, while an unclosed group, a cut-off picture and text after the end are
        // not.
        bool sound;
        const char16_t *textContains;
        int objects;
    };
    const Case cases[] = {
        {"malformed_unclosed.rtf", false, u"未闭合deeper", 0},
        {"malformed_text_after_end.rtf", false, u"trailing {\\b text} after the end", 0},
        {"malformed_bad_hex.rtf", true, u"bad \\'zz hex \\'4 and \\'", 0},
        {"malformed_truncated_picture.rtf", false, u"", 1},
        {"malformed_absurd_sizes.rtf", true, u"big", 1},
        {"malformed_deep_nesting.rtf", false, u"deep", 0},
        {"malformed_binary_overflow.rtf", false, u"", 1},
        {"malformed_not_rtf.txt", false, u"这不是RTF，只是文字。\r\n第二行", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        QTextDocument doc;
        const ReadReport report = readRtf(fixture(QString::fromLatin1(c.file)), &doc);
        EXPECT_EQ(report.sound, c.sound) << report.problem.toStdString();
        EXPECT_TRUE(plainText(doc).contains(QString::fromUtf16(c.textContains))) << plainText(doc).toStdString();
        EXPECT_EQ(embeddedObjectCount(doc), c.objects);
        for (const Object &o : objectsOf(doc)) {
            // The limit is in points and the format in document units; 0.01 leaves room for
            // rounding.
            EXPECT_LE(o.format.width(), MaxPictureSidePt * UnitsPerPoint + 0.01);
            EXPECT_LE(o.format.height(), MaxPictureSidePt * UnitsPerPoint + 0.01);
        }
    }
}

TEST(RtfReader, AbsurdFontSizesAndIndentsAreBounded)
{
    QTextDocument doc;
    // \fs counts half points, \li and \fi twips; the large values sit at the edge of 32 bits,
    // where unchecked arithmetic could overflow.
    readRtf("{\\rtf1\\fs2147483647 a\\fs-5 b\\li2147483647\\fi-2147483647 c\\par}", &doc);
    EXPECT_LE(formatAt(doc, QStringLiteral("a")).fontPointSize(), 1638.0);
    EXPECT_GE(formatAt(doc, QStringLiteral("b")).fontPointSize(), 1.0);
    // 31680 twips at 20 a point are 1584 points; the extra 1 allows for rounding.
    EXPECT_LE(doc.begin().blockFormat().leftMargin(), 31680 * UnitsPerPoint / 20 + 1);
}

TEST(RtfReader, UnicodeEscapesSkipTheirFallback)
{
    struct Case { const char *rtf; const char16_t *text; };
    const Case cases[] = {
        {"{\\rtf1\\uc1\\u20013?\\u25991?}", u"中文"},
        {"{\\rtf1\\uc2\\u20013\\'d6\\'d0x}", u"中x"},
        {"{\\rtf1\\uc0\\u-3913 a}", u"\xF0B7" "a"},
        {"{\\rtf1\\uc1 {\\uc3\\u20013 abc}d\\u25991?e}", u"中d文e"},
        {"{\\rtf1\\u-10179?\\u-8704?}", u"\xD83D\xDE00"},
        {"{\\rtf1\\ansicpg950{\\fonttbl{\\f0\\fcharset136 x;}}\\f0 \\'a4\\'a4}", u"中"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rtf);
        QTextDocument doc;
        readRtf(c.rtf, &doc);
        EXPECT_EQ(plainText(doc), QString::fromUtf16(c.text));
    }
}

