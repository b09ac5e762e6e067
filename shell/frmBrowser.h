#pragma once
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QWebEngineView;
class frmBrowser;

// Whether the web engine can start in this process. It cannot when its helper program is missing,
// or when the process runs as the system administrator and the engine's sandbox has not been
// turned off for it (the engine would end the whole program then). Where it cannot, pages open in
// the desktop's browser instead.
namespace BrowserEngine {
bool canStart();
// Tests decide instead of the check (-1 restores it, 0 cannot, 1 can).
void setCanStartOverride(int canStart);
} // namespace BrowserEngine

// A browser child window of the main window. Its caption is "空白页" until the first page has
// arrived, then the page's location name (shortened, see OnlineServices::BrowserCaption). The
// text the page wants in the status bar is raised as statusText. A page asking for a new window
// gets a new browser window (raised as newWindow), where the requested page opens.
class frmBrowser : public QWidget {
    Q_OBJECT
public:
    // Opens at home (the home page when one is set) unless it is made for a page's new window.
    explicit frmBrowser(QWidget *parent = nullptr, bool goHome = true);
    ~frmBrowser() override;

    QWebEngineView *WebBrowser1() const { return m_view; }
    void navigate(const QUrl &url);

    // How new windows are shown: the main window puts them into its workspace (null: on their own).
    static void setWindowHost(std::function<void(frmBrowser *)> host);

signals:
    void statusText(const QString &text);
    void newWindow(frmBrowser *window);

private:
    frmBrowser *createWindow();
    friend class BrowserPage;

    QWebEngineView *m_view = nullptr;
};
