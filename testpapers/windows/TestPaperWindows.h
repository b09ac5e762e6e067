#pragma once
class FormRegistry;

// Registers the paper list and the paper preview with the window registry.
void registerTestPaperWindows(FormRegistry &registry);
void registerTestPaperWindows();
