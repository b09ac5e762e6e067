// The Word document layer: what it writes (as XML, through python-docx and LibreOffice), what it
// reads back, real documents written by Word, and hostile input.
#include "DocxReader.h"
#include "DocxTestKit.h"
#include "DocxWriter.h"
#include "TableWidths.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace docx;
using namespace docxtest;

namespace {

const QString MathXml = QStringLiteral(
    "<m:oMath><m:f><m:num><m:r><m:t>a</m:t></m:r></m:num><m:den><m:r><m:t>b</m:t></m:r></m:den></m:f></m:oMath>");

Cell textCell(const QString &text)
{
    Cell c;
    Paragraph p;
    p.runs.push_back(docx::Run::plain(text));
    c.blocks.push_back(paragraphBlock(p));
    return c;
}

// A document that uses every part of the model.
Document sampleDocument()
{
    Document doc;
    doc.section.landscape = true;
    doc.section.pageWidth = 16838;
    doc.section.pageHeight = 11906;
    doc.section.marginLeft = 1000;
    doc.section.columns = 2;

    Paragraph &p = doc.addParagraph();
    p.alignment = Paragraph::Alignment::Center;
    RunFormat bold;
    bold.bold = true;
    bold.fontFamily = QStringLiteral("黑体");
    bold.pointSize = 14;
    RunFormat fancy;
    fancy.italic = fancy.underline = fancy.strike = true;
    fancy.color = QStringLiteral("FF0000");
    fancy.verticalAlign = RunFormat::VerticalAlign::Superscript;
    p.runs.push_back(docx::Run::plain(QStringLiteral("单选题 <&> \"x\""), bold));
    p.runs.push_back(docx::Run::tab());
    p.runs.push_back(docx::Run::plain(QStringLiteral("2"), fancy));
    p.runs.push_back(docx::Run::lineBreak());
    Picture pic;
    pic.data = pngBytes(8, 4, qRgb(0, 128, 255));
    pic.extension = QStringLiteral("png");
    pic.widthEmu = 8 * 9525;
    pic.heightEmu = 4 * 9525;
    p.runs.push_back(docx::Run::image(pic));
    p.runs.push_back(docx::Run::math(MathXml, QStringLiteral("ab")));

    Table &t = doc.addTable();
    t.columnWidths = {2000, 2000, 3000};
    Row r1;
    Cell wide = textCell(QStringLiteral("跨两列"));
    wide.gridSpan = 2;
    Cell down = textCell(QStringLiteral("向下合并"));
    down.verticalMerge = Cell::VerticalMerge::Restart;
    r1.cells = {wide, down};
    Row r2;
    Cell inner = textCell(QStringLiteral("外"));
    Table nested;
    nested.columnWidths = {900};
    Row nr;
    nr.cells = {textCell(QStringLiteral("内"))};
    nested.rows = {nr};
    inner.blocks.push_back(tableBlock(nested));
    inner.blocks.push_back(paragraphBlock(Paragraph{}));
    Cell withPic;
    Paragraph pp;
    pp.runs.push_back(docx::Run::image(pic));   // the same picture again: one media part
    withPic.blocks.push_back(paragraphBlock(pp));
    Cell cont;
    cont.blocks.push_back(paragraphBlock(Paragraph{}));
    cont.verticalMerge = Cell::VerticalMerge::Continue;
    r2.cells = {inner, withPic, cont};
    t.rows = {r1, r2};
    doc.addParagraph(QStringLiteral("完"));
    return doc;
}

} // namespace

TEST(DocxLayer, WriteThenReadGivesTheSameDocument)
{
    const Document doc = sampleDocument();
    const QByteArray bytes = toBytes(doc);
    const Document back = readBytes(bytes);
    ASSERT_EQ(back.body.size(), doc.body.size());
    for (size_t i = 0; i < doc.body.size(); ++i)
        EXPECT_TRUE(back.body[i] == doc.body[i]) << "block " << i;
    EXPECT_TRUE(back.section == doc.section);
    // Writing what was read gives the very same package.
    EXPECT_EQ(toBytes(back), bytes);
}

