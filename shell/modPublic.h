#pragma once

// Start-up and the way out of the main program.
namespace modPublic {

// The start-up procedure: program folder, title, data tier (with the connection dialog when the
// settings ask for it), the log-in window and, when the log-in is confirmed, the main window. Runs
// again from the start at re-login.
void Main();

// Ends the process at once: no window is asked or told.
void ExitApplication();

// Registers the tables of every subsystem with the schema (safe to call again).
void RegisterSchema();

} // namespace modPublic
