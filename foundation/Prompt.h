#pragma once
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Every message box, question, input box and file dialog of the program goes through here, so a
// test can answer it and read what was asked. Without a handler the real dialogs are shown.
namespace Prompt {

enum class Icon { None, Information, Warning, Critical, Question };

struct Request {
    enum Kind { Message, Input, OpenFile, SaveFile, Folder } kind = Message;
    QString text;
    QString title;
    Icon icon = Icon::None;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QString defaultValue;   // input boxes: the proposed text; file dialogs: the start path
    QString filter;         // file dialogs
};

struct Answer {
    QMessageBox::StandardButton button = QMessageBox::Ok; // message boxes
    QString value;          // input boxes and file dialogs; empty means cancelled
    bool accepted = true;   // input boxes: false when cancelled
};

using Handler = std::function<Answer(const Request &)>;

// Installs a handler that answers instead of real dialogs (nullptr restores the dialogs).
void setHandler(Handler handler);
bool hasHandler();

// A message box; returns the button pressed.
QMessageBox::StandardButton message(const QString &text, const QString &title, Icon icon,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QWidget *parent = nullptr);

inline void information(const QString &text, const QString &title, QWidget *parent = nullptr)
{ message(text, title, Icon::Information, QMessageBox::Ok, parent); }
inline void warning(const QString &text, const QString &title, QWidget *parent = nullptr)
{ message(text, title, Icon::Warning, QMessageBox::Ok, parent); }
inline void critical(const QString &text, const QString &title, QWidget *parent = nullptr)
{ message(text, title, Icon::Critical, QMessageBox::Ok, parent); }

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

    void answer(QMessageBox::StandardButton button) { m_buttons.append(button); }
    void answerValue(const QString &value) { m_values.append(value); }
    const QList<Request> &requests() const { return m_requests; }
    QStringList texts() const;
    void clear() { m_requests.clear(); }
    // Called for every request before it is answered (lets a test act while a prompt is up).
    std::function<void(const Request &)> onRequest;

private:
    QList<Request> m_requests;
    QList<QMessageBox::StandardButton> m_buttons;
    QStringList m_values;
    Handler m_previous;
};

} // namespace Prompt
