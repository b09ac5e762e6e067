/*
 * Draws a header button from stacked child layers and turns mouse, keyboard and stored data into
 * selection, hover colours and signals. The layers let the mouse through to the container, which
 * passes its reports to the control; the control then works out by geometry whether the caption,
 * the picture or the bare container was hit. Setters keep their values in the layers or in
 * members, and relayout() places the layers in twips, starting from the last places in m_places.
 * Selecting recolours the fill layer and gives the keyboard focus to an inner push button. Hover
 * state and mouse capture are kept apart in m_pointerInside and m_captured, and hoverLeave() ends
 * both uses.
 */
#include "ctrlButtonTabMenu.h"

#include "MenlatchPropertyBag.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>
#include <limits>
#include <optional>

namespace Menlatch {

// ---- The layers ------------------------------------------------------------------------------

// A filled rectangle with an optional outline. It takes no mouse input: what lies under it does.
class ShapeLayer : public QWidget
{
public:
    explicit ShapeLayer(const char *name, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QLatin1String(name));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    OleColor fillColor = 0;
    OleColor backColor = ButtonFace; // the BackColor property; the solid fill covers it
    qint16 outlineStyle = 0;
    OleColor outlineColor = 0;

    // fillColor is what paintEvent() paints; backColor is merely kept beside it for the control to
    // copy from when the button is not selected.
    void setFill(OleColor color)
    {
        fillColor = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), toQColor(fillColor, palette()));
        Qt::PenStyle pen = Qt::NoPen;
        switch (outlineStyle) {
        case 1: case 6: pen = Qt::SolidLine; break;
        case 2: pen = Qt::DashLine; break;
        case 3: pen = Qt::DotLine; break;
        case 4: pen = Qt::DashDotLine; break;
        case 5: pen = Qt::DashDotDotLine; break;
        default: break; // 0 and anything unknown: no outline
        }
        // Pen width 0 is a cosmetic pen, one pixel wide at whatever scale. An empty layer is
        // skipped because the adjusted rectangle below would have a negative size.
        if (pen != Qt::NoPen && width() > 0 && height() > 0) {
            painter.setPen(QPen(toQColor(outlineColor, palette()), 0, pen));
            painter.setBrush(Qt::NoBrush);
            // drawRect() with a one-pixel pen reaches one pixel past the rectangle's width and
            // height, so without the -1 the right and bottom lines would fall outside the widget
            // and be clipped.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
};

// The caption, sized to its text, on a transparent background.
class CaptionLayer : public QWidget
{
public:
    explicit CaptionLayer(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("Label1"));
        setAttribute(Qt::WA_TransparentForMouseEvents); // the container hit-tests it
        setText(QStringLiteral("Label1"));
    }

    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        m_text = text;
        fitToText();
    }
    void fitToText()
    {
        // Flag 0 leaves line breaks in force, so a caption of several lines gets the height it
        // needs. Only the layer's size changes here; its place is set by the control's relayout().
        resize(fontMetrics().size(0, m_text));
        update();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // A font change alters the text's extent, so the layer is measured again. This is how
        // setFontSize() and setCaptionFont() get a caption of the right size without measuring it
        // themselves.
        if (event->type() == QEvent::FontChange)
            fitToText();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, m_text);
    }

private:
    QString m_text;
};

// The picture, stretched to the element's own size.
class PictureLayer : public QWidget
{
public:
    explicit PictureLayer(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("Image1"));
        setAttribute(Qt::WA_TransparentForMouseEvents); // the container hit-tests it
    }

    QPixmap picture;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (picture.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Drawing into rect() stretches the pixmap in both directions independently; its
        // proportions are not kept.
        painter.drawPixmap(rect(), picture);
    }
};

