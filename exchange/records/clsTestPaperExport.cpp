/*
 * Builds a paper as a docx document in memory and, as a separate step, writes it to disk.
 * ExportTestPaper drives the work: it sets up page and header, then loads each row's question into
 * the working members and hands it to PasteQuestion and PasteOption, or to PasteAnswer. These
 * append to the document behind m_document, so they depend on the state that ExportTestPaper sets
 * up for the current row. Question, option and most answer texts pass through content(), which
 * picks stored rich text, a picture or plain text.
 */
#include "clsTestPaperExport.h"

#include "DbError.h"
#include "DisconnectGuard.h"
#include "DocxError.h"
#include "DocxMessages.h"
#include "DocxWriter.h"
#include "MessageSource.h"
#include "PaperDocumentLayout.h"
#include "RichPartRuns.h"
#include "TextHelpers.h"
#include "clsQueryDataAccess.h"

#include <QBuffer>
#include <QStringList>

namespace {

const QString kWindow = QStringLiteral("frmExport");

QString text(const char *key)
{
    return MessageSource::text(kWindow, QString::fromLatin1(key));
}

// Labels and plain contents are written at 11 points, headings bold at 11 points.
docx::RunFormat labelFormat()
{
    docx::RunFormat f;
    f.pointSize = 11;
    return f;
}

docx::RunFormat headingFormat()
{
    docx::RunFormat f = labelFormat();
    f.bold = true;
    return f;
}

// Text in a paper is one size: a rich part keeps its bold, colours and formulas but takes the
// size of the paper's plain text (the editor's own size would print smaller beside it).
void atPaperSize(std::vector<docx::Block> &blocks)
{
    for (docx::Block &b : blocks) {
        for (docx::Run &r : b.paragraph.runs)
            r.format.pointSize = labelFormat().pointSize;
        // Table cells hold blocks of their own, so the function calls itself to reach the runs in
        // them, however deeply tables are nested.
        for (docx::Table &t : b.table)
            for (docx::Row &row : t.rows)
                for (docx::Cell &cell : row.cells)
                    atPaperSize(cell.blocks);
    }
}

// The bytes of stored RTF: its characters as they were written (RTF is 7-bit text; anything
// wider is passed on as UTF-8, which the reader recognises).
QByteArray rtfBytes(const QString &stored)
{
    // One wide character decides for the whole string, since toLatin1 cannot keep it. With é
    // (U+00E9) alone the text goes out one byte per character; a single 中 (U+4E2D) turns all of it
    // into UTF-8.
    for (const QChar c : stored)
        if (c.unicode() > 0xFF)
            return stored.toUtf8();
    return stored.toLatin1();
}

} // namespace

clsTestPaperExport::clsTestPaperExport()
    : m_source(std::make_unique<DatabasePaperPreviewSource>()), m_renderer(exchange::richPartBlocks)
{
}
clsTestPaperExport::~clsTestPaperExport() = default;

void clsTestPaperExport::setSource(std::unique_ptr<PaperPreviewSource> source)
{
    m_source = std::move(source);
}

clsTestPaperExport::Header clsTestPaperExport::ReadHeader(const QString &testPaperNo)
{
    Header header;
    clsQueryDataAccess query;
    query.OpenConnection();
    DisconnectGuard close(query);
    const auto paper = query.lookupFieldValueEx(
        QStringLiteral("SELECT TestPaperName, QuestionLibraryNo, Builder FROM t_TestPaper WHERE TestPaperNo = ?"),
        QStringLiteral("TestPaperName"), {testPaperNo.trimmed()});
    if (!paper)
        return header;
    header.found = true;
    header.testPaperName = NzText(*paper);
    // Library number and builder are both taken from the paper's row before the QueryFieldValue
    // calls below run further statements through the same query object.
    const QString libraryNo = NzText(query.GetFieldValueByName(QStringLiteral("QuestionLibraryNo")));
    // The paper keeps its builder's login name, as the composer checks it against t_User.
    const QString builder = NzText(query.GetFieldValueByName(QStringLiteral("Builder")));
    header.subject = NzText(query.QueryFieldValue(QStringLiteral("t_QuestionLibrary"), QStringLiteral("QuestionLibraryNo = ?"),
                                                  QStringLiteral("QuestionLibraryName"), {libraryNo}));
    header.builder = NzText(query.QueryFieldValue(QStringLiteral("t_User"), QStringLiteral("LoginName = ?"),
                                                  QStringLiteral("UserName"), {builder}));
    return header;
}

