#pragma once
#include "RichTextPart.h"

#include <QByteArray>
#include <QString>
#include <QTextEdit>

// The rich box of question parts: a text box holding formatted text, pictures and formula objects,
// read and written whole as RTF (TextRTF) or as plain text (Text). A part loaded through TextRTF
// and not changed gives back the very bytes it was loaded with.
class RichTextBox : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextBox(QWidget *parent = nullptr);

    // The content as RTF. Stored parts travel as text columns: each byte of the RTF is one
    // character (Latin-1), so nothing is lost either way.
    QString TextRTF() const;
    void setTextRTF(const QString &rtf);
    QByteArray rtfBytes() const;
    void setRtfBytes(const QByteArray &rtf);

    // The content as plain text (paragraphs end in "\r\n"); setting it drops all formatting.
    QString Text() const;
    void setText(const QString &text);

    // Embedded objects: pictures, formulas and other programs' objects.
    int objectCount() const;

    // Inserts a formula drawn from the source at the cursor; false for a blank source.
    bool insertFormula(const QString &source);
    // Asks for a formula's source (through the prompt service) and inserts it, or, when the cursor
    // stands right before a formula, edits that one. False when cancelled or blank.
    bool insertFormulaInteractive();
    // Inserts a PNG or JPEG picture at the cursor; false when the bytes are no such picture.
    bool insertPicture(const QByteArray &bytes);

signals:
    // The events the editor hooks: any change of content, focus gained, a mouse button released.
    void Change();
    void GotFocus();
    void MouseUp(Qt::MouseButton button);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    int formulaPositionAt(const QPoint &viewportPos) const;
    bool editFormula(int position);

    richtext::RichTextPart m_part;
};
