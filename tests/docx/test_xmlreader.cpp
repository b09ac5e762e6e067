// The parts' XML reader against Qt's stream reader: on every part of the documents written by Word
// and on a table of awkward but well-formed snippets both give the same elements, attributes and
// text; what is not well formed (or needs a document type) both refuse.
#include "DocxPackage.h"
#include "XmlReader.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <random>

using docx::XmlReader;

namespace {

// One reader's account of a part: a line per element start and end, per attribute and per run of
// text (adjacent runs of text joined), and whether it ended in an error.
struct Account {
    QStringList lines;
    bool error = false;
    qint64 errorLine = 0;
};

QString attributeLines(const QXmlStreamAttributes &attributes)
{
    QString out;
    for (const QXmlStreamAttribute &a : attributes)
        out.append(u"\n  @{").append(a.namespaceUri()).append(u'}').append(a.name()).append(u"=[").append(a.value()).append(u']');
    return out;
}

template <typename Reader, typename Next>
Account account(Reader &r, Next next)
{
    Account out;
    QString text;
    const auto flushText = [&] {
        if (!text.isEmpty())
            out.lines << QStringLiteral("text [") + text + QLatin1Char(']');
        text.clear();
    };
    while (!r.atEnd()) {
        next();
        if (r.isCharacters()) {
            text += r.text();
        } else if (r.isStartElement()) {
            flushText();
            out.lines << QStringLiteral("<{").append(r.namespaceUri()).append(u'}').append(r.name()).append(u'>')
                    + attributeLines(r.attributes());
        } else if (r.isEndElement()) {
            flushText();
            out.lines << QStringLiteral("</{").append(r.namespaceUri()).append(u'}').append(r.name()).append(u'>');
        }
    }
    flushText();
    out.error = r.hasError();
    if (out.error)
        out.errorLine = r.lineNumber();
    return out;
}

Account ours(const QByteArray &xml)
{
    XmlReader r(xml);
    return account(r, [&] { r.readNext(); });
}

Account qts(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    return account(r, [&] { r.readNext(); });
}

void expectAlike(const QByteArray &xml, const QString &what)
{
    const Account a = ours(xml), b = qts(xml);
    EXPECT_FALSE(b.error) << what.toStdString() << ": not well formed to Qt either";
    EXPECT_EQ(a.error, b.error) << what.toStdString();
    EXPECT_EQ(a.lines.join(QLatin1Char('\n')).toStdString(), b.lines.join(QLatin1Char('\n')).toStdString()) << what.toStdString();
}

const char *const kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

QByteArray doc(const char *body)
{
    return QByteArray("<w:document ") + kW + "><w:body>" + body + "</w:body></w:document>";
}

} // namespace

TEST(XmlReader, ReadsAwkwardWellFormedXmlAsQtDoes)
{
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"declaration and a comment before the root", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!-- c -->" + doc("<w:p/>")},
        {"the five entities and character references",
         doc("<w:p><w:r><w:t xml:space=\"preserve\"> a&lt;b&gt;c&amp;d&quot;e&apos;f &#x4E2D;&#25991;&#x1F600; </w:t></w:r></w:p>")},
        {"line ends in text become line feeds", doc("<w:t>one\r\ntwo\rthree\nfour&#13;five</w:t>")},
        {"white space in attribute values becomes spaces", doc("<w:x w:a=\"one\r\ntwo\tthree\nfour&#9;&#10;five\" w:b='single \"quoted\"'/>")},
        {"a greater-than sign in a value and in text", doc("<w:x w:a=\"a>b\">c>d</w:x>")},
        {"CDATA, comments and instructions inside", doc("<w:t>a<![CDATA[<b>&amp;]]>c<!-- skipped --><?pi data?>d</w:t>")},
        {"a default namespace, redeclared and undeclared",
         "<document xmlns=\"urn:one\"><a/><b xmlns=\"urn:two\"><c/></b><d xmlns=\"\"><e/></d><f/></document>"},
        {"a prefix bound again lower down and back", doc("<w:p><w:r xmlns:w=\"urn:other\"><w:t>x</w:t></w:r><w:r/></w:p>")},
        {"attributes in no namespace and in several", doc("<w:x a=\"1\" w:b=\"2\" xml:space=\"preserve\" xmlns:r=\"urn:r\" r:id=\"rId1\"/>")},
        {"white space around names and between attributes", doc("<w:x   w:a = \"1\"\n\tw:b='2'  ></w:x ><w:y />")},
        {"white space only between elements", doc("\n  <w:p>\n    <w:r/>\n  </w:p>\n")},
        {"characters of every width", doc("<w:t>é 中 𠀋 \xC2\xA0</w:t>")},
        {"a byte order mark", "\xEF\xBB\xBF" + doc("<w:p/>")},
        {"an element name with a dot, a dash and digits", doc("<w:x.y-z1/>")},
    };
    for (const auto &[what, xml] : cases)
        expectAlike(xml, QString::fromUtf8(what));
}

