#include "RichTextTestSupport.h"

#include "Metafile.h"
#include "RichTextObjects.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <random>

using namespace richtext;

namespace {

QList<QByteArray> fixtures()
{
    QList<QByteArray> out;
    const QDir dir(QStringLiteral(FIXTURES));
    for (const QString &name : dir.entryList({QStringLiteral("*.rtf"), QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.append(f.readAll());
    }
    return out;
}

// One random change of the kinds that break RTF: a flipped byte, a byte that means something to
// RTF put in or taken out, a cut, a slice repeated, digits made huge.
QByteArray mutate(QByteArray in, std::mt19937 &rng)
{
    static const char special[] = "{}\\'*0123456789abcdef -;\n";
    auto pick = [&](qsizetype n) { return n <= 0 ? qsizetype(0) : qsizetype(rng() % quint64(n)); };
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits && !in.isEmpty(); ++e) {
        const qsizetype at = pick(in.size());
        switch (rng() % 7) {
        case 0: in[at] = char(rng()); break;
        case 1: in.insert(at, special[pick(sizeof special - 1)]); break;
        case 2: in.remove(at, 1 + pick(8)); break;
        case 3: in.truncate(at); break;
        case 4: in.insert(at, in.mid(pick(in.size()), 1 + pick(64))); break;
        case 5: in.insert(at, QByteArray("9999999999")); break;
        case 6: in.insert(at, QByteArray("\\bin") + QByteArray::number(int(rng() % 100000))); break;
        }
    }
    return in;
}

} // namespace

// Thousands of damaged documents: reading never crashes or hangs, and whatever was read writes
// RTF that reads back soundly and writes the same bytes again.
TEST(RtfFuzz, MutatedFixturesReadAndWriteSoundly)
{
    const QList<QByteArray> inputs = fixtures();
    ASSERT_FALSE(inputs.isEmpty());
    std::mt19937 rng(20261217);
    ReadOptions options;
    options.drawMetafiles = false;
    int cases = 0;
    QElapsedTimer clock;
    clock.start();
    const int rounds = qEnvironmentVariableIntValue("FUZZ_ROUNDS") > 0 ? qEnvironmentVariableIntValue("FUZZ_ROUNDS") : 240;
    for (int round = 0; round < rounds; ++round) {
        for (const QByteArray &input : inputs) {
            const QByteArray damaged = mutate(input, rng);
            QTextDocument doc;
            readRtf(damaged, &doc, options);
            const QByteArray written = writeRtf(doc);
            QTextDocument back;
            const ReadReport report = readRtf(written, &back, options);
            ASSERT_TRUE(report.sound) << "case " << cases << ": " << report.problem.toStdString();
            ASSERT_EQ(writeRtf(back), written) << "case " << cases;
            ASSERT_EQ(embeddedObjectCount(back), embeddedObjectCount(doc)) << "case " << cases;
            ++cases;
        }
    }
    EXPECT_GE(cases, 3000);
    RecordProperty("cases", cases);
    RecordProperty("ms", int(clock.elapsed()));
}

// Damaged metafiles reach the converter process, which may fail but never takes the program down
// or keeps it waiting.
TEST(RtfFuzz, DamagedMetafilesNeverStopTheProgram)
{
    QFile wmfFixture(QStringLiteral(FIXTURES "/hand_pictures.rtf"));
    ASSERT_TRUE(wmfFixture.open(QIODevice::ReadOnly));
    const QByteArray rtf = wmfFixture.readAll();
    auto hexAfter = [&](const QByteArray &marker) {
        const qsizetype start = rtf.indexOf('\n', rtf.indexOf(marker)) + 1;
        return QByteArray::fromHex(rtf.mid(start, rtf.indexOf('}', start) - start));
    };
    const QByteArray wmf = hexAfter("\\wmetafile8");
    const QByteArray emf = hexAfter("\\emfblip");
    ASSERT_FALSE(metafileToSvg(wmf, MetafileKind::Wmf).isEmpty());
    ASSERT_FALSE(metafileToSvg(emf, MetafileKind::Emf).isEmpty());
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        const bool isWmf = i % 2 == 0;
        QByteArray data = isWmf ? wmf : emf;
        for (int k = 0; k < 1 + i % 6; ++k)
            data[qsizetype(rng() % quint64(data.size()))] = char(rng());
        const QByteArray svg = metafileToSvg(data, isWmf ? MetafileKind::Wmf : MetafileKind::Emf);
        if (!svg.isEmpty())
            renderSvg(svg, QSize(64, 32));
    }
}