docx::Document clsTestPaperExport::ExportTestPaper(const QString &testPaperNo, const Choices &choices,
                                                   const Progress &progress)
{
    docx::Document document;
    m_document = &document;
    // Runs on every way out, including a throw, so m_document never keeps pointing at the local
    // document. The picture cache is emptied too and lasts for one export.
    struct Reset {
        clsTestPaperExport &e;
        ~Reset()
        {
            e.m_document = nullptr;
            e.m_row.clear();
            e.m_twin.clear();
            e.m_pictures.clear();
        }
    } reset{*this};

    // Declared outside the try because the catch below names the failing row; rowsStarted tells it
    // whether there is a row to name.
    QString typeNo;
    bool rowsStarted = false;
    try {
        // The page, the header and the document's properties.
        const Header stored = ReadHeader(testPaperNo);
        if (!stored.found)
            throw TestPaperExportError(text("TestPaperMissing"));
        // Without a format the page settings stay at the document's defaults, and options go four
        // to a line.
        const PaperFormat *format = PaperDocumentLayout::formatAt(choices.paperType);
        if (format)
            PaperDocumentLayout::InitDocumentFormat(document, format->code, format->orientation);
        else
            document.defaultFont = QStringLiteral("宋体");
        PaperDocumentLayout::InitTestPaperHeader(document, false, choices.testPaperName.trimmed(),
                                                 choices.builder.trimmed(), choices.subject.trimmed());
        // The header block shows the names chosen in the dialog, while the title property takes
        // the stored paper name.
        document.title = stored.testPaperName;
        document.author = QStringLiteral("Quorin");
        const int perLine = format ? format->optionsPerLine : 4;

        // The paper's rows in paper order, read as the preview reads them.
        clsTestPaperPreview paper;
        paper.setTestpaperNo(testPaperNo);
        paper.DataSource();
        RowSet *rows = paper.rows();
        const int total = rows->recordCount();

        PaperPreviewSourceSession session(*m_source);
        // Each type number is looked up once per export, even when its rows are not adjacent.
        QHash<QString, QString> tables;   // type number -> question table
        QString previousType;
        int section = 0;
        rows->moveFirst();
        rowsStarted = true;
        for (int i = 0; i < total; ++i, rows->moveNext()) {
            if (progress)
                progress(i, total);
            m_questionNo = NzText(rows->value(QStringLiteral("QuestionNo")));
            typeNo = NzText(rows->value(QStringLiteral("QuestionTypeNo")));

            auto known = tables.constFind(typeNo);
            if (known == tables.constEnd())
                known = tables.insert(typeNo, clsTestPaperPreview::knownQuestionTable(m_source->questionType(typeNo).tableName));
            m_table = *known;
            // A type without a question table, or a question that is no longer in it, stops the
            // export with the row named: the paper cannot be written faithfully.
            if (m_table.isEmpty())
                throw TestPaperExportError(QString());
            m_row = m_source->question(m_table, m_questionNo);
            if (m_row.isEmpty())
                throw TestPaperExportError(QString());
            // The flag must fall with every new row; otherwise twin() would hand out the previous
            // question's rich parts.
            m_twin.clear();
            m_twinRead = false;

            // A heading is written whenever the type differs from the row before; nothing is
            // regrouped here. Rows of types 1, 1, 2, 1 would give three sections, with type 1
            // heading the first and the third.
            if (typeNo != previousType) {
                previousType = typeNo;
                ++section;
                AddSectionHeading(PaperDocumentLayout::GetSectionNumeral(section)
                                  + PaperDocumentLayout::GetQuestionTypeHeading(typeNo));
            }
            if (!choices.answers) {
                PasteQuestion(i);
                const bool choice = m_table == QLatin1String("t_WebSingletonQuestion")
                    || m_table == QLatin1String("t_WebMultiQuestion");
                if (choice) {
                    // An empty count stands for 4 options. A value that CInt refuses becomes 0,
                    // which still prints the first line of options.
                    const QString count = m_row.value(QStringLiteral("choicecount"));
                    bool ok = false;
                    const int c = count.isEmpty() ? 4 : CInt(Val(count), &ok);
                    PasteOption(m_table, count.isEmpty() || ok ? c : 0, perLine);
                }
            } else {
                // PasteQuestion adds the 1 itself, while PasteAnswer takes the finished number, so
                // a row's question and answer carry the same number. Numbering does not restart
                // with a section.
                PasteAnswer(i + 1, m_table);
            }
        }
        if (progress)
            progress(total, total);
    } catch (const std::exception &e) {
        // Errors that already carry a message, such as the missing paper, pass through unchanged.
        // Those thrown with an empty message are replaced below by one naming the row, like any
        // other failure inside the loop.
        if (const auto *own = dynamic_cast<const TestPaperExportError *>(&e); own && !own->message().isEmpty())
            throw *own;
        if (!rowsStarted) {
            throw TestPaperExportError(
                text("ExportFailed").arg(describe(e)));
        }
        throw TestPaperExportError(text("ExportFailedAt")
                                       .arg(typeNo.trimmed(), m_questionNo.trimmed()));
    }
    return document;
}

