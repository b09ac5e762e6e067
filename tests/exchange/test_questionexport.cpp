// The question export over the real question tables on both engines: what the storage gives the
// export (libraries and numbers bound, rich parts with their rows), the window 导出试题 driven
// offscreen (ticks, progress, the file chosen, the document opened), and the document it writes read
// back through the document layer.
#include "AppUtilities.h"
#include "CodePage.h"
#include "DocxPackage.h"
#include "DocxReader.h"
#include "DocxTestKit.h"
#include "ExchangeFormat.h"
#include "FormRegistry.h"
#include "Formula.h"
#include "FoundationSchema.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "QuestionTables.h"
#include "RichTextObjects.h"
#include "RtfWriter.h"
#include "TableWidths.h"
#include "TestDatabase.h"
#include "clsExportQuestion.h"
#include "frmDataBR.h"
#include "frmExportQuestion.h"
#include "modLanguage.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>

namespace {

const QByteArray kPicture = docxtest::pngBytes(14, 7, qRgb(200, 30, 30));

// A rich part as the question editor stores it: bold text, a picture and a formula.
QString richRtf(const QString &text)
{
    QTextDocument doc;
    QTextCursor cur(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cur.insertText(text, bold);
    richtext::insertPicture(cur, kPicture);
    richtext::insertFormula(cur, QStringLiteral("x^{2}+\\sqrt{y}"));
    return QString::fromLatin1(richtext::writeRtf(doc));
}

class QuestionExportTest : public EngineTest {
protected:
    void SetUp() override
    {
        CodePage::setSource([] { return 936; });
        modLanguage::InitLanguage();
        modLanguage::InstallMessageSource();
        registerFoundationSchema();
        registerQuestionBankSchema();
        EngineTest::SetUp();
        library("0001", "初一数学", 2, "0", ",1,2,3,4,5,6,7,8,9,10");
        library("0002", "第一章", 3, "0001", ",1");
        library("0003", "初二物理", 2, "0", ",1,3");
        // One plain question of every type in 0001.
        for (int typeNo = 1; typeNo <= 10; ++typeNo)
            question(typeNo, QStringLiteral("%1").arg(typeNo, 2, 10, QLatin1Char('0')) + QStringLiteral("01"), "0001");
        // Rich question texts: a single-choice one in 0001 and a short-answer one.
        question(1, "0102", "0001", true);
        question(6, "0602", "0001", true);
        question(1, "0103", "0002");
        question(1, "0104", "0003");
        AppUtilities::setUrlOpener([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }
    void TearDown() override
    {
        AppUtilities::setUrlOpener({});
        EngineTest::TearDown();
        CodePage::setSource({});
    }

    void exec(const QString &sql, const QVariantList &params = {})
    {
        auto &c = database().connection();
        c.OpenConnection();
        c.exec(sql, params);
        c.CloseConnection();
    }

    void library(const char *no, const char *name, int level, const char *parent, const char *types)
    {
        exec(QStringLiteral("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, "
                            "ContainQuestionType, ParentNode, RootNode) VALUES (?, ?, ?, ?, ?, ?)"),
             {QString::fromLatin1(no), QString::fromUtf8(name), level, QString::fromLatin1(types),
              QString::fromLatin1(parent), QString::fromLatin1(level == 2 ? no : parent)});
    }

    // A question of the type; a rich one keeps its question text in the rich-part table.
    void question(int typeNo, const QString &no, const char *libraryNo, bool rich = false)
    {
        const QuestionTables::TypeTables *t = QuestionTables::byTypeNo(typeNo);
        QStringList columns{"QuestionNo", "ParentNode", "QuestionText", "QuestionPicture", "Answer", "Degree",
                            "DefaultScore", "ExplainText", "ExplainAudio", "ContentKind", "Ability"};
        QVariantList values{no, QString::fromLatin1(libraryNo), rich ? QString() : QStringLiteral("题%1 <x> & \"y\"").arg(no),
                            rich ? QStringLiteral("Q%1.bmp").arg(no) : QString(),
                            t->hasChoices ? QStringLiteral("A,C") : typeNo == 3 ? QStringLiteral("1") : QStringLiteral("答案\r第二行"),
                            3, 2.5, QStringLiteral("解析"), QStringLiteral("a.wav"), QStringLiteral("知识点"),
                            QStringLiteral("理解")};
        if (t->hasChoices) {
            columns << "ChoiceAText" << "ChoiceBText" << "ChoiceCount";
            values << QStringLiteral("甲") << QStringLiteral("乙") << 2;
        }
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(t->questionTable, columns.join(QLatin1Char(',')),
                      QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))),
             values);
        if (rich) {
            m_rtf.insert(no, richRtf(QStringLiteral("富文本%1").arg(no)));
            exec(QStringLiteral("INSERT INTO %1 (QuestionNo, QuestionText) VALUES (?, ?)").arg(t->richTable),
                 {no, m_rtf.value(no)});
        }
    }

    QTemporaryDir m_dir;
    QList<QUrl> m_opened;
    QHash<QString, QString> m_rtf;   // stored rich question texts by number
};

QTreeWidgetItem *node(frmExportQuestion *w, const char *key)
{
    return NavigationTree::findNode(w->trvTree, QLatin1String(key));
}

} // namespace

