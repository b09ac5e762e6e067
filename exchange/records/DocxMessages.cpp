/*
 * Builds the user's message for a failed Word document by mapping the error code to a catalogue
 * key and filling in the file name and any detail.
 */
#include "DocxMessages.h"
#include "modLanguageTexts.h"

#include <QFileInfo>

namespace exchange {

QString docxErrorMessage(const docx::Error &error, const QString &file)
{
    return docxErrorMessage(error.code(), error.detail(), file);
}

QString docxErrorMessage(docx::ErrorCode code, const QString &detail, const QString &file)
{
    // This start value also serves a code that matches no case.
    const char *key = "NotAPackage";
    switch (code) {
    case docx::ErrorCode::CannotOpen: key = "CannotOpen"; break;
    case docx::ErrorCode::CannotWrite: key = "CannotWrite"; break;
    case docx::ErrorCode::NotAPackage: key = "NotAPackage"; break;
    case docx::ErrorCode::LegacyDocument: key = "LegacyDocument"; break;
    case docx::ErrorCode::MissingPart: key = "MissingPart"; break;
    case docx::ErrorCode::BadXml: key = "BadXml"; break;
    case docx::ErrorCode::TooLarge: key = "TooLarge"; break;
    }
    const QString window = QStringLiteral("WordDocument");
    // A path ending in a slash has no file name, so the whole path is shown instead.
    const QString name = QFileInfo(file).fileName().isEmpty() ? file : QFileInfo(file).fileName();
    QString message = modLanguage::GetMessageText(window, QString::fromLatin1(key)).arg(name);
    // The detail is filled into its own text before being appended, so a "%1" inside the file name
    // is not taken for its placeholder.
    if (!detail.trimmed().isEmpty())
        message += QStringLiteral("\r\n") + modLanguage::GetMessageText(window, QStringLiteral("Detail")).arg(detail.trimmed());
    return message;
}

} // namespace exchange
