#pragma once
// The user's message for a Word document that could not be read or written.
#include "DocxError.h"

#include <QString>

namespace exchange {

// The message in the current script (text catalogue, window name "WordDocument"): what went wrong
// with the named file, in the user's words, followed by the reader's detail on a line of its own
// ("详细信息：..."), so a report to an administrator says exactly what was found. The file is named
// by its file name (without its folder).
QString docxErrorMessage(const docx::Error &error, const QString &file);
QString docxErrorMessage(docx::ErrorCode code, const QString &detail, const QString &file);

} // namespace exchange