void clsTestPaperExport::WriteDocument(const docx::Document &document, const QString &path)
{
    try {
        docx::writeFile(document, path);
    } catch (const docx::Error &e) {
        throw TestPaperExportError(exchange::docxErrorMessage(e, path));
    }
}

QString clsTestPaperExport::yesNoAnswerText(const QString &stored)
{
    // CBool is asked first and the word lists only when it refuses the text. Matching ignores case
    // and outer blanks, so " right " reads as true; a text in neither list, such as "maybe", comes
    // back trimmed.
    const QString t = stored.trimmed();
    bool ok = false;
    bool truth = CBool(t, &ok);
    if (!ok) {
        static const QStringList yes = {QStringLiteral("对"), QStringLiteral("對"), QStringLiteral("正确"),
                                        QStringLiteral("正確"), QStringLiteral("是"), QStringLiteral("√"),
                                        QStringLiteral("✓"), QStringLiteral("✔"), QStringLiteral("T"),
                                        QStringLiteral("Y"), QStringLiteral("Yes"), QStringLiteral("R"),
                                        QStringLiteral("Right")};
        static const QStringList no = {QStringLiteral("错"), QStringLiteral("錯"), QStringLiteral("错误"),
                                       QStringLiteral("錯誤"), QStringLiteral("否"), QStringLiteral("×"),
                                       QStringLiteral("✗"), QStringLiteral("✘"), QStringLiteral("X"),
                                       QStringLiteral("F"), QStringLiteral("N"), QStringLiteral("No"),
                                       QStringLiteral("Wrong")};
        if (yes.contains(t, Qt::CaseInsensitive)) {
            ok = true;
            truth = true;
        } else if (no.contains(t, Qt::CaseInsensitive)) {
            ok = true;
            truth = false;
        }
    }
    if (!ok)
        return stored.trimmed();
    return truth ? text("AnswerTrue") : text("AnswerFalse");
}

// ---------------------------------------------------------------- the body

void clsTestPaperExport::AddSectionHeading(const QString &heading)
{
    docx::Paragraph p;
    if (!heading.isEmpty())
        p.runs.push_back(docx::Run::plain(heading, headingFormat()));
    m_document->body.push_back(docx::paragraphBlock(std::move(p)));
}

void clsTestPaperExport::PasteQuestion(int rowIndex)
{
    Line line;
    PasteField(line, QStringLiteral("Question"), QString(), rowIndex + 1);
    closeLine(line);
}