TEST_P(QuestionExportTest, StorageGivesTheRowsOfTheLibrariesWithTheirRichParts)
{
    QuestionBankSource source;
    EXPECT_EQ(source.tableNameOfType(6), QStringLiteral("t_WebAnswerQuestion"));
    EXPECT_EQ(source.tableNameOfType(99), QString());

    const auto rows = source.questions(QStringLiteral("t_WebSingletonQuestion"), {"0001", "0002"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].value("QuestionNo"), "0101");
    EXPECT_EQ(rows[1].value("questionno"), "0102") << "column names without regard to case";
    EXPECT_EQ(rows[2].value("QuestionNo"), "0103");
    EXPECT_EQ(rows[0].value("QuestionText"), "题0101 <x> & \"y\"");
    EXPECT_EQ(rows[0].value("DefaultScore"), "2.5");
    EXPECT_EQ(rows[0].value("Degree"), "3");
    EXPECT_EQ(rows[0].value("ChoiceCount"), "2");
    EXPECT_EQ(rows[1].value("QuestionPicture"), "Q0102.bmp");

    // The rich part comes as stored; a column the table lacks, another type's table or a question
    // without a rich row give nothing.
    const QByteArray rtf = source.richPart(QStringLiteral("t_SingletonQuestion"), "0102", QStringLiteral("QuestionText"));
    EXPECT_EQ(rtf, m_rtf.value("0102").toLatin1());
    EXPECT_TRUE(source.richPart(QStringLiteral("t_SingletonQuestion"), "0102", QStringLiteral("ChoiceGText")).isEmpty());
    EXPECT_TRUE(source.richPart(QStringLiteral("t_SingletonQuestion"), "0101", QStringLiteral("QuestionText")).isEmpty());
    EXPECT_EQ(source.richPart(QStringLiteral("t_AnswerQuestion"), "0602", QStringLiteral("QuestionText")),
              m_rtf.value("0602").toLatin1()) << "a part asked for outside its list is read alone";

    // Values are bound and table names checked: nothing a library number or a name holds reaches a
    // statement.
    EXPECT_TRUE(source.questions(QStringLiteral("t_WebSingletonQuestion"), {"0001' or '1'='1"}).empty());
    EXPECT_TRUE(source.questions(QStringLiteral("t_WebSingletonQuestion where 1=1 --"), {"0001"}).empty());
    EXPECT_TRUE(source.questions(QStringLiteral("t_SingletonQuestion"), {"0001"}).empty()) << "a rich-part table";
    EXPECT_TRUE(source.richPart(QStringLiteral("t_User"), "0102", QStringLiteral("QuestionText")).isEmpty());

    // Many libraries are read in several statements and still come in number order.
    QStringList many;
    for (int i = 0; i < 1200; ++i)
        many << QStringLiteral("L%1").arg(i);
    many << "0003" << "0001";
    const auto all = source.questions(QStringLiteral("t_WebSingletonQuestion"), many);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].value("QuestionNo"), "0101");
    EXPECT_EQ(all[2].value("QuestionNo"), "0104");
}

