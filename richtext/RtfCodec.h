#pragma once
#include <QByteArray>
#include <QString>

// Byte texts of RTF in the Windows code pages a document or one of its fonts names. Decoding never
// fails: a byte sequence the page cannot map becomes U+FFFD, and an unknown page reads as 1252.
namespace richtext {

// The code page a font's \fcharset names; 0 when the charset leaves the page to the document.
int codePageForCharset(int charset);

// Bytes of the page to text.
QString decodeCodePage(const QByteArray &bytes, int codePage);

// Text to bytes of the page; false (and an empty result) when a character cannot be encoded.
bool encodeCodePage(const QString &text, int codePage, QByteArray *out);

} // namespace richtext
