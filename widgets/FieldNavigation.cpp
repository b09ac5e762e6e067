/*
 * Gives a window's fields keyboard navigation and keeps their text within byte limits counted in
 * the program's code page. FieldNavigator filters key and focus events and passes keys to
 * MoveFocusByKey, which walks a cycle of tab indexes stored as widget properties. Single-line
 * boxes are limited by a validator that wraps any validator already set, multi-line boxes by a
 * TextBoxLimiter child object. Both work out which stretch the user just put in and shorten only
 * that, so the text around it survives. Event filters reach only widgets that exist when they are
 * installed, so the window's fields must be created first.
 */
#include "FieldNavigation.h"

#include "CodePage.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <utility>

namespace FieldNavigation {
namespace {

bool isMultiLine(const QWidget *w)
{
    return qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
}

// The kinds of field the walk stops at.
bool isCandidateType(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || isMultiLine(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QPushButton *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w);
}

// An unset property converts with ok false, which is how an index of 0 differs from having no
// index at all.
bool hasTabIndex(const QWidget *w)
{
    bool ok = false;
    w->property(TabIndexProperty).toInt(&ok);
    return ok;
}

// The field (widget with a tab index) that holds w, up to the window; null when there is none.
QWidget *fieldOf(QWidget *w, QWidget *window)
{
    // The focus may sit on an inner part, such as the line edit of an editable combo box, so the
    // search climbs through the parents. The window itself is tested too before the climb ends.
    while (w) {
        if (hasTabIndex(w))
            return w;
        if (w == window)
            break;
        w = w->parentWidget();
    }
    return nullptr;
}

// Caret on the first / last (visual) line of a multi-line text box.
void caretLines(QWidget *w, bool &onFirst, bool &onLast)
{
    QTextCursor c;
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        c = p->textCursor();
    else if (auto *t = qobject_cast<QTextEdit *>(w))
        c = t->textCursor();
    c.clearSelection();
    // The moves run on copies, so the caret in the box stays put. movePosition returns false when
    // there is no line to move to, which is what marks the first or last line.
    QTextCursor up = c, down = c;
    onFirst = !up.movePosition(QTextCursor::Up);
    onLast = !down.movePosition(QTextCursor::Down);
}

QLineEdit *lineEditOf(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e;
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->lineEdit();
    // QAbstractSpinBox keeps its line edit accessor protected, so the edit is found as a child. A
    // combo box that is not editable gives null above.
    if (qobject_cast<QAbstractSpinBox *>(w))
        return w->findChild<QLineEdit *>();
    return nullptr;
}

} // namespace

void setTabIndex(QWidget *field, int index)
{
    field->setProperty(TabIndexProperty, index);
}

int tabIndex(const QWidget *field)
{
    bool ok = false;
    int v = field->property(TabIndexProperty).toInt(&ok);
    return ok ? v : -1;
}

// The result says whether the key must be discarded, not whether the focus moved: an ordinary move
// from a single-line field also returns false. Callers therefore compare the focus widget before
// and after as well.
bool MoveFocusByKey(QWidget *window, int key, int firstIndex, int lastIndex, bool arrowMode, int targetIndex)
{
    if (!window)
        return false;
    QWidget *active = fieldOf(window->focusWidget(), window);
    if (!active)
        return false;
    const int activeIndex = tabIndex(active);

    bool result = false;
    if (isMultiLine(active)) {
        bool onFirst = false, onLast = false;
        caretLines(active, onFirst, onLast);
        // In a multi-line box Enter, Left, Right and the inner Up and Down moves belong to the
        // text. Only Up on the first line or Down on the last goes further, and it counts as used
        // up even if no field takes the focus.
        if (!((key == Qt::Key_Up && onFirst) || (key == Qt::Key_Down && onLast)))
            return false;
        result = true;
    }

    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool forward = enter || (arrowMode ? key == Qt::Key_Down : key == Qt::Key_Right);
    const bool backward = arrowMode ? key == Qt::Key_Up : key == Qt::Key_Left;
    if (!forward && !backward)
        return result;
    if (firstIndex > lastIndex)
        return result;

    // Wraps at both ends: in a cycle from 1 to 4, forward from 4 gives 1 and backward from 1 gives
    // 4.
    auto step = [&](int index) {
        if (forward)
            return index == lastIndex ? firstIndex : index + 1;
        return index == firstIndex ? lastIndex : index - 1;
    };
    // A target index replaces only the first step. If that field cannot take the focus, the walk
    // goes on from the target in the key's direction.
    int wanted = targetIndex != -1 ? targetIndex : step(activeIndex);

    QList<QWidget *> candidates;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *w : all)
        if (isCandidateType(w) && hasTabIndex(w))
            candidates.append(w);

