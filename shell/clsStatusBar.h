#pragma once
#include <QPointer>
#include <QString>

class QLabel;
class QStatusBar;

// Writes the operator and message panels of the main window's status bar. The operator caption
// is the text of the "Operator" panel when the object is made (the text catalogue's caption).
class clsStatusBar {
public:
    explicit clsStatusBar(QStatusBar *statusBar);

    // The "Operator" panel: the caption followed by the text.
    void setOperator(const QString &text);
    // The "Message" panel.
    void setMessage(const QString &text);

    // A panel by key (letter case not counting), or null.
    static QLabel *panel(const QStatusBar *statusBar, const QString &key);

private:
    QPointer<QStatusBar> m_bar;
    QString m_operatorCaption;
};
