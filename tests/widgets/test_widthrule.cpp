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
#include <QSqlError>
#include <QSqlQuery>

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
    EXPECT_NO_THROW(p.Update());
    p.SetFieldValue(column, tooLong);
    try {
        p.Update();
        ADD_FAILURE() << "the record set sent a text too long";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::TooLong);
    }
    p.Disconnection();

    // A statement's values are checked the same way before they are sent.
    ASSERT_EQ(c.OpenConnection(), "");
    const QString update = "Update t_Width Set " + column + " = ? Where Id = 1";
    EXPECT_NO_THROW(c.ExcuteSQLString(update, {w.text}));
    try {
        c.ExcuteSQLString(update, {tooLong});
        ADD_FAILURE() << "a text too long was sent";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::TooLong) << e.description().toStdString();
    }

    // The database's own constraint counts the same (asked through the driver, past the program's
    // check).
    QSqlQuery q(c.Connection());
    ASSERT_TRUE(q.prepare(update));
    q.addBindValue(w.text);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    q.addBindValue(tooLong);
    if (q.exec())
        ADD_FAILURE() << "the database stored a text too long";
    else
        EXPECT_EQ(c.toDbError(q.lastError(), QString()).number(), DbError::TooLong) << q.lastError().text().toStdString();
    q.finish();
    c.CloseConnection();
}

// A character of each code point from `first` to `last` (no surrogates, no U+0000).
QStringList characters(char32_t first, char32_t last)
{
    QStringList out;
    for (char32_t cp = first; cp <= last; ++cp)
        if (cp != 0 && (cp < 0xD800 || cp > 0xDFFF))
            out << QString::fromUcs4(&cp, 1);
    return out;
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

// Characters where the Windows page and the server's own conversion of it differ count as the
// Windows page has them: in page 950 € and ¯ take two bytes (the server's Big5 lacks them), ¢ and
// Д one (the server's Big5 has them); € is one byte in 936 (0x80) and in 1252.
TEST_P(WidthRule, TextBoxRecordSetAndDatabaseCountAlike)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");   // outside every page: one byte, like "?"
    const QList<PageCases> pages = {
        {936, {{"abcd", 4}, {QStringLiteral("中文"), 4}, {QStringLiteral("国"), 2}, {emoji, 1}, {QStringLiteral("€€€€"), 4}}},
        {950, {{"abcd", 4}, {QStringLiteral("中文"), 4}, {QStringLiteral("国"), 1}, {emoji, 1}, {QStringLiteral("€€"), 4},
                {QStringLiteral("¯¯"), 4}, {QStringLiteral("¢¢¢¢"), 4}, {QStringLiteral("ДД中"), 4}}},
        {1252, {{"abcd", 4}, {QStringLiteral("中文"), 2}, {QStringLiteral("é"), 1}, {emoji, 1}, {QStringLiteral("€€€€"), 4}}},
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

// The database counts every character as the workstations do, in every page the program speaks:
// each character of the Basic Multilingual Plane and some beyond it, asked of the database's own
// cpbytes() a few hundred at a time.
TEST_P(WidthRule, EveryCharacterCountsAlikeOnWorkstationAndDatabase)
{
    QStringList chars = characters(0x80, 0xFFFF);
    chars << characters(0x1F600, 0x1F60F) << characters(0x20000, 0x2000F) << characters(0x10FFF0, 0x10FFFF);
    for (int page : {936, 950, 1252}) {
        SCOPED_TRACE(page);
        create(page);
        clsConnection &c = database().connection();
        ASSERT_EQ(c.OpenConnection(), "");
        QStringList differ;
        constexpr int kBatch = 400;
        for (int from = 0; from < chars.size(); from += kBatch) {
            const QStringList batch = chars.mid(from, kBatch);
            QStringList calls;
            QVariantList params;
            for (const QString &ch : batch) {
                calls << QStringLiteral("cpbytes(?) - 1");
                params << QStringLiteral("a") + ch;   // not first: SQLite takes a leading U+FFFE for a byte-order mark
            }
            QSqlQuery q = c.exec("SELECT " + calls.join(','), params);
            ASSERT_TRUE(q.next());
            for (int k = 0; k < batch.size(); ++k) {
                const int workstation = CodePage::byteLength(batch.at(k), page);
                if (q.value(k).toInt() != workstation)
                    differ << QStringLiteral("U+%1 %2/%3")
                                  .arg(batch.at(k).toUcs4().value(0), 4, 16, QLatin1Char('0'))
                                  .arg(workstation)
                                  .arg(q.value(k).toInt());
            }
        }
        c.CloseConnection();
        EXPECT_TRUE(differ.isEmpty()) << differ.size() << " differ (workstation/database): "
                                      << differ.mid(0, 40).join(", ").toStdString();
    }
}

QUORIN_BOTH_ENGINES(WidthRule);

// A server database made by an earlier version counts with the server's conversion of the page:
// the next open by the role that owns the function replaces it, and the database counts as the
// workstations do.
class ServerWidthRule : public WidthRule {};

TEST_P(ServerWidthRule, AnEarlierCountIsReplacedAtTheNextOpen)
{
    create(950);
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    c.exec("CREATE OR REPLACE FUNCTION cpbytes(t text) RETURNS integer LANGUAGE plpgsql IMMUTABLE AS $$ "
           "BEGIN RETURN octet_length(convert_to(t, 'BIG5')); EXCEPTION WHEN OTHERS THEN RETURN length(t); END $$");
    const auto euroBytes = [&c] {
        QSqlQuery q = c.exec("SELECT cpbytes(?)", {QStringLiteral("€")});
        return q.next() ? q.value(0).toInt() : -1;
    };
    ASSERT_NE(euroBytes(), 2);
    c.CloseConnection();
    c.releasePhysical();
    Schema::registerModule("width-test-later", 101, {});   // the program of a later version opens it
    ASSERT_EQ(c.OpenConnection(), "");
    EXPECT_EQ(euroBytes(), 2);
    c.CloseConnection();
    checkAll(c, {QStringLiteral("€€"), 4});
}

INSTANTIATE_TEST_SUITE_P(Server, ServerWidthRule, ::testing::Values(DbEngine::PostgreSQL), engineName);
