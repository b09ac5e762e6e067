/*
 * Checks how clsShowQuestionDetail lays a question out in a 14-column grid, and how
 * DatabaseQuestionDetailSource supplies the rows and pictures behind it. The viewer tests feed the
 * class from an in-memory source: a test fills the source's hashes, hands it over through Viewer,
 * calls FillGrid and reads the grid's cells back. One test drives the window offscreen with the
 * same source, whose question and type numbers must be set before g_ShowDetail. The database tests
 * run on both engines and compare the picture cache file, the stored picture and the rows read.
 */
#include "RichTextTestSupport.h"

#include "AppContext.h"
#include "CodePage.h"
#include "DbError.h"
#include "FoundationSchema.h"
#include "QuestionBankSchema.h"
#include "PictureStore.h"
#include "Prompt.h"
#include "QuestionDetailSource.h"
#include "TestDatabase.h"
#include "TextHelpers.h"
#include "clsShowQuestionDetail.h"
#include "frmShowQuestionDetail.h"

#include <QDir>
#include <QHash>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Question rows and pictures in memory, as the viewer reads them.
class FixtureSource : public QuestionDetailSource {
public:
    // A type number without an entry stands for a type that has been deleted, and lookUp answers
    // it with NotFoundText.
    QHash<QString, QHash<QString, QString>> types;   // type number -> column -> value
    QHash<QString, QString> question;                 // column -> value of the one question
    QString questionNo = QStringLiteral("Q1");
    QHash<QString, QImage> pictures;
    // Filled in the order of the calls, so a test can count the fetches and see which names were
    // left alone.
    QStringList pictureRequests;
    bool failLookUps = false;

    // Any table other than t_QuestionType is taken for the question's own table, so the fixture
    // doesn't check which one the viewer picked. An unknown type or question number gives
    // NotFoundText. A column left out of the question gives an invalid QVariant, as a NULL would,
    // while a column left out of a type row gives an empty string.
    QVariant lookUp(const QString &table, const QString &keyColumn, const QString &keyValue, const QString &column) override
    {
        // Tested before anything else, so that the very first look-up of a filling throws.
        if (failLookUps)
            throw DbError(DbError::Other, QStringLiteral("test"), QStringLiteral("连接已经中断"));
        if (table == QLatin1String("t_QuestionType")) {
            auto t = types.constFind(keyValue);
            return t == types.constEnd() ? QVariant(NotFoundText) : QVariant(t->value(column));
        }
        if (keyColumn != QLatin1String("QuestionNo") || keyValue != questionNo)
            return QVariant(NotFoundText);
        auto it = question.constFind(column);
        return it == question.constEnd() ? QVariant() : QVariant(*it);
    }
    QImage picture(const QString &name) override
    {
        // Noted before the search, so a request for a picture the fixture doesn't hold counts too;
        // such a request returns a null image.
        pictureRequests << name;
        return pictures.value(name);
    }
};

// A picture 1000 hundredths of a millimetre high (100 px at 10000 px/m).
QImage pictureOfHeight(int pixels, QColor colour = Qt::blue)
{
    QImage image(60, pixels, QImage::Format_RGB32);
    image.fill(colour);
    // At 10000 px/m a pixel is 0.1 mm, which is 10 hundredths of a millimetre. A picture of 300 px
    // is therefore 3000 high in that unit.
    image.setDotsPerMeterX(10000);
    image.setDotsPerMeterY(10000);
    return image;
}

std::unique_ptr<FixtureSource> fixtureWithTypes()
{
    auto s = std::make_unique<FixtureSource>();
    s->types[QStringLiteral("1")] = {{"TableName", "t_WebSingletonQuestion"}, {"QuestionTypeName", "单选题"}};
    s->types[QStringLiteral("2")] = {{"TableName", "t_WebMultiQuestion"}, {"QuestionTypeName", "多选题"}};
    // The capitals are deliberate data: the yes/no cases run with a table name whose case differs
    // from the other three.
    s->types[QStringLiteral("3")] = {{"TableName", "T_WEBYESNOQUESTION"}, {"QuestionTypeName", "是非题"}};
    s->types[QStringLiteral("4")] = {{"TableName", "t_WebFillEmptyQuestion"}, {"QuestionTypeName", "填空题"}};
    return s;
}