TEST(DocxLayer, WrittenPackageIsWellFormedWithItsParts)
{
    const QByteArray bytes = toBytes(sampleDocument());
    PackageReader pkg;
    pkg.openBytes(bytes);
    for (const char *name : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml",
                             "word/_rels/document.xml.rels", "docProps/core.xml", "word/media/image1.png"})
        EXPECT_TRUE(pkg.contains(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(pkg.contains(QStringLiteral("word/media/image2.png"))) << "the same picture is stored once";
    for (const char *name : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml",
                             "word/_rels/document.xml.rels"}) {
        QXmlStreamReader r(pkg.read(QString::fromLatin1(name), 1 << 24));
        while (!r.atEnd())
            r.readNext();
        EXPECT_FALSE(r.hasError()) << name << ": " << r.errorString().toStdString();
    }
    const QByteArray types = pkg.read(QStringLiteral("[Content_Types].xml"), 1 << 20);
    EXPECT_TRUE(types.contains("Extension=\"png\" ContentType=\"image/png\""));
    const QByteArray xml = pkg.read(QStringLiteral("word/document.xml"), 1 << 24);
    EXPECT_TRUE(xml.contains("<w:gridSpan w:val=\"2\"/>"));
    EXPECT_TRUE(xml.contains("<w:vMerge w:val=\"restart\"/>"));
    EXPECT_TRUE(xml.contains("<a:blip r:embed=\"rIdImg1\"/>"));
    EXPECT_TRUE(xml.contains("<m:oMath><m:f>"));
    EXPECT_TRUE(xml.contains("w:orient=\"landscape\""));
    // Every cell ends with a paragraph, also the one whose last block is a table.
    EXPECT_TRUE(xml.contains("</w:tbl><w:p/></w:tc>") || xml.contains("</w:tbl><w:p></w:p></w:tc>"));
    // The body ends with a paragraph before the section properties.
    EXPECT_TRUE(xml.contains("</w:p><w:sectPr>"));
}

TEST(DocxLayer, TextXmlCannotCarryIsDroppedAndTheRestKept)
{
    Document doc;
    doc.addParagraph(QStringLiteral("a\x01" "b") + QChar(0xD800) + QStringLiteral("c\x0B" "d"));
    const Document back = readBytes(toBytes(doc));
    ASSERT_EQ(back.body.size(), 1u);
    // \x0B (a vertical tab) is a line break in a run's text; \x01 and the lone surrogate go.
    EXPECT_EQ(back.body[0].paragraph.text(), QStringLiteral("abc\vd"));
}

TEST(DocxLayer, BodyEndingWithTableGetsAClosingParagraph)
{
    Document doc;
    Table &t = doc.addTable();
    Row r;
    r.cells = {textCell(QStringLiteral("x"))};
    t.rows = {r};
    doc.addTable();   // no rows: left out
    const Document back = readBytes(toBytes(doc));
    ASSERT_EQ(back.body.size(), 2u);
    EXPECT_TRUE(back.body[0].isTable());
    EXPECT_FALSE(back.body[1].isTable());
}

TEST(DocxLayer, WriteFileReplacesWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.docx"));
    writeFile(sampleDocument(), path);
    const QByteArray first = QFile(path).exists() ? toBytes(sampleDocument()) : QByteArray();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), first);
    f.close();
    try {
        writeFile(sampleDocument(), dir.filePath(QStringLiteral("missing/out.docx")));
        FAIL() << "writing into a missing folder succeeded";
    } catch (const Error &e) {
        EXPECT_EQ(e.code(), ErrorCode::CannotWrite);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.docx")})
        << "no temporary file is left behind";
}

TEST(DocxLayer, PythonDocxReadsWhatIsWritten)
{
    const QString py = pythonWithDocx();
    if (py.isEmpty())
        GTEST_SKIP() << "python-docx is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.docx"));
    writeFile(sampleDocument(), path);
    QString err;
    const QString out = runPython(py, QStringLiteral(
        "import sys, docx\n"
        "d = docx.Document(sys.argv[1])\n"
        "print(len(d.tables), len(d.inline_shapes))\n"
        "t = d.tables[0]\n"
        "print(len(t.rows), len(t.columns))\n"
        "print(t.cell(0, 0).text)\n"
        "print(t.cell(0, 2).text)\n"
        "print(t.cell(1, 0).tables[0].cell(0, 0).text)\n"
        "print(d.paragraphs[-1].text)\n"
        "print(d.sections[0].orientation)\n"), path, &err);
    const QStringList lines = out.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 7) << err.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("1 2"));
    EXPECT_EQ(lines[1], QStringLiteral("2 3"));
    EXPECT_EQ(lines[2], QStringLiteral("跨两列"));
    EXPECT_EQ(lines[3], QStringLiteral("向下合并"));
    EXPECT_EQ(lines[4], QStringLiteral("内"));
    EXPECT_EQ(lines[5], QStringLiteral("完"));
    EXPECT_TRUE(lines[6].contains(QStringLiteral("LANDSCAPE")));
}

