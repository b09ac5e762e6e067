#pragma once
#include "DocxError.h"
#include "DocxModel.h"
#include "DocxPackage.h"

#include <QByteArray>
#include <QString>

namespace docx {

// Reads a .docx (transitional or strict) into the model. Content controls, smart tags,
// hyperlinks, inserted revisions and simple fields are read through to their runs; deleted
// revisions, field codes, notes and comments are left out. Pictures are read from DrawingML
// (inline or floating) and from legacy picture shapes; a picture linked outside the package is
// left out. Formulas keep Word's math markup. A part that would exceed the limits, a damaged
// package or malformed XML throws Error; nothing is allocated beyond the limits.
Document readFile(const QString &path, const Limits &limits = {});
Document readBytes(const QByteArray &bytes, const Limits &limits = {});

} // namespace docx
