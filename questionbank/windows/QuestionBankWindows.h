#pragma once

class FormRegistry;

// Registers the question bank's windows with the window registry, which turns on the commands
// that open them. Safe to call again.
void registerQuestionBankWindows(FormRegistry &registry);
void registerQuestionBankWindows();
