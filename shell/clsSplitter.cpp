/*
 * Resizes a docked pane by dragging its inner edge. SplitterDrag holds the pure arithmetic in
 * screen pixels, while clsSplitter filters the pane's mouse events and feeds them to it: a press
 * in the grab strip calls begin, moves call move, and the release calls end. Between press and
 * release a rubber band is placed at the drag's bar and the pane keeps its size. begin has to come
 * first, because it sets the size limit, the bar and the reference cursor that move works from.
 */
#include "clsSplitter.h"

#include "TextHelpers.h"

#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>
#include <cmath>

bool SplitterDrag::inGrabStrip(const QSize &client, const QPoint &p) const
{
    // Points outside the pane are refused first, because the strip tests below check one side
    // only. For a left pane 200 pixels wide the strip is x 193 to 199; for a right pane it is x 0
    // to 6.
    if (p.x() < 0 || p.y() < 0 || p.x() >= client.width() || p.y() >= client.height())
        return false;
    switch (m_alignment) {
    case AlignLeft: return p.x() >= client.width() - BarSize;
    case AlignRight: return p.x() < BarSize;
    case AlignTop: return p.y() >= client.height() - BarSize;
    case AlignBottom: return p.y() < BarSize;
    }
    return false;
}

void SplitterDrag::begin(const Edges &pane, const Edges &mainWindow, const QPoint &cursor)
{
    // From the pane's docked edge to the main window's opposite edge, less the smallest size.
    switch (m_alignment) {
    // With the pane's left edge at 0 and the main window's right edge at 1000, the largest size is
    // 1000 - 16 = 984.
    case AlignLeft: m_largest = mainWindow.right - pane.left - MinSize; break;
    case AlignRight: m_largest = pane.right - mainWindow.left - MinSize; break;
    case AlignTop: m_largest = mainWindow.bottom - pane.top - MinSize; break;
    case AlignBottom: m_largest = pane.bottom - mainWindow.top - MinSize; break;
    }
    // The limit above has already been taken again at this point; bar and cursor stay, so the
    // running drag does not jump.
    if (m_dragging)
        return;
    m_dragging = true;
    // The bar starts inside the pane with its outer edge on the pane's inner edge: a left pane
    // from 0 to 200 gets a bar from 193 to 200.
    m_bar = pane;
    switch (m_alignment) {
    case AlignLeft: m_bar.left = m_bar.right - BarSize; break;
    case AlignRight: m_bar.right = m_bar.left + BarSize; break;
    case AlignTop: m_bar.top = m_bar.bottom - BarSize; break;
    case AlignBottom: m_bar.bottom = m_bar.top + BarSize; break;
    }
    m_cursor = cursor;
}

void SplitterDrag::move(const Edges &pane, const QPoint &cursor)
{
    if (!m_dragging)
        return;
    // Works on a copy, so that the shifted bar can still be limited before it is stored.
    Edges bar = m_bar;
    const bool sideways = m_alignment == AlignLeft || m_alignment == AlignRight;
    if (sideways) {
        const int dx = cursor.x() - m_cursor.x();
        bar.left += dx;
        bar.right += dx;
    } else {
        const int dy = cursor.y() - m_cursor.y();
        bar.top += dy;
        bar.bottom += dy;
    }
    // The size the pane would get, measured from its docked edge to the bar's outer edge, which is
    // the edge that end uses.
    int size = 0;
    switch (m_alignment) {
    case AlignLeft: size = bar.right - pane.left; break;
    case AlignRight: size = pane.right - bar.left; break;
    case AlignTop: size = bar.bottom - pane.top; break;
    case AlignBottom: size = pane.bottom - bar.top; break;
    }
    const bool tooSmall = size < MinSize;
    const bool tooLarge = !tooSmall && size > m_largest;
    if (tooSmall || tooLarge) {
        // Puts the outer edge exactly at the limit and rebuilds the other edge from BarSize.
        // Example for a left pane at 0 with its bar at 193 to 200: moving the cursor 195 pixels
        // left gives a bar from -2 to 5 and size 5, so wanted is 16 and the bar becomes 9 to 16.
        const int wanted = tooSmall ? MinSize : m_largest;
        switch (m_alignment) {
        case AlignLeft: bar.right = pane.left + wanted; bar.left = bar.right - BarSize; break;
        case AlignRight: bar.left = pane.right - wanted; bar.right = bar.left + BarSize; break;
        case AlignTop: bar.bottom = pane.top + wanted; bar.top = bar.bottom - BarSize; break;
        case AlignBottom: bar.top = pane.bottom - wanted; bar.bottom = bar.top + BarSize; break;
        }
    } else {
        // Only an unlimited move moves the reference point.
        m_cursor = cursor;
    }
    m_bar = bar;
}

SplitterDrag::Edges SplitterDrag::end(const Edges &pane)
{
    m_dragging = false;
    // Three edges come from the pane and one from the bar: a left pane from 0 to 200 with the bar
    // at 243 to 250 yields 0 to 250.
    Edges r = pane;
    switch (m_alignment) {
    case AlignLeft: r.right = m_bar.right; break;
    case AlignRight: r.left = m_bar.left; break;
    case AlignTop: r.bottom = m_bar.bottom; break;
    case AlignBottom: r.top = m_bar.top; break;
    }
    return r;
}

clsSplitter::clsSplitter(QWidget *mainWindow) : QObject(mainWindow), m_main(mainWindow) {}

