#pragma once
#include <QString>

// The text catalogue: every caption, menu text, grid heading, list item and message of the main
// program, in Simplified Chinese (code page 936) or Traditional Chinese (code page 950). This half
// holds texts only and links no widgets, so record classes take their messages from it; putting
// captions on a window's controls is the widgets' part (modLanguage.h, quorin_widgets).
//
// The code page is read through CodePage::current() on every call; nothing is remembered between
// calls. On any other code page the caption and list look-ups return "", while message texts
// (GetMessageText) and the application title fall back to the Simplified texts, so no message box
// is ever empty.
namespace modLanguage {

// Sets g_AppTitle, the application title, to "墨棱题库管理系统" (the same Simplified text on every
// code page).
void InitLanguage();

// A window's title by window name (ignoring case); "" when the window has none or the code page is
// neither 936 nor 950.
QString GetFormCaption(const QString &windowName);

// A message, box title, state-label text or export header by window name (exact) and key
// (ignoring case; exact in the "frmNewTestPaper" group). "DataIsChanged" and "DeleteRecord" answer
// under every window name; shared keys live under the window name "". On code pages other than
// 936 and 950 the Simplified text is returned.
QString GetMessageText(const QString &windowName, const QString &key);

// Makes GetMessageText the source of the foundation's own messages (record numbering, the shared
// connection), so they follow the code page too. Called once at start-up.
void InstallMessageSource();

// Shows an error in an error box titled with the application title (through the prompt service);
// returns "".
QString ShowErrorMessage(const QString &name, const QString &errorSource, const QString &errorDescription,
                         int errorNumber);

// Query-builder pair lists: "caption|value|caption|value...".
QString GetQueryFieldList(const QString &windowName);  // window name exact
QString GetCompareOperatorList();
QString GetLogicOperatorList();
// A window's default record filter: always "".
QString GetDefaultFilter(const QString &windowName);

} // namespace modLanguage
