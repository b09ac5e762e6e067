/*
 * Packs every prompt into a Request and hands it to ask(), which picks who answers: the handler
 * from setHandler first, then the one from setDialogHandler, then a built-in default answer. The
 * public functions differ only in which Request fields they fill and which Answer field they
 * return. Recorder plugs into the first slot and puts the earlier handler back when it goes.
 */
#include "Prompt.h"

#include <QDebug>

namespace Prompt {
namespace {
// A local static is built on first use, so a handler can be installed while other globals are
// still being constructed.
Handler &handler()
{
    static Handler h;
    return h;
}

Handler &dialogs()
{
    static Handler h;
    return h;
}

// The button a box answers with when nobody chooses: the first of these it offers, else Ok.
int firstOffered(Buttons buttons)
{
    // The order of this list decides, not the bit values: No | Cancel gives No.
    for (int b : {Ok, Yes, No, Cancel})
        if (buttons & b)
            return b;
    return Ok;
}

Answer ask(const Request &r)
{
    if (handler())
        return handler()(r);
    if (dialogs())
        return dialogs()(r);
    // Nobody to ask: the first button offered, nothing typed or chosen.
    Answer a;
    // Answer starts out accepted, so without this line input() would report a typed value that
    // nobody gave.
    a.accepted = false;
    if (r.kind == Request::Message) {
        qWarning().noquote() << r.title << ":" << r.text;
        a.button = firstOffered(r.buttons);
    }
    return a;
}
} // namespace

void setHandler(Handler h) { handler() = std::move(h); }
bool hasHandler() { return bool(handler()); }
void setDialogHandler(Handler h) { dialogs() = std::move(h); }

int message(const QString &text, const QString &title, Icon icon, Buttons buttons, QWidget *parent)
{
    Request r;
    r.kind = Request::Message;
    r.text = text;
    r.title = title;
    r.icon = icon;
    r.buttons = buttons;
    r.parent = parent;
    return ask(r).button;
}

bool input(const QString &text, const QString &title, const QString &proposed, QString &result, QWidget *parent)
{
    Request r;
    r.kind = Request::Input;
    r.text = text;
    r.title = title;
    r.defaultValue = proposed;
    r.parent = parent;
    const Answer a = ask(r);
    // Written even when cancelled, so the caller's variable then loses its old content.
    result = a.value;
    return a.accepted;
}

static QString fileRequest(Request::Kind kind, const QString &title, const QString &start, const QString &filter,
                           QWidget *parent)
{
    Request r;
    r.kind = kind;
    r.title = title;
    r.defaultValue = start;
    r.filter = filter;
    r.parent = parent;
    return ask(r).value;
}

QString openFile(const QString &title, const QString &start, const QString &filter, QWidget *parent)
{ return fileRequest(Request::OpenFile, title, start, filter, parent); }
QString saveFile(const QString &title, const QString &start, const QString &filter, QWidget *parent)
{ return fileRequest(Request::SaveFile, title, start, filter, parent); }
QString folder(const QString &title, const QString &start, QWidget *parent)
{ return fileRequest(Request::Folder, title, start, QString(), parent); }

// Copying the current handler lets recorders nest, provided they are destroyed in reverse order.
Recorder::Recorder() : m_previous(handler())
{
    // The handler holds this recorder's address, so it must be out of the slot before the recorder
    // dies; the destructor sees to that.
    setHandler([this](const Request &r) {
        // Stored before onRequest runs, so the callback already finds this request in requests().
        m_requests.append(r);
        if (onRequest)
            onRequest(r);
        // Buttons and values wait in separate queues: a message box never uses up a queued value.
        // A queued empty value still counts as accepted.
        Answer a;
        if (r.kind == Request::Message) {
            // No answer queued: the first button the box offers.
            a.button = m_buttons.isEmpty() ? firstOffered(r.buttons) : m_buttons.takeFirst();
        } else {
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