    // One full round of the cycle at most: a cycle in which no field can take the focus leaves
    // the focus where it is.
    const int rounds = lastIndex - firstIndex + 2;
    for (int tries = 0; tries < rounds; ++tries) {
        QWidget *match = nullptr;
        // When two fields share an index, the first in findChildren order is taken and the other
        // is never tried.
        for (QWidget *w : std::as_const(candidates)) {
            if (tabIndex(w) == wanted) {
                match = w;
                break;
            }
        }
        if (!match)
            return result;   // a gap in the tab order stops the walk
        // isVisibleTo asks whether the field would show if the window did, so the walk also works
        // while the window itself is hidden.
        if (match->isEnabled() && match->isVisibleTo(window) && match->focusPolicy() != Qt::NoFocus) {
            match->setFocus(Qt::TabFocusReason);
            return result;
        }
        wanted = step(wanted);
    }
    return result;
}

// Selects from the start of the current selection, or from the caret, to the end: with "cd"
// selected in "abcdef" the result is "cdef". A null field means the widget that has the focus. In
// a multi-line box the selection stops at the end of the line.
void SelectTextToEnd(QWidget *field)
{
    if (!field)
        field = QApplication::focusWidget();
    if (!field)
        return;
    if (QLineEdit *e = lineEditOf(field)) {
        const int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        e->setSelection(start, int(e->text().size()) - start);
        return;
    }
    QTextCursor c;
    auto *p = qobject_cast<QPlainTextEdit *>(field);
    auto *t = qobject_cast<QTextEdit *>(field);
    if (p)
        c = p->textCursor();
    else if (t)
        c = t->textCursor();
    else
        return;
    // Setting the position without KeepAnchor drops the old selection, so the new one is anchored
    // at its start.
    if (c.hasSelection()) {
        int start = c.selectionStart();
        c.setPosition(start);
    }
    c.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    if (p)
        p->setTextCursor(c);
    else
        t->setTextCursor(c);
}

// ---- byte limits ----

ByteLimitValidator::ByteLimitValidator(QLineEdit *edit, int maxBytes, const QValidator *inner)
    : QValidator(edit), m_edit(edit), m_maxBytes(maxBytes), m_inner(inner), m_lastText(edit->text())
{
    // The line edit validates an edit before it emits textChanged, so inside validate m_lastText
    // still holds the text from before the edit. The comparison there depends on this order.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_lastText = text; });
}

QValidator::State ByteLimitValidator::validate(QString &input, int &pos) const
{
    State state = m_inner ? m_inner->validate(input, pos) : Acceptable;
    if (state == Invalid)
        return Invalid;
    if (CodePage::byteLength(input) <= m_maxBytes)
        return state;
    // The line edit clears its undo history when the program sets the text, and records every
    // edit the user makes: only the user's input is cut, text set by the program stays whole.
    if (!m_edit->isUndoAvailable())
        return state;

    // The change replaced a stretch of the old text with what ends at the caret.
    const QString &old = m_lastText;
    // Example with a limit of 4 and one byte per character: "xy" pasted after the "a" of "abc"
    // gives "axybc" with the caret at 3. One character is common and the text grew by 2, so the
    // insert starts at 1. Head "a" and tail "bc" leave room for 1 byte, and the result is "axbc"
    // with the caret at 2.
    pos = qBound(0, pos, int(input.size()));
    int common = 0;
    while (common < old.size() && common < input.size() && old.at(common) == input.at(common))
        ++common;
    const int grown = qMax(0, int(input.size() - old.size()));
    // The common prefix alone can run past the caret. Typing "a" at the front of "aa" gives a
    // prefix of 2 with the caret at 1; subtracting the growth puts the start at 0.
    const int start = qMax(0, qMin(common, pos - grown));
    const QString head = input.left(start);
    const QString inserted = input.mid(start, pos - start);
    const QString tail = input.mid(pos);
    const int room = m_maxBytes - CodePage::byteLength(head + tail);
    // With no room left the insert is dropped whole, while head and tail stay even if they exceed
    // the limit by themselves.
    const QString kept = room > 0 ? CodePage::cutToBytes(inserted, room) : QString();
    input = head + kept + tail;
    pos = int(start + kept.size());
    // Shortening can turn text the inner validator accepted into text it refuses, so the cut
    // result is put to it again.
    if (m_inner && m_inner->validate(input, pos) == Invalid)
        return Invalid;
    return state;
}