TEST(XmlReader, RefusesWhatIsNotWellFormed)
{
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"cut short inside an element", doc("<w:p>").left(60)},
        {"cut short inside a tag", "<w:document " + QByteArray(kW) + "><w:body><w:p w:a=\"1"},
        {"tags that do not match", doc("<w:p></w:r>")},
        {"an end tag with no start", doc("</w:p>")},
        {"an undeclared element prefix", doc("<x:p/>")},
        {"an undeclared attribute prefix", doc("<w:p x:a=\"1\"/>")},
        {"an unknown entity", doc("<w:t>&nbsp;</w:t>")},
        {"a bare ampersand", doc("<w:t>a & b</w:t>")},
        {"a reference to a character XML forbids", doc("<w:t>&#0;</w:t>")},
        {"a control character", doc("<w:t>a\x01</w:t>")},
        {"a less-than sign in a value", doc("<w:x w:a=\"a<b\"/>")},
        {"an unquoted value", doc("<w:x w:a=1/>")},
        {"attributes without space between them", doc("<w:x w:a=\"1\"w:b=\"2\"/>")},
        {"text after the root", doc("<w:p/>") + "tail"},
        {"a second root", doc("<w:p/>") + "<w:document " + kW + "/>"},
        {"no root at all", "<?xml version=\"1.0\"?>"},
        {"incorrectly encoded bytes", doc("<w:t>\xC3\x28</w:t>")},
        {"an empty prefix declaration", "<w:document xmlns:w=\"\"/>"},
    };
    for (const auto &[what, xml] : cases) {
        EXPECT_TRUE(ours(xml).error) << what;
        EXPECT_TRUE(qts(xml).error) << what << " (Qt reads it)";
    }
    // A document type (which Qt reads, entities and all) has no place in a package's part.
    EXPECT_TRUE(ours("<!DOCTYPE d [<!ENTITY e \"x\">]><w:document " + QByteArray(kW) + "><w:t>&e;</w:t></w:document>").error);
    // The line of the fault is told.
    EXPECT_EQ(ours(doc("<w:p>\n<w:r>\n</w:p>")).errorLine, 3);
}

// Damaged copies of a part (a few bytes changed, put in or taken out): what Qt refuses is refused,
// and what both read they read alike. Ours refuses a little more than Qt (a control character or
// a trailing colon in a name, which XML does not allow either).
TEST(XmlReader, DamagedCopiesAreRefusedOrReadAsQtReadsThem)
{
    QByteArray body;
    for (int i = 0; i < 12; ++i)
        body += QStringLiteral("<w:tr><w:tc><w:tcPr><w:tcW w:w=\"830\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:rPr><w:b/></w:rPr>"
                               "<w:t xml:space=\"preserve\">第%1题 a&amp;b &#x4E2D;</w:t></w:r></w:p></w:tc></w:tr><!-- row -->")
                    .arg(i)
                    .toUtf8();
    const QByteArray base = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + doc("<w:tbl>" + body + "</w:tbl><w:p/>");
    ASSERT_FALSE(ours(base).error);
    std::mt19937 rng(20261218);
    const QByteArray pool("<>/&;\"'=: x#\r\n\x01\xc3\xa9!-?[]");
    int bothRead = 0, refused = 0;
    for (int round = 0; round < 1500; ++round) {
        QByteArray m = base;
        for (int k = 0, n = 1 + int(rng() % 3); k < n; ++k) {
            const qsizetype at = qsizetype(rng() % quint32(m.size()));
            const char c = pool.at(qsizetype(rng() % quint32(pool.size())));
            switch (rng() % 3) {
            case 0: m[at] = c; break;
            case 1: m.insert(at, c); break;
            default: m.remove(at, 1 + qsizetype(rng() % 4)); break;
            }
        }
        const Account a = ours(m), b = qts(m);
        if (b.error) {
            EXPECT_TRUE(a.error) << "round " << round << ": read what Qt refuses (" << b.lines.size() << " lines before its error)";
        } else if (!a.error) {
            EXPECT_EQ(a.lines, b.lines) << "round " << round;
            ++bothRead;
        }
        refused += a.error;
    }
    // Both kinds of outcome were met often.
    EXPECT_GT(bothRead, 100);
    EXPECT_GT(refused, 100);
}

