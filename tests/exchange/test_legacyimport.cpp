// Word 97-2003 documents imported through LibreOffice on both engines: a .doc the office program
// wrote imports with its formula and picture; a broken or slow conversion stores nothing and
// leaves no office process running.
#include "ImportTestSupport.h"
#include "CellContent.h"
#include "DocxReader.h"
#include "Formula.h"
#include "LegacyDocument.h"
#include "MessageSource.h"
#include "Numbering.h"
#include "OmmlFormula.h"
#include "QuestionExport.h"
#include "RichTextObjects.h"
#include "RtfReader.h"
#include "clsConnection.h"
#include "clsExportQuestion.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <gtest/gtest.h>

using namespace importtest;
using exchange::clsQuestionImport;
using Outcome = clsQuestionImport::Outcome;

// ---------------------------------------------------------------- legacy documents through LibreOffice

namespace {

// Whether a process still running names the folder on its command line.
bool processNames(const QString &folder)
{
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmd(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (pid.toInt() > 0 && cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(folder.toUtf8()))
            return true;
    }
    return false;
}

} // namespace

class LegacyImportTest : public ImportFixture {
protected:
    // A .doc written by LibreOffice from one of our .docx: a question with a formula and a picture.
    // Converted once for all the cases and both engines.
    QString legacyDocument()
    {
        static QTemporaryDir shared;
        static QString doc;
        if (doc.isEmpty()) {
            std::vector<Row> rows{generalRow(QStringLiteral("旧文档的题"), QStringLiteral("答"))};
            rows[0][0] = runsCell({docx::Run::plain(QStringLiteral("求值")), mathRun(QStringLiteral("\\frac{a}{b}")),
                                   pictureRun(docxtest::pngBytes(40, 20, qRgb(200, 10, 10)), QStringLiteral("png"))});
            const QString made = write({table(captions("4问答题", 10), rows)}, "legacy.docx");
            const QString source = shared.filePath(QStringLiteral("legacy.docx"));
            QFile::copy(made, source);
            doc = docxtest::convertWithLibreOffice(source, QStringLiteral("doc"), shared);
        }
        return doc;
    }
    void SetUp() override
    {
        ImportFixture::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            GTEST_FAIL() << "LibreOffice is not installed; ./test.sh installs it";
    }
};

TEST_P(LegacyImportTest, ADocMadeByLibreOfficeImportsWithItsFormulaAndPicture)
{
    const QString doc = legacyDocument();
    ASSERT_FALSE(doc.isEmpty()) << "LibreOffice could not write the .doc";
    ASSERT_TRUE(docx::isLegacyWordDocument(doc));
    Prompt::Recorder prompts;
    EXPECT_EQ(importer()->ImportQuestion(doc), Outcome::Imported) << prompts.texts().join('|').toStdString();
    ASSERT_EQ(questions("t_WebAnswerQuestion"), 1);
    EXPECT_TRUE(text("SELECT QuestionText FROM t_WebAnswerQuestion").isEmpty()) << "a rich question keeps its text in the twin";
    const QByteArray rtf = text("SELECT QuestionText FROM t_AnswerQuestion").toLatin1();
    EXPECT_TRUE(rtfText(rtf).contains(QStringLiteral("求值"))) << rtfText(rtf).toStdString();
    EXPECT_EQ(formulaMath(rtf), QStringList{*exchange::formulaToOmml(QStringLiteral("\\frac{a}{b}"))});
    EXPECT_TRUE(rtf.contains("\\pict")) << "the picture came along";
    EXPECT_EQ(text("SELECT Answer FROM t_WebAnswerQuestion"), "答");
}

TEST_P(LegacyImportTest, BrokenOrSlowConversionsStoreNothingAndLeaveNothingRunning)
{
    // A file that says it is a Word 97-2003 document but holds nothing of one.
    const QString broken = m_dir.filePath("broken.doc");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray junk = QByteArray::fromHex("d0cf11e0a1b11ae1");
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 131 + 7) & 0xff));
    f.write(junk);
    f.close();
    Prompt::Recorder prompts;
    auto imp = importer();
    imp->setConversionTimeoutMs(90000);
    QElapsedTimer clock;
    clock.start();
    // LibreOffice either refuses it or reads it as text, which holds no exchange table: one message.
    EXPECT_NE(imp->ImportQuestion(broken), Outcome::Imported);
    EXPECT_LT(clock.elapsed(), 90000);
    EXPECT_EQ(prompts.texts().size(), 1) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(questions("t_WebAnswerQuestion"), 0);

    // A conversion that does not end within its time: refused, and the office program is gone.
    const QString doc = legacyDocument();
    ASSERT_FALSE(doc.isEmpty());
    imp->setConversionTimeoutMs(150);
    prompts.clear();
    EXPECT_EQ(imp->ImportQuestion(doc), Outcome::Failed);
    EXPECT_EQ(prompts.texts(), QStringList{"转换Word 97-2003格式的文档(.doc)超时,没有导入任何数据。"});
    EXPECT_EQ(questions("t_WebAnswerQuestion"), 0);
    EXPECT_FALSE(processNames(m_work)) << "a converter process still runs";
}

QUORIN_BOTH_ENGINES(LegacyImportTest);