clsSplitter::~clsSplitter()
{
    // Takes the event filter, the cursor and the rubber band off widgets that may outlive this
    // object.
    Detach();
}

bool clsSplitter::Attach(const QString &ctrlAttach)
{
    if (!m_main)
        return false;
    QWidget *found = nullptr;
    // The search finishes before Detach is called, so an unknown name leaves the earlier pane
    // bound. If several widgets share the name, the first one found wins.
    for (QWidget *w : m_main->findChildren<QWidget *>())
        if (w->objectName().compare(ctrlAttach, Qt::CaseInsensitive) == 0) {
            found = w;
            break;
        }
    if (!found)
        return false;
    Detach();
    m_pane = found;
    const QVariant align = found->property("alignment");
    // A missing property gives left, and so does a value outside 1 to 4, such as 0 from text that
    // is no number.
    const int a = align.isValid() ? align.toInt() : int(SplitterDrag::AlignLeft);
    // A fresh drag object also drops the state of a drag that was under way on the earlier pane.
    m_drag = SplitterDrag(a >= 1 && a <= 4 ? SplitterDrag::Alignment(a) : SplitterDrag::AlignLeft);
    // Without tracking, Qt sends move events only while a button is held, and the resize cursor
    // would not appear on hovering.
    found->setMouseTracking(true);
    found->installEventFilter(this);
    return true;
}

void clsSplitter::Detach()
{
    if (m_pane) {
        // The cursor is reset only if this class set it, so a pane's own cursor is left alone.
        // m_pane is null here when the pane has already been destroyed.
        m_pane->removeEventFilter(this);
        if (m_cursorSet)
            m_pane->unsetCursor();
    }
    m_cursorSet = false;
    m_pane = nullptr;
    delete m_band;
    m_band = nullptr;
}

QWidget *clsSplitter::barWidget() const
{
    return m_band && m_band->isVisible() ? m_band : nullptr;
}

SplitterDrag::Edges clsSplitter::paneEdges() const
{
    // Screen coordinates, to match the cursor positions given to the drag. Needs a live pane.
    return SplitterDrag::Edges::of(QRect(m_pane->mapToGlobal(QPoint(0, 0)), m_pane->size()));
}

SplitterDrag::Edges clsSplitter::mainEdges() const
{
    // The main window's window rectangle, borders included, on the screen.
    return SplitterDrag::Edges::of(m_main->window()->frameGeometry());
}

void clsSplitter::drawBar()
{
    if (!m_main)
        return;
    // Created at the first drawing and reused until Detach. It is a child of the top-level window,
    // which is why the bar's screen position is mapped into that window below.
    if (!m_band)
        m_band = new QRubberBand(QRubberBand::Line, m_main->window());
    const QRect bar = m_drag.bar().rect();
    m_band->setGeometry(QRect(m_main->window()->mapFromGlobal(bar.topLeft()), bar.size()));
    m_band->show();
    // Sibling widgets could otherwise cover the bar.
    m_band->raise();
}

void clsSplitter::eraseBar()
{
    if (m_band)
        m_band->hide();
}

bool clsSplitter::eventFilter(QObject *watched, QEvent *event)
{
    // Later code uses both the pane and the main window without further checks, so both must be
    // alive from here on.
    if (watched != m_pane || !m_main)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (m_drag.isDragging()) {
            m_drag.move(paneEdges(), me->globalPosition().toPoint());
            drawBar();
            // Moves of a drag are consumed; plain hovering returns false further down, so the pane
            // still receives those moves.
            return true;
        }
        const bool inStrip = m_drag.inGrabStrip(m_pane->size(), me->position().toPoint());
        const Qt::CursorShape shape = m_drag.alignment() == SplitterDrag::AlignLeft
                || m_drag.alignment() == SplitterDrag::AlignRight
            ? Qt::SizeHorCursor
            : Qt::SizeVerCursor;
        // m_cursorSet limits the cursor calls to the moments when the mouse enters or leaves the
        // strip.
        if (inStrip && !m_cursorSet) {
            m_pane->setCursor(shape);
            m_cursorSet = true;
        } else if (!inStrip && m_cursorSet) {
            m_pane->unsetCursor();
            m_cursorSet = false;
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (!m_drag.inGrabStrip(m_pane->size(), me->position().toPoint()))
            return false;
        // A further press during a drag only refreshes the size limit; the bar is already on
        // screen.
        if (m_drag.isDragging()) {
            m_drag.begin(paneEdges(), mainEdges(), me->globalPosition().toPoint());
            return true;
        }
        m_drag.begin(paneEdges(), mainEdges(), me->globalPosition().toPoint());
        drawBar();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_drag.isDragging())
            return false;
        eraseBar();
        // The pane still has its old size here, so its docked edge is combined with the bar's
        // final place. The fixed size set below pins minimum and maximum alike: edges 0 to 250
        // give a width of 250.
        const SplitterDrag::Edges r = m_drag.end(paneEdges());
        const bool sideways = m_drag.alignment() == SplitterDrag::AlignLeft
            || m_drag.alignment() == SplitterDrag::AlignRight;
        // Docked: the pane keeps its edge and takes the new size.
        if (sideways)
            m_pane->setFixedWidth(std::max(0, r.right - r.left));
        else
            m_pane->setFixedHeight(std::max(0, r.bottom - r.top));
        // Sent after the resize, so that width() is already the new one; the twips are rounded to
        // the nearest whole number.
        emit Resize(int(std::lround(PixelsToTwips(m_pane->width()))));
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
