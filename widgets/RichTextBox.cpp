/*
 * Keeps formatted text in a QTextEdit and moves it in and out as RTF bytes, as RTF in a string, or
 * as plain text. Loading hands the bytes to m_part and saving asks m_part for them, so a call that
 * replaces the whole content must also load or clear m_part. Formulas and pictures enter at the
 * text cursor through the richtext helpers, and the prompt or a double click leads back to a
 * formula already there. Copy and paste work on temporary documents, between which picture
 * resources are carried by hand.
 */
#include "RichTextBox.h"

#include "Formula.h"
#include "Prompt.h"
#include "RichTextObjects.h"
#include "RtfWriter.h"
#include "modLanguage.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QScrollBar>
#include <QTextBlock>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <memory>

namespace {
// Copying offers this format and pasting looks for it first, so both sides must use the same
// string.
const char *const RtfMime = "text/rtf";
} // namespace

RichTextBox::RichTextBox(QWidget *parent) : QTextEdit(parent)
{
    richtext::installFormulaPainter();
    // The box's own font is the text's default (宋体 9 pt), so a font the window passes down to its
    // children (or a style's) never replaces the default of the text.
    QFont boxFont = font();
    boxFont.setFamilies({richtext::defaultFontFamily()});
    boxFont.setPointSizeF(richtext::DefaultFontPointSize);
    setFont(boxFont);
    // Comes after setFont, because QTextEdit passes a change of its own font on to the document's
    // default font.
    richtext::applyDefaultFont(document());
    setAcceptRichText(true);
    connect(this, &QTextEdit::textChanged, this, &RichTextBox::Change);
}

QByteArray RichTextBox::rtfBytes() const
{
    return m_part.save(*document());
}

void RichTextBox::setRtfBytes(const QByteArray &rtf)
{
    // Empty bytes mean an empty box and are not parsed as RTF; the default font is applied again
    // once the document has been cleared.
    if (rtf.isEmpty()) {
        m_part.clear();
        document()->clear();
        richtext::applyDefaultFont(document());
        return;
    }
    m_part.load(rtf, document());
    // Loading is not an edit: without this, undo could step back behind the content just loaded.
    document()->clearUndoRedoStacks();
}

QString RichTextBox::TextRTF() const
{
    return QString::fromLatin1(rtfBytes());
}

void RichTextBox::setTextRTF(const QString &rtf)
{
    // One character above 0xFF switches the whole string to UTF-8. "é" (U+00E9) alone stays the
    // single byte E9, but next to "宋" (U+5B8B) it is written as two bytes.
    bool latin1 = true;
    for (QChar c : rtf)
        if (c.unicode() > 0xFF) {
            latin1 = false;
            break;
        }
    setRtfBytes(latin1 ? rtf.toLatin1() : rtf.toUtf8());
}

QString RichTextBox::Text() const
{
    return richtext::plainText(*document());
}

void RichTextBox::setText(const QString &text)
{
    m_part.clear();
    richtext::setPlainText(document(), text);
    document()->clearUndoRedoStacks();
}

int RichTextBox::objectCount() const
{
    return richtext::embeddedObjectCount(*document());
}

bool RichTextBox::insertFormula(const QString &source)
{
    // textCursor() returns a copy. The insertion moves only that copy, so it is set back on
    // success; after a failure the visible cursor stays where it was.
    QTextCursor c = textCursor();
    const bool ok = richtext::insertFormula(c, source);
    if (ok)
        setTextCursor(c);
    return ok;
}

bool RichTextBox::insertFormulaInteractive()
{
    const int position = textCursor().position();
    // A null source means that no formula stands at the position, which is why the test is for
    // null and not for empty.
    if (!richtext::formulaSourceAt(*document(), position).isNull())
        return editFormula(position);
    QString source;
    if (!Prompt::input(modLanguage::GetMessageText(QStringLiteral("RichTextBox"), QStringLiteral("FormulaPrompt")),
                       modLanguage::GetMessageText(QStringLiteral("RichTextBox"), QStringLiteral("FormulaTitle")),
                       QString(), source, this))
        return false;
    return insertFormula(source);
}

bool RichTextBox::editFormula(int position)
{
    const QString current = richtext::formulaSourceAt(*document(), position);
    if (current.isNull())
        return false;
    QString source;
    if (!Prompt::input(modLanguage::GetMessageText(QStringLiteral("RichTextBox"), QStringLiteral("FormulaPrompt")),
                       modLanguage::GetMessageText(QStringLiteral("RichTextBox"), QStringLiteral("FormulaTitle")),
                       current, source, this))
        return false;
    // Blank or unchanged input leaves the document untouched and answers false, just as cancelling
    // does.
    if (source.trimmed().isEmpty() || source == current)
        return false;
    return richtext::replaceFormula(document(), position, source);
}

