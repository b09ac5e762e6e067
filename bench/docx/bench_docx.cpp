// The question export: 1,000 questions of the ten types, every question text and every other
// explanation stored rich (formatted text, a formula, a picture), written as the exchange document
// from their stored RTF. The floor is python-docx building the very same tables (the same texts,
// formatting, pictures and Word math, handed over ready-made) and saving them, timed inside Python
// in the same run; it does no RTF reading and no formula conversion, which the export does.
// python-docx as shipped scans the whole document for a free shape id at every picture; a second
// floor replaces that scan by a counter (its best case), and the last line compares writing the
// finished document alone with it. One line per measurement: our time, the floor's time and their
// ratio (aim: below 1).
#include "DocxWriter.h"
#include "ExchangeFormat.h"
#include "Formula.h"
#include "QuestionExport.h"
#include "RichPartRuns.h"
#include "RichTextObjects.h"
#include "RtfWriter.h"
#include "modLanguageTexts.h"

#include "BestOf.h"
#include "SampleParts.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>
#include <functional>

namespace {

// The constructor below divides this by ten to get the questions per type, so a value that isn't a
// multiple of ten is cut down: 1005 would still give 100 per type. The report label in main spells
// out 1000 and does not follow this constant.
constexpr int QuestionCount = 1000;

// Builds the sample in a throwaway QTextDocument through a cursor and keeps only its RTF bytes.
// The last argument repeats after 200 values, so questions 7 and 207 both pass 7. It lays text
// into a QTextDocument, so main creates the QApplication before the first call.
QByteArray storedPart(int i, const QString &lead)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    bench::insertSamplePart(c, i, lead, i % 200);
    return richtext::writeRtf(doc);
}

// The bank in memory: 100 questions per type, as the question tables hold them.
class MemorySource : public exchange::QuestionSource {
public:
    MemorySource()
    {
        for (const exchange::TableType &t : exchange::tableTypes()) {
            for (int k = 0; k < QuestionCount / 10; ++k) {
                // Type numbers start at 1, so each type gets its own block of a hundred: type 3
                // with k = 7 gives 2 * 100 + 7 = 207.
                const int i = (t.tableTypeNo - 1) * (QuestionCount / 10) + k;
                // Zero-padded to six digits, so 207 becomes "000207". The same string goes into
                // the row and into the keys of m_rich, and the two must agree for richPart to find
                // the content.
                const QString no = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
                exchange::QuestionRow row;
                row.set(QStringLiteral("QuestionNo"), no);
                row.set(QStringLiteral("QuestionPicture"), t.kindWord + QStringLiteral("_QestionText") + no + QStringLiteral(".bmp"));
                // The key is twin table, number and field name joined without a separator.
                // richPart joins its arguments in the same order, so a change here must be made
                // there too.
                m_rich.insert(t.twinTable + no + QStringLiteral("QuestionText"), storedPart(i, QString()));
                // Even k gets a rich explanation, odd k a plain one: 50 of each per type. An odd
                // question has no ExplainText entry in m_rich, so asking richPart for it yields an
                // empty array.
                if (k % 2 == 0) {
                    row.set(QStringLiteral("ExplainPicture"), t.kindWord + QStringLiteral("_ExplainText") + no + QStringLiteral(".bmp"));
                    m_rich.insert(t.twinTable + no + QStringLiteral("ExplainText"), storedPart(i, QStringLiteral("解析")));
                } else {
                    row.set(QStringLiteral("ExplainText"), QStringLiteral("由单调性可知 a 的取值范围。"));
                }
                // Every plan but General gets four choices and a letter as the answer. General
                // gets a free text answer instead, which varies with the number: for i = 207 it
                // ends in 207 % 7 = 4.
                if (t.plan != exchange::Plan::General) {
                    for (const char *letter : {"A", "B", "C", "D"})
                        row.set(QStringLiteral("Choice%1Text").arg(QLatin1String(letter)),
                                QStringLiteral("选项%1 的内容 %2").arg(QLatin1String(letter)).arg(i));
                    row.set(QStringLiteral("ChoiceCount"), QStringLiteral("4"));
                    row.set(QStringLiteral("Answer"), QStringLiteral("B"));
                } else {
                    row.set(QStringLiteral("Answer"), QStringLiteral("参考答案：a ≥ %1").arg(i % 7));
                }
                row.set(QStringLiteral("Degree"), QString::number(i % 10));
                row.set(QStringLiteral("ContentKind"), QStringLiteral("函数的单调性"));
                row.set(QStringLiteral("Ability"), QStringLiteral("理解"));
                row.set(QStringLiteral("DefaultScore"), QStringLiteral("5"));
                // Rows are appended in ascending k, and questions() hands them back in that order.
                m_rows[t.questionTable].push_back(row);
                // Repeated for each question of the type with the same key and value, so the later
                // inserts just overwrite the entry with itself.
                m_tables.insert(t.standardQuestionTypeNo, t.questionTable);
            }
        }
    }
    // An unknown type number gives an empty string.
    QString tableNameOfType(int no) override { return m_tables.value(no); }
    // The list of question numbers is ignored, and every row of the table comes back whatever the
    // caller selected. The vector is returned by value, so copying the rows is part of the
    // measured export time.
    std::vector<exchange::QuestionRow> questions(const QString &table, const QStringList &) override
    {
        return m_rows[table];
    }
    // A missing key gives an empty array. A found one shares its bytes with the hash through Qt's
    // implicit sharing, so no RTF is copied here.
    QByteArray richPart(const QString &twin, const QString &no, const QString &field) override
    {
        return m_rich.value(twin + no + field);
    }

private:
    // Standard question type number to question table name.
    QHash<int, QString> m_tables;
    std::map<QString, std::vector<exchange::QuestionRow>> m_rows;
    // Stored RTF by twin table, question number and field.
    QHash<QString, QByteArray> m_rich;
};


