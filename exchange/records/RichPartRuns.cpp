/*
 * Reads a stored RTF part into a temporary QTextDocument and has documentBlocks turn it into
 * paragraphs, with richTextObject translating the rich-text layer's object kinds into those the
 * conversion knows.
 */
#include "RichPartRuns.h"
#include "Formula.h"
#include "RichTextObjects.h"
#include "RtfReader.h"

#include <QTextDocument>
#include <QTextImageFormat>

namespace exchange {

EmbeddedObject richTextObject(const QTextImageFormat &format)
{
    EmbeddedObject o;
    switch (richtext::objectKind(format)) {
    case richtext::ObjectKind::Hidden:
        o.kind = EmbeddedObject::Kind::Hidden;
        return o;
    case richtext::ObjectKind::Formula:
        o.kind = EmbeddedObject::Kind::Formula;
        o.formulaSource = format.stringProperty(richtext::prop::FormulaSource);
        // Leaves the switch but not the method: the picture bytes are filled in below for formulas
        // too, since documentBlocks needs them when the source cannot be converted.
        break;
    case richtext::ObjectKind::None:
    case richtext::ObjectKind::Picture:
    case richtext::ObjectKind::Foreign:
        break;
    }
    o.pictureData = format.property(richtext::prop::BlipData).toByteArray();
    o.pictureType = format.stringProperty(richtext::prop::BlipType);
    return o;
}

std::vector<docx::Block> richPartBlocks(const QByteArray &rtf)
{
    // A formula whose picture is missing is drawn again from its source.
    richtext::installFormulaPainter();
    QTextDocument doc;
    richtext::applyDefaultFont(&doc);
    richtext::readRtf(rtf, &doc);
    return documentBlocks(doc, richTextObject);
}

} // namespace exchange
