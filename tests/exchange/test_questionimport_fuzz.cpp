// A bounded fuzz pass over the question import: a few hundred mutations of an exchange document
// (bytes of the package flipped, cut or repeated, and the main part's XML damaged and packed again)
// are imported. Run under the sanitizers, every import must end with a message, never crash or
// hang, and a document that cannot be read must store nothing.
#include "ImportTestSupport.h"

#include "DocxPackage.h"

#include <QFile>
#include <cstdio>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace importtest;
using exchange::clsQuestionImport;

namespace {

class ImportFuzzTest : public ImportFixture {};

// The members of a package the writer wrote, by the names its relationships give.
std::vector<std::pair<QString, QByteArray>> members(const QByteArray &package)
{
    docx::PackageReader reader;
    reader.openBytes(package);
    std::vector<std::pair<QString, QByteArray>> out;
    QStringList names{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                      QStringLiteral("word/document.xml"), QStringLiteral("word/styles.xml"),
                      QStringLiteral("word/_rels/document.xml.rels")};
    const QByteArray rels = reader.read(QStringLiteral("word/_rels/document.xml.rels"), 1 << 20);
    static const QRegularExpression media(QStringLiteral("Target=\"(media/[^\"]+)\""));
    for (auto m = media.globalMatch(QString::fromUtf8(rels)); m.hasNext();)
        names << QStringLiteral("word/") + m.next().captured(1);
    for (const QString &n : names)
        if (reader.contains(n))
            out.emplace_back(n, reader.read(n, 64 << 20));
    return out;
}

QByteArray mutateBytes(QByteArray b, QRandomGenerator &rng)
{
    const int kind = rng.bounded(4);
    if (b.isEmpty())
        return b;
    switch (kind) {
    case 0:   // flip a few bytes
        for (int i = 0, n = 1 + rng.bounded(8); i < n; ++i)
            b[rng.bounded(int(b.size()))] = char(rng.bounded(256));
        break;
    case 1:   // cut
        b.truncate(rng.bounded(int(b.size())));
        break;
    case 2: { // repeat a slice
        const int at = rng.bounded(int(b.size()));
        const int len = rng.bounded(qMin<int>(4096, int(b.size()) - at) + 1);
        b.insert(at, b.mid(at, len));
        break;
    }
    default: { // delete a slice
        const int at = rng.bounded(int(b.size()));
        b.remove(at, rng.bounded(qMin<int>(512, int(b.size()) - at) + 1));
        break;
    }
    }
    return b;
}

// Damage to the XML that keeps it packed: element names, attribute values and numbers changed,
// tags dropped or doubled.
QByteArray mutateXml(QByteArray xml, QRandomGenerator &rng)
{
    static const char *swaps[][2] = {
        {"<w:tc>", "<w:tc><w:tc>"}, {"</w:tc>", ""}, {"<w:tr>", "<w:tr><w:tbl>"}, {"w:gridSpan w:val=\"", "w:gridSpan w:val=\"9999"},
        {"<m:oMath>", "<m:oMath><m:f><m:num>"}, {"</m:t>", "</m:t></m:r>"}, {"<w:t", "<w:tbl"}, {"r:embed=\"", "r:embed=\"x"},
        {"w:val=\"", "w:val=\"-"}, {"<w:p>", "<w:p><w:p>"}, {"cx=\"", "cx=\"99999999999999"}, {"<m:r>", "<m:nary><m:e>"},
        {"1单选题", "99"}, {"4问答题", ""}, {"</w:tbl>", ""}, {"<w:drawing>", ""},
    };
    for (int i = 0, n = 1 + rng.bounded(3); i < n; ++i) {
        const auto &s = swaps[rng.bounded(int(std::size(swaps)))];
        qsizetype at = xml.indexOf(s[0]);
        // A random occurrence, not always the first.
        for (int skip = rng.bounded(6); skip > 0 && at >= 0; --skip) {
            const qsizetype next = xml.indexOf(s[0], at + 1);
            if (next < 0)
                break;
            at = next;
        }
        if (at >= 0)
            xml.replace(at, qsizetype(strlen(s[0])), s[1]);
    }
    if (rng.bounded(4) == 0)
        xml = mutateBytes(xml, rng);
    return xml;
}

TEST_P(ImportFuzzTest, MutatedDocumentsNeverCrashHangOrStoreFromAnUnreadableDocument)
{
    // The seed: tables of both plans with a picture, formulas and a metafile preview.
    const QByteArray png = docxtest::pngBytes(4, 4, qRgb(5, 6, 7));
    std::vector<Row> single{{runsCell({docx::Run::plain("求"), mathRun("\\frac{x^2}{\\sqrt{y}}")}), textCell("1"),
                             runsCell({pictureRun(png, "png")}), textCell("3"), textCell(""), textCell(""), textCell(""),
                             textCell("A"), textCell("2"), runsCell({pictureRun(tinyWmf(), "wmf")}), textCell(""),
                             textCell(""), textCell(""), textCell("点"), textCell("3"), textCell("力")}};
    std::vector<Row> answer{generalRow("问", "答", "1", "5"), generalRow("问二", "答二")};
    docx::Document seed;
    seed.body.push_back(docx::tableBlock(table(captions("1单选题", 16), single)));
    seed.addParagraph();
    seed.body.push_back(docx::tableBlock(table(captions("4问答题", 10), answer)));
    const QByteArray seedBytes = docx::toBytes(seed);
    const auto seedMembers = members(seedBytes);

    const int rounds = qEnvironmentVariableIntValue("QUORIN_FUZZ_ROUNDS") > 0 ? qEnvironmentVariableIntValue("QUORIN_FUZZ_ROUNDS")
                                                                                : (GetParam() == DbEngine::SQLite ? 240 : 60);
    QRandomGenerator rng(20261217u + uint(GetParam()));
    const QString path = m_dir.filePath("fuzz.docx");
    int imported = 0, refused = 0;
    for (int round = 0; round < rounds; ++round) {
        QByteArray bytes;
        if (round % 2 == 0) {
            bytes = mutateBytes(seedBytes, rng);
        } else {
            auto m = seedMembers;
            for (auto &member : m)
                if (member.first == QLatin1String("word/document.xml"))
                    member.second = mutateXml(member.second, rng);
            bytes = docx::buildPackage(m);
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();

        const int before = questions("t_WebSingletonQuestion") + questions("t_WebAnswerQuestion");
        Prompt::Recorder prompts;   // every question answered with its first button (Yes)
        clsQuestionImport imp;
        imp.setWorkFolder(m_work);
        imp.setLockWaitSeconds(1);
        QStringList names;
        imp.GetScore(names);
        ASSERT_TRUE(imp.GetParentText(QStringLiteral("Library_0001_2")));
        const clsQuestionImport::Outcome outcome = imp.ImportQuestion(path);
        ASSERT_FALSE(prompts.texts().isEmpty()) << "round " << round << ": every outcome is told";
        const int after = questions("t_WebSingletonQuestion") + questions("t_WebAnswerQuestion");
        if (outcome == clsQuestionImport::Outcome::Imported) {
            ++imported;
            EXPECT_EQ(prompts.texts().last(), "导入成功!");
        } else {
            ++refused;
            EXPECT_NE(prompts.texts().last(), "导入成功!") << "round " << round;
            if (outcome == clsQuestionImport::Outcome::FormatError || !QFile::exists(imp.workCopyPath(path))) {
                EXPECT_EQ(after, before) << "round " << round << ": nothing stored from a document refused whole";
            }
        }
        EXPECT_EQ(after - before, imp.importedQuestions()) << "round " << round;
        QDir(m_work).removeRecursively();
    }
    std::printf("%d mutated documents: %d imported, %d refused\n", rounds, imported, refused);
    EXPECT_GT(imported, 0);
    EXPECT_GT(refused, 0);
}

QUORIN_BOTH_ENGINES(ImportFuzzTest);

} // namespace
