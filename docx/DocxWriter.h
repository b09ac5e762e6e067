#pragma once
#include "DocxModel.h"
#include "DocxError.h"

#include <QByteArray>
#include <QString>

namespace docx {

// Writes the model as a .docx package: [Content_Types].xml, the package relationships, the main
// document, a styles part, its relationships and one media part per distinct picture.
//
// What is written always opens without complaint: characters XML cannot carry are dropped, a
// cell gets the paragraph every cell must end with, a table without rows is left out, the body
// ends with a paragraph (after a last table Word needs one), pictures of unknown size are sized
// from their pixels at 96 dots per inch. Identical pictures share one media part.
QByteArray toBytes(const Document &document);

// Writes the whole file or nothing (the old file stays until the new one is complete).
// Throws Error (CannotWrite).
void writeFile(const Document &document, const QString &path);

// The XML of the main document part alone (for tests and for measuring).
QByteArray documentXml(const Document &document);

} // namespace docx
