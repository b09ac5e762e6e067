#pragma once

class FormRegistry;

// Registers the windows of users and groups with the window registry, which turns on the commands
// that open them. Safe to call again.
void registerUsersWindows(FormRegistry &registry);
void registerUsersWindows();
