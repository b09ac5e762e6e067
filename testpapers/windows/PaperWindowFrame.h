#pragma once
#include <QSize>
#include <QString>
#include <initializer_list>

class QFrame;
class QPushButton;
class QWidget;

// The frame the paper windows share: a body over the whole window but a bar at the bottom, and in
// the bar a row of buttons kept in its middle.
namespace PaperWindowFrame {

// Names the window, has it deleted when closed, gives it its design-time caption and size.
void setUpWindow(QWidget *window, const QString &name, const QString &caption);

// The bottom bar `name` of the window, its fixed height that of the design.
QFrame *bottomBar(QWidget *window, const QString &name);

struct Button {
    QPushButton **button;
    const char *name;
    const char *caption;
    bool placed = true;   // false: made, but given no place in the row (and hidden)
};
// The row `name` in the bar: the buttons side by side, `size` each with `gap` between them.
QFrame *buttonRow(QFrame *bar, const QString &name, std::initializer_list<Button> buttons, QSize size, int gap);

// Lays the body above the bar and the bar at the bottom, its buttons centred. A step that does
// not fit leaves its control where it was.
void place(QWidget *window, QWidget *body, QFrame *bar, QFrame *row);

} // namespace PaperWindowFrame