// Owns the grid and the class under test. The class owns the source, so the raw pointer is good
// for as long as detail lives.
struct Viewer {
    QTableWidget grid{1, 14};
    FixtureSource *source = nullptr;
    std::unique_ptr<clsShowQuestionDetail> detail;
    explicit Viewer(std::unique_ptr<FixtureSource> s, const QString &type)
    {
        // Taken before the move below, which leaves s empty. Tests use it afterwards to change the
        // source or to read the picture requests.
        source = s.get();
        detail = std::make_unique<clsShowQuestionDetail>(std::move(s));
        detail->setQuestionno(QStringLiteral("Q1"));
        detail->setQuestionTypeNo(type);
    }
    QString text(int row, int col) const { return grid.item(row, col) ? grid.item(row, col)->text() : QString(); }
    // A cell without an item counts as having no picture, so the check can be made on cells the
    // filling left alone.
    bool hasPicture(int row, int col) const
    {
        return grid.item(row, col) && !grid.item(row, col)->data(Qt::DecorationRole).isNull();
    }
};

} // namespace

TEST(QuestionDetail, SingleChoiceWithText)
{
    auto s = fixtureWithTypes();
    s->question = {{"DefaultScore", "2.5"}, {"QuestionText", "下列哪个是偶数？"}, {"ChoiceAText", "1"},
                   {"ChoiceBText", "2"}, {"ChoiceCText", "3"}, {"ChoiceDText", "5"}, {"ChoiceEText", ""},
                   {"Answer", "B"}};
    Viewer v(std::move(s), QStringLiteral("1"));
    // False is the result of a normal filling as well as of one whose look-ups fail, so the return
    // value alone doesn't tell the two apart.
    EXPECT_FALSE(v.detail->FillGrid(&v.grid));
    // Row 0 was in the grid before the filling. Then follow the type name, the question, the
    // choices, the answer caption and the answer.
    ASSERT_EQ(v.grid.rowCount(), 6);
    EXPECT_EQ(v.text(1, 1), QStringLiteral("单选题"));
    EXPECT_TRUE(v.grid.item(1, 5)->font().bold());
    // The span runs over columns 1 to 13. The cells beneath it are filled as well, which is why
    // the font is read from column 5 here and the question's text from column 7 below.
    EXPECT_EQ(v.grid.columnSpan(1, 1), 13);
    EXPECT_EQ(v.text(2, 0), QStringLiteral("1"));
    // The visible text is the running number; the question's own number travels in the user role
    // of the same cell.
    EXPECT_EQ(v.grid.item(2, 0)->data(Qt::UserRole).toString(), QStringLiteral("Q1"));
    EXPECT_EQ(v.text(2, 7), QStringLiteral("下列哪个是偶数？   (2.5)分"));
    EXPECT_EQ(v.grid.columnSpan(2, 1), 13);
    const QString letters = QStringLiteral("ABCDE");
    const QStringList contents = {"1", "2", "3", "5", ""};
    // A letter and its content take a pair of columns: i = 0 uses 2 and 3, i = 4 uses 10 and 11. E
    // keeps its letter although its text is empty.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v.text(3, 2 + 2 * i), letters.mid(i, 1));
        EXPECT_EQ(v.text(3, 3 + 2 * i), contents[i]);
        EXPECT_EQ(v.grid.columnWidth(2 + 2 * i), TwipsToPixels(400));
        EXPECT_EQ(v.grid.columnWidth(3 + 2 * i), TwipsToPixels(2000));
    }
    // Column 12 is where the letter F goes for a multiple-choice question; a single choice stops
    // at E.
    EXPECT_EQ(v.text(3, 12), QString());
    EXPECT_EQ(v.grid.columnWidth(12), 100);   // untouched by the filling
    EXPECT_EQ(v.text(4, 1), QStringLiteral("答案："));
    EXPECT_EQ(v.text(5, 1), QString());
    EXPECT_EQ(v.text(5, 2), QStringLiteral("B"));
    EXPECT_EQ(v.grid.columnSpan(5, 2), 12);
    EXPECT_EQ(v.grid.item(5, 13)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
}

