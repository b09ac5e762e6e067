#pragma once
#include <QString>
#include <functional>

// Where the foundation's own messages come from. The text catalogue sits above the foundation, so
// it installs its look-up here at start-up (modLanguage::InstallMessageSource). The texts live in
// the catalogue only: when no source is installed, or the source has no text for a key, the key
// itself is returned, so a missing text shows as its key and never as an empty box (the catalogue's
// tests check that every key the code asks for has a text in both scripts).
namespace MessageSource {

// (window name, key) -> text, "" when there is none. Shared messages use the window name "".
using Source = std::function<QString(const QString &window, const QString &key)>;

// Installs the source (an empty function removes it). Done once at start-up, before any other
// thread asks for a text.
void install(Source source);
bool installed();

// The source's text for the key, or the key when there is no source or it has no text.
QString text(const QString &window, const QString &key);
inline QString sharedText(const QString &key) { return text(QString(), key); }

} // namespace MessageSource
