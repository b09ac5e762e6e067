/*
 * Saves a header control's properties into an in-memory property bag and restores them from it,
 * checking names, order, fallback values and failures. writeProperties fills the bag;
 * readProperties applies the entries one after another in a fixed order, Selected first, through
 * the same puts that a caller uses. A missing entry falls back to the initial value, while an
 * unusable one ends the restore and leaves a message in the error string. Each test builds its own
 * control and bag, so nothing carries over between them.
 */
#include "MenlatchPropertyBag.h"
#include "ctrlButtonTabMenu.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using Menlatch::MemoryPropertyBag;
using Menlatch::ctrlButtonTabMenu;

namespace {

QPixmap redSquare()
{
    QPixmap pixmap(6, 6);
    pixmap.fill(Qt::red);
    return pixmap;
}

// The stored data a data window keeps for its list-page header, entry names in lower case.
MemoryPropertyBag storedTabHeader()
{
    MemoryPropertyBag bag;
    bag.writeProperty("_extentx", 2937);
    bag.writeProperty("_extenty", 556);
    bag.writeProperty("selected", true);
    bag.writeProperty("caption", QStringLiteral("列表"));
    // A colour with the top bit set is kept as a signed 32-bit value: 0x8000000F becomes
    // -2147483633, and the control hands it back as unsigned.
    bag.writeProperty("backcolor", qint32(0x8000000F));
    bag.writeProperty("borderstyle", 1);
    bag.writeProperty("bordercolor", qint32(0xC08080));
    bag.writeProperty("style", 0);
    bag.writeProperty("selectbackcolor", qint32(0xFFFFFF));
    bag.writeProperty("enterbackcolor", qint32(0xD1ADAD));
    bag.writeProperty("fontsize", 9.0f);
    bag.writeProperty("font", QFont("Sans", 9));
    bag.writeProperty("ishavefocus", false);
    return bag;
}

} // namespace

TEST(ButtonTabPersistence, PropertyBagMatchesNamesWithoutRegardToCase)
{
    MemoryPropertyBag bag;
    bag.writeProperty("Caption", "a");
    bag.writeProperty("CAPTION", "b");
    // The second write replaces the value under the same entry, and the name takes the newer
    // spelling.
    EXPECT_EQ(bag.names(), QStringList{"CAPTION"});
    EXPECT_EQ(bag.readProperty("caption", "x").toString(), "b");
    EXPECT_EQ(bag.readProperty("Missing", 7).toInt(), 7);

    // Written with a default: nothing is kept when the value is the default.
    bag.writeProperty("Picture", QVariant(redSquare()), QVariant());
    EXPECT_TRUE(bag.contains("picture"));
    // Writing the default takes out the entry kept a moment ago, rather than leaving the old
    // picture behind.
    bag.writeProperty("Picture", QVariant(), QVariant());
    EXPECT_FALSE(bag.contains("Picture"));
    bag.writeProperty("Style", 0, 0);
    EXPECT_FALSE(bag.contains("Style"));
    bag.writeProperty("Style", 1, 0);
    EXPECT_EQ(bag.readProperty("style").toInt(), 1);
}

TEST(ButtonTabPersistence, SavesEveryPropertyInOrderAndPictureOnlyWhenThere)
{
    ctrlButtonTabMenu c;
    MemoryPropertyBag bag;
    c.writeProperties(bag);
    // The bag lists entries in the order written, so this list also pins the sequence of writes in
    // writeProperties.
    const QStringList always{"Selected", "Caption", "BackColor", "BorderStyle", "BorderColor",
                             "Style", "SelectBackColor", "EnterBackColor", "FontSize", "Font",
                             "IsHaveFocus"};
    EXPECT_EQ(bag.names(), always);
    EXPECT_EQ(bag.readProperty("BackColor").toInt(), qint32(0x8000000F));

    c.setPicture(redSquare());
    c.writeProperties(bag);
    EXPECT_EQ(bag.names(), always + QStringList{"Picture"});
    // The same bag is written a third time, so the null picture has to remove the entry from the
    // second write, not merely skip it.
    c.setPicture(QPixmap());
    c.writeProperties(bag);
    EXPECT_FALSE(bag.contains("Picture"));
}

TEST(ButtonTabPersistence, RoundTrip)
{
    ctrlButtonTabMenu original;
    original.setCaption(QStringLiteral("权限"));
    original.setBackColor(0x00F0E0D0);
    original.setBorderStyle(1);
    original.setBorderColor(0x00102030);
    original.setHeaderStyle(ctrlButtonTabMenu::ButtonStyle);
    original.setSelectBackColor(0x00FFFFFF);
    original.setEnterBackColor(0x00ABCDEF);
    original.setCaptionFont(QFont("Sans", 13));
    original.setIsHaveFocus(true);
    original.setPicture(redSquare());
    original.setSelected(true);
    MemoryPropertyBag bag;
    original.writeProperties(bag);

    ctrlButtonTabMenu restored;
    QString error;
    ASSERT_TRUE(restored.readProperties(bag, &error)) << error.toStdString();
    for (const char *name : {"Caption", "BackColor", "BorderStyle", "BorderColor", "Style",
                             "SelectBackColor", "EnterBackColor", "FontSize", "Font",
                             "IsHaveFocus", "Selected"})
        EXPECT_EQ(restored.property(name), original.property(name)) << name;
    // QPixmap has no pixel comparison, so both sides are turned into images.
    EXPECT_EQ(restored.picture().toImage(), original.picture().toImage());
    // The fill is not an entry of the bag; it follows from Selected together with SelectBackColor.
    EXPECT_EQ(restored.fillColor(), 0x00FFFFFFu);
    // The control is not shown here, so isVisible would be false for its children; isVisibleTo
    // asks only whether the layer itself is hidden.
    EXPECT_TRUE(restored.findChild<QWidget *>("Shape2")->isVisibleTo(&restored));
}

