#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// Services that act on the program as a whole.
namespace AppUtilities {

// Opens the help file Help.chm of the program folder with the desktop's default application. A
// missing file, or a desktop with nothing to open it, is told to the user in a message.
void ShowHelp();

// Closes every loaded window, the most recently loaded first (FormRegistry::UnloadAllForms of
// the program's registry): false when a window refused and force was false.
bool UnloadAllForms(bool force);

// Writes one of the program's built-in data resources (Qt resource ":/<type>/<number>") to a
// file, replacing the file's whole content in one step. False, and no file touched, when the
// resource does not exist or the file cannot be written.
bool SaveResourceToFile(int number, const QString &type, const QString &path);

// How documents and web pages are opened (tests record instead of opening).
void setUrlOpener(std::function<bool(const QUrl &)> opener);
bool openUrl(const QUrl &url);

} // namespace AppUtilities