// The document as python-docx's input: tables of cells of paragraphs of runs; pictures as files.
QJsonObject describe(const docx::Document &document, const QDir &pictures)
{
    // Maps a picture's content hash to the file written for it, so a picture used in many
    // questions is written once and later runs refer to the same path.
    QHash<QByteArray, QString> written;
    // Turns one run into an object with the short keys that the Python script tests for. A format
    // that isn't set leaves its key out, and the script then leaves that property alone, so both
    // sides must keep the same key names.
    auto runJson = [&](const docx::Run &r) {
        QJsonObject o;
        switch (r.kind) {
        case docx::Run::Kind::Text:
            o[QStringLiteral("t")] = r.text;
            if (r.format.bold)
                o[QStringLiteral("b")] = true;
            if (r.format.italic)
                o[QStringLiteral("i")] = true;
            if (r.format.pointSize > 0)
                o[QStringLiteral("sz")] = r.format.pointSize;
            if (!r.format.fontFamily.isEmpty())
                o[QStringLiteral("font")] = r.format.fontFamily;
            break;
        // Sent as ordinary text, since python-docx turns a tab character in the text of add_run
        // into a Word tab.
        case docx::Run::Kind::Tab:
            o[QStringLiteral("t")] = QStringLiteral("\t");
            break;
        case docx::Run::Kind::LineBreak:
            o[QStringLiteral("br")] = true;
            break;
        case docx::Run::Kind::Picture: {
            // The hash serves as both lookup key and file name, so equal bytes end up in one file
            // whatever run they came from.
            const QByteArray key = QCryptographicHash::hash(r.picture.data, QCryptographicHash::Sha1).toHex();
            if (!written.contains(key)) {
                const QString path = pictures.filePath(QString::fromLatin1(key) + QLatin1Char('.') + r.picture.extension);
                QFile f(path);
                f.open(QIODevice::WriteOnly);
                f.write(r.picture.data);
                written.insert(key, path);
            }
            o[QStringLiteral("pic")] = written.value(key);
            // JSON numbers are doubles, which hold whole EMU values exactly up to 2^53. One inch,
            // 914400, therefore survives the trip, and the script turns it back into an int.
            o[QStringLiteral("w")] = double(r.picture.widthEmu);
            o[QStringLiteral("h")] = double(r.picture.heightEmu);
            break;
        }
        case docx::Run::Kind::Math:
            // Passed on as XML text. The script adds the namespace declarations to the first
            // m:oMath tag before parsing, because the fragment is parsed on its own there.
            o[QStringLiteral("math")] = r.mathXml;
            break;
        }
        return o;
    };
    QJsonArray tables;
    for (const docx::Table *t : document.tables()) {
        // The script takes a table's column count from its first row, so every table needs at
        // least one row and no later row may have more cells than the first.
        QJsonArray rows;
        for (const docx::Row &row : t->rows) {
            QJsonArray cells;
            for (const docx::Cell &cell : row.cells) {
                // A paragraph without runs still adds an empty array, so the script creates an
                // empty paragraph for it and the paragraph count stays the same.
                QJsonArray paragraphs;
                for (const docx::Block &b : cell.blocks) {
                    QJsonArray runs;
                    for (const docx::Run &r : b.paragraph.runs)
                        runs.append(runJson(r));
                    paragraphs.append(runs);
                }
                cells.append(paragraphs);
            }
            rows.append(cells);
        }
        tables.append(rows);
    }
    return QJsonObject{{QStringLiteral("tables"), tables}};
}

