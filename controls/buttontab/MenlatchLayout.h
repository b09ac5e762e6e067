#pragma once
#include "Menlatch.h"

#include <QRect>

// Where the button-tab control places its container and the layers inside it, in twips. Kept apart
// from the widget so the arithmetic can be checked on its own.
namespace Menlatch {

struct TwipRect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    bool operator==(const TwipRect &) const = default;
};

// What the layout depends on. Lengths in twips.
struct LayoutInput {
    float surfaceWidth = 0;   // inner width of the control
    float surfaceHeight = 0;  // inner height of the control
    bool isHaveFocus = false; // keep a margin around the container for the focus rectangle
    qint16 borderStyle = 0;   // outline style of the fill layer; 1 (solid) insets the picture panel
    qint32 style = 0;         // 0 tab, 1 button, 2 menu
    float captionWidth = 0;   // the caption as sized to its text
    float captionHeight = 0;
};

// The places of the container (in the control's coordinates) and of the layers (in the
// container's). The picture panel is Shape2, the fill layer Shape1, the caption Label1.
struct LayerPlaces {
    TwipRect container;
    TwipRect fill;    // Shape1
    TwipRect panel;   // Shape2
    TwipRect picture; // Image1
    float captionLeft = 0;
    float captionTop = 0;
    bool operator==(const LayerPlaces &) const = default;
};

// The width of the picture panel and the outline width of the fill layer, in twips.
inline constexpr float PanelWidth = 400;
inline constexpr float FillOutlineWidth = 1;

// One relayout. Every assignment stands alone: a negative width or height is refused and the
// element keeps its size from previous, while the following steps still run on what is there.
// Arithmetic is single precision, as the stored window data was laid out.
MENLATCH_EXPORT LayerPlaces relayout(const LayoutInput &input, const LayerPlaces &previous);

// A twips rectangle in pixels: each edge is rounded to the nearest pixel, so adjoining rectangles
// stay adjoining.
MENLATCH_EXPORT QRect toPixels(const TwipRect &rect, double twipsPerPixelX, double twipsPerPixelY);

} // namespace Menlatch
