#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QValidator>

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

// Keyboard behaviour of the data windows: Enter and an arrow pair walk the fields in tab order
// (from the last field back to the first and the other way), a field that gets the focus selects
// its text from the caret to the end of the line, and text fields count their limit in bytes of
// the code page.
//
// A field takes part in the walk when it carries the integer property "TabIndex" and is an input
// field: line edit, plain or rich text box, spin box, date or time edit, push button, combo box,
// check box or radio button. Labels, frames, grids and other widgets are passed over, so a
// "TabIndex" on one of them is a gap in the tab order that stops the walk.
namespace FieldNavigation {

inline constexpr const char *TabIndexProperty = "TabIndex";
void setTabIndex(QWidget *field, int index);
// The field's tab index, or -1 when it has none.
int tabIndex(const QWidget *field);

// Moves the focus for a key just pressed in the window's focused field.
// key: a Qt::Key (Enter/Return always moves forward; with arrowMode Down/Up move, without it
// Right/Left). firstIndex..lastIndex: the tab indexes of the field cycle. targetIndex: the index to
// move to instead of the next one (-1 for none); when that field cannot take the focus the walk
// goes on from it in the key's direction.
// A disabled or hidden field is skipped; when no field of the cycle can take the focus the walk
// stops after one full round and the focus stays where it is. Inside a multi-line text box the
// keys keep their editing meaning except Up on its first line and Down on its last one.
// Returns true exactly when the focused field is a multi-line text box and the key is Up on its
// first line or Down on its last line (the caller then discards the key); otherwise false.
bool MoveFocusByKey(QWidget *window, int key, int firstIndex, int lastIndex, bool arrowMode,
                    int targetIndex = -1);

// Selects the field's text from the caret to the end of the caret's line (the whole text of a
// single-line field whose caret stands at the start). Null: the application's focused widget.
void SelectTextToEnd(QWidget *field = nullptr);

// Qt's multi-line text boxes (QPlainTextEdit, QTextEdit) have no maximum length of their own: a
// box declares one with this dynamic property (int, 0 or absent: no limit), for example
//     memo->setProperty(FieldNavigation::MaxLengthProperty, 200);
// before the window calls ApplyTextLimits.
inline constexpr const char *MaxLengthProperty = "MaxLength";

// Byte limits: every text field of the window whose name starts with "txt" (any case) and that has
// a maximum length set gets that length as a limit in code-page bytes. A Chinese character takes
// two bytes in 936 and 950, so a field declared with 20 takes 20 Latin letters or 10 Chinese
// characters.
// - A line edit with a maximum length between 1 and 32766 has its character limit lifted.
// - A multi-line text box counts its "MaxLength" property; a line break takes one byte.
// A field whose name does not start with "txt" keeps its own behaviour (a line edit its character
// count, a multi-line box no limit at all).
void ApplyTextLimits(QWidget *window);

// Limits one line edit to maxBytes code-page bytes (0 removes the limit). Typed and pasted
// input is cut at the limit; text the program sets is never cut.
void setByteLimit(QLineEdit *edit, int maxBytes);
// The byte limit of a line edit, 0 when it has none.
int byteLimit(const QLineEdit *edit);

// Limits one multi-line text box to maxBytes code-page bytes of its plain text (0 removes the
// limit). Typed keys, input-method commits, pastes and drops are cut so that the whole text stays
// within the limit; the program's insertPlainText/append count as input too. Text the program
// sets whole (setPlainText, setText, setHtml, clear, or the document's own setters) is never cut,
// and neither is a text that undo or redo brings back. A box that is over its limit (a long text
// set by the program) takes no new characters until enough is removed. Input that is cut leaves
// one undo step. (The whole-text setters are told apart by the undo history they switch off: a
// box whose document keeps undo switched off has only its typed keys and input-method commits
// cut.)
void setByteLimit(QPlainTextEdit *box, int maxBytes);
void setByteLimit(QTextEdit *box, int maxBytes);
// The byte limit of a multi-line text box, 0 when it has none.
int byteLimit(const QPlainTextEdit *box);
int byteLimit(const QTextEdit *box);

// Enter (or Return) on a focused push button of the window presses it, as Space does. The buttons
// are made neither default nor auto-default, so no button shows a default frame and Enter in a
// text box never presses a button behind the user's back. Buttons added later are not covered.
void PressButtonsOnEnter(QWidget *window);

// The standard keyboard handling of a data window in one object: installs itself on every field
// of the window that has a tab index, walks the focus on Enter and the arrow pair, and selects a
// field's text when it gets the focus. Fields added to the window later are taken in by
// refresh(). Lives as a child of the window.
class FieldNavigator : public QObject {
    Q_OBJECT
public:
    FieldNavigator(QWidget *window, int firstIndex, int lastIndex, bool arrowMode = true);

    void setCycle(int firstIndex, int lastIndex);
    void setArrowMode(bool arrowMode) { m_arrowMode = arrowMode; }
    // A fixed target for every move (-1: the next field).
    void setTargetIndex(int index) { m_target = index; }
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    int m_first;
    int m_last;
    bool m_arrowMode;
    int m_target = -1;
};

// The validator behind setByteLimit (exposed for tests and for fields that carry a validator of
// their own, which it wraps).
class ByteLimitValidator : public QValidator {
    Q_OBJECT
public:
    ByteLimitValidator(QLineEdit *edit, int maxBytes, const QValidator *inner = nullptr);
    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    int maxBytes() const { return m_maxBytes; }
    const QValidator *inner() const { return m_inner; }

private:
    QLineEdit *m_edit;
    int m_maxBytes;
    QPointer<const QValidator> m_inner;
    QString m_lastText;   // the text before the change being validated
};

} // namespace FieldNavigation