// The mouse surface holding the layers. It draws nothing itself and hands every mouse report to
// the control.
class ButtonTabContainer : public QWidget
{
public:
    ButtonTabContainer(ctrlButtonTabMenu *owner) : QWidget(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("TDBContainer3D1"));
        // Without tracking, moves would be reported only while a button is held, and
        // containerMoved() could not follow a plain hover.
        setMouseTracking(true);
        // A click must not take the focus onto the container; the focus belongs to the control's
        // push button, which selectionDrawing() gives it to.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void enterEvent(QEnterEvent *) override { m_owner->containerEntered(); }
    void leaveEvent(QEvent *) override { m_owner->containerLeft(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // An accepted event is not passed on to the parent. The control has mouse handlers of its
        // own for the margin, and they would otherwise treat the same event as one of theirs.
        event->accept();
        m_owner->containerMoved(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        m_owner->containerPressed(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        m_owner->containerReleased(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        event->accept();
        m_owner->containerDoubleClicked(event);
    }

private:
    ctrlButtonTabMenu *m_owner;
};

// ---- Creation ------------------------------------------------------------------------------

namespace {

// OLE colours hold blue, green, red from high to low byte: 0xDBE3E7 is red 0xE7, green 0xE3, blue
// 0xDB.
constexpr OleColor InitialOutlineColor = 0xC08080;
constexpr OleColor InitialFillColor = 0xDBE3E7;
constexpr OleColor InitialEnterBackColor = 0xD1ADAD;
constexpr OleColor PanelColor = 0xC0C0C0;
constexpr float MaxFontSize = 2160;

// Converts a single position or length to the nearest pixel; rectangles go through toPixels(),
// which rounds their edges instead.
int toPx(float twips, double twipsPerPixel)
{
    return int(std::lround(twips / twipsPerPixel));
}

} // namespace

ctrlButtonTabMenu::ctrlButtonTabMenu(QWidget *parent) : QWidget(parent)
{
    // Children are stacked in creation order, the last on top: the container first, the focus
    // button above it; inside, Shape1 at the back, then Label1, Shape2 and Image1 in front.
    m_container = new ButtonTabContainer(this);
    m_fill = new ShapeLayer("Shape1", m_container);
    m_caption = new CaptionLayer(m_container);
    m_panel = new ShapeLayer("Shape2", m_container);
    m_image = new PictureLayer(m_container);

    m_focusButton = new QPushButton(QStringLiteral("Command1"), this);
    m_focusButton->setObjectName(QStringLiteral("cmdFocus"));
    m_focusButton->setAutoDefault(true); // Enter as well as Space presses it while it has the focus
    // The filter lets the control repaint its own focus rectangle when the button gains or loses
    // the focus.
    m_focusButton->installEventFilter(this);
    // Giving the focus to the control gives it to the button, so hosts need not know the button
    // exists.
    setFocusProxy(m_focusButton);
    // The keyboard's way to a click. It selects before it emits, as the mouse handlers do, so a
    // slot of Click finds isSelected() true.
    connect(m_focusButton, &QPushButton::clicked, this, [this] {
        select();
        emit Click();
    });

    m_fill->outlineStyle = Transparent;
    m_fill->outlineColor = InitialOutlineColor;
    // Shape1 starts in this colour, which differs from backColor. The first refill() or
    // setSelected(false) on an unselected button replaces it with backColor.
    m_fill->fillColor = InitialFillColor;
    m_fill->backColor = ButtonFace;

    m_style = TabStyle;
    m_enterBackColor = InitialEnterBackColor;
    // Until a host sets another colour, selecting the button shows the initial fill.
    m_selectBackColor = m_fill->fillColor;

    m_panel->outlineStyle = Transparent;
    m_panel->fillColor = PanelColor;
    // The panel belongs to the styles other than TabStyle; setHeaderStyle() shows and hides it.
    m_panel->hide();

    m_isHaveFocus = false;

    const double tppX = twipsPerPixelX(this);
    const double tppY = twipsPerPixelY(this);
    // At 96 dpi this is position 28, 86 and size 31 by 19 pixels. The button stays able to hold
    // the focus even where the control's edges clip it, whereas a hidden button could not.
    m_focusButton->setGeometry(toPx(420, tppX), toPx(1290, tppY), toPx(465, tppX), toPx(285, tppY));
    resize(toPx(InitialWidth, tppX), toPx(InitialHeight, tppY));

    // A widget that is not shown yet gets its resize event later, so this call runs the first
    // relayout(), at the size just set. It must come after the layers and the style are in place.
    setPicture(QPixmap());
}

// The layers and the button are children of this control or of its container, so Qt deletes them
// with it.
ctrlButtonTabMenu::~ctrlButtonTabMenu() = default;

void ctrlButtonTabMenu::notify(const char *name)
{
    emit propertyChanged(QString::fromLatin1(name));
}

// ---- Properties ----------------------------------------------------------------------------

QString ctrlButtonTabMenu::caption() const
{
    return m_caption->text();
}

// The text goes in first because relayout() centres the caption by the size the layer takes from
// it. propertyChanged is emitted before the layers move, so a slot still sees the old caption
// position.
void ctrlButtonTabMenu::setCaption(const QString &caption)
{
    m_caption->setText(caption);
    notify("Caption");
    relayout();
}

OleColor ctrlButtonTabMenu::backColor() const
{
    return m_fill->backColor;
}

void ctrlButtonTabMenu::setBackColor(OleColor color)
{
    m_fill->backColor = color;
    // Shows the colour at once on an unselected button; on a selected one it stays stored until
    // the selection ends. A hover colour on show is replaced too.
    refill();
    notify("BackColor");
}

int ctrlButtonTabMenu::borderStyle() const
{
    return m_fill->outlineStyle;
}

// Refuses what does not fit 16 bits and leaves the old style. Values that fit but have no pen,
// such as 9, are stored and draw no outline.
bool ctrlButtonTabMenu::setBorderStyle(int style)
{
    if (style < std::numeric_limits<qint16>::min() || style > std::numeric_limits<qint16>::max())
        return false;
    m_fill->outlineStyle = qint16(style);
    m_fill->update();
    notify("BorderStyle");
    // The layout depends on the style: with style 1 the panel's corner lies 22 twips inside the
    // fill layer, otherwise 1.
    relayout();
    return true;
}

OleColor ctrlButtonTabMenu::borderColor() const
{
    return m_fill->outlineColor;
}

void ctrlButtonTabMenu::setBorderColor(OleColor color)
{
    m_fill->outlineColor = color;
    m_fill->update();
    notify("BorderColor");
}

int ctrlButtonTabMenu::headerStyle() const
{
    return m_style;
}

void ctrlButtonTabMenu::setHeaderStyle(int style)
{
    m_style = style;
    notify("Style");
    relayout();
    // The panel has been placed by relayout() even while hidden, so it appears where it belongs.
    m_panel->setVisible(style != TabStyle);
}

OleColor ctrlButtonTabMenu::enterBackColor() const
{
    return m_enterBackColor;
}

void ctrlButtonTabMenu::setEnterBackColor(OleColor color)
{
    // Nothing is repainted here; hoverEnter() picks the colour up the next time it runs.
    m_enterBackColor = color;
    notify("EnterBackColor");
}

OleColor ctrlButtonTabMenu::selectBackColor() const
{
    return m_selectBackColor;
}

void ctrlButtonTabMenu::setSelectBackColor(OleColor color)
{
    m_selectBackColor = color;
    refill();
    notify("SelectBackColor");
}

float ctrlButtonTabMenu::fontSize() const
{
    const QFont font = m_caption->font();
    if (font.pointSizeF() > 0)
        return float(font.pointSizeF());
    // A font set in pixels has no point size and reports a negative one. A point is 1/72 inch, so
    // 16 pixels at 96 dpi give 12 points.
    return float(font.pixelSize() * 72.0 / logicalDpiY());
}

bool ctrlButtonTabMenu::setFontSize(float points)
{
    // Written as a negated range so that NaN, for which each comparison is false, is refused along
    // with zero, negative and too large sizes.
    if (!(points > 0 && points <= MaxFontSize))
        return false;
    QFont font = m_caption->font();
    font.setPointSizeF(points);
    m_caption->setFont(font);
    notify("FontSize");
    return true;
}

QFont ctrlButtonTabMenu::captionFont() const
{
    return m_caption->font();
}

void ctrlButtonTabMenu::setCaptionFont(const QFont &font)
{
    m_caption->setFont(font);
    notify("Font");
}

QPixmap ctrlButtonTabMenu::picture() const
{
    return m_image->picture;
}

// A null pixmap removes the picture: the layer stays in place but paints nothing.
void ctrlButtonTabMenu::setPicture(const QPixmap &picture)
{
    m_image->picture = picture;
    m_image->update();
    notify("Picture");
    relayout();
}

bool ctrlButtonTabMenu::isSelected() const
{
    return m_selected;
}

// An unchanged value is not filtered out, so setting true again restacks the layers and takes the
// focus back.
void ctrlButtonTabMenu::setSelected(bool selected)
{
    m_selected = selected;
    selectionDrawing();
}

bool ctrlButtonTabMenu::isHaveFocus() const
{
    return m_isHaveFocus;
}

void ctrlButtonTabMenu::setIsHaveFocus(bool value)
{
    m_isHaveFocus = value;
    notify("IsHaveFocus");
    update();
}

// ---- Layout and drawing --------------------------------------------------------------------

void ctrlButtonTabMenu::relayout()
{
    const double tppX = twipsPerPixelX(this);
    const double tppY = twipsPerPixelY(this);

    LayoutInput in;
    // Example at 96 dpi without the focus margin: 200 pixels are 3000 twips, the container gets
    // 3010, which rounds to 201 pixels, and Shape1 gets 3000, the full 200 pixels.
    in.surfaceWidth = float(width() * tppX);
    in.surfaceHeight = float(height() * tppY);
    in.isHaveFocus = m_isHaveFocus;
    in.borderStyle = m_fill->outlineStyle;
    in.style = m_style;
    in.captionWidth = float(m_caption->width() * tppX);
    in.captionHeight = float(m_caption->height() * tppY);
    // The last places go in as the fallback for refused sizes: with the focus margin, a control
    // one pixel wide gives 15 - 20 = -5, and the container keeps its former width. The qualified
    // name is needed because this method hides the namespace's function.
    m_places = Menlatch::relayout(in, m_places);

    m_container->setGeometry(toPixels(m_places.container, tppX, tppY));
    m_fill->setGeometry(toPixels(m_places.fill, tppX, tppY));
    m_panel->setGeometry(toPixels(m_places.panel, tppX, tppY));
    m_image->setGeometry(toPixels(m_places.picture, tppX, tppY));
    // Keeps the picture in front whichever order hovering or selecting has left the other layers
    // in.
    m_image->raise();
    // The caption is moved but not resized, since its size comes from its text.
    m_caption->move(toPx(m_places.captionLeft, tppX), toPx(m_places.captionTop, tppY));
}

// Recolours without restacking or touching the focus, so colour setters can call it without the
// side effects of selectionDrawing().
void ctrlButtonTabMenu::refill()
{
    m_fill->setFill(m_selected ? m_selectBackColor : m_fill->backColor);
}

// The last one raised ends on top, so c is in front; the layer not passed falls behind these
// three.
void ctrlButtonTabMenu::raiseInOrder(QWidget *a, QWidget *b, QWidget *c)
{
    a->raise();
    b->raise();
    c->raise();
}

void ctrlButtonTabMenu::selectionDrawing()
{
    if (m_selected) {
        m_fill->setFill(m_selectBackColor);
        // Shape1 is left out and so ends at the back, with the panel visible over it.
        raiseInOrder(m_panel, m_caption, m_image);
        // Deselecting has no counterpart to this: the focus stays where it is.
        m_focusButton->setFocus(Qt::OtherFocusReason);
    } else {
        m_fill->setFill(m_fill->backColor);
    }
    update(); // the focus rectangle follows the focus (see isFocusRectangleShown)
}

void ctrlButtonTabMenu::select()
{
    setSelected(true);
}

bool ctrlButtonTabMenu::isFocusRectangleShown() const
{
    return m_isHaveFocus && m_focusButton->hasFocus();
}

// Lists the layers from front to back. Qt keeps child widgets in stacking order and raise() moves
// one to the end, so the list is walked backwards. A new control gives Image1, Shape2, Label1,
// Shape1.
QStringList ctrlButtonTabMenu::layerOrder() const
{
    QStringList order;
    const QObjectList &children = m_container->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if ((*it)->isWidgetType())
            order << (*it)->objectName();
    }
    return order;
}

OleColor ctrlButtonTabMenu::fillColor() const
{
    return m_fill->fillColor;
}

void ctrlButtonTabMenu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ctrlButtonTabMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor face = toQColor(ButtonFace, palette());
    // The container paints nothing itself, so this colour shows wherever no layer covers it,
    // including the margin.
    painter.fillRect(rect(), face);
    if (!isFocusRectangleShown())
        return;
    // The dotted focus rectangle along the edge, every other pixel, in the inverse of the face.
    const QColor dot(face.red() ^ 0xFF, face.green() ^ 0xFF, face.blue() ^ 0xFF);
    // XOR with 0xFF turns a channel of 240 into 15, for example.
    painter.setPen(dot);
    // The last pixel row and column lie at size minus one; drawing at width() or height() would be
    // clipped.
    const int right = width() - 1;
    const int bottom = height() - 1;
    for (int x = 0; x <= right; x += 2) {
        painter.drawPoint(x, 0);
        painter.drawPoint(x, bottom);
    }
    for (int y = 0; y <= bottom; y += 2) {
        painter.drawPoint(0, y);
        painter.drawPoint(right, y);
    }
}

bool ctrlButtonTabMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The rectangle is painted by the control, and a focus change of the button alone would not
    // repaint it.
    if (watched == m_focusButton
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The event is passed on rather than swallowed, so the button still handles its focus change.
    return QWidget::eventFilter(watched, event);
}

// ---- Hover ---------------------------------------------------------------------------------

ctrlButtonTabMenu::Target ctrlButtonTabMenu::targetAt(const QPoint &pos) const
{
    // The caption and the picture take the mouse where they lie; the shapes do not, so what is
    // under them counts, the container in the end.
    const QObjectList &children = m_container->children();
    // Walked from the front, so where caption and picture overlap the upper one wins, and the
    // answer can change when the layers are restacked.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        const QObject *child = *it;
        if (child != m_caption && child != m_image)
            continue;
        const auto *w = static_cast<const QWidget *>(child);
        // Both rectangles and pos are in container coordinates. The picture layer counts by its
        // geometry, whether or not it holds a picture.
        if (w->isVisibleTo(m_container) && w->geometry().contains(pos))
            return child == m_caption ? Target::Caption : Target::Picture;
    }
    return Target::Container;
}

// Asks the screen rather than the event's position: a grabbed mouse reports to the container
// wherever it is, and another window may lie over the control.
bool ctrlButtonTabMenu::isOverContainer(const QPoint &globalPos) const
{
    QWidget *under = QApplication::widgetAt(globalPos);
    return under && (under == m_container || m_container->isAncestorOf(under));
}

// Turns repeated reports into single transitions. The flag changes before the hover call, so a
// slot that leads back here finds the new state and does not start the transition again.
void ctrlButtonTabMenu::pointerAt(bool overContainer)
{
    if (overContainer && !m_pointerInside) {
        m_pointerInside = true;
        hoverEnter();
    } else if (!overContainer && m_pointerInside) {
        m_pointerInside = false;
        hoverLeave();
    }
}

void ctrlButtonTabMenu::hoverEnter()
{
    if (m_style == ButtonStyle) {
        m_fill->setFill(m_enterBackColor);
        // Brings Shape1 in front of the panel, so the hover colour covers it; hoverLeave() puts
        // the panel back.
        raiseInOrder(m_fill, m_caption, m_image);
        // From here on moves outside the control are reported too, and containerMoved() notices
        // the exit from them. m_captured records that this control took the mouse and has to give
        // it back.
        m_container->grabMouse();
        m_captured = true;
    }
    emit MouseEnter();
}

void ctrlButtonTabMenu::hoverLeave()
{
    if (m_style == ButtonStyle) {
        m_fill->setFill(m_selected ? m_selectBackColor : m_fill->backColor);
        raiseInOrder(m_panel, m_caption, m_image);
    }
    // Whatever the style is now, a capture taken while it was ButtonStyle ends here.
    releaseCapture();
    emit MouseExit();
}

// Safe to call without a capture, as hoverLeave() does for the other styles.
void ctrlButtonTabMenu::releaseCapture()
{
    if (!m_captured)
        return;
    m_captured = false;
    // Another widget may have grabbed the mouse in the meantime, and its capture must be left
    // alone.
    if (QWidget::mouseGrabber() == m_container)
        m_container->releaseMouse();
}

void ctrlButtonTabMenu::containerEntered()
{
    pointerAt(true);
}

void ctrlButtonTabMenu::containerLeft()
{
    pointerAt(false);
}

void ctrlButtonTabMenu::containerMoved(QMouseEvent *event)
{
    // False for grabbed moves outside the control; the target is then None and pointerAt() ends
    // the hover.
    const bool over = isOverContainer(event->globalPosition().toPoint());
    const Target target = over ? targetAt(event->position().toPoint()) : Target::None;
    if (target == Target::Caption || target == Target::Picture) {
        // Every movement over the caption or the picture is an entry of its own.
        m_pointerInside = true;
        // Bypasses the transition check in pointerAt(), so MouseEnter is emitted for each such
        // move, while over the bare container it comes once per entry.
        hoverEnter();
        return;
    }
    pointerAt(over);
}

// ---- Selecting actions ---------------------------------------------------------------------

void ctrlButtonTabMenu::containerPressed(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Remembers where the press began; containerReleased() compares against it.
    m_pressTarget = isOverContainer(event->globalPosition().toPoint())
                        ? targetAt(event->position().toPoint())
                        : Target::None;
}

void ctrlButtonTabMenu::containerReleased(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Target pressed = m_pressTarget;
    // Cleared before the checks below, so an abandoned press cannot pair with a later release.
    m_pressTarget = Target::None;
    if (pressed == Target::None)
        return;
    const Target released = isOverContainer(event->globalPosition().toPoint())
                                ? targetAt(event->position().toPoint())
                                : Target::None;
    // A press on the caption released on the picture is no click, although both lie in the
    // container.
    if (released != pressed)
        return;
    select();
    emit Click();
}

// Qt sends press, release, double click, release. The first pair has already given a Click, so the
// container yields Click then DblClick, and the caption or picture yields Click twice.
void ctrlButtonTabMenu::containerDoubleClicked(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressTarget = Target::None; // the release that follows is no click
    const Target target = targetAt(event->position().toPoint());
    select();
    if (target == Target::Container)
        emit DblClick();
    else
        emit Click(); // the caption and the picture know only clicks
}

// With the focus margin of 10 twips, the uncovered strip is one pixel wide at the left and top at
// 96 dpi.
void ctrlButtonTabMenu::mousePressEvent(QMouseEvent *event)
{
    // Only the uncovered margin of the surface reaches here.
    if (event->button() == Qt::LeftButton)
        m_surfacePressed = true;
    event->accept();
}

void ctrlButtonTabMenu::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_surfacePressed)
        return;
    m_surfacePressed = false;
    // Moving off the control before letting go cancels the action.
    if (!rect().contains(event->position().toPoint()))
        return;
    select();
    // The margin reports a single press and release as DblClick, unlike the container, which
    // reports Click.
    emit DblClick();
}

