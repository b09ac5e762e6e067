#pragma once
#include <QDialog>
#include <QPointer>

class QPushButton;
class RichTextBox;

// The zoom window: one rich box of the question editor, enlarged. It takes the box's whole
// content as RTF and writes its own content back into the box at every change (typing, pasting,
// and the load itself), so the editor's box always holds what the window shows and there is
// nothing to apply or discard when it closes ("关闭", Esc or the close box).
class frmZoomout : public QDialog {
    Q_OBJECT
public:
    explicit frmZoomout(QWidget *parent = nullptr);

    // Loads the box's content, takes the caption ("" keeps "放大窗体") and shows the window
    // modally; returns when it has been closed.
    void ShowMe(RichTextBox *ctrlRTF, const QString &strCaption);
    // Loads without showing (ShowMe's first steps; tests drive the window shown with show()).
    void load(RichTextBox *ctrlRTF, const QString &strCaption);

    RichTextBox *rtxt = nullptr;
    QPushButton *cmdExit = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<RichTextBox> m_ctrlRTF;
};