void clsTestPaperExport::PasteOption(const QString &table, int choiceCount, int choiceCountPerLine)
{
    int slotCount = 0;
    if (table == QLatin1String("t_WebSingletonQuestion"))
        slotCount = 5;        // A to E
    else if (table == QLatin1String("t_WebMultiQuestion"))
        slotCount = 7;        // A to G
    // A line size of zero or less must stop here: rest would never shrink in the loop below, and
    // for a positive choiceCount the loop would add empty lines without end.
    if (slotCount == 0 || choiceCountPerLine <= 0)
        return;
    // The first line always takes a full line of slotCount; further lines follow while options remain,
    // up to the kind's last slot.
    int next = 0;
    // With 5 options, 2 per line and 5 slots, the lines are A B, C D and E, while rest goes 3, 1,
    // 0. With a count of 7 on the same 5 slots and 4 per line, the second line is planned for 3
    // options but ends after E.
    int lineSize = choiceCountPerLine;
    int rest = choiceCount - choiceCountPerLine;
    while (true) {
        Line line;
        for (int j = 0; j < lineSize && next < slotCount; ++j, ++next) {
            // For next = 2 the letter is C: the field is ChoiceC, its text column ChoiceCText, and
            // the label four blanks followed by "C.".
            const QChar letter(QLatin1Char(char('A' + next)));
            PasteField(line, QStringLiteral("Choice") + letter, QStringLiteral("    ") + letter, 0);
        }
        closeLine(line);
        if (next >= slotCount || rest <= 0)
            break;
        lineSize = rest > choiceCountPerLine ? choiceCountPerLine : rest;
        rest -= lineSize;
    }
}

void clsTestPaperExport::PasteField(Line &line, const QString &fieldName, const QString &beforeCode, int questionNumber)
{
    // The last block of a line is the open paragraph that takes the next label, so there has to be
    // one before the label is added.
    if (line.empty() || line.back().isTable())
        line.push_back(docx::paragraphBlock(docx::Paragraph{}));
    const QString label = fieldName.compare(QLatin1String("question"), Qt::CaseInsensitive) == 0
        ? QString::number(questionNumber) + QLatin1Char('.')
        : beforeCode + QLatin1Char('.');
    line.back().paragraph.runs.push_back(docx::Run::plain(label, labelFormat()));

    // The content follows the label on its line; further paragraphs of a rich part follow it.
    std::vector<docx::Block> blocks = content(fieldName, fieldName + QStringLiteral("Text"));
    bool first = true;
    for (docx::Block &b : blocks) {
        if (first && !b.isTable()) {
            // Only the runs of the first paragraph are taken over; its own paragraph settings are
            // dropped in favour of the label's paragraph. If the content starts with a table, no
            // later paragraph is merged either, because first is cleared after the first block.
            auto &runs = line.back().paragraph.runs;
            runs.insert(runs.end(), b.paragraph.runs.begin(), b.paragraph.runs.end());
        } else {
            line.push_back(std::move(b));
        }
        first = false;
    }
    // Leaves an open paragraph after a closing table, so the next option's label has a place to
    // go.
    if (line.back().isTable())
        line.push_back(docx::paragraphBlock(docx::Paragraph{}));
}

void clsTestPaperExport::PasteAnswer(int questionCount, const QString &table)
{
    docx::Paragraph label;
    label.runs.push_back(docx::Run::plain(QString::number(questionCount)
                                              + text("AnswerLabel"),
                                          labelFormat()));
    m_document->body.push_back(docx::paragraphBlock(std::move(label)));

    std::vector<docx::Block> answer;
    // Yes/no and choice answers are read straight from the row as plain text. The other types go
    // through content(), with "Answer" as both stem and text column, so the text comes from answer
    // and the picture name from answerpicture.
    if (table == QLatin1String("t_WebYesNoQuestion"))
        answer = plainContent(yesNoAnswerText(m_row.value(QStringLiteral("answer"))));
    else if (table == QLatin1String("t_WebSingletonQuestion") || table == QLatin1String("t_WebMultiQuestion"))
        answer = plainContent(m_row.value(QStringLiteral("answer")));
    else
        answer = content(QStringLiteral("Answer"), QStringLiteral("Answer"));
    // Space after each answer block sets the answers apart.
    for (auto it = answer.rbegin(); it != answer.rend(); ++it) {
        // Searched from the end, because the space is set on a paragraph and not on a table. An
        // answer that ends in a table gets it on the last paragraph before that table; one made of
        // tables alone gets none.
        if (!it->isTable()) {
            it->paragraph.spaceAfter = 400;
            break;
        }
    }
    for (docx::Block &b : answer)
        m_document->body.push_back(std::move(b));
}