void ByteLimitValidator::fixup(QString &input) const
{
    if (m_inner)
        m_inner->fixup(input);
}

// Unwraps an existing limiter first, so repeated calls replace the limit instead of nesting one
// limiter in another. A limit of 0 or less puts the inner validator back.
void setByteLimit(QLineEdit *edit, int maxBytes)
{
    const QValidator *current = edit->validator();
    const QValidator *inner = current;
    if (auto *limiter = qobject_cast<const ByteLimitValidator *>(current))
        inner = limiter->inner();
    if (maxBytes <= 0) {
        edit->setValidator(inner);
        if (current != inner)
            const_cast<QValidator *>(current)->deleteLater();
        edit->setProperty("ByteLimit", QVariant());
        return;
    }
    auto *limiter = new ByteLimitValidator(edit, maxBytes, inner);
    edit->setValidator(limiter);
    // The two differ only when the current validator was a limiter made here, so a validator set
    // by other code is never deleted. Deletion comes after the edit has let go of it.
    if (current != inner)
        const_cast<QValidator *>(current)->deleteLater();
    // 32767 is the line edit's default maximum, so from here on the byte count does the limiting.
    // It also makes a later ApplyTextLimits pass over this field.
    edit->setMaxLength(32767);
    edit->setProperty("ByteLimit", maxBytes);
}

int byteLimit(const QLineEdit *edit)
{
    auto *limiter = qobject_cast<const ByteLimitValidator *>(edit->validator());
    return limiter ? limiter->maxBytes() : 0;
}

// ---- byte limits of multi-line text boxes ----

namespace {

// The document's raw text (one character per document position) as it is stored: paragraph and
// line separators are line breaks, a non-breaking space a space. The length does not change.
QString storedForm(QString raw)
{
    for (QChar &ch : raw) {
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator)
            ch = QLatin1Char('\n');
        else if (ch == QChar::Nbsp)
            ch = QLatin1Char(' ');
    }
    return raw;
}

int bytesOf(const QString &raw)
{
    return CodePage::byteLength(storedForm(raw));
}

// How many characters from the start of text fit in room bytes.
int charactersThatFit(const QString &text, int room)
{
    // storedForm keeps the length, so the count found on the stored form applies unchanged to the
    // raw text. Negative room, when the rest is already too long, counts as none.
    return int(CodePage::cutToBytes(storedForm(text), qMax(0, room)).size());
}

// The stretch [start, end) of now that took the place of a stretch of before. The caret of the
// edit stands at the end of what was put in and picks between equal candidates ("a" typed into
// "aa"); when it does not fit the change, the smallest stretch is taken.
std::pair<int, int> changedStretch(const QString &before, const QString &now, int caret)
{
    const int o = int(before.size());
    const int n = int(now.size());
    int prefix = 0;
    while (prefix < o && prefix < n && before.at(prefix) == now.at(prefix))
        ++prefix;
    // The caret is believed only if everything after it also ended the old text. For "a" typed at
    // the front of "aa", now is "aaa" with the caret at 1, the tail "aa" matches, and the stretch
    // is [0, 1).
    if (caret >= 0 && caret <= n && n - caret <= o
        && QStringView(now).mid(caret) == QStringView(before).right(n - caret)) {
        const int grown = qMax(0, n - o);
        return {qMax(0, qMin(prefix, caret - grown)), caret};
    }
    // Without a usable caret the common ends are stripped: "abcd" turned into "abXYcd" gives
    // prefix 2 and suffix 2, so [2, 4). The loop bounds keep the suffix from overlapping the
    // prefix.
    int suffix = 0;
    while (suffix < o - prefix && suffix < n - prefix && before.at(o - 1 - suffix) == now.at(n - 1 - suffix))
        ++suffix;
    return {prefix, n - suffix};
}

// Holds one box within its limit. Typed keys and input-method commits are cut before the box
// sees them; everything else that puts text in (paste, drop, the middle button, the program's
// inserts) is cut right after the change, inside the same undo step.
class TextBoxLimiter : public QObject {
public:
    static constexpr const char *Name = "FieldNavigation_byteLimit";