bool RichTextBox::insertPicture(const QByteArray &bytes)
{
    QTextCursor c = textCursor();
    const bool ok = richtext::insertPicture(c, bytes);
    if (ok)
        setTextCursor(c);
    return ok;
}

int RichTextBox::formulaPositionAt(const QPoint &viewportPos) const
{
    // The mouse point counts from the viewport and the layout from the top of the document, so the
    // scroll offsets are added: y 40 with the bar at 300 asks for y 340. The fuzzy hit gives the
    // nearest cursor position, which may lie behind the formula: for one at position 7 it can be
    // 8, and the second try, 8 - 1, finds it.
    const int pos = document()->documentLayout()->hitTest(viewportPos + QPoint(horizontalScrollBar()->value(),
                                                                                verticalScrollBar()->value()),
                                                          Qt::FuzzyHit);
    for (int p : {pos, pos - 1})
        if (p >= 0 && !richtext::formulaSourceAt(*document(), p).isNull())
            return p;
    return -1;
}

void RichTextBox::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    emit GotFocus();
}

void RichTextBox::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class goes first, so that slots of MouseUp see the selection and cursor as the
    // release left them.
    QTextEdit::mouseReleaseEvent(event);
    emit MouseUp(event->button());
}

void RichTextBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int position = event->button() == Qt::LeftButton ? formulaPositionAt(event->position().toPoint()) : -1;
    if (position >= 0 && !isReadOnly()) {
        // The click is used up even when the edit is cancelled. In a read-only box it goes on to
        // the base class and its usual selecting.
        editFormula(position);
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

// Copying and pasting inside and between rich boxes goes through RTF, so pictures, formulas and
// other programs' objects travel whole.
QMimeData *RichTextBox::createMimeDataFromSelection() const
{
    // Qt's own selection data lists only its fixed formats, so its content is copied into plain
    // mime data that carries the RTF as well.
    const std::unique_ptr<QMimeData> base(QTextEdit::createMimeDataFromSelection());
    auto *data = new QMimeData;
    for (const QString &format : base->formats())
        data->setData(format, base->data(format));
    // writeRtf takes a whole document, so the selection is first put into one of its own.
    QTextDocument fragment;
    QTextCursor(&fragment).insertFragment(textCursor().selection());
    // Resources (the pictures) are the document's; the fragment needs them too.
    const QTextDocument *doc = document();
    for (QTextBlock b = fragment.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                const QUrl url(f.toImageFormat().name());
                fragment.addResource(QTextDocument::ImageResource, url, doc->resource(QTextDocument::ImageResource, url));
            }
        }
    data->setData(QString::fromLatin1(RtfMime), richtext::writeRtf(fragment));
    return data;
}

bool RichTextBox::canInsertFromMimeData(const QMimeData *source) const
{
    // Accepts RTF and images besides what QTextEdit takes, matching the branches of
    // insertFromMimeData.
    return source->hasFormat(QString::fromLatin1(RtfMime)) || source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

void RichTextBox::insertFromMimeData(const QMimeData *source)
{
    if (source->hasFormat(QString::fromLatin1(RtfMime))) {
        QTextDocument pasted;
        richtext::readRtf(source->data(QString::fromLatin1(RtfMime)), &pasted);
        // Pictures are resources of the document they stand in: copy them across.
        for (QTextBlock b = pasted.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.isImageFormat()) {
                    const QUrl url(f.toImageFormat().name());
                    // Done before the fragment is inserted, so its image names already lead to
                    // pictures in this document.
                    document()->addResource(QTextDocument::ImageResource, url,
                                            pasted.resource(QTextDocument::ImageResource, url));
                }
            }
        textCursor().insertFragment(QTextDocumentFragment(&pasted));
        return;
    }
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // insertPicture wants encoded bytes, so the image is written as PNG in memory; one that is
        // null or cannot be encoded falls through to the text branch.
        if (!image.isNull() && image.save(&buffer, "PNG")) {
            insertPicture(png);
            return;
        }
    }
    // Anything else arrives as plain text, so no foreign formatting slips in unseen.
    if (source->hasText()) {
        textCursor().insertText(source->text());
        return;
    }
}
