#pragma once
#include <QString>
#include <functional>

// Where the foundation's own messages come from. The text catalogue sits above the foundation, so
// it installs its look-up here at start-up (modLanguage::InstallMessageSource); until then, or
// when the source has no text for a key, the Simplified text the caller gives is used, so no
// message is ever empty.
namespace MessageSource {

// (window name, key) -> text, "" when there is none. Shared messages use the window name "".
using Source = std::function<QString(const QString &window, const QString &key)>;

// Installs the source (an empty function removes it). Done once at start-up, before any other
// thread asks for a text.
void install(Source source);
bool installed();

// The source's text for the key, or the fallback when there is no source or it has no text.
QString text(const QString &window, const QString &key, const QString &fallback);
inline QString sharedText(const QString &key, const QString &fallback) { return text(QString(), key, fallback); }

} // namespace MessageSource