    // The limiter is a child of the box and dies with it. m_last must be filled before the first
    // change, as textChanged compares against it.
    TextBoxLimiter(QWidget *box, QPlainTextEdit *plain, QTextEdit *rich, int maxBytes)
        : QObject(box), m_box(box), m_plain(plain), m_rich(rich), m_max(maxBytes)
    {
        setObjectName(QLatin1String(Name));
        m_last = document()->toRawText();
        if (m_plain)
            connect(m_plain, &QPlainTextEdit::textChanged, this, &TextBoxLimiter::textChanged);
        else
            connect(m_rich, &QTextEdit::textChanged, this, &TextBoxLimiter::textChanged);
        box->installEventFilter(this);
    }
    ~TextBoxLimiter() override
    {
        // The pointer is already null when the limiter goes because its box is being destroyed; it
        // is set when only the limit is removed.
        if (m_box)
            m_box->removeEventFilter(this);
    }

    static TextBoxLimiter *of(const QWidget *box)
    {
        // The class has no Q_OBJECT macro, so qobject_cast cannot be used on it.
        return dynamic_cast<TextBoxLimiter *>(
            box->findChild<QObject *>(QLatin1String(Name), Qt::FindDirectChildrenOnly));
    }

    int maxBytes() const { return m_max; }
    void setMaxBytes(int maxBytes) { m_max = maxBytes; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // While m_forwarding is set, the shortened input-method event that limitComposed sends
        // passes through to the box instead of being cut again.
        if ((type != QEvent::KeyPress && type != QEvent::InputMethod) || watched != m_box || m_forwarding
            || m_max <= 0 || !editable())
            return QObject::eventFilter(watched, event);
        if (type == QEvent::KeyPress)
            return limitTyped(static_cast<QKeyEvent *>(event));
        return limitComposed(static_cast<QInputMethodEvent *>(event));
    }

private:
    QTextDocument *document() const { return m_plain ? m_plain->document() : m_rich->document(); }
    QTextCursor cursor() const { return m_plain ? m_plain->textCursor() : m_rich->textCursor(); }
    void setCursor(const QTextCursor &c)
    {
        if (m_plain)
            m_plain->setTextCursor(c);
        else
            m_rich->setTextCursor(c);
    }
    bool editable() const
    {
        const Qt::TextInteractionFlags flags =
            m_plain ? m_plain->textInteractionFlags() : m_rich->textInteractionFlags();
        return (flags & Qt::TextEditable) && !(m_plain ? m_plain->isReadOnly() : m_rich->isReadOnly());
    }
    bool tabChangesFocus() const { return m_plain ? m_plain->tabChangesFocus() : m_rich->tabChangesFocus(); }

    // The text a key puts into the box in place of the selection (empty: none).
    QString typedText(const QKeyEvent *e) const
    {
        if (e->matches(QKeySequence::InsertParagraphSeparator))
            return QString(QChar::ParagraphSeparator);
        if (e->matches(QKeySequence::InsertLineSeparator))
            return QString(QChar::LineSeparator);
        const QString text = e->text();
        if (text.isEmpty())
            return {};
        const QChar c = text.at(0);
        if (c.category() == QChar::Other_Format)
            return text;
        // Keypad digits count as plain typing. Ctrl and Ctrl+Shift combinations are commands
        // rather than text, whereas Ctrl+Alt, which is how AltGr arrives on Windows, goes on to
        // the tests below.
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
            return {};
        if (c == QLatin1Char('\t'))
            return e->key() == Qt::Key_Tab && !tabChangesFocus() ? text : QString();
        if (c.isPrint() || c.category() == QChar::Other_PrivateUse
            || (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()))
            return text;
        return {};
    }

    // Returning false leaves the key to the box, which is the normal case when the text fits
    // whole. True means the key was dealt with here.
    bool limitTyped(QKeyEvent *e)
    {
        const QString text = typedText(e);
        if (text.isEmpty())
            return false;
        QTextCursor c = cursor();
        const QString raw = document()->toRawText();
        // Typing replaces the selection, so its bytes count as free: with a limit of 10 and 9
        // bytes of which 3 are selected, the room is 4.
        const int room = m_max - bytesOf(raw.left(c.selectionStart()) + raw.mid(c.selectionEnd()));
        const int keep = charactersThatFit(text, room);
        if (keep == text.size())
            return false;
        // insertText replaces the selection by itself. When nothing fits, the selection is still
        // removed, as the key would have done.
        if (keep > 0)
            c.insertText(text.left(keep));
        else
            c.removeSelectedText();
        setCursor(c);
        return true;
    }

