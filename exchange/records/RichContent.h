#pragma once
// A rich question part (as the rich-text layer gives it: a QTextDocument) turned into document
// paragraphs: runs with their formatting, pictures, and formula objects written as Word's own math
// where their source can be expressed, otherwise as their picture.
#include "DocxModel.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

class QTextDocument;
class QTextImageFormat;

namespace exchange {

// What an embedded object of the part is. The rich-text layer knows which objects are formulas
// (and their source) and which are foreign objects; the export asks it through this.
struct EmbeddedObject {
    enum class Kind { Picture, Formula, Hidden };
    Kind kind = Kind::Picture;
    QString formulaSource;      // Formula only
    // The picture's file as stored (PNG or JPEG), written byte for byte; empty: the object's image
    // resource is written (its own PNG or JPEG bytes when it holds them, otherwise encoded as PNG).
    QByteArray pictureData;
    QString pictureType;        // "png" or "jpeg"
};
using ObjectClassifier = std::function<EmbeddedObject(const QTextImageFormat &)>;

// Every object a picture (no formulas known).
EmbeddedObject picturesOnly(const QTextImageFormat &);

std::vector<docx::Block> documentBlocks(const QTextDocument &document,
                                        const ObjectClassifier &classify = picturesOnly);

} // namespace exchange
