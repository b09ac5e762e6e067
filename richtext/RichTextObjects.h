#pragma once
#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QTextCharFormat>
#include <QVariant>

class QTextDocument;
class QTextCursor;

// Embedded objects of a rich part. Each sits in the document as one object character
// (U+FFFC) whose QTextImageFormat names an image resource of the document and carries these
// properties:
//  * Picture: a picture the part holds (\pict); the group as read is kept so that writing gives
//    the very same bytes, and other programs' pictures are never re-encoded.
//  * Foreign: an embedded object of another program (\object), shown by its result picture and
//    written back exactly as read.
//  * Formula: our own formula object: its source text and the picture drawn from it.
//  * Hidden: a destination the reader does not understand, kept as read and written back in its
//    place; it takes no room and is no embedded object.
namespace richtext {

enum class ObjectKind { None = 0, Picture = 1, Foreign = 2, Formula = 3, Hidden = 4 };

namespace prop {
constexpr int Kind = QTextFormat::UserProperty + 0x5100;   // int (ObjectKind)
constexpr int RawRtf = Kind + 1;                          // QByteArray: the group(s) as read
constexpr int FormulaSource = Kind + 2;                   // QString
constexpr int BlipData = Kind + 3;                        // QByteArray: PNG/JPEG bytes of a new picture, or of a foreign object's result
constexpr int BlipType = Kind + 4;                        // QString: "png" or "jpeg"
constexpr int PixelWidth = Kind + 5;                      // int: the picture's own size in pixels
constexpr int PixelHeight = Kind + 6;
} // namespace prop

ObjectKind objectKind(const QTextFormat &format);

// Embedded objects (pictures, foreign objects, formulas) in the document; hidden holders do not
// count.
int embeddedObjectCount(const QTextDocument &doc);

// The text of the document as a rich box reports it: paragraphs joined by "\r\n", a line break
// inside a paragraph as "\v", objects as U+FFFC; hidden holders are left out.
QString plainText(const QTextDocument &doc);

// The document's words in one line, as a list shows a part: paragraph ends and line breaks
// become a blank, a formula its source, pictures and other objects nothing, and runs of
// blanks one blank.
QString lineText(const QTextDocument &doc);
// The same for a part's stored RTF (as stored: 7-bit text, anything wider taken as UTF-8).
QString lineTextOfRtf(const QString &storedRtf);

// Replaces the document's content by plain text ("\r\n", "\n" or "\r" end a paragraph).
void setPlainText(QTextDocument *doc, const QString &text);

// Adds a picture as a resource of the document under a name derived from the key (the same key
// gives the same name) and returns the name. The picture is an image, or the bytes of a PNG, JPEG
// or BMP file, which the document decodes when it first draws them.
QString addImageResource(QTextDocument *doc, const QVariant &picture, const QByteArray &key);

// The format of an object character showing the picture at the given size in points.
QTextImageFormat objectFormat(QTextDocument *doc, ObjectKind kind, const QImage &image, QSizeF sizePt,
                              const QByteArray &key);
QTextImageFormat objectFormat(QTextDocument *doc, ObjectKind kind, const QByteArray &encoded, QSize pixels,
                              QSizeF sizePt, const QByteArray &key);

// The picture an object shows, decoded (null when it cannot be).
QImage objectImage(const QTextDocument &doc, const QTextImageFormat &format);

// Inserts a picture (PNG or JPEG bytes) at the cursor; false when the bytes are no such picture.
bool insertPicture(QTextCursor &cursor, const QByteArray &bytes);

// Points to document units (the document lays out at 96 dots per inch) and back.
constexpr double UnitsPerPoint = 96.0 / 72.0;

// The default look of a part: 宋体 (SimSun) at 9 points.
QString defaultFontFamily();
constexpr double DefaultFontPointSize = 9.0;
void applyDefaultFont(QTextDocument *doc);

} // namespace richtext