TEST(DocxLayer, LibreOfficeConvertsWhatIsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.docx"));
    writeFile(sampleDocument(), path);
    const QString converted = convertWithLibreOffice(path, QStringLiteral("odt"), dir);
    if (converted.isNull())
        GTEST_FAIL() << "LibreOffice is not installed; ./test.sh installs it";
    ASSERT_FALSE(converted.isEmpty()) << "LibreOffice could not convert the document";
    // The converted document keeps the table's text.
    PackageReader odt;
    odt.openFile(converted);
    const QByteArray content = odt.read(QStringLiteral("content.xml"), 1 << 24);
    EXPECT_TRUE(content.contains(QStringLiteral("跨两列").toUtf8()));
    EXPECT_TRUE(content.contains("table:table "));
    // The formula becomes a formula object wherever LibreOffice has its formula module.
    if (libreOfficeHasMath()) {
        const QByteArray manifest = odt.read(QStringLiteral("META-INF/manifest.xml"), 1 << 20);
        EXPECT_EQ(manifest.count("application/vnd.oasis.opendocument.formula\""), 1) << manifest.constData();
    }
}

// ---- real documents written by Word

static QString corpusDir() { return QStringLiteral(QUORIN_DOCX_CORPUS); }

TEST(DocxReaderCorpus, EveryDocumentReadsOrIsRefusedCleanly)
{
    if (!QDir(corpusDir()).exists())
        GTEST_SKIP() << "corpus missing";
    QDirIterator it(corpusDir(), {QStringLiteral("*.docx")}, QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    QStringList refused;
    while (it.hasNext()) {
        const QString path = it.next();
        try {
            const Document d = readFile(path);
            ++read;
        } catch (const Error &e) {
            refused << QFileInfo(path).fileName() + QStringLiteral(": ") + e.detail();
        }
    }
    EXPECT_GT(read, 100);
    EXPECT_TRUE(refused.isEmpty()) << refused.join(QLatin1Char('\n')).toStdString();
}

TEST(DocxReaderCorpus, KnownContentIsFound)
{
    if (!QDir(corpusDir()).exists())
        GTEST_SKIP() << "corpus missing";
    auto read = [](const char *rel) { return readFile(corpusDir() + QLatin1Char('/') + QString::fromLatin1(rel)); };

    const Document tables = read("mammoth-test-data/tables.docx");
    ASSERT_EQ(tables.tables().size(), 1u);
    const Table &t = *tables.tables()[0];
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0].cells[0].text(), QStringLiteral("Top left"));
    EXPECT_EQ(t.rows[1].cells[1].text(), QStringLiteral("Bottom right"));

    const Document picture = read("mammoth-test-data/tiny-picture.docx");
    ASSERT_FALSE(picture.body.empty());
    bool found = false;
    for (const Block &b : picture.body)
        for (const docx::Run &r : b.paragraph.runs)
            if (r.kind == docx::Run::Kind::Picture) {
                found = true;
                EXPECT_FALSE(r.picture.data.isEmpty());
                EXPECT_GT(r.picture.widthEmu, 0);
            }
    EXPECT_TRUE(found);

    // Strict documents use other namespaces; their text is read all the same.
    const Document strict = read("mammoth-test-data/strict-format.docx");
    QString text;
    for (const Block &b : strict.body)
        text += b.paragraph.text();
    EXPECT_FALSE(text.trimmed().isEmpty());

    const Document bom = read("mammoth-test-data/utf8-bom.docx");
    ASSERT_FALSE(bom.body.empty());
    EXPECT_EQ(bom.body[0].paragraph.text(), QStringLiteral("This XML has a byte order mark."));

    // A picture linked outside the package is left out, even when the file it names lies beside
    // the document: nothing outside the package is read. The paragraph that held it stays.
    QTemporaryDir beside;
    ASSERT_TRUE(QFile::copy(corpusDir() + "/mammoth-test-data/external-picture.docx", beside.filePath("doc.docx")));
    QImage named(4, 4, QImage::Format_RGB32);
    named.fill(Qt::red);
    ASSERT_TRUE(named.save(beside.filePath("tiny-picture.png")));
    const Document external = readFile(beside.filePath("doc.docx"));
    ASSERT_EQ(external.body.size(), 1u);
    for (const docx::Run &r : external.body[0].paragraph.runs)
        EXPECT_NE(r.kind, docx::Run::Kind::Picture);
}