void ctrlButtonTabMenu::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Makes mouseReleaseEvent() ignore the release that follows, which would otherwise emit
    // DblClick again.
    m_surfacePressed = false;
    select();
    emit DblClick();
}

void ctrlButtonTabMenu::changeEvent(QEvent *event)
{
    // A window that stops being active (a dialog opened from a Click, say) must not leave the
    // mouse held by a hovered button.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_pointerInside) {
        // Cleared first, so a hideEvent() or leave report that follows does not run hoverLeave() a
        // second time.
        m_pointerInside = false;
        hoverLeave();
    }
    QWidget::changeEvent(event);
}

void ctrlButtonTabMenu::hideEvent(QHideEvent *event)
{
    // A hidden control must not go on holding the mouse; leaving the hover here also restores the
    // colours and emits MouseExit.
    if (m_pointerInside) {
        m_pointerInside = false;
        hoverLeave();
    }
    QWidget::hideEvent(event);
}

// ---- Stored property data ------------------------------------------------------------------

namespace {

QString msg(const char *text)
{
    return QString::fromUtf8(text);
}

// Tells the user that the stored value of the named property has the wrong type.
QString wrongType(const QString &name)
{
    return msg("属性“%1”的存储值类型不正确。").arg(name);
}

QString outOfRange(const QString &name, const QVariant &value)
{
    // The form of arg() with two arguments fills both places in one pass, so a "%2" inside the
    // name is not mistaken for the second place.
    return msg("属性“%1”的值 %2 超出允许的范围。").arg(name, value.toString());
}

// Bool is left out on purpose of this test: toWhole() gives it a meaning of its own, and a stored
// font size of that type is refused.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar: case QMetaType::Long: case QMetaType::ULong: case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A stored number as a whole number; fractions round to the nearest.
std::optional<qint64> toWhole(const QVariant &v)
{
    // True becomes -1, with all bits set, rather than 1.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    if (v.typeId() == QMetaType::ULongLong) {
        const qulonglong u = v.toULongLong();
        // Too large for the signed result; the maximum stands in and fails the range checks in
        // readProperties().
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return qint64(u);
    }
    double d = 0;
    if (isNumber(v)) {
        // Whole types skip the detour through double, which is exact only up to 2 to the power of
        // 53.
        if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float)
            return v.toLongLong();
        d = v.toDouble();
    } else if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        bool ok = false;
        const QString s = v.toString().trimmed();
        // Text is tried as a whole number first, for the same exactness, then as a decimal: "2.6"
        // gives 3.
        const qint64 whole = s.toLongLong(&ok);
        if (ok)
            return whole;
        d = s.toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Infinity, NaN and values near or beyond 64 bits would make llround() meaningless. They
    // become the maximum whatever their sign, which the range checks then refuse.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
        return std::numeric_limits<qint64>::max();
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::llround(d);
}

