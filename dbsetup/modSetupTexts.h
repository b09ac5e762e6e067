#pragma once
#include <QString>

class QWidget;

// The installer's own texts, chosen by the ANSI code page: Traditional Chinese on 950, Simplified
// Chinese on 936 and on every other page.
namespace modPublic {

// Sets the window's captions (controls found by object name).
void ApplySetupTexts(QWidget *window);

// Shows the message box for a key (compared without regard to case) and returns the answer of
// the one Yes/No question ("DatabaseIsExist": Yes 6, No 7); 0 for every other key, and for a key
// it does not know (which shows nothing).
int ShowSetupMessage(const QString &key, const QString &detail = QString());

// The text of a key in the current script ("" for an unknown key).
QString SetupMessageText(const QString &key);

} // namespace modPublic