// ---- hostile and damaged input

namespace {

QByteArray nestedTables(int depth)
{
    QByteArray xml = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (int i = 0; i < depth; ++i)
        xml += "<w:tbl><w:tr><w:tc>";
    for (int i = 0; i < depth; ++i)
        xml += "<w:p/></w:tc></w:tr></w:tbl>";
    return xml + "</w:body></w:document>";
}

} // namespace

// The main part is parsed a block at a time: a long part in each encoding a document may come in
// reads to the same content, characters split across blocks included.
TEST(DocxReaderEncodings, ALongMainPartReadsAlikeInEveryEncoding)
{
    QString body;
    QStringList expected;
    for (int i = 0; i < 3000; ++i) {
        // Three-byte characters, a four-byte one (a surrogate pair in UTF-16) and an entity.
        const QString text = QStringLiteral("第%1题 𠀋 a&b").arg(i);
        expected << text;
        body += QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(QString(text).replace(QLatin1String("&"), QLatin1String("&amp;")));
    }
    const auto xml = [&](const char *encoding) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" standalone=\"yes\"?>"
                              "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>%2"
                              "</w:body></w:document>")
            .arg(QLatin1String(encoding), body);
    };
    const auto utf16 = [](const QString &s, bool bigEndian) {
        QByteArray out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
        for (const QChar c : s) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
        }
        return out;
    };
    const std::vector<std::pair<const char *, QByteArray>> parts = {
        {"UTF-8", xml("UTF-8").toUtf8()},
        {"UTF-8 with a byte order mark", QByteArray("\xEF\xBB\xBF") + xml("UTF-8").toUtf8()},
        {"UTF-16 little-endian", utf16(xml("UTF-16"), false)},
        {"UTF-16 big-endian", utf16(xml("UTF-16"), true)},
    };
    for (const auto &[what, part] : parts) {
        SCOPED_TRACE(what);
        ASSERT_GT(part.size(), 64 * 1024);
        const Document d = readBytes(packageWith(part));
        QStringList texts;
        for (const Block &b : d.body)
            texts << b.paragraph.text();
        EXPECT_EQ(texts, expected);
    }
    // Cut anywhere, the part is refused as malformed.
    for (const qsizetype cut : {qsizetype(100), qsizetype(40000), qsizetype(70001)}) {
        try {
            readBytes(packageWith(xml("UTF-8").toUtf8().left(cut)));
            ADD_FAILURE() << "cut at " << cut << ": read without complaint";
        } catch (const Error &e) {
            EXPECT_EQ(int(e.code()), int(ErrorCode::BadXml)) << cut;
        }
    }
}