std::optional<bool> toBoolean(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    // Numbers and numeric text count as true unless they round to zero, so "-1" is true and 0.4 is
    // false.
    if (const auto whole = toWhole(v))
        return *whole != 0;
    return std::nullopt;
}

} // namespace

// Applies the entries one after another through the setters and stops at the first bad one,
// returning false with the reason in error if that is not null; properties applied before it stay
// changed. Current values serve as defaults, so a missing entry leaves its property as it was,
// except that a missing Picture clears the picture.
bool ctrlButtonTabMenu::readProperties(const PropertyBag &bag, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    // Booleans
    auto readBool = [&](const char *name, bool current, void (ctrlButtonTabMenu::*put)(bool)) {
        const QString key = QLatin1String(name);
        const auto value = toBoolean(bag.readProperty(key, current));
        if (!value)
            return fail(wrongType(key));
        (this->*put)(*value);
        return true;
    };
    // 32-bit values (colours and the style), signed or unsigned as stored
    auto readLong = [&](const char *name, qint64 current, auto put) {
        const QString key = QLatin1String(name);
        const QVariant stored = bag.readProperty(key, current);
        const auto value = toWhole(stored);
        if (!value)
            return fail(wrongType(key));
        // The range joins signed and unsigned 32 bits, since colours are stored either way:
        // -2147483633 and 2147483663 both become 0x8000000F.
        if (*value < std::numeric_limits<qint32>::min() || *value > qint64(0xFFFFFFFFu))
            return fail(outOfRange(key, stored));
        put(quint32(*value));
        return true;
    };

    // Comes before the colours, whose setters call refill() and choose by m_selected.
    if (!readBool("Selected", m_selected, &ctrlButtonTabMenu::setSelected))
        return false;

    {
        const QVariant stored = bag.readProperty(QStringLiteral("Caption"), caption());
        if (!stored.canConvert<QString>())
            return fail(wrongType(QStringLiteral("Caption")));
        setCaption(stored.toString());
    }

    if (!readLong("BackColor", backColor(), [this](quint32 v) { setBackColor(v); }))
        return false;

    {
        const QString key = QStringLiteral("BorderStyle");
        const QVariant stored = bag.readProperty(key, borderStyle());
        const auto value = toWhole(stored);
        if (!value)
            return fail(wrongType(key));
        // Checked before the conversion to int, which could cut a large value down to one that
        // looks valid. The limits equal those of setBorderStyle(), so its result needs no check.
        if (*value < std::numeric_limits<qint16>::min() || *value > std::numeric_limits<qint16>::max())
            return fail(outOfRange(key, stored));
        setBorderStyle(int(*value));
    }

    if (!readLong("BorderColor", borderColor(), [this](quint32 v) { setBorderColor(v); })
        || !readLong("Style", m_style, [this](quint32 v) { setHeaderStyle(qint32(v)); })
        || !readLong("SelectBackColor", m_selectBackColor, [this](quint32 v) { setSelectBackColor(v); })
        || !readLong("EnterBackColor", m_enterBackColor, [this](quint32 v) { setEnterBackColor(v); }))
        return false;

    {
        const QString key = QStringLiteral("FontSize");
        const QVariant stored = bag.readProperty(key, fontSize());
        bool ok = isNumber(stored) || stored.typeId() == QMetaType::QString;
        const double size = ok ? stored.toDouble(&ok) : 0;
        if (!ok)
            return fail(wrongType(key));
        if (!setFontSize(float(size)))
            return fail(outOfRange(key, stored));
    }

    {
        const QString key = QStringLiteral("Font");
        // Read after FontSize, so the size inside a stored font wins; without an entry the default
        // is the current font with the size just applied.
        const QVariant stored = bag.readProperty(key, captionFont());
        QFont font;
        if (stored.typeId() == QMetaType::QFont)
            font = stored.value<QFont>();
        else if (stored.typeId() != QMetaType::QString || !font.fromString(stored.toString()))
            return fail(wrongType(key));
        setCaptionFont(font);
    }

    if (!readBool("IsHaveFocus", m_isHaveFocus, &ctrlButtonTabMenu::setIsHaveFocus))
        return false;

    {
        const QString key = QStringLiteral("Picture");
        // An invalid value stands for no picture, which is also what writeProperties() leaves
        // behind for a null pixmap.
        const QVariant stored = bag.readProperty(key, QVariant());
        QPixmap pixmap;
        if (!stored.isValid()) {
            // no picture
        } else if (stored.typeId() == QMetaType::QPixmap) {
            pixmap = stored.value<QPixmap>();
        } else if (stored.typeId() == QMetaType::QImage) {
            pixmap = QPixmap::fromImage(stored.value<QImage>());
        } else if (stored.typeId() == QMetaType::QByteArray) {
            const QByteArray data = stored.toByteArray();
            // Empty data also means no picture; other data must be an image format Qt recognises.
            if (!data.isEmpty() && !pixmap.loadFromData(data))
                return fail(msg("属性“Picture”中的图片数据无法识别。"));
        } else {
            return fail(wrongType(key));
        }
        // Applied last: its relayout() also takes in the caption size and the focus margin set by
        // the entries before it.
        setPicture(pixmap);
    }
    return true;
}

