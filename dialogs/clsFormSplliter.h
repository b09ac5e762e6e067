#pragma once
#include <QObject>
#include <QPointer>

class QWidget;

// A vertical bar between a window's left and right panes that the user drags with the left mouse
// button. The bar moves with the pointer as long as it stays inside its container; a move that
// would carry it past either edge is skipped. While a drag is under way the bar shows the
// button-shadow colour, at rest the button-face colour. At the end of each drag Resize reports
// the bar's left and right edges so the owner can lay out its panes (and may call Move to put the
// bar back where both panes fit). Measures are the container's pixels.
class clsFormSplliter : public QObject {
    Q_OBJECT
public:
    // The bar's width once attached: 50 twips.
    static int BarWidth();

    explicit clsFormSplliter(QObject *parent = nullptr);
    ~clsFormSplliter() override;

    // Binds to the widget standing between the panes: takes its mouse events, removes its frame,
    // gives it the bar's width and colour, and raises Initialize.
    void Attach(QWidget *ctrlPictureBox);
    // Forgets the bar; its mouse events no longer move it.
    void Detach();
    // Puts the bar's left edge at lngleft.
    void Move(int lngleft);

    QWidget *bar() const { return m_PictureBox; }
    bool isDragging() const { return m_dragging; }

signals:
    void Initialize(QWidget *ctrlPictureBox);
    void Resize(QWidget *ctrlPictureBox, int lngleft, int lngRight);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setDragColour(bool dragging);

    QPointer<QWidget> m_PictureBox;
    bool m_dragging = false;
};