TEST_P(QuestionExportTest, WindowExportsTheTickedTypesAndOpensTheDocument)
{
    registerExchangeWindows();
    ASSERT_TRUE(FormRegistry::instance().hasClass(QStringLiteral("frmExportQuestion"))) << "the menu item is enabled";
    Prompt::Recorder prompts;
    auto *w = new frmExportQuestion;
    w->ShowMe(QString(), {});
    EXPECT_EQ(w->windowTitle(), "导出试题");
    EXPECT_EQ(w->cmdExport->text(), "导出");
    EXPECT_EQ(w->cmdClose->text(), "关闭");
    ASSERT_NE(node(w, "QuestionType_0001_1_3"), nullptr);
    ASSERT_NE(node(w, "QuestionType_0002_1_4"), nullptr);

    // A library ticks its whole subtree; a type ticks its library; the last one unticked unticks it;
    // a grandparent keeps its mark.
    node(w, "Library_0001_2")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(node(w, "QuestionType_0001_10_3")->checkState(0), Qt::Checked);
    EXPECT_EQ(node(w, "QuestionType_0002_1_4")->checkState(0), Qt::Checked);
    node(w, "Library_0001_2")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(node(w, "QuestionType_0002_1_4")->checkState(0), Qt::Unchecked);
    node(w, "QuestionType_0002_1_4")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(node(w, "Library_0002_3")->checkState(0), Qt::Checked);
    EXPECT_EQ(node(w, "Library_0001_2")->checkState(0), Qt::Unchecked) << "only the direct parent follows";
    node(w, "QuestionType_0002_1_4")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(node(w, "Library_0002_3")->checkState(0), Qt::Unchecked);

    node(w, "Library_0001_2")->setCheckState(0, Qt::Checked);
    node(w, "QuestionType_0003_1_3")->setCheckState(0, Qt::Checked);
    const exchange::ExportSelection selection = w->chosenSelection();
    EXPECT_EQ(selection.size(), 10u);
    EXPECT_EQ(selection.at(1), (QStringList{"0001", "0002", "0003"})) << "one query per type, libraries in tree order";

    QStringList labels;
    bool stayed = true;
    QObject::connect(w->ProgressBar, &QProgressBar::valueChanged, w, [&] {
        if (w->cmdExport->isEnabled())
            return;   // the export is over (the bar shown full)
        labels << w->lblProgressBar->text();
        // Closing the window while it writes is refused; a second export does not start.
        stayed = stayed && !w->close();
        w->ExportQuestions();
    });
    const QString path = m_dir.filePath(QStringLiteral("导出.docx"));
    prompts.answerValue(path);
    QTest::mouseClick(w->cmdExport, Qt::LeftButton);
    EXPECT_TRUE(labels.contains("1单选题总题数：4  已导出题数：4")) << labels.join('|').toStdString();
    EXPECT_TRUE(stayed);
    // The end is seen: the bar full, and a message saying where the file went (the desktop may
    // have no program that opens it).
    EXPECT_EQ(w->ProgressBar->value(), w->ProgressBar->maximum());
    EXPECT_GT(w->ProgressBar->maximum(), 0);
    ASSERT_EQ(prompts.requests().size(), 2) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(prompts.requests().first().kind, Prompt::Request::SaveFile);
    EXPECT_EQ(prompts.requests().last().text, "试题已经导出到“" + QDir::toNativeSeparators(path) + "”。");
    EXPECT_EQ(prompts.requests().last().title, "系统信息");
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.first().toLocalFile(), path);

    // The document read back: one table per type in type order, every question, the rich parts as
    // Word content with the stored picture byte for byte and the formula as Word's math.
    const docx::Document doc = docx::readFile(path);
    const auto tables = exchange::readExchangeTables(doc);
    QList<int> codes;
    for (const auto &t : tables)
        codes << t.typeCode.code;
    EXPECT_EQ(codes, (QList<int>{1, 5, 2, 3, 6, 4, 7, 8, 9, 10}));
    const exchange::ExchangeTable &single = tables[0];
    ASSERT_EQ(single.rows.size(), 4u);
    EXPECT_EQ(single.columnCount, 16) << "the ability column is written";
    EXPECT_EQ(single.text(0, 0), "题0101 <x> & \"y\"");
    EXPECT_EQ(single.text(0, 1), "甲");
    EXPECT_EQ(single.text(0, 6), "2");
    EXPECT_EQ(single.text(0, 7), "A,C");
    EXPECT_EQ(single.text(0, 14), "2.5");
    EXPECT_EQ(single.text(0, 15), "理解");
    EXPECT_TRUE(single.rows[1][0].rich);
    EXPECT_TRUE(single.text(1, 0).startsWith("富文本0102"));
    EXPECT_EQ(single.text(3, 0), "题0104 <x> & \"y\"");
    const exchange::ExchangeTable &answer = tables[5];
    EXPECT_EQ(answer.text(0, 1), "答案\r第二行");
    EXPECT_TRUE(answer.rows[1][0].rich);
    int pictures = 0;
    for (const docx::Block &b : answer.rows[1][0].source->blocks)
        for (const docx::Run &r : b.paragraph.runs)
            if (r.kind == docx::Run::Kind::Picture) {
                ++pictures;
                EXPECT_EQ(r.picture.data, kPicture);
            }
    EXPECT_EQ(pictures, 1);
    // Every column as wide as its widest piece (a word, a picture: nothing is cut), the stem at
    // least a line of eight characters (it was one character a line when all shared the page
    // evenly), and each table within the page's text width.
    for (const docx::Table *t : doc.tables()) {
        const std::vector<docx::TableWidths::Measure> needs = docx::TableWidths::measureColumns(*t);
        ASSERT_EQ(t->columnWidths.size(), needs.size());
        int sum = 0;
        for (size_t c = 0; c < needs.size(); ++c) {
            EXPECT_GE(t->columnWidths[c], needs[c].least) << c;
            sum += t->columnWidths[c];
        }
        EXPECT_GE(t->columnWidths[0], std::min(needs[0].natural, 8 * 210 + docx::TableWidths::CellMargins));
        EXPECT_LE(sum, docx::TableWidths::columnTextWidth(doc.section));
    }
    const QByteArray xml = [&] {
        docx::PackageReader pkg;
        pkg.openFile(path);
        return pkg.read(QStringLiteral("word/document.xml"), 64 << 20);
    }();
    EXPECT_EQ(xml.count("<m:oMath>"), 2) << "each rich question's formula";
    EXPECT_TRUE(xml.contains("<m:rad>"));
    delete w;
}

