/*
 * Gives the user interface a few shared services: opening an address, showing the local help file,
 * unloading forms and writing an embedded resource to disk. ShowHelp goes through openUrl, so an
 * opener set with setUrlOpener receives the help file's address too. Without one, the desktop's
 * own handler takes the address.
 */
#include "AppUtilities.h"

#include "AppContext.h"
#include "FormRegistry.h"

#include <QDesktopServices>
#include <QFile>
#include <QSaveFile>

namespace AppUtilities {
namespace {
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

void ShowHelp()
{
    openUrl(QUrl::fromLocalFile(AppContext::path(QStringLiteral("Help.chm"))));
}

bool UnloadAllForms(bool force)
{
    return FormRegistry::instance().UnloadAllForms(force);
}

bool SaveResourceToFile(int number, const QString &type, const QString &path)
{
    QFile resource(QStringLiteral(":/%1/%2").arg(type).arg(number));
    // A slash would add a level to the resource path: type "A" with number 7 must give exactly
    // ":/A/7".
    if (type.isEmpty() || type.contains('/') || !resource.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = resource.readAll();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile replaces the target only in commit(), so a short write leaves an existing file as
    // it was.
    if (out.write(data) != data.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace AppUtilities
