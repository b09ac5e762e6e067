/*
 * Drives the header control through its setters, its Qt property names and the create-by-name
 * function, and checks the state that follows. Puts send propertyChanged, which notices() collects
 * around a call; Selected sends none. Colours refill the control at once, but margin and caption
 * centring change only when something causes a relayout, so several tests depend on the order of
 * their calls. Layer places are in twips, 15 to a pixel.
 */
#include "ButtonTabFixture.h"
#include "Menlatch.h"
#include "ctrlButtonTabMenu.h"

#include <gtest/gtest.h>

#include <functional>

using Menlatch::ctrlButtonTabMenu;

namespace {

// Runs put and returns the names announced meanwhile, in order. The signal is delivered inside the
// call, so the list is complete when put returns.
QStringList notices(ctrlButtonTabMenu &c, const std::function<void()> &put)
{
    QStringList names;
    auto connection = QObject::connect(&c, &ctrlButtonTabMenu::propertyChanged,
                                       [&](const QString &name) { names << name; });
    put();
    // The slot holds a reference to names and the control outlives this call, so the connection
    // must end here.
    QObject::disconnect(connection);
    return names;
}

} // namespace

TEST(ButtonTabControl, NewInstance)
{
    ctrlButtonTabMenu c;
    EXPECT_EQ(c.caption(), "Label1");
    EXPECT_EQ(c.backColor(), 0x8000000Fu);
    EXPECT_EQ(c.borderStyle(), 0);
    EXPECT_EQ(c.borderColor(), 0xC08080u);
    EXPECT_EQ(c.headerStyle(), ctrlButtonTabMenu::TabStyle);
    EXPECT_EQ(c.enterBackColor(), 0xD1ADADu);
    EXPECT_EQ(c.selectBackColor(), 0xDBE3E7u);
    EXPECT_EQ(c.fillColor(), 0xDBE3E7u); // until the first Selected, BackColor or SelectBackColor
    EXPECT_FALSE(c.isSelected());
    EXPECT_FALSE(c.isHaveFocus());
    EXPECT_TRUE(c.picture().isNull());
    EXPECT_EQ(c.size(), QSize(190, 135)); // 2850 x 2025 twips
    // Listed from the top layer down: the hidden Shape2 lies over the caption until a selection
    // restacks them.
    EXPECT_EQ(c.layerOrder(), QStringList({"Image1", "Shape2", "Label1", "Shape1"}));
    EXPECT_FALSE(c.findChild<QWidget *>("Shape2")->isVisibleTo(&c));
    auto *focus = c.findChild<QPushButton *>("cmdFocus");
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->text(), "Command1");
    EXPECT_EQ(focus->geometry(), QRect(28, 86, 31, 19));
}

TEST(ButtonTabControl, EveryPutButSelectedSendsItsNotice)
{
    ctrlButtonTabMenu c;
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    struct Case { const char *name; QVariant value; };
    const Case cases[] = {
        {"Caption", QStringLiteral("列表")}, {"BackColor", 0x00FFFFFFu}, {"BorderStyle", 1},
        {"BorderColor", 0x000000FFu}, {"Style", 2}, {"EnterBackColor", 0x00123456u},
        {"SelectBackColor", 0x00654321u}, {"FontSize", 12.0f}, {"Font", QFont("Sans", 11)},
        {"Picture", pixmap}, {"IsHaveFocus", true},
    };
    for (const Case &k : cases) {
        // setProperty returns true only for a declared property, so a misspelt name, which Qt
        // would add as a dynamic property, fails here.
        const QStringList sent = notices(c, [&] { EXPECT_TRUE(c.setProperty(k.name, k.value)) << k.name; });
        EXPECT_EQ(sent, QStringList{k.name});
    }
    EXPECT_TRUE(notices(c, [&] { c.setProperty("Selected", true); }).isEmpty());
    EXPECT_TRUE(c.isSelected());
    EXPECT_EQ(c.caption(), QStringLiteral("列表"));
    EXPECT_EQ(c.headerStyle(), 2);
    EXPECT_TRUE(c.findChild<QWidget *>("Shape2")->isVisibleTo(&c));
}

TEST(ButtonTabControl, BorderStyleBeyondSixteenBitsIsRefused)
{
    ctrlButtonTabMenu c;
    c.setBorderStyle(1);
    const auto before = c.layerPlaces();
    EXPECT_TRUE(notices(c, [&] { EXPECT_FALSE(c.setBorderStyle(40000)); }).isEmpty());
    EXPECT_EQ(c.borderStyle(), 1);
    EXPECT_EQ(c.layerPlaces(), before);
    EXPECT_TRUE(c.setBorderStyle(-32768));
}

