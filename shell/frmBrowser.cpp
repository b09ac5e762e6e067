/*
 * Decides whether the web engine may start and shows one web page per widget, with the window
 * caption following the page. A page's request for a new window runs from
 * BrowserPage::createWindow to frmBrowser::createWindow, then to the window host, and the new
 * window's page goes back to the engine, which loads the request into it.
 */
#include "frmBrowser.h"

#include "OnlineServices.h"
#include "modLanguage.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <unistd.h>

namespace BrowserEngine {
namespace {
int &override_()
{
    // Negative means no override, so canStart() makes its real checks.
    static int value = -1;
    return value;
}
} // namespace

bool canStart()
{
    if (override_() >= 0)
        return override_() == 1;
    // A path in the environment wins over the folder Qt was installed with.
    QString helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (helper.isEmpty())
        helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    if (!QFileInfo(helper).isExecutable())
        return false;
    if (::geteuid() == 0) {
        // The flags are compared as whole words: "--no-sandbox --mute-audio" counts,
        // "--no-sandbox=1" does not.
        const bool sandboxOff = qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") == QLatin1String("1")
            || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(QLatin1Char(' ')).contains(QStringLiteral("--no-sandbox"));
        if (!sandboxOff)
            return false;
    }
    return true;
}

void setCanStartOverride(int value) { override_() = value; }

} // namespace BrowserEngine

// The page of a browser window: new windows the page asks for open in a new browser window.
class BrowserPage : public QWebEnginePage {
public:
    BrowserPage(frmBrowser *owner, QObject *parent) : QWebEnginePage(parent), m_owner(owner) {}

protected:
    QWebEnginePage *createWindow(WebWindowType) override
    {
        // m_owner turns null when its window is destroyed; the null returned then makes the engine
        // drop the request.
        frmBrowser *window = m_owner ? m_owner->createWindow() : nullptr;
        return window ? window->WebBrowser1()->page() : nullptr;
    }

private:
    QPointer<frmBrowser> m_owner;
};

namespace {
std::function<void(frmBrowser *)> &windowHost()
{
    static std::function<void(frmBrowser *)> host;
    return host;
}
} // namespace

void frmBrowser::setWindowHost(std::function<void(frmBrowser *)> host) { windowHost() = std::move(host); }

frmBrowser::frmBrowser(QWidget *parent, bool goHome) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmBrowser"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(modLanguage::GetMessageText(QStringLiteral("frmBrowser"), QStringLiteral("Caption")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("WebBrowser1"));
    // The page must be set before page() is fetched below, otherwise the connections would go to
    // the view's default page.
    m_view->setPage(new BrowserPage(this, m_view));
    layout->addWidget(m_view);

    QWebEnginePage *page = m_view->page();
    // The success flag is ignored, so a failed load also updates the caption.
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        // The location name: the page's title, or its address when it has none.
        QString name = m_view->title();
        if (name.trimmed().isEmpty())
            name = m_view->url().toDisplayString();
        if (!name.trimmed().isEmpty())
            setWindowTitle(OnlineServices::BrowserCaption(name));
    });
    connect(page, &QWebEnginePage::linkHovered, this, &frmBrowser::statusText);

    if (goHome) {
        const QUrl home = OnlineServices::HomePage();
        if (!home.isEmpty())
            navigate(home);
    }
}

frmBrowser::~frmBrowser()
{
    // The view is a child, destroyed only in the QWidget base destructor; a signal sent then would
    // reach a frmBrowser that is already gone.
    m_view->page()->disconnect(this);
}

void frmBrowser::navigate(const QUrl &url)
{
    m_view->setUrl(url);
}

frmBrowser *frmBrowser::createWindow()
{
    // goHome is false because the engine loads the requested page here, and a home page would
    // compete with it.
    auto *window = new frmBrowser(nullptr, false);
    emit newWindow(window);
    if (windowHost())
        windowHost()(window);
    else
        window->show();
    return window;
}
