// The picture store and its SysImage cache on both engines.
#include "AppContext.h"
#include "FoundationSchema.h"
#include "PictureStore.h"
#include "RowSet.h"
#include "TestDatabase.h"
#include "clsConnection.h"
#include "clsPersistentDataAccess.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSqlQuery>

namespace {

QByteArray pngBytes(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    // Some detail, so that a larger picture really is a longer file.
    for (int x = 0; x < width; ++x)
        image.setPixel(x, (x * 7) % height, qRgb(x % 256, (x * 3) % 256, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString sysImage() { return AppContext::path("SysImage/"); }

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    EXPECT_EQ(g_Connection->OpenConnection(), QString());
    QSqlQuery q = g_Connection->exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

int storedCount() { return scalar("SELECT COUNT(*) FROM t_AllPicture").toInt(); }

} // namespace

class PictureStoreTest : public EngineTest {
protected:
    void SetUp() override
    {
        registerFoundationSchema();
        EngineTest::SetUp();
    }
    clsAllPicture store;
};

TEST_P(PictureStoreTest, RoundTripUnderANameWithBlanks)
{
    const QByteArray bytes = pngBytes(40, 30, Qt::red);
    writeFile(sysImage() + "question 1.png", bytes);
    store.SavePicture("  question 1.png ");
    EXPECT_EQ(storedCount(), 1);
    // Stored trimmed, so the trimmed look-up finds exactly what was stored.
    EXPECT_EQ(scalar("SELECT PictureName FROM t_AllPicture").toString(), "question 1.png");
    EXPECT_EQ(scalar("SELECT PictureData FROM t_AllPicture").toByteArray(), bytes);

    QFile::remove(sysImage() + "question 1.png");
    const QImage image = store.GetPicture(" question 1.png");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(readFile(sysImage() + "question 1.png"), bytes);
    // Names compare without case, as every key does.
    EXPECT_FALSE(store.GetPicture("QUESTION 1.PNG").isNull());
}

TEST_P(PictureStoreTest, LongerPictureReplacesShorterAndCacheFileIsRewrittenWhole)
{
    const QByteArray small = pngBytes(8, 8, Qt::blue);
    const QByteArray large = pngBytes(300, 200, Qt::green);
    ASSERT_GT(large.size(), small.size());
    const QString file = sysImage() + "p.png";

    writeFile(file, small);
    store.SavePicture("p.png");
    writeFile(file, large);
    store.SavePicture("p.png");
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(scalar("SELECT PictureData FROM t_AllPicture WHERE PictureName = ?", {"p.png"}).toByteArray(), large);

    // And back: a shorter stored picture over a longer cache file leaves the file exactly as stored.
    writeFile(file, small);
    store.SavePicture("p.png");
    writeFile(file, large);
    EXPECT_EQ(store.GetPicture("p.png").size(), QSize(8, 8));
    EXPECT_EQ(readFile(file), small);
}

TEST_P(PictureStoreTest, NamesOutsideTheCacheFolderAreRefused)
{
    const QByteArray bytes = pngBytes(4, 4, Qt::black);
    writeFile(AppContext::path("outside.png"), bytes);
    const QStringList refused = {"", "   ", "..", ".", "../outside.png", "sub/x.png", "..\\outside.png",
                                 AppContext::path("outside.png"), "C:outside.png", QString("a\nb.png")};
    for (const QString &name : refused) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(clsAllPicture::isValidName(name));
        EXPECT_TRUE(clsAllPicture::cachePath(name).isEmpty());
        EXPECT_THROW(store.SavePicture(name), DbError);
        EXPECT_THROW(store.GetPicture(name), DbError);
    }
    EXPECT_EQ(storedCount(), 0);
    EXPECT_TRUE(clsAllPicture::isValidName("图 1 (a).png"));
}

TEST_P(PictureStoreTest, MissingOrEmptyFileIsRefusedNotStoredAsNothing)
{
    writeFile(sysImage() + "empty.png", QByteArray());
    try {
        store.SavePicture("empty.png");
        ADD_FAILURE() << "an empty file was stored";
    } catch (const DbError &e) {
        EXPECT_EQ(e.description(), "图片文件不存在或为空,无法保存:empty.png");
    }
    EXPECT_THROW(store.SavePicture("missing.png"), DbError);
    EXPECT_EQ(storedCount(), 0);
    // Even another program cannot store a picture without bytes or under an untrimmed name.
    EXPECT_THROW(g_Connection->exec("INSERT INTO t_AllPicture (PictureName, PictureData) VALUES ('x.png', NULL)"), DbError);
    EXPECT_THROW(g_Connection->exec("INSERT INTO t_AllPicture (PictureName, PictureData) VALUES (?, ?)",
                                    {" x.png", QByteArray("x")}), DbError);
}

TEST_P(PictureStoreTest, NotStoredGivesNoPictureAndNoFile)
{
    EXPECT_TRUE(store.GetPicture("nothing.png").isNull());
    EXPECT_FALSE(QFile::exists(sysImage() + "nothing.png"));
    EXPECT_TRUE(store.DeletePicture("nothing.png"));
}

TEST_P(PictureStoreTest, DeleteKeepsTheCacheFile)
{
    writeFile(sysImage() + "d.png", pngBytes(5, 5, Qt::gray));
    store.SavePicture("d.png");
    EXPECT_TRUE(store.DeletePicture(" D.PNG "));
    EXPECT_EQ(storedCount(), 0);
    EXPECT_TRUE(QFile::exists(sysImage() + "d.png"));
}

TEST_P(PictureStoreTest, StoredBytesThatAreNoPictureFailAndLeaveNoFile)
{
    ASSERT_EQ(g_Connection->OpenConnection(), QString());
    g_Connection->exec("INSERT INTO t_AllPicture (PictureName, PictureData) VALUES (?, ?)",
                       {"junk.png", QByteArray("this is not a picture")});
    EXPECT_THROW(store.GetPicture("junk.png"), DbError);
    EXPECT_FALSE(QFile::exists(sysImage() + "junk.png"));
}

TEST_P(PictureStoreTest, CacheIsUsedWhenTheFileExistsAndFilledWhenItDoesNot)
{
    writeFile(sysImage() + "c.png", pngBytes(10, 10, Qt::red));
    store.SavePicture("c.png");
    EXPECT_TRUE(store.cacheMatchesStore("c.png"));
    EXPECT_EQ(store.LoadCachedPicture("c.png").size(), QSize(10, 10));
    // A cache file that differs from the stored picture (another workstation saved the picture
    // since, or a save was rolled back) is not trusted: the stored picture replaces it.
    writeFile(sysImage() + "c.png", pngBytes(20, 20, Qt::red));
    EXPECT_FALSE(store.cacheMatchesStore("c.png"));
    EXPECT_EQ(store.LoadCachedPicture("c.png").size(), QSize(10, 10));
    EXPECT_EQ(QImage(sysImage() + "c.png").size(), QSize(10, 10));
    // A cache file with nothing stored under its name is not shown and goes.
    writeFile(sysImage() + "orphan.png", pngBytes(20, 20, Qt::red));
    EXPECT_TRUE(store.LoadCachedPicture("orphan.png").isNull());
    EXPECT_FALSE(QFile::exists(sysImage() + "orphan.png"));

    QFile::remove(sysImage() + "c.png");
    EXPECT_EQ(store.LoadCachedPicture("c.png").size(), QSize(10, 10));
    EXPECT_TRUE(QFile::exists(sysImage() + "c.png"));

    // A broken cache file is fetched again.
    writeFile(sysImage() + "c.png", "broken");
    EXPECT_EQ(store.LoadCachedPicture("c.png").size(), QSize(10, 10));
    EXPECT_EQ(QImage(sysImage() + "c.png").size(), QSize(10, 10));
    // Written beside its place and renamed over it: nothing else stays in the folder.
    EXPECT_EQ(QDir(sysImage()).entryList(QDir::Files | QDir::Hidden), QStringList{"c.png"});
}

TEST_P(PictureStoreTest, SaveBelongsToTheCallersTransaction)
{
    writeFile(sysImage() + "t.png", pngBytes(6, 6, Qt::cyan));
    ASSERT_EQ(g_Connection->OpenConnection(), QString());
    g_Connection->BeginTransaction();
    store.SavePicture("t.png");
    EXPECT_TRUE(g_Connection->isOpen());   // left open for the caller
    g_Connection->RollbackTransaction();
    EXPECT_EQ(storedCount(), 0);
}

TEST_P(PictureStoreTest, DataSourceOpensTheStoresRecordSet)
{
    const QByteArray red = pngBytes(8, 8, Qt::red), blue = pngBytes(9, 9, Qt::blue);
    writeFile(sysImage() + "r.png", red);
    writeFile(sysImage() + "b.png", blue);
    store.SavePicture("r.png");
    store.SavePicture("b.png");
    g_Connection->CloseConnection();   // the store opens the connection itself

    // An empty statement becomes the empty selection, in the caller's variable too.
    QString sql;
    RowSet *rs = store.DataSource(sql);
    EXPECT_EQ(sql, "Select * From t_AllPicture Where 1=2");
    ASSERT_NE(rs, nullptr);
    EXPECT_TRUE(rs->isOpen());
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_GE(rs->fieldIndex("PictureData"), 0);

    // A new picture added to it is written through the store's own data access.
    clsPersistentDataAccess &access = store.dataAccess();
    EXPECT_EQ(access.AddNew(), QString());
    access.SetFieldValue("PictureName", "g.png");
    access.SetFieldValue("PictureData", pngBytes(7, 5, Qt::green));
    EXPECT_NO_THROW(access.Update());
    QFile::remove(sysImage() + "g.png");
    EXPECT_EQ(store.GetPicture("g.png").size(), QSize(7, 5));

    // Values are bound to the statement's marks; the caller's statement is left as it was.
    sql = "Select PictureName, PictureData From t_AllPicture Where PictureName = ?";
    const QString given = sql;
    rs = store.DataSource(sql, {"b.png"});
    EXPECT_EQ(sql, given);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value("PictureData").toByteArray(), blue);
    rs = store.DataSource(sql, {"b.png' Or '1'='1"});
    EXPECT_EQ(rs->recordCount(), 0);
}

TEST_P(PictureStoreTest, ChunkHelpers)
{
    const QByteArray bytes = pngBytes(12, 9, Qt::magenta);
    EXPECT_TRUE(clsAllPicture::Image2Chunk(AppContext::path("none.png")).isEmpty());
    writeFile(AppContext::path("zero.png"), QByteArray());
    EXPECT_TRUE(clsAllPicture::Image2Chunk(AppContext::path("zero.png")).isEmpty());

    // A blank file name goes through a unique temporary file that is gone afterwards.
    EXPECT_EQ(clsAllPicture::Chunk2Image(bytes, "  ").size(), QSize(12, 9));
    EXPECT_TRUE(QDir(AppContext::programFolder()).entryList({"tmp*"}, QDir::Files).isEmpty());

    const QString target = AppContext::path("named.bmp");   // the content decides, not the suffix
    EXPECT_EQ(clsAllPicture::Chunk2Image(bytes, target).size(), QSize(12, 9));
    EXPECT_EQ(readFile(target), bytes);
    EXPECT_TRUE(clsAllPicture::Chunk2Image("no picture", target).isNull());
    EXPECT_FALSE(QFile::exists(target));
}

// A name the database takes but no file can carry (127 Chinese characters: 254 code-page bytes,
// 381 bytes in a file name): the picture is still shown, from memory, and such a name is never
// stored by a save.
TEST_P(PictureStoreTest, ANameLongerThanAFileNameIsShownFromMemoryAndRefusedAtSave)
{
    const QString name = QString(123, QChar(0x9898)) + ".png";
    ASSERT_EQ(g_Connection->OpenConnection(), QString());
    g_Connection->exec("INSERT INTO t_AllPicture (PictureName, PictureData) VALUES (?, ?)",
                       {name, pngBytes(6, 4, Qt::blue)});
    EXPECT_EQ(store.GetPicture(name).size(), QSize(6, 4));
    EXPECT_EQ(store.LoadCachedPicture(name).size(), QSize(6, 4));
    EXPECT_TRUE(QDir(sysImage()).entryList(QDir::Files).isEmpty());
    EXPECT_THROW(store.SavePicture(QString(124, QChar(0x9898)) + ".png"), DbError);
    EXPECT_EQ(storedCount(), 1);
}

QUORIN_BOTH_ENGINES(PictureStoreTest);
