#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QRubberBand;
class QWidget;

// One drag of a pane's edge, in screen pixels. Rectangles are edges (left, top, right, bottom)
// with right and bottom exclusive, as window rectangles are measured.
class SplitterDrag {
public:
    enum Alignment { AlignTop = 1, AlignBottom = 2, AlignLeft = 3, AlignRight = 4 };
    static constexpr int BarSize = 7;   // width of the grab strip and of the drawn bar
    static constexpr int MinSize = 16;  // smallest pane size

    struct Edges {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Edges &) const = default;
        static Edges of(const QRect &r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
        QRect rect() const { return QRect(left, top, right - left, bottom - top); }
    };

    explicit SplitterDrag(Alignment alignment = AlignLeft) : m_alignment(alignment) {}

    Alignment alignment() const { return m_alignment; }
    bool isDragging() const { return m_dragging; }
    int largestSize() const { return m_largest; }
    Edges bar() const { return m_bar; }

    // Whether a point of the pane's client area lies in the 7-pixel strip along its inner edge.
    bool inGrabStrip(const QSize &client, const QPoint &clientPos) const;

    // Starts a drag: pane and main window as window rectangles on the screen, the cursor on the
    // screen. A drag already under way is left as it is (the largest size is taken again).
    void begin(const Edges &pane, const Edges &mainWindow, const QPoint &cursor);
    // Moves the bar with the cursor, keeping the pane between the smallest and the largest size.
    void move(const Edges &pane, const QPoint &cursor);
    // Ends the drag: the pane's window rectangle with its inner edge on the bar's outer edge.
    Edges end(const Edges &pane);

private:
    Alignment m_alignment;
    bool m_dragging = false;
    int m_largest = 0;
    Edges m_bar;
    QPoint m_cursor;
};

// Lets the user resize a docked side pane by dragging a 7-pixel strip along its inner edge.
// While the mouse moves only a bar is drawn; the pane takes its new size at release, and then
// Resize is raised once with the pane's new width in twips.
class clsSplitter : public QObject {
    Q_OBJECT
public:
    // mainWindow: the window whose controls the panes are.
    explicit clsSplitter(QWidget *mainWindow);
    ~clsSplitter() override;

    // Binds to the pane named ctrlAttach among the main window's controls (any earlier pane is
    // let go). The alignment is the pane's "alignment" property (1 top, 2 bottom, 3 left,
    // 4 right; left when it has none). False when no such control exists.
    bool Attach(const QString &ctrlAttach);
    void Detach();

    QWidget *pane() const { return m_pane; }
    const SplitterDrag &drag() const { return m_drag; }
    // The bar shown during a drag (null otherwise), for checks.
    QWidget *barWidget() const;

signals:
    void Resize(int lngWidth);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SplitterDrag::Edges paneEdges() const;
    SplitterDrag::Edges mainEdges() const;
    void drawBar();
    void eraseBar();

    QPointer<QWidget> m_main;
    QPointer<QWidget> m_pane;
    SplitterDrag m_drag;
    QRubberBand *m_band = nullptr;
    bool m_cursorSet = false;
};