TEST_P(QuestionExportTest, NothingToExportAndFailuresAreToldInOneBox)
{
    Prompt::Recorder prompts;
    auto *w = new frmExportQuestion;
    w->ShowMe(QString(), {});

    // Nothing ticked: told at once, no file asked for.
    w->ExportQuestions();
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().first().text, "没有可导出数据!");
    EXPECT_EQ(prompts.requests().first().title, "系统信息");

    // A ticked type without questions: no table, no file written, nothing opened.
    prompts.clear();
    node(w, "QuestionType_0003_3_3")->setCheckState(0, Qt::Checked);
    const QString empty = m_dir.filePath(QStringLiteral("empty.docx"));
    prompts.answerValue(empty);
    w->ExportQuestions();
    EXPECT_EQ(prompts.texts().last(), "没有可导出数据!");
    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_TRUE(m_opened.isEmpty());

    // Cancelling the file dialog does nothing.
    prompts.clear();
    node(w, "QuestionType_0003_1_3")->setCheckState(0, Qt::Checked);
    prompts.answerValue(QString());
    w->ExportQuestions();
    EXPECT_EQ(prompts.requests().size(), 1);

    // A file that cannot be written is named in its message; the old file stays whole.
    prompts.clear();
    prompts.answerValue(m_dir.filePath(QStringLiteral("no/such/folder/x.docx")));
    w->ExportQuestions();
    EXPECT_TRUE(prompts.texts().last().startsWith("无法写入文件“x.docx”")) << prompts.texts().last().toStdString();
    EXPECT_EQ(prompts.requests().last().title, "系统警告");
    EXPECT_EQ(prompts.requests().last().icon, Prompt::Icon::Critical);
    EXPECT_TRUE(m_opened.isEmpty());

    // A failing statement ends in the export error.
    prompts.clear();
    exec(QStringLiteral("DROP TABLE t_WebSingletonQuestion"));
    const QString failed = m_dir.filePath(QStringLiteral("failed.docx"));
    prompts.answerValue(failed);
    w->ExportQuestions();
    EXPECT_EQ(prompts.texts().last(), "导出错误,可能数据有问题,请校正后重试或联系管理员!");
    EXPECT_EQ(prompts.requests().last().title, "系统警告");
    EXPECT_FALSE(QFile::exists(failed));
    EXPECT_TRUE(w->cmdExport->isEnabled());
    delete w;
}

TEST_P(QuestionExportTest, TraditionalHeadersForEveryType)
{
    CodePage::Pin traditional(950);
    exchange::ExportSelection all;
    for (int t = 1; t <= 10; ++t)
        all[t] = QStringList{"0001"};
    const exchange::ExportResult result = clsExportQuestion::BuildDocument(all);
    EXPECT_EQ(result.questionCount, 12);
    QStringList firsts;
    for (const docx::Table *t : result.document.tables())
        firsts << t->rows.front().cells.front().text();
    EXPECT_EQ(firsts, (QStringList{"1單選題", "5多選題", "2是非題", "3填空題", "6閱讀題", "4問答題", "7作文題", "8計算題",
                                   "9實驗題", "10作圖題"}));
}

QUORIN_BOTH_ENGINES(QuestionExportTest);
