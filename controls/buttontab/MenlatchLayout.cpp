#include "MenlatchLayout.h"

#include <cmath>

namespace Menlatch {

namespace {

// A size assignment the layer refuses when negative (or not a number): the old size stays.
void assignSize(float &field, float value)
{
    if (value >= 0)
        field = value;
}

} // namespace

LayerPlaces relayout(const LayoutInput &in, const LayerPlaces &previous)
{
    LayerPlaces p = previous;
    const float sw = in.surfaceWidth;
    const float sh = in.surfaceHeight;

    // 1. The container: inset by 10 on every side when the focus rectangle needs the margin,
    //    otherwise 10 beyond the right and bottom edges so no border of it shows.
    if (in.isHaveFocus) {
        p.container.top = 10;
        p.container.left = 10;
        assignSize(p.container.width, sw - 20);
        assignSize(p.container.height, sh - 20);
    } else {
        p.container.top = 0;
        p.container.left = 0;
        assignSize(p.container.width, sw + 10);
        assignSize(p.container.height, sh + 10);
    }
    const float cw = p.container.width;
    const float ch = p.container.height;

    // 2. The fill layer covers the container but for its last 10.
    p.fill.left = 0;
    p.fill.top = 0;
    assignSize(p.fill.width, cw - 10);
    assignSize(p.fill.height, ch - 10);

    // 3. The picture panel's corner, inside the outline; further in when the outline is solid.
    const float inset = in.borderStyle == 1 ? FillOutlineWidth + 21 : FillOutlineWidth;
    p.panel.top = p.fill.top + inset;
    p.panel.left = p.fill.left + inset;

    // 4. The panel runs down to the fill layer's bottom.
    assignSize(p.panel.height, p.fill.height - p.panel.top);
    p.panel.width = PanelWidth;

    // 5. The picture, 20 inside the panel's corner.
    p.picture.left = p.panel.left + 20;
    p.picture.top = p.panel.top + 20;
    assignSize(p.picture.width, p.panel.width - 2 * p.picture.left);
    assignSize(p.picture.height, p.panel.height - 2 * p.picture.top);

    // 6. The caption: centred over the container in tab style, otherwise over what the panel
    //    leaves, pulled 40 towards it.
    if (in.style == 0)
        p.captionLeft = (cw - in.captionWidth) / 2;
    else
        p.captionLeft = (cw - p.panel.width - in.captionWidth) / 2 + p.panel.width - 40;

    // 7. Vertically centred.
    p.captionTop = (ch - in.captionHeight) / 2;
    return p;
}

QRect toPixels(const TwipRect &r, double tppX, double tppY)
{
    const int left = int(std::lround(r.left / tppX));
    const int top = int(std::lround(r.top / tppY));
    const int right = int(std::lround((double(r.left) + r.width) / tppX));
    const int bottom = int(std::lround((double(r.top) + r.height) / tppY));
    return QRect(left, top, right - left, bottom - top);
}

} // namespace Menlatch