// Builds the tables with python-docx and saves them; prints the milliseconds from the content in
// memory to the saved file.
const char *const PythonScript = R"PY(
import json, sys, time, io
from docx import Document
from docx.shared import Emu, Pt
from docx.oxml import parse_xml
from docx.oxml.ns import qn
from docx.table import _Cell
content = json.load(open(sys.argv[1], encoding='utf-8'))
pictures = {}
for rows in content['tables']:
    for row in rows:
        for cell in row:
            for para in cell:
                for r in para:
                    if 'pic' in r and r['pic'] not in pictures:
                        pictures[r['pic']] = open(r['pic'], 'rb').read()
if len(sys.argv) > 4 and sys.argv[4] == 'counted':
    # python-docx looks for the highest shape id in the whole document for every picture, which
    # makes it quadratic in the pictures; counting the ids instead shows its best case.
    import itertools
    from docx.parts.story import BaseStoryPart
    ids = itertools.count(100000)
    BaseStoryPart.next_id = property(lambda self: next(ids))
M = 'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math" xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
def build(path):
    doc = Document()
    for rows in content['tables']:
        table = doc.add_table(rows=len(rows), cols=len(rows[0]))
        table.style = 'Table Grid'
        # The cells of each row straight from its element: Row.cells works out the whole table's
        # grid on every call, which would make python-docx quadratic in the rows.
        for tr, row in zip(table._tbl.tr_lst, rows):
            cells = [_Cell(tc, table) for tc in tr.tc_lst]
            for ci, cell in enumerate(row):
                c = cells[ci]
                for pi, para in enumerate(cell):
                    p = c.paragraphs[0] if pi == 0 else c.add_paragraph()
                    for r in para:
                        if 't' in r:
                            run = p.add_run(r['t'])
                            if r.get('b'): run.bold = True
                            if r.get('i'): run.italic = True
                            if 'sz' in r: run.font.size = Pt(r['sz'])
                            if 'font' in r:
                                run.font.name = r['font']
                                run._element.get_or_add_rPr().get_or_add_rFonts().set(qn('w:eastAsia'), r['font'])
                        elif 'br' in r:
                            p.add_run().add_break()
                        elif 'pic' in r:
                            p.add_run().add_picture(io.BytesIO(pictures[r['pic']]), width=Emu(int(r['w'])), height=Emu(int(r['h'])))
                        elif 'math' in r:
                            p._p.append(parse_xml(r['math'].replace('<m:oMath>', '<m:oMath ' + M + '>', 1)))
        doc.add_paragraph()
    doc.save(path)
best = None
for i in range(int(sys.argv[3])):
    t = time.perf_counter()
    build(sys.argv[2])
    ms = (time.perf_counter() - t) * 1000
    best = ms if best is None else min(best, ms)
print(best)
)PY";

} // namespace