TEST(ButtonTabControl, FillFollowsBackAndSelectionColours)
{
    ctrlButtonTabMenu c;
    // A new control is filled with the selection colour although not selected; this call brings
    // the fill into line.
    c.setSelected(false);
    EXPECT_EQ(c.fillColor(), c.backColor());
    c.setBackColor(0x00AABBCC);
    EXPECT_EQ(c.fillColor(), 0x00AABBCCu); // at once while not selected
    c.setSelectBackColor(0x00112233);
    EXPECT_EQ(c.fillColor(), 0x00AABBCCu);

    c.setSelected(true);
    EXPECT_EQ(c.fillColor(), 0x00112233u);
    c.setBackColor(0x00445566);
    EXPECT_EQ(c.fillColor(), 0x00112233u); // stays the selection colour
    c.setSelectBackColor(0x00778899);
    EXPECT_EQ(c.fillColor(), 0x00778899u);
    c.setSelected(false);
    EXPECT_EQ(c.fillColor(), 0x00445566u);
}

TEST(ButtonTabControl, SelectionRestacksTheLayersAndDeselectionLeavesThem)
{
    ctrlButtonTabMenu c;
    c.setSelected(true);
    // Label1 and Shape2 have changed places compared with a new control, which puts the caption
    // above Shape2.
    const QStringList selectedOrder{"Image1", "Label1", "Shape2", "Shape1"};
    EXPECT_EQ(c.layerOrder(), selectedOrder);
    c.setSelected(false);
    EXPECT_EQ(c.layerOrder(), selectedOrder);
}

TEST(ButtonTabControl, MarginAndCentringWaitForTheNextRelayout)
{
    ctrlButtonTabMenu c;
    c.show(); // a hidden widget learns of its new size only when shown
    c.resize(111, 21);
    // 111 x 21 pixels are 1665 x 315 twips; without focus the container is 10 twips larger each
    // way.
    EXPECT_EQ(c.layerPlaces().container, (Menlatch::TwipRect{0, 0, 1675, 325}));

    c.setIsHaveFocus(true);
    EXPECT_EQ(c.layerPlaces().container, (Menlatch::TwipRect{0, 0, 1675, 325}));
    c.setCaption(QStringLiteral("明细"));
    // Setting the caption causes the relayout: the margin of 10 twips on each side leaves 1665 -
    // 20 = 1645 and 315 - 20 = 295.
    EXPECT_EQ(c.layerPlaces().container, (Menlatch::TwipRect{10, 10, 1645, 295}));
    EXPECT_EQ(c.findChild<QWidget *>("TDBContainer3D1")->geometry(), QRect(1, 1, 109, 19));

    auto *label = c.findChild<QWidget *>("Label1");
    const QPoint captionAt = label->pos();
    const int captionWidth = label->width();
    ASSERT_TRUE(c.setFontSize(c.fontSize() * 2));
    EXPECT_GT(label->width(), captionWidth); // the label fits its text at once ...
    EXPECT_EQ(label->pos(), captionAt);      // ... but is not centred again
    c.resize(112, 21);
    EXPECT_NE(label->pos(), captionAt);
    EXPECT_FALSE(c.setFontSize(0));
}

TEST(ButtonTabControl, TabStyleCentresTheCaptionEvenWithAPicture)
{
    ctrlButtonTabMenu c;
    c.show();
    c.resize(111, 21);
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::blue);
    c.setPicture(pixmap);
    const auto p = c.layerPlaces();
    auto *label = c.findChild<QWidget *>("Label1");
    // The label is measured in pixels, hence the factor 15. A 25 pixel label in a 1675 twip
    // container starts at (1675 - 375) / 2 = 650.
    EXPECT_FLOAT_EQ(p.captionLeft, (p.container.width - label->width() * 15.0f) / 2);
    EXPECT_EQ(c.layerOrder().first(), "Image1"); // the picture lies above the caption
}

TEST(ButtonTabControl, CreatedByNameWithoutRegardToCase)
{
    QWidget parent;
    QWidget *w = Menlatch::create(QStringLiteral("menlatch.CTRLBUTTONTABMENU"), &parent);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(qobject_cast<ctrlButtonTabMenu *>(w), nullptr);
    EXPECT_EQ(w->parentWidget(), &parent);
    EXPECT_EQ(Menlatch::create(QStringLiteral("Menlatch.ctrlButtonTab"), &parent), nullptr);

    // Hosts that bind Selected by its identifier reach the same property.
    const QString name = Menlatch::propertyNameForDispatchId(Menlatch::DispatchId::Selected);
    EXPECT_EQ(name, "Selected");
    EXPECT_TRUE(w->setProperty(name.toLatin1(), true));
    EXPECT_TRUE(static_cast<ctrlButtonTabMenu *>(w)->isSelected());
    EXPECT_TRUE(Menlatch::propertyNameForDispatchId(0x1234).isEmpty());
}

TEST(ButtonTabControl, OleColours)
{
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(1, 2, 3));
    // An OLE colour holds red in the lowest byte: 0x00DBE3E7 gives red E7, green E3 and blue DB.
    EXPECT_EQ(Menlatch::toQColor(0x00DBE3E7, palette), QColor(0xE7, 0xE3, 0xDB));
    // With the top bit set the low byte picks a system colour, here the button face, taken from
    // the palette.
    EXPECT_EQ(Menlatch::toQColor(0x8000000F, palette), QColor(1, 2, 3));
    EXPECT_EQ(Menlatch::toOleColor(QColor(0xAD, 0xAD, 0xD1)), 0xD1ADADu);
}
