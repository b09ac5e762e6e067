/*
 * Grabs the hosted header as an image and compares single pixels with the colours that the control
 * should show. The probe points are chosen so that the pixel tells which layer is on top there.
 * The fixture supplies the control and the pointer moves.
 */
#include "ButtonTabFixture.h"

#include <QImage>
#include <gtest/gtest.h>

using Menlatch::ctrlButtonTabMenu;

namespace {

// Resolved with the control's own palette, since a system colour such as the button face has no
// fixed RGB value.
QColor shown(const ctrlButtonTabMenu &c, Menlatch::OleColor color)
{
    return Menlatch::toQColor(color, c.palette());
}

} // namespace

using ButtonTabRender = HostedHeader;

TEST_F(ButtonTabRender, ThreeStyles)
{
    const QColor silver(0xC0, 0xC0, 0xC0);
    control->setCaption(QStringLiteral("题目列表"));
    // Deselecting first fills the header with BackColor; a new control still shows the selection
    // colour.
    control->setSelected(false);
    struct Case { int style; bool panel; };
    for (const Case c : {Case{ctrlButtonTabMenu::TabStyle, false},
                         Case{ctrlButtonTabMenu::ButtonStyle, true},
                         Case{ctrlButtonTabMenu::MenuStyle, true}}) {
        SCOPED_TRACE(c.style);
        control->setHeaderStyle(c.style);
        const QImage image = control->grab().toImage();
        ASSERT_EQ(image.size(), QSize(111, 21));
        // The silver picture panel at the left, 400 twips wide, only outside tab style.
        EXPECT_EQ(image.pixelColor(10, 10) == silver, c.panel);
        // 400 twips are about 26 pixels, so x = 10 lies within the panel and x = 30 just beyond
        // it.
        EXPECT_EQ(image.pixelColor(30, 10), shown(*control, control->backColor()));
        // The caption is drawn: the middle row holds pixels of another colour than the fill.
        const QWidget *label = layer("Label1");
        bool inked = false;
        for (int x = label->x(); x < label->x() + label->width(); ++x)
            inked = inked || image.pixelColor(x, 10) != shown(*control, control->backColor());
        EXPECT_TRUE(inked);
    }

    // A hovered button brings the fill layer over the panel.
    control->setHeaderStyle(ctrlButtonTabMenu::ButtonStyle);
    move(inHost(QPoint(100, 10)));
    EXPECT_EQ(control->grab().toImage().pixelColor(10, 10), shown(*control, control->enterBackColor()));
}

TEST_F(ButtonTabRender, SelectedHeaderLooksDifferent)
{
    control->setCaption(QStringLiteral("列表"));
    control->setSelected(false);
    const QImage unselected = control->grab().toImage();
    control->setSelected(true);
    const QImage selected = control->grab().toImage();
    EXPECT_NE(selected, unselected);
    EXPECT_EQ(selected.pixelColor(100, 10), shown(*control, 0xDBE3E7));
    EXPECT_EQ(unselected.pixelColor(100, 10), shown(*control, Menlatch::ButtonFace));
}