TEST(QuestionDetail, MultipleChoiceShowsFAndTheAnswerAsStored)
{
    auto s = fixtureWithTypes();
    // Choices A to E are left out, so their look-ups return no value, and the choice row must
    // still come out with F in its last pair of columns.
    s->question = {{"DefaultScore", "5"}, {"QuestionText", "选出质数"}, {"ChoiceFText", "七"}, {"Answer", "A,C,F"}};
    Viewer v(std::move(s), QStringLiteral("2"));
    v.detail->FillGrid(&v.grid);
    EXPECT_EQ(v.grid.rowCount(), 6);
    EXPECT_EQ(v.text(3, 12), QStringLiteral("F"));
    EXPECT_EQ(v.text(3, 13), QStringLiteral("七"));
    EXPECT_EQ(v.text(2, 1), QStringLiteral("选出质数   (5)分"));
    EXPECT_EQ(v.text(5, 2), QStringLiteral("A,C,F"));
}

TEST(QuestionDetail, YesNoAnswers)
{
    // Both "1" and "True" mean right. An empty or unknown answer must leave the cell blank instead
    // of falling back to wrong.
    const struct { const char *stored; const char16_t *shown; } cases[] = {
        {"1", u"正确"}, {"0", u"错误"}, {"True", u"正确"}, {"", u""}, {"maybe", u""}};
    for (const auto &c : cases) {
        auto s = fixtureWithTypes();
        s->question = {{"QuestionText", "地球是圆的"}, {"Answer", c.stored}};
        Viewer v(std::move(s), QStringLiteral("3"));
        v.detail->FillGrid(&v.grid);
        // One row fewer than for the choice types, since there is no row of choices; the answer
        // moves up to row 4.
        EXPECT_EQ(v.grid.rowCount(), 5) << c.stored;
        EXPECT_EQ(v.text(4, 2), QString::fromUtf16(c.shown)) << c.stored;
    }
}

TEST(QuestionDetail, PicturesSetTheRowHeight)
{
    auto s = fixtureWithTypes();
    // The question has a text and a picture together. The picture wins, and neither the text nor
    // the score may appear beside it.
    s->question = {{"QuestionPicture", "FillEmpty_QestionText7.bmp"}, {"QuestionText", "不应读出"}, {"DefaultScore", "3"},
                   {"Answer", ""}, {"AnswerPicture", "FillEmpty_Answer7.bmp"}};
    s->pictures[QStringLiteral("FillEmpty_QestionText7.bmp")] = pictureOfHeight(100);   // 1000 -> 500 twips
    s->pictures[QStringLiteral("FillEmpty_Answer7.bmp")] = pictureOfHeight(200);        // 2000 -> 1000 twips
    Viewer v(std::move(s), QStringLiteral("4"));
    v.detail->FillGrid(&v.grid);
    ASSERT_EQ(v.grid.rowCount(), 5);
    EXPECT_TRUE(v.hasPicture(2, 1));
    EXPECT_EQ(v.text(2, 1), QStringLiteral(" "));   // no score beside a picture
    EXPECT_EQ(v.grid.rowHeight(2), TwipsToPixels(500));
    EXPECT_TRUE(v.hasPicture(4, 1));
    EXPECT_EQ(v.grid.rowHeight(4), TwipsToPixels(1000));
    EXPECT_EQ(v.source->pictureRequests.size(), 2);   // each picture fetched once per filling

    // The conversion halves the height in hundredths of a millimetre: 100 px is 1000 of them and
    // gives 500 twips.
    EXPECT_EQ(clsShowQuestionDetail::rowHeightTwipsForPicture(pictureOfHeight(100)), 500);
    QImage odd(10, 7, QImage::Format_RGB32);
    odd.setDotsPerMeterY(100000);   // 7 hundredths of a millimetre: 3.5 rounds to 4
    EXPECT_EQ(clsShowQuestionDetail::rowHeightTwipsForPicture(odd), 4);
}

