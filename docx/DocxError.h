#pragma once
#include <QString>
#include <stdexcept>

namespace docx {

// Why a document could not be read or written. The caller turns the code into the user's message;
// detail says what exactly was wrong, for the technical part of a report.
enum class ErrorCode {
    CannotOpen,     // the file is missing or cannot be read
    CannotWrite,    // the output file cannot be written
    NotAPackage,    // not a zip package (a text file, a damaged file)
    LegacyDocument, // a legacy Word document (.doc, a compound file), not a package
    MissingPart,    // the package lacks the document or a part it names
    BadXml,         // a part is not well-formed XML or not a word-processing document
    TooLarge,       // a part, a picture, the file or the whole would exceed the reader's limits
};

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, const QString &detail)
        : std::runtime_error(detail.toStdString()), m_code(code), m_detail(detail) {}
    ErrorCode code() const { return m_code; }
    const QString &detail() const { return m_detail; }

private:
    ErrorCode m_code;
    QString m_detail;
};

} // namespace docx
