#pragma once
#include <QString>

// Word 97-2003 documents (.doc) are read by converting them to .docx with LibreOffice, run headless
// as a child process with a profile of its own inside the work folder and a time-out.
namespace docx {

// Whether the file is a legacy Word document: an OLE compound file, or a ".doc" name.
bool isLegacyWordDocument(const QString &path);

struct Conversion {
    enum Status { Converted, NotInstalled, Failed, TimedOut } status = Failed;
    QString output;     // the .docx written, when Converted
    // Why a conversion gave no document, as the key of the import texts (window "clsImport") that
    // both imports show: "LegacyNoConverter", "LegacyTimedOut" or "LegacyFailed"; "" when Converted.
    QString messageKey() const;
};

// How long a conversion may take unless an import says otherwise.
inline constexpr int DefaultConversionTimeoutMs = 120000;

// Converts the document into the folder (created when missing). The program "soffice" is looked
// for on the PATH unless QUORIN_SOFFICE names it.
Conversion convertLegacyDocument(const QString &path, const QString &folder, int timeoutMs);

} // namespace docx
