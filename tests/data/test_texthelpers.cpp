/*
 * Pins down the results of the text, number, date, twip, clock and random helpers and of the INI
 * file class, mostly with tables of an input and its expected value. The conversions that report
 * success through a flag are called with the flag preset, so that a call which leaves it alone can
 * be noticed. Code page and clock are pinned for a scope, while the random source is set and must
 * be handed back by the test itself. The INI tests write, load, change and save one file in a
 * temporary folder and compare the result byte by byte.
 */
#include "Clock.h"
#include "CodePage.h"
#include "IniFile.h"
#include "TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(NzText, TurnsValuesIntoDisplayText)
{
    struct Case { QVariant value; QString expected; };
    // Spaces come off before the sentinel is compared, and the comparison minds case: "  Not Found
    // " becomes empty, while "not found" stays as it is.
    const Case cases[] = {
        {QVariant(), ""},
        {QVariant(QMetaType(QMetaType::QString)), ""},          // typed null
        {QString(""), ""},
        {QString("  Not Found  "), ""},                        // the look-up sentinel
        {QString("not found"), "not found"},                   // other case is a real value
        {5, "5"},
        {2.5, "2.5"},
        {qint64(12345678901LL), "12345678901"},
        {true, "True"},
        {false, "False"},
        {QString("  题库 A  "), "题库 A"},
        {QString("\tTab\t"), "\tTab\t"},                       // only spaces are trimmed
        {QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), "2024-03-05 07:08:09"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NzText(c.value), c.expected) << c.value.toString().toStdString();
}

TEST(ByteHelpers, CountAndCutInCodePageBytes)
{
    // In both code pages a Chinese character takes two bytes, so one set of numbers serves both:
    // 中文a is 2 + 2 + 1 = 5.
    for (int page : {CodePage::Simplified, CodePage::Traditional}) {
        CodePage::Pin pin(page);
        SCOPED_TRACE(page);
        // Two Chinese characters, a Latin letter and a trailing space (dropped before counting).
        EXPECT_EQ(LenBytes(QString("中文a ")), 5);
        EXPECT_EQ(LenBytes(QString("    ")), 0);
        // a and b take one byte each and 中 takes two, which uses up the 4 exactly. With 3, only
        // one byte is left for 中, so it is dropped whole.
        EXPECT_EQ(LeftBytes(QString("ab中文"), 4), QString("ab中"));
        EXPECT_EQ(LeftBytes(QString("ab中文"), 3), QString("ab"));      // never half a character
        EXPECT_EQ(LeftBytes(QString("ab中文"), 10), QString("ab中文"));
        EXPECT_EQ(LeftBytes(QString(" a b"), 2), QString(" a"));       // spaces count
        // A negative count gives empty text, not the whole string.
        EXPECT_EQ(LeftBytes(QString("abc"), -1), QString());
    }
}

