#pragma once
#include <QProxyStyle>

// The program's style: the platform's own, except that the control with the keyboard focus always
// shows its focus frame. Qt draws that frame only after a Tab key, so a button reached by Enter or
// by the program looked exactly like the others and the user could not see where Enter would go.
class FocusFrameStyle : public QProxyStyle {
    Q_OBJECT
public:
    // base: the style to draw with (the application's default style when null); taken over.
    explicit FocusFrameStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

    // Makes it the application's style (once; later calls do nothing).
    static void install();
};
