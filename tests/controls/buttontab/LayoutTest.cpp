#include "MenlatchLayout.h"

#include <gtest/gtest.h>

using namespace Menlatch;

namespace {

LayoutInput input(float sw, float sh, bool focus, qint16 border, qint32 style, float w, float h)
{
    LayoutInput in;
    in.surfaceWidth = sw;
    in.surfaceHeight = sh;
    in.isHaveFocus = focus;
    in.borderStyle = border;
    in.style = style;
    in.captionWidth = w;
    in.captionHeight = h;
    return in;
}

} // namespace

TEST(ButtonTabLayout, TabHeaderWithoutFocusMargin)
{
    const float w = 600, h = 195;
    const LayerPlaces p = relayout(input(1665, 315, false, 1, 0, w, h), {});
    EXPECT_EQ(p.container, (TwipRect{0, 0, 1675, 325}));
    EXPECT_EQ(p.fill, (TwipRect{0, 0, 1665, 315}));
    EXPECT_EQ(p.panel, (TwipRect{22, 22, 400, 293}));
    EXPECT_EQ(p.picture, (TwipRect{42, 42, 316, 209}));
    EXPECT_FLOAT_EQ(p.captionLeft, (1675 - w) / 2);
    EXPECT_FLOAT_EQ(p.captionTop, (325 - h) / 2);
}

TEST(ButtonTabLayout, PickerButtonWithFocusMargin)
{
    const float w = 90, h = 180;
    const LayerPlaces p = relayout(input(255, 225, true, 0, 0, w, h), {});
    EXPECT_EQ(p.container, (TwipRect{10, 10, 235, 205}));
    EXPECT_EQ(p.fill, (TwipRect{0, 0, 225, 195}));
    EXPECT_EQ(p.panel, (TwipRect{1, 1, 400, 194}));
    EXPECT_EQ(p.picture, (TwipRect{21, 21, 358, 152}));
    EXPECT_FLOAT_EQ(p.captionLeft, (235 - w) / 2);
    EXPECT_FLOAT_EQ(p.captionTop, (205 - h) / 2);
}

TEST(ButtonTabLayout, CaptionPlaceByStyle)
{
    // Tab style centres over the whole container, the others over what the panel leaves.
    struct Case { qint32 style; float expectedLeft; };
    const float cw = 2010, w = 500;
    const Case cases[] = {
        {0, (cw - w) / 2},
        {1, (cw - 400 - w) / 2 + 400 - 40},
        {2, (cw - 400 - w) / 2 + 400 - 40},
        {7, (cw - 400 - w) / 2 + 400 - 40},
    };
    for (const Case &c : cases) {
        const LayerPlaces p = relayout(input(2000, 400, false, 0, c.style, w, 200), {});
        EXPECT_FLOAT_EQ(p.captionLeft, c.expectedLeft) << "style " << c.style;
    }
}

TEST(ButtonTabLayout, RefusedSizesKeepThePreviousOnesAndTheRestGoesOn)
{
    LayerPlaces previous = relayout(input(1665, 315, true, 0, 0, 300, 195), {});
    ASSERT_EQ(previous.container, (TwipRect{10, 10, 1645, 295}));

    // Less than 20 high: the container keeps its height, its width and the later steps follow.
    const LayerPlaces p = relayout(input(900, 15, true, 0, 0, 300, 195), previous);
    EXPECT_EQ(p.container, (TwipRect{10, 10, 880, 295}));
    EXPECT_EQ(p.fill, (TwipRect{0, 0, 870, 285}));
    EXPECT_FLOAT_EQ(p.captionLeft, (880 - 300) / 2.0f);
    EXPECT_FLOAT_EQ(p.captionTop, (295 - 195) / 2.0f);

    // A tiny control: the picture's height goes negative and is refused.
    const LayerPlaces tiny = relayout(input(30, 30, false, 1, 1, 300, 195), {});
    EXPECT_EQ(tiny.fill, (TwipRect{0, 0, 30, 30}));
    EXPECT_EQ(tiny.panel, (TwipRect{22, 22, 400, 8}));
    EXPECT_EQ(tiny.picture, (TwipRect{42, 42, 316, 0}));
}

TEST(ButtonTabLayout, TwipsToPixels)
{
    EXPECT_DOUBLE_EQ(twipsPerPixel(96), 15.0);
    EXPECT_DOUBLE_EQ(twipsPerPixel(120), 12.0);
    // Edges are rounded, so the fill layer of a 111 x 21 pixel header covers it exactly and the
    // focus margin of 10 twips becomes one pixel on every side.
    EXPECT_EQ(toPixels({0, 0, 1665, 315}, 15, 15), QRect(0, 0, 111, 21));
    EXPECT_EQ(toPixels({10, 10, 1645, 295}, 15, 15), QRect(1, 1, 109, 19));
    EXPECT_EQ(toPixels({10, 10, 235, 205}, 15, 15), QRect(1, 1, 15, 13));
}