TEST(DocxReaderHostile, BadInputIsRefusedWithItsReason)
{
    Limits small;
    small.maxPartBytes = 1 << 20;
    const QByteArray good = toBytes(sampleDocument());
    struct Case {
        const char *what;
        QByteArray bytes;
        ErrorCode expected;
    };
    const std::vector<Case> cases = {
        {"empty file", QByteArray(), ErrorCode::NotAPackage},
        {"text file", QByteArray("just some text, not a zip"), ErrorCode::NotAPackage},
        {"legacy document", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0'), ErrorCode::LegacyDocument},
        {"truncated package", good.left(good.size() / 2), ErrorCode::NotAPackage},
        {"no document part", buildPackage({{QStringLiteral("hello.txt"), "hi"}}), ErrorCode::MissingPart},
        {"malformed XML", packageWith("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p>"), ErrorCode::BadXml},
        {"not a document", packageWith("<html><body/></html>"), ErrorCode::BadXml},
        {"zip bomb", packageWith(QByteArray(16 << 20, ' ')), ErrorCode::TooLarge},
        {"tables nested too deep", packageWith(nestedTables(200)), ErrorCode::TooLarge},
    };
    for (const Case &c : cases) {
        try {
            readBytes(c.bytes, small);
            ADD_FAILURE() << c.what << ": read without complaint";
        } catch (const Error &e) {
            EXPECT_EQ(int(e.code()), int(c.expected)) << c.what << ": " << e.detail().toStdString();
        }
    }
    // The zip bomb is small on disk.
    EXPECT_LT(packageWith(QByteArray(16 << 20, ' ')).size(), 100 * 1024);
}

TEST(DocxReaderHostile, MissingFileAndPictureBombsAreRefused)
{
    try {
        readFile(QStringLiteral("/nonexistent/folder/x.docx"));
        ADD_FAILURE() << "a missing file was read";
    } catch (const Error &e) {
        EXPECT_EQ(e.code(), ErrorCode::CannotOpen);
    }
    // A picture that unpacks beyond the limit stops the read; it is not loaded whole first.
    Document doc;
    Picture pic;
    pic.data = QByteArray(8 << 20, '\0');
    pic.extension = QStringLiteral("bin");
    pic.widthEmu = pic.heightEmu = 9525;
    doc.addParagraph().runs.push_back(docx::Run::image(pic));
    Limits small;
    small.maxMediaBytes = 1 << 20;
    try {
        readBytes(toBytes(doc), small);
        ADD_FAILURE() << "an oversized picture was read";
    } catch (const Error &e) {
        EXPECT_EQ(e.code(), ErrorCode::TooLarge);
    }
    // Within the limits the same document reads, with its whole picture.
    const Document whole = readBytes(toBytes(doc));
    ASSERT_EQ(whole.body.size(), 1u);
    ASSERT_EQ(whole.body[0].paragraph.runs.size(), 1u);
    EXPECT_EQ(whole.body[0].paragraph.runs[0].kind, docx::Run::Kind::Picture);
    EXPECT_EQ(whole.body[0].paragraph.runs[0].picture.data, pic.data);
}

// ---------------------------------------------------------------- column widths that fit

namespace {

Cell pictureCell(qint64 widthTwips)
{
    Picture pic;
    pic.data = pngBytes(8, 8, qRgb(0, 0, 0));
    pic.extension = QStringLiteral("png");
    pic.widthEmu = widthTwips * 635;
    pic.heightEmu = 635 * 600;
    Cell c;
    Paragraph p;
    p.runs.push_back(docx::Run::image(pic));
    c.blocks.push_back(paragraphBlock(p));
    return c;
}

Table tableOf(std::vector<std::vector<Cell>> rows)
{
    Table t;
    for (auto &cells : rows) {
        Row r;
        r.cells = std::move(cells);
        t.rows.push_back(std::move(r));
    }
    return t;
}

int sum(const std::vector<int> &widths)
{
    int s = 0;
    for (int w : widths)
        s += w;
    return s;
}

} // namespace

TEST(DocxTableWidths, CellsAreMeasuredByWhatTheyHold)
{
    using namespace TableWidths;
    // Eight wide characters at 10.5 points: 8 × 210 twips and the margins, on one line; any one
    // of them is the least (they wrap anywhere). A Latin word does not wrap inside itself.
    const Measure name = measureCell(textCell(QStringLiteral("初二数学单元测验")));
    EXPECT_EQ(name.natural, 8 * 210 + CellMargins);
    EXPECT_EQ(name.least, 210 + CellMargins);
    const Measure words = measureCell(textCell(QStringLiteral("x y longword")));
    EXPECT_GT(words.least, 8 * 100 + CellMargins);
    EXPECT_LT(words.least, words.natural);
    // A line break ends a line: the widest line counts.
    Cell twoLines = textCell(QStringLiteral("一二"));
    twoLines.blocks.front().paragraph.runs.push_back(docx::Run::lineBreak());
    twoLines.blocks.front().paragraph.runs.push_back(docx::Run::plain(QStringLiteral("一二三四")));
    EXPECT_EQ(measureCell(twoLines).natural, 4 * 210 + CellMargins);
    // A picture cannot wrap: its width is the least.
    const Measure picture = measureCell(pictureCell(3000));
    EXPECT_EQ(picture.least, 3000 + CellMargins);
    // A run's own size counts.
    Cell big = textCell(QStringLiteral("题"));
    big.blocks.front().paragraph.runs.front().format.pointSize = 21;
    EXPECT_EQ(measureCell(big).natural, 420 + CellMargins);
}

TEST(DocxTableWidths, NarrowColumnsKeepTheirWidthAndLongOnesGiveWay)
{
    using namespace TableWidths;
    const std::vector<Measure> columns = {{400, 300}, {20000, 500}, {600, 600}, {5000, 3200}};
    struct Case {
        int available;
        bool fill;
    };
    for (const Case c : {Case{40000, false}, Case{40000, true}, Case{9000, false}, Case{4600, false}}) {
        const std::vector<int> w = fit(columns, c.available, c.fill);
        ASSERT_EQ(w.size(), columns.size());
        for (size_t i = 0; i < w.size(); ++i)
            EXPECT_GE(w[i], columns[i].least) << c.available << " column " << i;
        if (c.available >= naturalWidth(columns)) {
            // Room for all: each gets its need, or the available width shared in proportion.
            if (c.fill)
                EXPECT_EQ(sum(w), c.available);
            else
                for (size_t i = 0; i < w.size(); ++i)
                    EXPECT_EQ(w[i], columns[i].natural);
        } else if (c.available == 300 + 500 + 600 + 3200) {
            EXPECT_EQ(w, (std::vector<int>{300, 500, 600, 3200}));
        } else {
            // The long text gives way first; the short columns keep what they need.
            EXPECT_LE(sum(w), c.available);
            EXPECT_EQ(w[0], 400);
            EXPECT_EQ(w[2], 600);
            EXPECT_GE(w[1], w[3] - 1);
        }
    }
    // Less room than the least widths: the table is as wide as they are.
    EXPECT_EQ(fit(columns, 1000, false), (std::vector<int>{300, 500, 600, 3200}));
}

TEST(DocxTableWidths, WrittenTableKeepsItsWidthsAndAWideOneTurnsThePage)
{
    using namespace TableWidths;
    // A stem with a picture beside fifteen short codes: written and read back, every column holds
    // at least its widest piece and the stem gets the most room.
    std::vector<Cell> header{textCell(QStringLiteral("1单选题"))};
    std::vector<Cell> row{textCell(QStringLiteral("计算：一个长长的题干，") + QString(40, QChar(0x5B57)))};
    row.front().blocks.push_back(pictureCell(4000).blocks.front());
    for (int c = 0; c < 14; ++c) {
        header.push_back(textCell(QStringLiteral("DG")));
        row.push_back(textCell(QString::number(c)));
    }
    Document doc;
    Table table = tableOf({header, row});
    fitTableToPage(table, doc.section);
    EXPECT_TRUE(doc.section.landscape);
    EXPECT_GT(doc.section.pageWidth, doc.section.pageHeight);
    doc.body.push_back(tableBlock(table));
    const Document back = readBytes(toBytes(doc));
    ASSERT_EQ(back.tables().size(), 1u);
    const std::vector<int> &w = back.tables().front()->columnWidths;
    ASSERT_EQ(w.size(), 15u);
    EXPECT_GE(w[0], 4000 + CellMargins);
    for (int c = 1; c < 15; ++c) {
        EXPECT_GE(w[c], measureCell(textCell(QStringLiteral("DG"))).natural) << c;
        EXPECT_LT(w[c], w[0]);
    }
    EXPECT_LE(sum(w), columnTextWidth(back.section));
    // A table that fits an upright page leaves the page as it is.
    Document small;
    Table two = tableOf({{textCell(QStringLiteral("题")), textCell(QStringLiteral("答案"))}});
    fitTableToPage(two, small.section);
    EXPECT_FALSE(small.section.landscape);
    EXPECT_EQ(two.columnWidths, (std::vector<int>{210 + CellMargins, 420 + CellMargins}));
}
