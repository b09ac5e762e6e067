/*
 * Handles what concerns the program as a whole: showing help, opening links, titling message
 * boxes, closing all windows and exporting built-in resources. ShowHelp asks helpPage for a file
 * inside helpFolder, then hands it to the replacement viewer if one is set, otherwise to the
 * single frmHelp window kept by FormRegistry. The viewer and the link opener are process-wide
 * hooks, so a replacement stays in force until it is set again.
 */
#include "AppUtilities.h"

#include "AppContext.h"
#include "CodePage.h"
#include "modLanguage.h"
#include "Prompt.h"
#include "FormRegistry.h"
#include "frmHelp.h"

#include <QDesktopServices>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSaveFile>
#include <QTextBrowser>
#include <QWidget>

namespace AppUtilities {
namespace {
// The hook lives in a function-local static, built on first use, and is returned by reference so
// that setUrlOpener and openUrl work on the same object. An empty function means the desktop's own
// handler.
std::function<bool(const QUrl &)> &urlOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}
} // namespace

void setUrlOpener(std::function<bool(const QUrl &)> opener) { urlOpener() = std::move(opener); }

bool openUrl(const QUrl &url)
{
    if (urlOpener())
        return urlOpener()(url);
    return QDesktopServices::openUrl(url);
}

namespace {
std::function<bool(const QUrl &)> &helpViewer()
{
    static std::function<bool(const QUrl &)> viewer;
    return viewer;
}
} // namespace

void setHelpViewer(std::function<bool(const QUrl &)> viewer) { helpViewer() = std::move(viewer); }

QString helpFolder()
{
    // Every code page other than Traditional leads to the zh_CN folder.
    const bool traditional = CodePage::current() == CodePage::Traditional;
    return AppContext::path(QStringLiteral("Help/") + (traditional ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN")));
}

QString helpPage(const QString &window)
{
    const QDir folder(helpFolder());
    // Only a plain window name names a page.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    // The name becomes part of a file path, so "" or a name with dots or slashes skips this lookup
    // and gets the contents page.
    if (plainName.match(window).hasMatch()) {
        const QString own = folder.filePath(window + QStringLiteral(".html"));
        if (QFileInfo::exists(own))
            return own;
    }
    const QString contents = folder.filePath(QStringLiteral("index.html"));
    return QFileInfo::exists(contents) ? contents : QString();
}

void ShowHelp(const QString &window)
{
    const QString title = modLanguage::GetMessageText(QString(), QStringLiteral("InformationFormCaption"));
    const QString file = helpPage(window);
    if (file.isEmpty()) {
        Prompt::information(modLanguage::GetMessageText(QString(), QStringLiteral("HelpFileMissing"))
                                .arg(QDir::toNativeSeparators(QDir(helpFolder()).filePath(QStringLiteral("index.html")))),
                            title);
        return;
    }
    const QUrl url = QUrl::fromLocalFile(file);
    if (helpViewer()) {
        helpViewer()(url);
        return;
    }
    // The one help window, in the main window's workspace when there is one (the registry's load
    // hook puts it there); it tells the user itself when the page cannot be read.
    FormRegistry &registry = FormRegistry::instance();
    if (!registry.hasClass(QStringLiteral("frmHelp")))
        registry.registerClass(QStringLiteral("frmHelp"), [] { return new frmHelp(); });
    // The cast yields null when the registry returns nothing or a window of another type, and then
    // no help is shown.
    auto *help = qobject_cast<frmHelp *>(registry.load(QStringLiteral("frmHelp")));
    if (!help)
        return;
    help->showPage(url);
    help->show();
    // Inside the workspace the window sits in a QMdiSubWindow, which only its area can activate; a
    // free-standing window is raised directly.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(help->parentWidget())) {
        if (QMdiArea *area = frame->mdiArea())
            area->setActiveSubWindow(frame);
    } else {
        help->raise();
        help->activateWindow();
    }
    help->browser()->setFocus(Qt::OtherFocusReason);
}

QString promptTitle(const QWidget *window, const QString &caption)
{
    const QString name = window ? window->windowTitle().trimmed() : QString();
    return name.isEmpty() ? caption : name + QStringLiteral(" - ") + caption;
}

bool UnloadAllForms(bool force)
{
    return FormRegistry::instance().UnloadAllForms(force);
}

bool SaveResourceToFile(int number, const QString &type, const QString &path)
{
    QFile resource(QStringLiteral(":/%1/%2").arg(type).arg(number));
    // A slash in the type would reach into another resource folder, so it counts as not found.
    if (type.isEmpty() || type.contains('/') || !resource.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = resource.readAll();
    // QSaveFile writes to a temporary file and replaces the target only in commit, so each early
    // return leaves an existing file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(data) != data.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace AppUtilities