TEST(QuestionDetail, LaterChoicePictureDecidesAndMissingPicturesAreSkipped)
{
    auto s = fixtureWithTypes();
    s->question = {{"QuestionText", "看图"}, {"ChoiceAPicture", "SingleA1.bmp"}, {"ChoiceCPicture", "Singlec1.bmp"},
                   {"ChoiceEPicture", "gone.bmp"}, {"Answer", ""}, {"AnswerPicture", "never.bmp"}};
    s->pictures[QStringLiteral("SingleA1.bmp")] = pictureOfHeight(300);
    s->pictures[QStringLiteral("Singlec1.bmp")] = pictureOfHeight(100);
    Viewer v(std::move(s), QStringLiteral("1"));
    v.detail->FillGrid(&v.grid);
    EXPECT_TRUE(v.hasPicture(3, 3));
    EXPECT_TRUE(v.hasPicture(3, 7));
    EXPECT_FALSE(v.hasPicture(3, 11));   // not in the store: the cell stays without a picture
    // Picture A is 300 px, which would be 1500 twips, and C is 100 px, which is 500. The row ends
    // at 500, so the last picture found sets the height and not the tallest one. E, which has no
    // picture in the store, doesn't alter it.
    EXPECT_EQ(v.grid.rowHeight(3), TwipsToPixels(500));
    EXPECT_FALSE(v.source->pictureRequests.contains(QStringLiteral("never.bmp")));   // choice types never read it
    EXPECT_EQ(v.text(5, 2), QString());
}

TEST(QuestionDetail, MissingTypeAndFailingLookUps)
{
    // The message texts follow the code page; 936 gives the Simplified Chinese ones compared
    // below.
    CodePage::Pin page(936);
    g_AppTitle = QStringLiteral("墨棱题库管理系统");
    {
        Prompt::Recorder prompts;
        Viewer v(fixtureWithTypes(), QStringLiteral("11"));
        // The grid starts with six rows, so that the check for one row shows the old content being
        // removed even when the type isn't found.
        v.grid.setRowCount(6);
        v.detail->FillGrid(&v.grid);
        EXPECT_EQ(v.grid.rowCount(), 1);
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_EQ(prompts.requests()[0].text, QStringLiteral("获取系统资料时发生错误，可能信息已经被删除！"));
        EXPECT_EQ(prompts.requests()[0].icon, Prompt::Icon::Critical);
        EXPECT_EQ(prompts.requests()[0].title, g_AppTitle);
    }
    {
        Prompt::Recorder prompts;
        auto s = fixtureWithTypes();
        // The DbError thrown by the source has to be caught inside FillGrid: its text becomes the
        // prompt, and the title is the program's title with the method's name behind it.
        s->failLookUps = true;
        Viewer v(std::move(s), QStringLiteral("1"));
        EXPECT_FALSE(v.detail->FillGrid(&v.grid));
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_EQ(prompts.requests()[0].text, QStringLiteral("连接已经中断"));
        EXPECT_EQ(prompts.requests()[0].title, g_AppTitle + QStringLiteral("FillGrid"));
    }
    {
        // A question without a row: empty values, score 0.
        Viewer v(fixtureWithTypes(), QStringLiteral("1"));
        // Changed through the borrowed pointer after the viewer took the source over. From here on
        // the fixture answers NotFoundText for the question's columns, and that text must not show
        // in the question row.
        v.source->questionNo = QStringLiteral("other");
        v.detail->FillGrid(&v.grid);
        EXPECT_EQ(v.text(2, 1), QStringLiteral("   (0)分"));
        EXPECT_EQ(v.text(3, 10), QStringLiteral("E"));
    }
}