int main(int argc, char **argv)
{
    // Qt reads this variable when the application object is constructed, so it must be set before
    // that. A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    richtext::installFormulaPainter();
    // Holds both documents, the JSON and the pictures, and is deleted with its contents when main
    // returns unless auto-removal is switched off below.
    QTemporaryDir dir;
    // With any argument the content and both documents stay in the temporary folder for a look.
    if (argc > 1)
        dir.setAutoRemove(false);
    const QDir pictures(dir.path());
    if (argc > 1)
        std::printf("files in %s\n", qPrintable(dir.path()));

    MemorySource source;
    exchange::ExportSelection all;
    // One entry for each of the types 1 to 10. The number "0001" matches none of the six-digit
    // sample numbers, which does not narrow the rows because MemorySource ignores the list.
    for (int t = 1; t <= 10; ++t)
        all[t] = QStringList{QStringLiteral("0001")};
    const auto texts = [](const QString &key) {
        return modLanguage::GetMessageText(QStringLiteral("frmExportQuestion"), key);
    };
    const QString ours = dir.filePath(QStringLiteral("ours.docx"));

    // Declared outside the timed lambda so that the last round's document survives it. The
    // write-only timing, the printed counts and the content for Python all use this same document.
    exchange::ExportResult result;
    // Each round makes a new exporter and covers the whole path from stored RTF to the file on
    // disk.
    const double exportOurs = bench::bestOf(3, [&] {
        exchange::QuestionExport exporter(source, exchange::richPartBlocks, texts);
        result = exporter.run(all);
        docx::writeFile(result.document, ours);
    });
    // Writes the finished document again over the same file, which leaves out the RTF reading and
    // the building of tables.
    const double writeOurs = bench::bestOf(3, [&] { docx::writeFile(result.document, ours); });
    std::printf("%lld questions in %d tables; %.2f MB written\n", result.questionCount, result.tableCount,
                QFileInfo(ours).size() / 1048576.0);

    const QString specPath = dir.filePath(QStringLiteral("content.json"));
    {
        // The inner scope closes the file, and so flushes it, before Python is started to read it.
        QFile f(specPath);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(describe(result.document, pictures)).toJson(QJsonDocument::Compact));
    }
    // Runs the script in its own process and returns its best time in milliseconds, or -1 if no
    // number came back.
    const auto pythonDocx = [&](const QString &mode) {
        QProcess python;
        // With -c the script sees the JSON path as sys.argv[1], then the output path, the number
        // of rounds and the mode. It compares the mode only with "counted", so any other word
        // leaves python-docx unchanged.
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(PythonScript), specPath,
                                                          dir.filePath(QStringLiteral("python.docx")), QStringLiteral("3"), mode});
        // -1 waits without a limit, as the default of 30 seconds could cut off a slow run.
        python.waitForFinished(-1);
        bool ok = false;
        // The script prints its single number last, after all rounds. If Python can't start or an
        // exception ends the script, the output holds no number, ok turns false and the error text
        // is shown instead.
        const double ms = QString::fromUtf8(python.readAllStandardOutput()).trimmed().toDouble(&ok);
        if (!ok)
            std::fprintf(stderr, "python-docx failed: %s\n", python.readAllStandardError().constData());
        return ok ? ms : -1.0;
    };
    // The two modes need separate processes because "counted" replaces a property of a python-docx
    // class for the rest of its process.
    const double floor = pythonDocx(QStringLiteral("as-shipped"));
    const double floorCounted = pythonDocx(QStringLiteral("counted"));
    // Without both floors there is no ratio to report, so the program ends with an error code.
    if (floor < 0 || floorCounted < 0)
        return 1;
    // Both modes save to the same path, so this is the size of the file from the counted run.
    std::printf("python-docx wrote %.2f MB\n", QFileInfo(dir.filePath(QStringLiteral("python.docx"))).size() / 1048576.0);
    bench::report("export 1000 rich questions / python-docx", exportOurs, floor);
    bench::report("export / python-docx, ids counted", exportOurs, floorCounted);
    bench::report("write alone / python-docx, ids counted", writeOurs, floorCounted);
    return 0;
}
