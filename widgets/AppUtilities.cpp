#include "AppUtilities.h"

#include "AppContext.h"
#include "MessageSource.h"
#include "Prompt.h"
#include "FormRegistry.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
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
    const QString file = AppContext::path(QStringLiteral("Help.chm"));
    const QString title = MessageSource::sharedText(QStringLiteral("InformationFormCaption"));
    if (!QFileInfo::exists(file)) {
        Prompt::information(MessageSource::sharedText(QStringLiteral("HelpFileMissing")).arg(file),
                            title);
        return;
    }
    if (!openUrl(QUrl::fromLocalFile(file)))
        Prompt::information(MessageSource::sharedText(QStringLiteral("HelpCannotOpen")).arg(file),
                            title);
}

bool UnloadAllForms(bool force)
{
    return FormRegistry::instance().UnloadAllForms(force);
}

bool SaveResourceToFile(int number, const QString &type, const QString &path)
{
    QFile resource(QStringLiteral(":/%1/%2").arg(type).arg(number));
    if (type.isEmpty() || type.contains('/') || !resource.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = resource.readAll();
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