// Stores each value in a form readProperties() accepts. Colours go out as signed 32-bit numbers,
// so system colours such as 0x8000000F are stored negative.
void ctrlButtonTabMenu::writeProperties(PropertyBag &bag) const
{
    bag.writeProperty(QStringLiteral("Selected"), m_selected);
    bag.writeProperty(QStringLiteral("Caption"), caption());
    bag.writeProperty(QStringLiteral("BackColor"), qint32(backColor()));
    bag.writeProperty(QStringLiteral("BorderStyle"), qint32(borderStyle()));
    bag.writeProperty(QStringLiteral("BorderColor"), qint32(borderColor()));
    bag.writeProperty(QStringLiteral("Style"), qint32(m_style));
    bag.writeProperty(QStringLiteral("SelectBackColor"), qint32(m_selectBackColor));
    bag.writeProperty(QStringLiteral("EnterBackColor"), qint32(m_enterBackColor));
    bag.writeProperty(QStringLiteral("FontSize"), fontSize());
    bag.writeProperty(QStringLiteral("Font"), captionFont());
    bag.writeProperty(QStringLiteral("IsHaveFocus"), m_isHaveFocus);
    const QPixmap pixmap = picture();
    // The overload with a default drops the entry when there is no picture, so an older one in the
    // same bag does not survive.
    bag.writeProperty(QStringLiteral("Picture"), pixmap.isNull() ? QVariant() : QVariant(pixmap),
                      QVariant());
}

} // namespace Menlatch
