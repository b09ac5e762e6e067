#pragma once
// A question bank on both engines for the import tests: users, a library tree, the paper tables,
// and helpers that build exchange documents in the test.
#include "AppContext.h"
#include "BankSchemas.h"
#include "BankTestKit.h"
#include "DocxTestKit.h"
#include "DocxWriter.h"
#include "ExchangeFormat.h"
#include "FormulaMath.h"
#include "Prompt.h"
#include "QuestionImport.h"
#include "TestDatabase.h"
#include "OmmlFormula.h"
#include "RichTextObjects.h"
#include "RtfReader.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

namespace importtest {

// The formula sources of a part's RTF, in order.
inline QStringList formulaSources(const QByteArray &rtf)
{
    QTextDocument doc;
    richtext::readRtf(rtf, &doc);
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (richtext::objectKind(it.fragment().charFormat()) == richtext::ObjectKind::Formula)
                out << it.fragment().charFormat().stringProperty(richtext::prop::FormulaSource);
    return out;
}

// The same, as the Word math each source writes (sources of equal formulas may differ in braces).
inline QStringList formulaMath(const QByteArray &rtf)
{
    QStringList out;
    for (const QString &s : formulaSources(rtf))
        out << exchange::formulaToOmml(s).value_or(QStringLiteral("?"));
    return out;
}

inline QString rtfText(const QByteArray &rtf)
{
    QTextDocument doc;
    richtext::readRtf(rtf, &doc);
    return richtext::plainText(doc);
}

// A cell of plain text (paragraphs split at '\n') or of given runs.
inline docx::Cell textCell(const QString &text)
{
    docx::Cell c;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        docx::Paragraph p;
        if (!line.isEmpty())
            p.runs.push_back(docx::Run::plain(line));
        c.blocks.push_back(docx::paragraphBlock(p));
    }
    return c;
}

inline docx::Cell runsCell(const std::vector<docx::Run> &runs)
{
    docx::Cell c;
    docx::Paragraph p;
    p.runs = runs;
    c.blocks.push_back(docx::paragraphBlock(p));
    return c;
}

inline docx::Run mathRun(const QString &source)
{
    QString plain;
    const auto omml = exchange::formulaToOmml(source, &plain);
    return docx::Run::math(omml.value_or(QString()), plain);
}

inline docx::Run pictureRun(const QByteArray &data, const QString &extension, qint64 wEmu = 190500, qint64 hEmu = 95250)
{
    docx::Picture p;
    p.data = data;
    p.extension = extension;
    p.widthEmu = wEmu;
    p.heightEmu = hEmu;
    return docx::Run::image(p);
}

// The smallest Windows metafile: its header and the end record (what a formula object of another
// program shows as its preview, in miniature), with the placeable header documents carry.
inline QByteArray tinyWmf()
{
    QByteArray w;
    auto u16 = [&](quint16 v) { w.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)); u16(quint16(v >> 16)); };
    u32(0x9AC6CDD7); u16(0); u16(0); u16(0); u16(100); u16(50); u16(1440); u32(0);
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= quint16(quint8(w[i]) | (quint8(w[i + 1]) << 8));
    u16(sum);
    u16(1); u16(9); u16(0x0300); u32(12); u16(0); u32(3); u16(0);
    u32(3); u16(0);
    return w;
}

using Row = std::vector<docx::Cell>;

// A table: the header row (captions, first the type code) and rows of cells, each row filled up
// with empty cells to the header's width.
inline docx::Table table(const QStringList &captions, std::vector<Row> rows)
{
    docx::Table t;
    docx::Row header;
    for (const QString &c : captions)
        header.cells.push_back(textCell(c));
    t.rows.push_back(header);
    for (Row &r : rows) {
        while (qsizetype(r.size()) < captions.size())
            r.push_back(textCell(QString()));
        docx::Row row;
        row.cells = r;
        t.rows.push_back(row);
    }
    return t;
}

// Captions of a plan: the type cell and as many columns as asked.
inline QStringList captions(const QString &first, int columns)
{
    QStringList c{first};
    for (int i = 1; i < columns; ++i)
        c << QStringLiteral("C%1").arg(i + 1);
    return c;
}

// A row of a general-plan table: question, answer, degree, explanation, ..., score, ability.
inline Row generalRow(const QString &question, const QString &answer, const QString &degree = {},
                      const QString &score = {})
{
    return {textCell(question), textCell(answer), textCell(degree), textCell(QString()), textCell(QString()),
            textCell(QString()), textCell(QString()), textCell(QString()), textCell(score), textCell(QString())};
}

class ImportFixture : public EngineTest {
protected:
    void SetUp() override
    {
        startChineseTexts();
        registerBankSchemas();
        EngineTest::SetUp();
        m_saved = SavedLogin();
        logInAs(QStringLiteral("wang"), QStringLiteral("000002"), 3);
        exec("INSERT INTO t_User (UserNo, UserName, LoginName) VALUES ('000002', '王老师', 'wang')");
        library("0001", QStringLiteral("数学"), 2, "0", ",1,2,3,4,5,6,7,8,9,10");
        library("0003", QStringLiteral("代数"), 3, "0001", ",1,2,3,4,5,6,7,8,9,10");
        library("0004", QStringLiteral("方程"), 4, "0003", ",1,2,3,4,5,6,7,8,9,10");
        library("0002", QStringLiteral("语文"), 2, "0", ",10");
        m_work = m_dir.filePath(QStringLiteral("work"));
    }
    void TearDown() override
    {
        m_saved.restore();
        EngineTest::TearDown();
        endChineseTexts();
    }

    void library(const char *no, const QString &name, int level, const char *parent, const char *types)
    {
        exec("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ContainQuestionType, "
             "ParentNode, RootNode) VALUES (?, ?, ?, ?, ?, ?)",
             {QString::fromLatin1(no), name, level, QString::fromLatin1(types), QString::fromLatin1(parent),
              QString::fromLatin1(no)});
    }
    void exec(const QString &sql, const QVariantList &params = {}) { execOnAnother(database(), sql, params); }
    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        return scalarOnAnother(database(), sql, params);
    }
    int count(const QString &sql, const QVariantList &params = {}) { return scalar(sql, params).toInt(); }
    QString text(const QString &sql, const QVariantList &params = {}) { return scalar(sql, params).toString(); }

    // Writes the tables (with a paragraph of prose before them) as a document of the test folder.
    QString write(const std::vector<docx::Table> &tables, const QString &name = QStringLiteral("questions.docx"))
    {
        docx::Document d;
        d.addParagraph(QStringLiteral("说明"));
        for (const docx::Table &t : tables) {
            d.body.push_back(docx::tableBlock(t));
            d.addParagraph();
        }
        const QString path = m_dir.filePath(name);
        docx::writeFile(d, path);
        return path;
    }

    // An import object aimed at a library, working in the test's work folder.
    std::unique_ptr<exchange::clsQuestionImport> importer(const QString &libraryKey = QStringLiteral("Library_0001_2"))
    {
        auto i = std::make_unique<exchange::clsQuestionImport>();
        i->setWorkFolder(m_work);
        i->setLockWaitSeconds(1);
        i->setShowWorkCopy([this](const QString &path) { m_shown << path; });
        QStringList names;
        i->GetScore(names);
        EXPECT_TRUE(i->GetParentText(libraryKey));
        return i;
    }

    int questions(const char *table) { return count(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))); }

    QTemporaryDir m_dir;
    QString m_work;
    QStringList m_shown;
    SavedLogin m_saved;
};

} // namespace importtest
