// One width rule: a text's bytes in the database's code page, counted alike by the text box, the
// record set's check before sending and the database's own constraint.
#include "CodePage.h"
#include "DbError.h"
#include "FieldNavigation.h"
#include "Schema.h"
#include "TestDatabase.h"
#include "clsPersistentDataAccess.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

namespace {

struct WidthCase {
    QString text;
    int bytes;   // in the page of the database
};

struct PageCases {
    int page;
    QList<WidthCase> cases;
};

// What each checker makes of text in a column exactly as wide as its bytes, and of one more byte.
void checkAll(clsConnection &c, const WidthCase &w)
{
    SCOPED_TRACE(w.text.toStdString());
    const QString column = QStringLiteral("W%1").arg(w.bytes);
    const QString tooLong = w.text + "a";
    EXPECT_EQ(CodePage::byteLength(w.text), w.bytes);

    // The text box takes the text whole and cuts the extra byte off a paste.
    QLineEdit box;
    FieldNavigation::setByteLimit(&box, w.bytes);
    QApplication::clipboard()->setText(tooLong);
    box.paste();
    EXPECT_EQ(box.text(), w.text);

    // The record set sends the text and refuses one byte more before sending.
    clsPersistentDataAccess p;
    p.OpenConnection();
    p.PerformEx("Select * From t_Width Where Id = 1");
    p.SetFieldValue(column, w.text);
    EXPECT_TRUE(p.Update());
    p.SetFieldValue(column, tooLong);
    try {
        p.Update();
        ADD_FAILURE() << "the record set sent a text too long";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::TooLong);
    }
    p.Disconnection();

    // The database's constraint counts the same.
    ASSERT_EQ(c.OpenConnection(), "");
    EXPECT_NO_THROW(c.ExcuteSQLString("Update t_Width Set " + column + " = ? Where Id = 1", {w.text}));
    try {
        c.ExcuteSQLString("Update t_Width Set " + column + " = ? Where Id = 1", {tooLong});
        ADD_FAILURE() << "the database stored a text too long";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::TooLong) << e.description().toStdString();
    }
    c.CloseConnection();
}

} // namespace

class WidthRule : public EngineTest {
protected:
    void SetUp() override
    {
        Schema::registerModule("width-test", 100,
                               {{"t_Width",
                                 "CREATE TABLE t_Width (Id {ROWID}, W1 {VARCHAR(1)}, W2 {VARCHAR(2)}, "
                                 "W4 {VARCHAR(4)})",
                                 {},
                                 {}}});
    }

    // A database created on a workstation of the page, with one row.
    void create(int page)
    {
        m_db.reset();
        CodePage::Pin pin(page);
        EngineTest::SetUp();
        clsConnection &c = database().connection();
        ASSERT_EQ(c.OpenConnection(), "");
        c.ExcuteSQLString("Insert Into t_Width (W1) Values (Null)");
        c.CloseConnection();
    }
};

TEST_P(WidthRule, TextBoxRecordSetAndDatabaseCountAlike)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");   // outside every page: one byte, like "?"
    const QList<PageCases> pages = {
        {936, {{"abcd", 4}, {QStringLiteral("中文"), 4}, {QStringLiteral("国"), 2}, {emoji, 1}}},
        {950, {{"abcd", 4}, {QStringLiteral("中文"), 4}, {QStringLiteral("国"), 1}, {emoji, 1}}},
        {1252, {{"abcd", 4}, {QStringLiteral("中文"), 2}, {QStringLiteral("é"), 1}, {emoji, 1}}},
    };
    for (const PageCases &pc : pages) {
        SCOPED_TRACE(pc.page);
        create(pc.page);
        for (const WidthCase &w : pc.cases)
            checkAll(database().connection(), w);
    }
}

// Workstations sharing a database count in the page it was created with, whatever their own: a
// value one of them saves fits every other one's boxes.
TEST_P(WidthRule, SharedDatabaseKeepsItsPage)
{
    create(936);
    CodePage::Pin traditionalWorkstation(950);
    ASSERT_EQ(database().connection().OpenConnection(), "");
    EXPECT_EQ(CodePage::widthPage(), 936);
    database().connection().CloseConnection();
    checkAll(database().connection(), {QStringLiteral("国"), 2});
}

QUORIN_BOTH_ENGINES(WidthRule);