TEST(ButtonTabPersistence, StoredWindowDataWithLowerCaseNamesAndNoPicture)
{
    ctrlButtonTabMenu c;
    // A picture is set first so that the restore has something to clear.
    c.setPicture(redSquare());
    MemoryPropertyBag bag = storedTabHeader();
    ASSERT_TRUE(c.readProperties(bag));
    EXPECT_EQ(c.caption(), QStringLiteral("列表"));
    EXPECT_TRUE(c.isSelected());
    EXPECT_EQ(c.borderStyle(), 1);
    EXPECT_EQ(c.selectBackColor(), 0x00FFFFFFu);
    EXPECT_EQ(c.fillColor(), 0x00FFFFFFu);
    EXPECT_TRUE(c.picture().isNull()); // no entry: no picture

    MemoryPropertyBag saved;
    c.writeProperties(saved);
    EXPECT_FALSE(saved.contains("Picture"));
}

TEST(ButtonTabPersistence, MissingEntriesKeepTheInitialValues)
{
    ctrlButtonTabMenu c;
    QStringList changed;
    QObject::connect(&c, &ctrlButtonTabMenu::propertyChanged, [&](const QString &n) { changed << n; });
    ASSERT_TRUE(c.readProperties(MemoryPropertyBag()));
    EXPECT_EQ(c.caption(), "Label1");
    EXPECT_EQ(c.backColor(), 0x8000000Fu);
    EXPECT_EQ(c.enterBackColor(), 0xD1ADADu);
    EXPECT_FALSE(c.isSelected());
    EXPECT_EQ(c.fillColor(), 0x8000000Fu); // Selected false is applied first and refills
    EXPECT_TRUE(c.picture().isNull());
    // Every step goes through its put, Selected without a notice.
    EXPECT_EQ(changed, QStringList({"Caption", "BackColor", "BorderStyle", "BorderColor", "Style",
                                    "SelectBackColor", "EnterBackColor", "FontSize", "Font",
                                    "IsHaveFocus", "Picture"}));
}

TEST(ButtonTabPersistence, PictureFromStoredBytes)
{
    QByteArray png;
    // The buffer writes straight into png, giving the bag encoded file bytes instead of a pixmap.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    redSquare().toImage().save(&buffer, "PNG");

    ctrlButtonTabMenu c;
    MemoryPropertyBag bag;
    bag.writeProperty("PICTURE", png);
    ASSERT_TRUE(c.readProperties(bag));
    EXPECT_EQ(c.picture().size(), QSize(6, 6));

    bag.writeProperty("Picture", QByteArray("not a picture"));
    QString error;
    EXPECT_FALSE(c.readProperties(bag, &error));
    EXPECT_EQ(error, QStringLiteral("属性“Picture”中的图片数据无法识别。"));
}

TEST(ButtonTabPersistence, BadEntryEndsTheRestoreThere)
{
    struct Case { const char *name; QVariant value; const char *message; };
    // Signed 16 bits end at 32767, so 40000 is refused. The last case would become 0 if cut to 32
    // bits, which is an accepted style, so the range has to be checked on the full value.
    const Case cases[] = {
        {"BorderStyle", 40000, "属性“BorderStyle”的值 40000 超出允许的范围。"},
        {"BorderStyle", QStringLiteral("粗"), "属性“BorderStyle”的存储值类型不正确。"},
        {"BorderStyle", QFont(), "属性“BorderStyle”的存储值类型不正确。"},
        {"BorderStyle", qint64(0x100000000), "属性“BorderStyle”的值 4294967296 超出允许的范围。"},
    };
    for (const Case &k : cases) {
        ctrlButtonTabMenu c;
        MemoryPropertyBag bag = storedTabHeader();
        // storedTabHeader holds the same border colour as a new control, so only a different value
        // can show that this entry was left alone.
        bag.writeProperty("bordercolor", qint32(0x00000001)); // after the bad entry
        bag.writeProperty(k.name, k.value);
        QString error;
        EXPECT_FALSE(c.readProperties(bag, &error)) << k.name;
        EXPECT_EQ(error, QString::fromUtf8(k.message));
        // Entries before it are applied, the bad one and those after it are not.
        EXPECT_TRUE(c.isSelected());
        EXPECT_EQ(c.caption(), QStringLiteral("列表"));
        EXPECT_EQ(c.borderStyle(), 0);
        EXPECT_EQ(c.borderColor(), 0xC08080u);
    }

    ctrlButtonTabMenu c;
    MemoryPropertyBag bag = storedTabHeader();
    bag.writeProperty("FontSize", -3);
    QString error;
    EXPECT_FALSE(c.readProperties(bag, &error));
    EXPECT_EQ(error, QStringLiteral("属性“FontSize”的值 -3 超出允许的范围。"));
    EXPECT_EQ(c.headerStyle(), 0);
    // A new control has 0xDBE3E7 here, so white proves that the stored value was applied.
    EXPECT_EQ(c.selectBackColor(), 0x00FFFFFFu); // read before FontSize
}
