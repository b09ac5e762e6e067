/*
 * Adds the keyboard-focus flag to the style option of a focused control before the base style
 * draws it. The three draw overrides hand their base call to asKeyboardFocus, which sets the flag,
 * draws and restores the state. Options without focus, or already flagged, go straight through.
 */
#include "FocusFrameStyle.h"

#include <QApplication>
#include <QStyleOption>

namespace {
// Runs the drawing with the option marked as focused by the keyboard, and gives the caller's
// option back unchanged.
template <typename Draw>
void asKeyboardFocus(const QStyleOption *option, Draw draw)
{
    if (!option || !(option->state & QStyle::State_HasFocus) || (option->state & QStyle::State_KeyboardFocusChange)) {
        draw();
        return;
    }
    // Changed in place, since the option is really a subclass such as QStyleOptionButton: a copy
    // made as plain QStyleOption would lose the fields the base style casts for.
    auto *marked = const_cast<QStyleOption *>(option);
    const QStyle::State kept = marked->state;
    marked->state |= QStyle::State_KeyboardFocusChange;
    draw();
    marked->state = kept;
}
} // namespace

FocusFrameStyle::FocusFrameStyle(QStyle *base) : QProxyStyle(base) {}

void FocusFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    asKeyboardFocus(option, [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
}

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    asKeyboardFocus(option, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
}

void FocusFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                         QPainter *painter, const QWidget *widget) const
{
    asKeyboardFocus(option, [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
}

void FocusFrameStyle::install()
{
    // QApplication takes ownership of the style it is given.
    if (qobject_cast<FocusFrameStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new FocusFrameStyle());
}