    bool limitComposed(QInputMethodEvent *e)
    {
        const QString commit = e->commitString();
        // Without a commit string the event only updates the composition on display, which is not
        // yet part of the document.
        if (commit.isEmpty())
            return false;
        // The box takes out the selection first, then the replacement stretch around the caret.
        const QTextCursor c = cursor();
        const QString raw = document()->toRawText();
        QString rest = raw.left(c.selectionStart()) + raw.mid(c.selectionEnd());
        // The replacement start is relative to the caret, which stands at the selection's start
        // once the selection is gone. With the caret at 5, a start of -2 and a length of 2 take
        // out [3, 5). The bounds keep the stretch inside the text.
        const int from = qBound(0, c.selectionStart() + e->replacementStart(), int(rest.size()));
        const int to = qBound(from, from + e->replacementLength(), int(rest.size()));
        rest.remove(from, to - from);
        const int keep = charactersThatFit(commit, m_max - bytesOf(rest));
        if (keep == commit.size())
            return false;
        // The box handles a rebuilt event with the same composition and replacement stretch, so
        // only the committed text is shorter.
        QInputMethodEvent cut(e->preeditString(), e->attributes());
        cut.setCommitString(commit.left(keep), e->replacementStart(), e->replacementLength());
        m_forwarding = true;
        QCoreApplication::sendEvent(m_box, &cut);
        m_forwarding = false;
        e->accept();
        return true;
    }

    void textChanged()
    {
        QTextDocument *doc = document();
        const QString now = doc->toRawText();
        // m_last is renewed before any early return, so the next change is compared with the text
        // right before it even when this one is not checked.
        const QString before = std::exchange(m_last, now);
        if (m_correcting || m_max <= 0)
            return;
        // The whole-text setters work with undo switched off; undo and redo leave redo steps.
        // Neither is input.
        if (!doc->isUndoRedoEnabled() || doc->availableRedoSteps() > 0)
            return;
        if (bytesOf(now) <= m_max)
            return;
        const auto [start, end] = changedStretch(before, now, cursor().position());
        // Example with a limit of 10 and one byte per character: 5 characters inserted at 4 bring
        // the text to 12. The rest takes 7, so 3 fit and the range from 7 to 9 is removed.
        const int room = m_max - bytesOf(now.left(start) + now.mid(end));
        const int keep = charactersThatFit(now.mid(start, end - start), room);
        // A deletion puts nothing in, so start equals end and it passes. Text that is over the
        // limit can therefore be shortened bit by bit.
        if (start + keep >= end)
            return;
        QTextCursor cut(doc);
        m_correcting = true;
        // Joining the previous edit block makes one undo take back both the insert and its cut.
        // The removal emits textChanged again, so m_correcting stays set until the block has
        // ended.
        cut.joinPreviousEditBlock();
        cut.setPosition(start + keep);
        cut.setPosition(end, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        cut.endEditBlock();
        m_correcting = false;
        m_last = doc->toRawText();
    }

    QPointer<QWidget> m_box;
    QPlainTextEdit *m_plain;
    QTextEdit *m_rich;
    int m_max;
    QString m_last;   // the raw text after the last change
    bool m_forwarding = false;
    bool m_correcting = false;
};

// One of plain and rich is the box itself and the other is null. An existing limiter only gets the
// new maximum, so a box never carries two; deleting it also takes its event filter off.
void setTextBoxLimit(QWidget *box, QPlainTextEdit *plain, QTextEdit *rich, int maxBytes)
{
    TextBoxLimiter *limiter = TextBoxLimiter::of(box);
    if (maxBytes <= 0) {
        delete limiter;
        return;
    }
    if (limiter)
        limiter->setMaxBytes(maxBytes);
    else
        new TextBoxLimiter(box, plain, rich, maxBytes);
}

int textBoxLimit(const QWidget *box)
{
    const TextBoxLimiter *limiter = TextBoxLimiter::of(box);
    return limiter ? limiter->maxBytes() : 0;
}

} // namespace

void setByteLimit(QPlainTextEdit *box, int maxBytes)
{
    setTextBoxLimit(box, box, nullptr, maxBytes);
}

void setByteLimit(QTextEdit *box, int maxBytes)
{
    setTextBoxLimit(box, nullptr, box, maxBytes);
}

int byteLimit(const QPlainTextEdit *box)
{
    return textBoxLimit(box);
}

int byteLimit(const QTextEdit *box)
{
    return textBoxLimit(box);
}

