/*
 * Builds the common frame of the paper windows and positions it by hand. setUpWindow(),
 * bottomBar() and buttonRow() are called once to make the parts; place() computes their geometry
 * from the window's current size, and as no Qt layout is involved it has to run again after each
 * resize.
 */
#include "PaperWindowFrame.h"

#include "TextHelpers.h"

#include <QFrame>
#include <QPushButton>
#include <QWidget>

namespace PaperWindowFrame {

void setUpWindow(QWidget *window, const QString &name, const QString &caption)
{
    window->setObjectName(name);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(caption);
    window->resize(TwipsToPixels(11880), TwipsToPixels(7600));
}

QFrame *bottomBar(QWidget *window, const QString &name)
{
    auto *bar = new QFrame(window);
    bar->setObjectName(name);
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setFixedHeight(TwipsToPixels(585));
    return bar;
}

QFrame *buttonRow(QFrame *bar, const QString &name, std::initializer_list<Button> buttons, QSize size, int gap)
{
    auto *row = new QFrame(bar);
    row->setObjectName(name);
    int x = 0;
    for (const Button &b : buttons) {
        *b.button = new QPushButton(QString::fromLatin1(b.caption), row);
        (*b.button)->setObjectName(QString::fromLatin1(b.name));
        // The button exists and the caller's pointer is set even when it gets no place; it just
        // takes up no width in the row.
        if (!b.placed) {
            (*b.button)->hide();
            continue;
        }
        (*b.button)->setGeometry(x, 3, size.width(), size.height());
        x += size.width() + gap;
    }
    row->resize(x, size.height() + 6);
    return row;
}

void place(QWidget *window, QWidget *body, QFrame *bar, QFrame *row)
{
    const int width = window->width();
    const int height = window->height();
    const int barHeight = bar->height();
    // A window exactly as high as the bar still gets its bar, at the top edge, while the body
    // would have no height and keeps its old geometry.
    if (height - barHeight > 0)
        body->setGeometry(0, 0, width, height - barHeight);
    if (height - barHeight >= 0)
        bar->move(0, height - barHeight);
    bar->resize(width, barHeight);
    row->move(qMax(0, (bar->width() - row->width()) / 2), (barHeight - row->height()) / 2);
}

} // namespace PaperWindowFrame
