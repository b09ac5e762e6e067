#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class QWidget;

// What every child window offers the command router: open in a mode ("List", "New", "Modify",
// "Delete", "Query", "Import", "Export", "ImportQuestion") with the identifiers taken from the
// navigation tree. The registry hands the status over in its canonical spelling, so a window
// compares it exactly.
class ChildWindow {
public:
    virtual ~ChildWindow() = default;
    virtual bool ShowMe(const QString &status, const QVariantList &params) = 0;
};

// The windows that are loaded, in the order they were loaded (the main window included once it
// adds itself). One instance per window class: the first ShowMe creates it from the factory
// registered under its name, later ones reach the same window. A window leaves the registry when
// it closes or is destroyed; a window that closes is deleted (the registry marks its windows to be
// deleted on close), so every window handed to it lives on the heap.
class FormRegistry : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget *()>;

    // The program's registry.
    static FormRegistry &instance();

    FormRegistry() = default;
    ~FormRegistry() override;

    // Window classes by name ("frmQuestionType"); names are matched without regard to case.
    void registerClass(const QString &name, Factory factory);
    bool hasClass(const QString &name) const;

    // Called for every window the registry creates, before its ShowMe (the main window puts it
    // into its workspace here).
    void setLoadHook(std::function<void(QWidget *window, const QString &name)> hook);

    // The loaded window of the class, creating it when it is not loaded; null for an unknown name.
    QWidget *load(const QString &name);
    // Takes in a window created elsewhere (the main window, a dialog) at the end of the load order.
    void add(QWidget *window, const QString &name);

    // Loads the window when needed and opens it in the given mode. A window that is no
    // ChildWindow is just shown. Returns the window's answer (false for an unknown name).
    bool ShowMe(const QString &name, const QString &status, const QVariantList &params = {});

    // The open-window flags: whether a window of the class is loaded.
    bool isLoaded(const QString &name) const;
    QWidget *form(const QString &name) const;
    QList<QWidget *> forms() const;   // load order, first loaded first
    int count() const;
    QString nameOf(const QWidget *window) const;

    // Asks one window to close (its close handling may refuse). True when it closed.
    bool unload(QWidget *window);

    // Closes every window, the most recently loaded first. Without force it stops at the first
    // window that refuses and returns false (windows loaded before it are not asked); with force a
    // refusing window is passed over and the result is true.
    bool UnloadAllForms(bool force);

    // Tells the open windows that the program now works on another database, or on a database
    // whose content was replaced (a restore, a new or loaded database, another data source): the
    // navigation tree and the windows' lists are read again (databaseChanged).
    void notifyDatabaseChanged();

    // A status word in its canonical spelling (compared without regard to case); other words
    // come back unchanged.
    static QString canonicalStatus(const QString &status);

signals:
    void formLoaded(QWidget *window, const QString &name);
    void formUnloaded(const QString &name);
    void databaseChanged();

private:
    struct Entry {
        QPointer<QWidget> window;
        const QObject *raw = nullptr;   // for recognising it in its destroyed signal
        QString name;
    };
    int indexOf(const QWidget *window) const;
    void forget(const QObject *window);
    QString classKey(const QString &name) const { return name.toLower(); }

    QHash<QString, Factory> m_factories;
    QList<Entry> m_entries;
    std::function<void(QWidget *, const QString &)> m_loadHook;
};
