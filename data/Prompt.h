#pragma once
#include <QString>
#include <QStringList>
#include <QList>
#include <functional>

class QWidget;

// Every message box, question, input box and file dialog of the program goes through here, so a
// test can answer it and read what was asked. The service itself links no widgets: the UI layer
// installs the real dialogs (PromptDialogs::install) and tests install a Recorder. With neither,
// a message answers with the first button it offers and the text goes to the log.
namespace Prompt {

enum class Icon { None, Information, Warning, Critical, Question };

// Button values equal Qt's message-box buttons, so QMessageBox::Yes and Prompt::Yes mix freely.
enum Button : int {
    NoButton = 0x00000000,
    Ok = 0x00000400,
    Save = 0x00000800,
    Yes = 0x00004000,
    No = 0x00010000,
    Abort = 0x00040000,
    Retry = 0x00080000,
    Ignore = 0x00100000,
    Cancel = 0x00400000,
};
using Buttons = int;

struct Request {
    enum Kind { Message, Input, OpenFile, SaveFile, Folder } kind = Message;
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Ok;
    QString defaultValue;   // input boxes: the proposed text; file dialogs: the start path
    QString filter;         // file dialogs
    QWidget *parent = nullptr;
};

struct Answer {
    int button = Ok;        // message boxes
    QString value;          // input boxes and file dialogs; empty means cancelled
    bool accepted = true;   // input boxes: false when cancelled
};

using Handler = std::function<Answer(const Request &)>;

// Installs a handler that answers instead of real dialogs (nullptr restores the dialogs).
void setHandler(Handler handler);
bool hasHandler();
// The real dialogs, installed once by the UI layer; used whenever no handler answers.
void setDialogHandler(Handler handler);

// A message box; returns the button pressed.
int message(const QString &text, const QString &title, Icon icon, Buttons buttons = Ok,
            QWidget *parent = nullptr);

inline void information(const QString &text, const QString &title, QWidget *parent = nullptr)
{ message(text, title, Icon::Information, Ok, parent); }
inline void warning(const QString &text, const QString &title, QWidget *parent = nullptr)
{ message(text, title, Icon::Warning, Ok, parent); }
inline void critical(const QString &text, const QString &title, QWidget *parent = nullptr)
{ message(text, title, Icon::Critical, Ok, parent); }

// An input box; returns false when cancelled.
bool input(const QString &text, const QString &title, const QString &proposed, QString &result,
           QWidget *parent = nullptr);

// File dialogs; an empty result means cancelled.
QString openFile(const QString &title, const QString &startPath, const QString &filter, QWidget *parent = nullptr);
QString saveFile(const QString &title, const QString &startPath, const QString &filter, QWidget *parent = nullptr);
QString folder(const QString &title, const QString &startPath, QWidget *parent = nullptr);

// Test helper: records every request and answers from a queue (Ok / the first button when empty).
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    void answer(int button) { m_buttons.append(button); }
    void answerValue(const QString &value) { m_values.append(value); }
    const QList<Request> &requests() const { return m_requests; }
    QStringList texts() const;
    void clear() { m_requests.clear(); }
    // Called for every request before it is answered (lets a test act while a prompt is up).
    std::function<void(const Request &)> onRequest;

private:
    QList<Request> m_requests;
    QList<int> m_buttons;
    QStringList m_values;
    Handler m_previous;
};

} // namespace Prompt