const clsTestPaperExport::Row &clsTestPaperExport::twin()
{
    // The flag, not an empty row, tells whether the read was done, so a question without rich
    // parts is still asked for at most once.
    if (!m_twinRead) {
        m_twin = m_source->richParts(m_table, m_questionNo);
        m_twinRead = true;
    }
    return m_twin;
}

std::vector<docx::Block> clsTestPaperExport::content(const QString &stem, const QString &textColumn)
{
    // The picture column decides whether a part is rich: when it is blank, the rich text is not
    // even looked up. Row keys are lower case, so the stem ChoiceA reads choiceapicture.
    const QString picture = m_row.value(stem.toLower() + QStringLiteral("picture")).trimmed();
    if (picture.isEmpty())
        return plainContent(m_row.value(textColumn.toLower()));

    // A rich part: its stored rich text; without it, the picture the part was stored with; without
    // that, whatever plain text the row holds.
    const QString rtf = twin().value(textColumn.toLower());
    if (!rtf.isEmpty() && m_renderer) {
        std::vector<docx::Block> blocks = m_renderer(rtfBytes(rtf));
        if (!blocks.empty()) {
            atPaperSize(blocks);
            return blocks;
        }
    }
    // Null images are cached as well, so a picture that cannot be had is requested once per
    // export. Names that differ only in case share one entry.
    auto found = m_pictures.constFind(picture.toLower());
    if (found == m_pictures.constEnd())
        found = m_pictures.insert(picture.toLower(), m_source->picture(picture));
    const QImage image = *found;
    if (!image.isNull()) {
        docx::Picture pic;
        QBuffer buffer(&pic.data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pic.extension = QStringLiteral("png");
        // Shown at the picture's own resolution in whole dots per inch (96 when it has none).
        const auto dpi = [](int dotsPerMetre) { return dotsPerMetre > 0 ? qMax(1, qRound(dotsPerMetre * 0.0254)) : 96; };
        // There are 914400 EMU to an inch. An image 480 pixels wide at 3780 dots per metre has 96
        // dpi and becomes 4572000 EMU, or 5 inches. The product is formed in 64 bits because an
        // int would overflow from 2349 pixels on; the lower bound of 1 dpi prevents a division by
        // zero.
        pic.widthEmu = qMax<qint64>(1, qint64(image.width()) * 914400 / dpi(image.dotsPerMeterX()));
        pic.heightEmu = qMax<qint64>(1, qint64(image.height()) * 914400 / dpi(image.dotsPerMeterY()));
        docx::Paragraph p;
        p.runs.push_back(docx::Run::image(pic));
        return {docx::paragraphBlock(std::move(p))};
    }
    return plainContent(m_row.value(textColumn.toLower()));
}

std::vector<docx::Block> clsTestPaperExport::plainContent(const QString &value) const
{
    // A plain text keeps its lines as paragraphs, as the text box showed them.
    std::vector<docx::Block> blocks;
    QString normalised = value;
    // The pair must be replaced before the single \r, or each Windows line end would become two
    // breaks. An empty value still splits into one empty line, so the result always holds at least
    // one paragraph.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : normalised.split(QLatin1Char('\n'))) {
        docx::Paragraph p;
        if (!line.isEmpty())
            p.runs.push_back(docx::Run::plain(line, labelFormat()));
        blocks.push_back(docx::paragraphBlock(std::move(p)));
    }
    return blocks;
}

void clsTestPaperExport::closeLine(Line &line)
{
    // The fields of a line gather in the caller's vector and reach the document here, in the order
    // they were pasted.
    for (docx::Block &b : line)
        m_document->body.push_back(std::move(b));
    line.clear();
}
