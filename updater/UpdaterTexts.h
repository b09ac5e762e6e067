#pragma once
#include <QString>

// The updater's own texts, in both Chinese scripts. The code page picks the script: 950 gives
// Traditional, every other page Simplified (so no window of the updater is ever left without text).
namespace UpdaterTexts {

// The text for a key; an unknown key gives the key itself, so a missing text is easy to see.
QString text(const char *key);

} // namespace UpdaterTexts
