#pragma once

// The real dialogs behind the prompt service: message boxes, input boxes and file dialogs.
namespace PromptDialogs {
// Makes the prompt service show real dialogs whenever no test handler answers. Called once at
// start-up; calling it again does no harm.
void install();
} // namespace PromptDialogs