TEST(Val, ReadsTheLeadingNumber)
{
    struct Case { const char *text; double expected; };
    // Blanks inside the number are skipped, so "1 2 3" is 123, and reading stops at the first
    // character that cannot continue it. An exponent without digits is ignored ("1e" is 1), and D
    // works like E. &HFFFF is taken as a signed 16-bit value, hence -1; &O17 is 8 + 7 = 15. A
    // comma is no decimal point.
    const Case cases[] = {
        {"1544.882", 1544.882}, {"  12abc", 12}, {"1 2 3", 123}, {"-3.5e2x", -350},
        {"1e", 1}, {"abc", 0}, {"", 0}, {".5", 0.5}, {"+7", 7}, {"&H10", 16}, {"&HFFFF", -1},
        {"&O17", 15}, {"1,5", 1}, {"-", 0}, {"2D3", 2000},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(IntegerConversion, RoundsHalvesToEven)
{
    struct Case { double value; int expected; };
    // An exact half goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. 32767.4 passes
    // because the range applies to the rounded value.
    const Case cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2},
                          {2.4999, 2}, {2.5001, 3}, {-0.4, 0}, {32767.4, 32767}};
    for (const Case &c : cases) {
        // Starts false so that a conversion which never sets the flag fails the check.
        bool ok = false;
        EXPECT_EQ(CInt(c.value, &ok), c.expected) << c.value;
        EXPECT_TRUE(ok);
    }
    // Preset to true, since the first call here must turn it off; the following CLng must turn it
    // on again.
    bool ok = true;
    EXPECT_EQ(CInt(32767.5, &ok), 0);   // rounds to 32768, outside 16 bits
    EXPECT_FALSE(ok);
    EXPECT_EQ(CLng(32767.5, &ok), 32768);
    EXPECT_TRUE(ok);
    // 2147483648 is one more than a signed 32-bit number can hold. A failure gives 0, so only the
    // flag tells it from a real zero.
    EXPECT_EQ(CLng(2147483648.0, &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(CLng(std::nan(""), &ok), 0);
    EXPECT_FALSE(ok);
}

TEST(CBool, AcceptsTheUsualTruthTexts)
{
    struct Case { QVariant value; bool expected; bool ok; };
    const Case cases[] = {
        {QString("1"), true, true}, {QString("0"), false, true}, {QString("True"), true, true},
        {QString("false"), false, true}, {QString(" TRUE "), true, true}, {QString("-1"), true, true},
        {1, true, true}, {0, false, true}, {true, true, true}, {2.0, true, true},
        {QString("yes"), false, false}, {QVariant(), false, false}, {QString(""), false, false},
    };
    for (const Case &c : cases) {
        // Preset to the opposite of the expected flag, so an untouched flag fails in either
        // direction.
        bool ok = !c.ok;
        EXPECT_EQ(CBool(c.value, &ok), c.expected) << c.value.toString().toStdString();
        EXPECT_EQ(ok, c.ok) << c.value.toString().toStdString();
    }
}

TEST(DateTimeText, OneFixedFormRoundTrips)
{
    const QDateTime t(QDate(2023, 12, 31), QTime(23, 59, 58));
    EXPECT_EQ(DateTimeText(t), QString("2023-12-31 23:59:58"));
    EXPECT_EQ(DateTimeFromText("2023-12-31 23:59:58"), t);
    EXPECT_EQ(DateTimeFromText("2023-12-31T23:59:58"), t);
    // A date without a time means midnight.
    EXPECT_EQ(DateTimeFromText("2023-12-31"), QDateTime(QDate(2023, 12, 31), QTime(0, 0)));
    EXPECT_FALSE(DateTimeFromText("31/12/2023").isValid());
    EXPECT_EQ(DateTimeText(QDateTime()), QString());
}

TEST(Twips, FifteenToAPixel)
{
    // 1544.882 / 15 is about 102.99, which rounds to 103. Going back gives 1545, so a stored width
    // can shift slightly on its first round trip.
    EXPECT_EQ(TwipsToPixels(1544.882), 103);
    EXPECT_EQ(TwipsToPixels(300), 20);
    EXPECT_DOUBLE_EQ(PixelsToTwips(103), 1545.0);
    EXPECT_EQ(TwipsToPixels(std::nan("")), 0);
    // The result is held inside the int range; casting 1e300 straight to int would be undefined
    // behaviour.
    EXPECT_EQ(TwipsToPixels(1e300), 1000000000);
}

TEST(ClockAndRandom, SourcesCanBeFixed)
{
    const QDateTime fixed(QDate(2020, 1, 2), QTime(3, 4, 5));
    {
        // The pin holds only to the end of this block; after it the clock runs again.
        Clock::Pin pin(fixed);
        EXPECT_EQ(Clock::now(), fixed);
    }
    EXPECT_NE(Clock::now(), fixed);

    Random::seed(42);
    const double a = Random::next(), b = Random::next();
    Random::seed(42);
    EXPECT_EQ(Random::next(), a);
    EXPECT_EQ(Random::next(), b);

    // 0.9999999 * 10 is just under 10 and must be cut to 9, not rounded up.
    Random::setSource([] { return 0.9999999; });
    EXPECT_EQ(Random::bounded(10), 9);
    Random::setSource([] { return 1.0; });   // out of range: must not give 10
    EXPECT_EQ(Random::bounded(10), 0);
    EXPECT_EQ(Random::bounded(0), 0);
    // Drops the constant source, which would otherwise outlast this test.
    Random::setSource(nullptr);
    for (int i = 0; i < 100; ++i) {
        int v = Random::bounded(3);
        EXPECT_TRUE(v >= 0 && v < 3);
    }
}

// GoogleTest builds a new fixture for each test, so no test sees another's Config.ini.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("Config.ini"); }
    QByteArray contents() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void put(const QByteArray &data) const
    {
        QFile f(path());
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

TEST_F(IniFileTest, NamesIgnoreCaseAndValuesArePlainText)
{
    put("; settings\r\n[SystemConfig]\r\nLoginName = 张老师 \r\nNavigationVisible=\"1\"\r\n\r\n[frmUser]\r\ntdbGridColWidth0=1200\r\n");
    IniFile ini(path());
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.value("systemconfig", "LOGINNAME"), QString("张老师"));
    EXPECT_EQ(ini.value("SystemConfig", "NavigationVisible"), QString("1"));
    EXPECT_EQ(ini.value("FRMUSER", "tdbgridcolwidth0"), QString("1200"));
    EXPECT_EQ(ini.value("frmUser", "missing", "dflt"), QString("dflt"));
    EXPECT_EQ(ini.value("nosection", "LoginName", "dflt"), QString("dflt"));

    // Changing one key keeps comments, order and the other keys; a new key joins its section.
    ini.setValue("SYSTEMCONFIG", "loginname", "admin");
    // The line break is stored as a space, because a raw one would split the value over two lines
    // of the file.
    ini.setValue("systemconfig", "Extra", "x\ny");
    ini.setValue("frmQuestionType", "tdbGridColWidth0", "1545");
    ASSERT_TRUE(ini.save());
    // The key keeps the spelling already in the file, although it was set as "loginname". Saving
    // also normalises untouched entries: the quotes around NavigationVisible are gone. Extra lands
    // before the blank line that ends its section, and the unknown section goes to the end.
    EXPECT_EQ(contents(), QByteArray("; settings\r\n[SystemConfig]\r\nLoginName=admin\r\nNavigationVisible=1\r\n"
                                     "Extra=x y\r\n\r\n[frmUser]\r\ntdbGridColWidth0=1200\r\n"
                                     "[frmQuestionType]\r\ntdbGridColWidth0=1545\r\n"));
}

TEST_F(IniFileTest, OneCallFormsAndMissingFile)
{
    // A missing file yields the default, and the write below creates it.
    EXPECT_EQ(IniFile::read(path(), "SystemConfig", "LoginName", "none"), QString("none"));
    ASSERT_TRUE(IniFile::write(path(), "SystemConfig", "LoginName", "li"));
    EXPECT_EQ(IniFile::read(path(), "systemconfig", "loginname"), QString("li"));
    // Writing leaves no temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Config.ini"});
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNeverReplaced)
{
    // A folder standing where the file should be: it exists but cannot be read as a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Config.ini"));
    // Unlike a missing file, one that exists but cannot be read makes load fail, and write then
    // refuses too.
    EXPECT_FALSE(IniFile(path()).load());
    EXPECT_FALSE(IniFile::write(path(), "SystemConfig", "LoginName", "x"));
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

} // namespace