TEST(XmlReader, ReadsTheEncodingsXmlComesIn)
{
    const QString xml = QString::fromUtf8(doc("<w:t>中文 é 𠀋</w:t>"));
    const QByteArray utf8 = xml.toUtf8();
    const auto utf16 = [&](QStringConverter::Encoding e, bool mark) {
        QStringEncoder enc(e, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(enc.encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + xml));
    };
    QStringEncoder latin1(QStringConverter::Latin1);
    const QByteArray iso = QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")
        + QByteArray(latin1.encode(QString::fromUtf8(doc("<w:t>caf\xC3\xA9</w:t>"))));
    for (const QByteArray &bytes : {utf8, utf16(QStringConverter::Utf16LE, true), utf16(QStringConverter::Utf16BE, true),
                                    utf16(QStringConverter::Utf16LE, false), iso})
        expectAlike(bytes, QString::fromLatin1(bytes.left(8).toHex()));
    EXPECT_TRUE(ours("<?xml version=\"1.0\" encoding=\"no-such-encoding\"?>" + doc("<w:p/>")).error);
}

// What the document reader asks of it besides reading on: the next start element inside the
// current one, skipping an element whole, and an element's own text without its children's.
TEST(XmlReader, StepsThroughElementsAsTheDocumentReaderDoes)
{
    XmlReader r(doc("<w:p><w:r><w:t>a<w:x>skipped</w:x>b&amp;c</w:t></w:r><w:skip><w:deep><w:p/></w:deep></w:skip><w:last w:v=\"1\"/></w:p>"));
    ASSERT_TRUE(r.readNextStartElement());
    EXPECT_EQ(r.name(), QLatin1String("document"));
    EXPECT_EQ(r.namespaceUri(), QLatin1String("http://schemas.openxmlformats.org/wordprocessingml/2006/main"));
    ASSERT_TRUE(r.readNextStartElement());   // body
    ASSERT_TRUE(r.readNextStartElement());   // p
    ASSERT_TRUE(r.readNextStartElement());   // r
    ASSERT_TRUE(r.readNextStartElement());
    EXPECT_EQ(r.name(), QLatin1String("t"));
    EXPECT_EQ(r.readElementText(), QStringLiteral("ab&c"));
    EXPECT_TRUE(r.isEndElement());
    EXPECT_FALSE(r.readNextStartElement());  // the end of r
    ASSERT_TRUE(r.readNextStartElement());
    EXPECT_EQ(r.name(), QLatin1String("skip"));
    r.skipCurrentElement();
    EXPECT_TRUE(r.isEndElement());
    EXPECT_EQ(r.name(), QLatin1String("skip"));
    ASSERT_TRUE(r.readNextStartElement());
    EXPECT_EQ(r.name(), QLatin1String("last"));
    EXPECT_EQ(r.attributes().size(), 1);
    EXPECT_FALSE(r.readNextStartElement());  // an empty element ends at once
    EXPECT_EQ(r.name(), QLatin1String("last"));
    EXPECT_FALSE(r.readNextStartElement());  // the end of p
    EXPECT_EQ(r.name(), QLatin1String("p"));
    EXPECT_FALSE(r.hasError());
}

TEST(XmlReader, ReadsEveryPartOfWordsDocumentsAsQtDoes)
{
    const QString corpus = QStringLiteral(QUORIN_DOCX_CORPUS);
    QDirIterator it(corpus, {QStringLiteral("*.docx")}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        GTEST_SKIP() << "corpus missing";
    const QStringList parts = {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                               "word/styles.xml", "word/numbering.xml", "word/settings.xml", "word/footnotes.xml",
                               "word/endnotes.xml", "word/header1.xml", "word/footer1.xml", "word/comments.xml",
                               "docProps/core.xml", "word/theme/theme1.xml"};
    int compared = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        docx::PackageReader pkg;
        try {
            pkg.openFile(path);
        } catch (const docx::Error &) {
            continue;   // not a package: nothing of ours to compare
        }
        for (const QString &part : parts) {
            if (!pkg.contains(part))
                continue;
            const QByteArray xml = pkg.read(part, 64 << 20);
            const Account a = ours(xml), b = qts(xml);
            const std::string where = (QFileInfo(path).fileName() + QLatin1Char(':') + part).toStdString();
            EXPECT_EQ(a.error, b.error) << where;
            if (!b.error) {
                EXPECT_EQ(a.lines, b.lines) << where;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 300);
}
