#pragma once
#include <QUrl>
#include <QWidget>

class QAction;
class QTextBrowser;
class QToolBar;

// The help window: the program's static help pages (HTML installed beside the program) shown in a
// text browser, with back, forward and the contents page. Links between the pages open in the
// window; a link to the web opens in the desktop's browser. A page that cannot be read is told to
// the user, and the page shown stays.
class frmHelp : public QWidget {
    Q_OBJECT
public:
    explicit frmHelp(QWidget *parent = nullptr);

    // Shows a help page (a local file, with an anchor or not). False when it cannot be read (the
    // user has been told).
    bool showPage(const QUrl &page);
    // The page shown (empty before the first).
    QUrl page() const;

    QTextBrowser *browser() const { return m_browser; }

private:
    // A link of the page shown, taken relative to it.
    void follow(const QUrl &link);
    void updateActions();

    QToolBar *m_bar = nullptr;
    QAction *m_back = nullptr;
    QAction *m_forward = nullptr;
    QAction *m_contents = nullptr;
    QTextBrowser *m_browser = nullptr;
};