// Turns each limit in characters into one of the same number in bytes, for fields whose object
// name starts with "txt" in either case. Multi-line boxes have no maximum length of their own, so
// theirs comes from a property.
void ApplyTextLimits(QWidget *window)
{
    const QList<QWidget *> fields = window->findChildren<QWidget *>();
    for (QWidget *w : fields) {
        if (!w->objectName().startsWith(QLatin1String("txt"), Qt::CaseInsensitive))
            continue;
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            const int max = e->maxLength();
            // A maximum of 32767 is the line edit's default and is taken as no limit.
            if (max > 0 && max < 32767)
                setByteLimit(e, max);
            continue;
        }
        if (!isMultiLine(w))
            continue;
        bool ok = false;
        const int max = w->property(MaxLengthProperty).toInt(&ok);
        if (!ok || max <= 0)
            continue;
        if (auto *p = qobject_cast<QPlainTextEdit *>(w))
            setByteLimit(p, max);
        else if (auto *t = qobject_cast<QTextEdit *>(w))
            setByteLimit(t, max);
    }
}

// ---- the window-level object ----

FieldNavigator::FieldNavigator(QWidget *window, int firstIndex, int lastIndex, bool arrowMode)
    : QObject(window), m_window(window), m_first(firstIndex), m_last(lastIndex), m_arrowMode(arrowMode)
{
    refresh();
}

void FieldNavigator::setCycle(int firstIndex, int lastIndex)
{
    m_first = firstIndex;
    m_last = lastIndex;
}

// Call this again after adding fields, since new widgets are not watched by themselves. Removing
// the filter before installing it leaves one per widget however often this runs.
void FieldNavigator::refresh()
{
    const QList<QWidget *> all = m_window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!isCandidateType(w) || !hasTabIndex(w))
            continue;
        w->removeEventFilter(this);
        w->installEventFilter(this);
        // Key and focus events can go to an inner widget, such as a combo box's line edit, and
        // would not pass a filter on the outer field alone.
        for (QWidget *inner : w->findChildren<QWidget *>()) {
            inner->removeEventFilter(this);
            inner->installEventFilter(this);
        }
    }
}

bool FieldNavigator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::FocusIn)
        return QObject::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    QWidget *field = w ? fieldOf(w, m_window) : nullptr;
    if (!field)
        return QObject::eventFilter(watched, event);

    if (event->type() == QEvent::FocusIn) {
        // After the widget's own focus handling (and a click's caret placement) has run.
        QMetaObject::invokeMethod(field, [field] {
            // The focus may have moved on before the queued call runs, so it is checked again.
            // Naming the field as the context object drops the call if the field is destroyed
            // first.
            if (field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()))
                SelectTextToEnd(field);
        }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

    auto *ke = static_cast<QKeyEvent *>(event);
    const int key = ke->key();
    const bool relevant = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up
                          || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    // Combinations such as Shift+Right keep their meaning in the field; the keypad modifier is
    // ignored so that keypad Enter and arrows work too.
    if (!relevant || (ke->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    // A combo box whose list is open keeps its keys.
    if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->view() && combo->view()->isVisible())
        return QObject::eventFilter(watched, event);

    QWidget *before = m_window->focusWidget();
    const bool discard = MoveFocusByKey(m_window, key, m_first, m_last, m_arrowMode, m_target);
    // The key is swallowed if it was used up or the focus moved. Otherwise the field handles it as
    // usual, for example Left and Right inside a line edit in arrow mode.
    if (discard || m_window->focusWidget() != before)
        return true;
    return QObject::eventFilter(watched, event);
}

namespace {
class EnterPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            auto *button = qobject_cast<QPushButton *>(watched);
            if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                // Enter on a disabled button is swallowed as well, so it does not travel on to the
                // parent.
                if (button->isEnabled())
                    button->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void PressButtonsOnEnter(QWidget *window)
{
    if (!window)
        return;
    const QString name = QStringLiteral("qt_enterPressesButton");
    QObject *filter = window->findChild<QObject *>(name, Qt::FindDirectChildrenOnly);
    // One filter object per window, found again by its name, serves all its buttons, so repeated
    // calls create no second one. Buttons added later need another call.
    if (!filter) {
        filter = new EnterPressesButton(window);
        filter->setObjectName(name);
    }
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        // With the default flags off, a dialog does not press a button when Enter is typed in some
        // other field.
        b->setDefault(false);
        b->setAutoDefault(false);
        b->removeEventFilter(filter);
        // Qt runs the filter installed last first. On a button that a FieldNavigator also watches,
        // whichever of the two was installed later sees Enter first.
        b->installEventFilter(filter);
    }
}

} // namespace FieldNavigation
