#pragma once
#include "Prompt.h"

#include <memory>

class QMessageBox;

// The real dialogs behind the prompt service: message boxes, input boxes and file dialogs.
namespace PromptDialogs {
// Makes the prompt service show real dialogs whenever no test handler answers. Called once at
// start-up; calling it again does no harm.
void install();

// Where a file dialog of the request starts: the last folder the user chose a file (or a folder)
// in, kept in Config.ini, with the file name the request proposes; the request's own start while
// nothing was chosen yet or when the last folder is gone.
QString startFor(const Prompt::Request &request);
// Keeps the folder of what the user chose in a file dialog of the request (nothing for "").
void rememberChoice(const Prompt::Request &request, const QString &chosen);

// The texts of the toolkit's file dialogs that its own translation leaves in English (the type
// column's "Folder", "Drive", "File"), answered from the catalogue in the script of the code page.
// Installed by install().
void installToolkitTexts();

// How wide a window must be for the frame not to cut its title: the title in the title bar's font
// (the application's, a little larger at most) beside the frame's icon and buttons.
int titleWidth(const QString &title);

// The message box of a request, ready to be shown: wide enough for its whole title beside the
// window frame's buttons, however short its text.
std::unique_ptr<QMessageBox> messageBox(const Prompt::Request &request);
} // namespace PromptDialogs