TEST(QuestionDetail, WindowShowsTheQuestionOffscreen)
{
    CodePage::Pin page(936);
    frmShowQuestionDetail form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("试题明细"));
    EXPECT_EQ(form.cmdExit->text(), QStringLiteral("关闭"));
    auto s = fixtureWithTypes();
    s->question = {{"DefaultScore", "4"}, {"QuestionPicture", "Singleton_QestionText9.bmp"}, {"ChoiceAText", "甲"},
                   {"ChoiceBText", "乙"}, {"ChoiceCPicture", "Singlec9.bmp"}, {"Answer", "C"}};
    s->pictures[QStringLiteral("Singleton_QestionText9.bmp")] = pictureOfHeight(120, QColor(255, 230, 180));
    s->pictures[QStringLiteral("Singlec9.bmp")] = pictureOfHeight(60, QColor(180, 220, 255));
    // The source and both numbers are handed over before g_ShowDetail, which fills the grid from
    // them.
    form.setSource(std::move(s));
    form.g_QuestionNo = QStringLiteral("Q1");
    form.g_QuestionTypeNo = QStringLiteral("1");
    form.g_ShowDetail();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.flxGrid->rowCount(), 6);
    const QString artefacts = QStringLiteral(ARTEFACTS);
    QDir().mkpath(artefacts);
    EXPECT_TRUE(form.grab().save(artefacts + QStringLiteral("/question_detail.png")));

    // Filling again reuses the class and starts from the top row.
    form.g_ShowDetail();
    // Six again and not eleven: a second filling replaces the rows of the first.
    EXPECT_EQ(form.flxGrid->rowCount(), 6);

    // Shrunk below the button's height: nothing fails, the button keeps to the bottom right.
    form.resize(120, 10);
    QApplication::processEvents();
    // QRect counts its right and bottom edges inclusively, so the corner lies at width - 1 and
    // height - 1.
    EXPECT_EQ(form.cmdExit->geometry().bottomRight(), QPoint(form.width() - 1, form.height() - 1));
    form.resize(700, 500);
    EXPECT_EQ(form.flxGrid->height(), 500 - form.cmdExit->height());
    QTest::mouseClick(form.cmdExit, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

// The database source: a picture's cache file is used when it holds the stored picture; a missing
// or different file asks the store, which leaves the file behind for the next showing.
class QuestionDetailDatabase : public EngineTest {
protected:
    // The schemas are registered ahead of the base SetUp, because the tests expect the tables to
    // be there once it returns.
    void SetUp() override
    {
        registerFoundationSchema();
        registerQuestionBankSchema();
        EngineTest::SetUp();
    }
};

TEST_P(QuestionDetailDatabase, CacheFileFirstThenTheStore)
{
    auto &db = database();
    // QImage::save doesn't create folders, so the cache folder has to exist first.
    QDir().mkpath(db.folder() + QStringLiteral("SysImage"));
    const QString name = QStringLiteral("Answer_Answer3.bmp");
    // The name ends in .bmp while the content is PNG. Heights serve as the mark of identity here:
    // 20 px is the stored picture, 40 px the foreign one written over the cache file later.
    ASSERT_TRUE(pictureOfHeight(20, Qt::red).save(clsAllPicture::cachePath(name), "PNG"));
    {
        clsAllPicture store;
        // Takes the picture from the cache file written just above; only the name is passed.
        store.SavePicture(name);
    }
    DatabaseQuestionDetailSource source;
    source.open();
    EXPECT_EQ(source.picture(name).height(), 20);
    // The cache now holds another picture under that name (another workstation saved the question
    // since): the stored picture is shown and replaces the file.
    ASSERT_TRUE(pictureOfHeight(40, Qt::green).save(clsAllPicture::cachePath(name), "PNG"));
    // A result of 40 would mean the cache file was believed without comparing it with the stored
    // picture.
    EXPECT_EQ(source.picture(name).height(), 20);
    EXPECT_EQ(QImage(clsAllPicture::cachePath(name)).height(), 20);
    QFile::remove(clsAllPicture::cachePath(name));
    const QImage fromStore = source.picture(name);
    EXPECT_EQ(fromStore.height(), 20);
    EXPECT_TRUE(QFile::exists(clsAllPicture::cachePath(name)));
    EXPECT_TRUE(source.picture(QStringLiteral("nothing.bmp")).isNull());
    // The type's table and name come from the question types, the number bound as a value.
    EXPECT_EQ(NzText(source.lookUp(QStringLiteral("t_QuestionType"), QStringLiteral("QuestionTypeNo"), QStringLiteral("2"),
                                   QStringLiteral("TableName"))),
              QStringLiteral("t_WebMultiQuestion"));
    // Because the number is bound, the quotes are part of the value searched for. No type has that
    // number, so the answer is NotFoundText and not the first type's table.
    EXPECT_EQ(source.lookUp(QStringLiteral("t_QuestionType"), QStringLiteral("QuestionTypeNo"), QStringLiteral("1' or '1'='1"),
                            QStringLiteral("TableName")).toString(),
              NotFoundText);
    // A table name that is none of the question tables is never put into a statement.
    EXPECT_EQ(source.lookUp(QStringLiteral("t_User; drop table t_User"), QStringLiteral("QuestionNo"), QStringLiteral("1"),
                            QStringLiteral("Answer")).toString(),
              NotFoundText);
    source.close();
}

// The database source reads the type's row and the question's row once each and hands the
// viewer what it shows; a number that names no question shows "Not Found" in every part.
TEST_P(QuestionDetailDatabase, ReadsTheQuestionWhole)
{
    auto &db = database();
    // Choice B gets both a picture and a text, to show which of them survives the reading. The row
    // is written over another connection, and the columns not named stay NULL.
    execOnAnother(db, QStringLiteral("INSERT INTO t_WebMultiQuestion (QuestionNo, ParentNode, QuestionText, ChoiceAText, "
                                     "ChoiceBPicture, ChoiceBText, DefaultScore, Answer) VALUES ('000007', '0001', ?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("哪些是质数?"), QStringLiteral("2"), QStringLiteral("ChoiceB_000007.bmp"), QStringLiteral("不显示"),
                   QStringLiteral("2.5"), QStringLiteral("AC")});
    DatabaseQuestionDetailSource source;
    source.open();
    const QuestionDetail d = source.read(QStringLiteral("2"), QStringLiteral("000007"));
    EXPECT_TRUE(d.typeFound);
    EXPECT_EQ(d.kind, QuestionDetail::Kind::MultiChoice);
    EXPECT_EQ(d.typeName, QStringLiteral("多选题"));
    EXPECT_EQ(d.questionText, QStringLiteral("哪些是质数?"));
    EXPECT_EQ(clsShowQuestionDetail::scoreText(d.defaultScore), QStringLiteral("2.5"));
    // The list has a place for A to F even though the row fills just A and B, so an index is the
    // letter's position.
    ASSERT_EQ(d.choiceTexts.size(), 6);
    EXPECT_EQ(d.choiceTexts[0], QStringLiteral("2"));
    EXPECT_EQ(d.choicePictures[1], QStringLiteral("ChoiceB_000007.bmp"));
    EXPECT_TRUE(d.choiceTexts[1].isEmpty());   // a choice with a picture shows the picture only
    EXPECT_EQ(d.answer, QStringLiteral("AC"));
    EXPECT_TRUE(d.answerPicture.isEmpty());

    // The type exists and the question doesn't, which is a different case from an unknown type:
    // the parts carry NotFoundText.
    const QuestionDetail gone = source.read(QStringLiteral("2"), QStringLiteral("999999"));
    EXPECT_EQ(gone.questionPicture, NotFoundText);
    EXPECT_EQ(gone.answer, NotFoundText);
    // A number bound as a value, never put into the statement.
    const QuestionDetail odd = source.read(QStringLiteral("2"), QStringLiteral("1' or '1'='1"));
    EXPECT_EQ(odd.questionPicture, NotFoundText);
    source.close();
}

// The TEST_P bodies above run only through an instantiation; this one gives them both database
// engines as parameter.
QUORIN_BOTH_ENGINES(QuestionDetailDatabase);
