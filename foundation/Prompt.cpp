/*
 * Sends each prompt either to one process-wide handler or to the real Qt dialogs, deciding anew at
 * every call. The message, input and file functions pack their arguments into a Request and read
 * back just the part of the Answer that concerns them; the three file functions share fileRequest.
 * Recorder is itself such a handler: it installs a lambda when built, remembers the handler it
 * displaced and puts that one back when destroyed, so nested recorders must end in reverse order
 * of creation.
 */
#include "Prompt.h"

#include <QFileDialog>
#include <QInputDialog>

namespace Prompt {
namespace {
// The static sits inside the function so that it is built on first use, even when another static
// initialiser installs a handler.
Handler &handler()
{
    static Handler h;
    return h;
}

QMessageBox::Icon toBoxIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void setHandler(Handler h) { handler() = std::move(h); }
bool hasHandler() { return bool(handler()); }

QMessageBox::StandardButton message(const QString &text, const QString &title, Icon icon,
                                    QMessageBox::StandardButtons buttons, QWidget *parent)
{
    if (handler()) {
        Request r;
        r.kind = Request::Message;
        r.text = text;
        r.title = title;
        r.icon = icon;
        r.buttons = buttons;
        return handler()(r).button;
    }
    QMessageBox box(toBoxIcon(icon), title, text, buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}

bool input(const QString &text, const QString &title, const QString &proposed, QString &result, QWidget *parent)
{
    if (handler()) {
        Request r;
        r.kind = Request::Input;
        r.text = text;
        r.title = title;
        r.defaultValue = proposed;
        Answer a = handler()(r);
        // The result is overwritten even when the answer is a refusal, so callers must look at the
        // return value first.
        result = a.value;
        return a.accepted;
    }
    bool ok = false;
    result = QInputDialog::getText(parent, title, text, QLineEdit::Normal, proposed, &ok);
    return ok;
}

static QString fileRequest(Request::Kind kind, const QString &title, const QString &start, const QString &filter,
                           QWidget *parent)
{
    if (handler()) {
        Request r;
        r.kind = kind;
        r.title = title;
        r.defaultValue = start;
        r.filter = filter;
        return handler()(r).value;
    }
    switch (kind) {
    case Request::OpenFile: return QFileDialog::getOpenFileName(parent, title, start, filter);
    case Request::SaveFile: return QFileDialog::getSaveFileName(parent, title, start, filter);
    default: return QFileDialog::getExistingDirectory(parent, title, start);
    }
}

QString openFile(const QString &title, const QString &start, const QString &filter, QWidget *parent)
{ return fileRequest(Request::OpenFile, title, start, filter, parent); }
QString saveFile(const QString &title, const QString &start, const QString &filter, QWidget *parent)
{ return fileRequest(Request::SaveFile, title, start, filter, parent); }
QString folder(const QString &title, const QString &start, QWidget *parent)
{ return fileRequest(Request::Folder, title, start, QString(), parent); }

Recorder::Recorder() : m_previous(handler())
{
    // The lambda captures this, which is why a Recorder cannot be copied. The request is stored
    // before onRequest runs, and the answer is picked afterwards, so onRequest can still queue the
    // answer to the very prompt it sees.
    setHandler([this](const Request &r) {
        m_requests.append(r);
        if (onRequest)
            onRequest(r);
        Answer a;
        if (r.kind == Request::Message) {
            // With nothing queued, a Yes|No box is answered Yes, because Ok is tried first and is
            // not offered. A box with none of the four buttons keeps the default Ok of Answer.
            if (!m_buttons.isEmpty()) {
                a.button = m_buttons.takeFirst();
            } else {
                // No answer queued: the first button the box offers.
                for (auto b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                    if (r.buttons.testFlag(b)) { a.button = b; break; }
            }
        } else {
            // An empty queue acts as a cancel for both kinds: input returns accepted as false, and
            // the file functions return the empty value.
            if (!m_values.isEmpty())
                a.value = m_values.takeFirst();
            else
                a.accepted = false;
        }
        return a;
    });
}

Recorder::~Recorder() { setHandler(m_previous); }

QStringList Recorder::texts() const
{
    QStringList out;
    for (const auto &r : m_requests)
        out << r.text;
    return out;
}

} // namespace Prompt
