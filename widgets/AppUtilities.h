#pragma once
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// Services that act on the program as a whole.
namespace AppUtilities {

// The help is a set of HTML pages installed with the program: Help/zh_CN and Help/zh_TW in the
// program folder, the script following the code page. index.html is the contents page; a window
// has the page named after it (frmQuestion.html, ...).
//
// Opens the page of the window (the contents page for "" or a window without a page of its own)
// in the help window (frmHelp, one for the program). A missing help folder, or a page that cannot
// be read, is told to the user in a message naming the file.
void ShowHelp(const QString &window = QString());
// The file ShowHelp opens for a window; "" when not even the contents page is installed.
QString helpPage(const QString &window = QString());
// The help folder of the current script (it may not exist).
QString helpFolder();
// What shows a help page in place of the help window (tests record the pages; null restores the
// help window).
void setHelpViewer(std::function<bool(const QUrl &)> viewer);

// Closes every loaded window, the most recently loaded first (FormRegistry::UnloadAllForms of
// the program's registry): false when a window refused and force was false.
bool UnloadAllForms(bool force);

// Writes one of the program's built-in data resources (Qt resource ":/<type>/<number>") to a
// file, replacing the file's whole content in one step. False, and no file touched, when the
// resource does not exist or the file cannot be written.
bool SaveResourceToFile(int number, const QString &type, const QString &path);

// The title of a question a window asks about its own data: the window's title, then the box's
// caption, so the user knows which of the open windows asks ("题目 - 系统信息"). The caption alone
// for a window without a title.
QString promptTitle(const QWidget *window, const QString &caption);

// How documents and web pages are opened (tests record instead of opening).
void setUrlOpener(std::function<bool(const QUrl &)> opener);
bool openUrl(const QUrl &url);

} // namespace AppUtilities
