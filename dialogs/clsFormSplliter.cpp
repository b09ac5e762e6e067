/*
 * Makes an ordinary widget draggable by filtering its events, so the widget needs no class of its
 * own. Attach binds one bar at a time, and eventFilter then runs the drag as press, moves and
 * release, with m_dragging as the state between them. Panes are not touched here: the owner lays
 * them out when Resize arrives.
 */
#include "clsFormSplliter.h"

#include "TextHelpers.h"

#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPalette>
#include <QWidget>
#include <cmath>

int clsFormSplliter::BarWidth()
{
    // The lower limit of one pixel keeps the bar visible and able to be grabbed however small the
    // conversion comes out.
    return std::max(1, TwipsToPixels(50));
}

clsFormSplliter::clsFormSplliter(QObject *parent) : QObject(parent)
{
    // The signals carry the bar; queued and recorded connections need its type known.
    qRegisterMetaType<QWidget *>();
}

clsFormSplliter::~clsFormSplliter()
{
    Detach();
}

void clsFormSplliter::Attach(QWidget *ctrlPictureBox)
{
    // Releasing the old bar first keeps two widgets from being filtered at once; Attach with null
    // therefore only detaches.
    Detach();
    if (!ctrlPictureBox)
        return;
    m_PictureBox = ctrlPictureBox;
    if (auto *frame = qobject_cast<QFrame *>(ctrlPictureBox))
        frame->setFrameShape(QFrame::NoFrame);
    ctrlPictureBox->setFixedWidth(BarWidth());
    ctrlPictureBox->setCursor(Qt::SplitHCursor);
    ctrlPictureBox->setAutoFillBackground(true);
    ctrlPictureBox->installEventFilter(this);
    setDragColour(false);
    emit Initialize(ctrlPictureBox);
}

void clsFormSplliter::Detach()
{
    // The pointer is a QPointer and turns null if the bar was destroyed first. The width, cursor
    // and colours given by Attach are not undone.
    if (m_PictureBox)
        m_PictureBox->removeEventFilter(this);
    m_PictureBox = nullptr;
    m_dragging = false;
}

void clsFormSplliter::Move(int lngleft)
{
    if (m_PictureBox)
        m_PictureBox->move(lngleft, m_PictureBox->y());
}

void clsFormSplliter::setDragColour(bool dragging)
{
    m_dragging = dragging;
    if (!m_PictureBox)
        return;
    QPalette palette = m_PictureBox->palette();
    const QPalette system;
    palette.setColor(QPalette::Window, dragging ? system.color(QPalette::Dark) : system.color(QPalette::Button));
    m_PictureBox->setPalette(palette);
}

bool clsFormSplliter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_PictureBox)
        return QObject::eventFilter(watched, event);
    QWidget *bar = m_PictureBox;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        bar->raise();
        setDragColour(true);
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!m_dragging)
            return false;
        // The position is relative to the bar, so a negative x lies to its left. Rounding down
        // turns -0.4 into -1, where a plain cast would give 0.
        const int x = int(std::floor(e->position().x()));
        const int left = bar->x();
        // Without a parent the inner width ends at the bar's own right edge, which refuses every
        // move to the right.
        const int inner = bar->parentWidget() ? bar->parentWidget()->width() : left + bar->width();
        if (x < 0 && -x > left)
            return true;   // would pass the container's left edge
        // With a container 400 wide and a 3-pixel bar at 100, x = 297 is allowed and puts the
        // right edge at 400; 298 is skipped.
        if (x > 0 && x > inner - left - bar->width())
            return true;   // would pass the right edge
        bar->move(left + x, bar->y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton || !m_dragging)
            return false;
        // The drag ends before the signal goes out, so a Resize handler sees isDragging() as false
        // and may call Move.
        setDragColour(false);
        emit Resize(bar, bar->x(), bar->x() + bar->width());
        return true;
    }
    default:
        return false;
    }
}
