#pragma once
#include "Prompt.h"

#include <memory>

class QMessageBox;

// The real dialogs behind the prompt service: message boxes, input boxes and file dialogs.
namespace PromptDialogs {
// Makes the prompt service show real dialogs whenever no test handler answers. Called once at
// start-up; calling it again does no harm.
void install();

// The message box of a request, ready to be shown: wide enough for its whole title beside the
// window frame's buttons, however short its text.
std::unique_ptr<QMessageBox> messageBox(const Prompt::Request &request);
} // namespace PromptDialogs
