/*
 * Keeps the list of open windows by name, creates them from registered factories and closes them
 * again. ShowMe goes through load, which returns the open window of that name or builds one and
 * passes it to add. An entry leaves through forget, called either by unload or by the window's
 * destroyed signal, whichever comes first; the other call then finds nothing, so formUnloaded is
 * emitted once.
 */
#include "FormRegistry.h"

#include <QMdiSubWindow>
#include <QWidget>

FormRegistry &FormRegistry::instance()
{
    static FormRegistry registry;
    return registry;
}

// Cuts the connections while m_entries still exists, as the destroyed handler works on that list.
FormRegistry::~FormRegistry()
{
    for (const Entry &e : std::as_const(m_entries))
        if (e.window)
            QObject::disconnect(e.window, nullptr, this, nullptr);
}

void FormRegistry::registerClass(const QString &name, Factory factory)
{
    m_factories.insert(classKey(name), std::move(factory));
}

bool FormRegistry::hasClass(const QString &name) const
{
    return m_factories.contains(classKey(name));
}

void FormRegistry::setLoadHook(std::function<void(QWidget *, const QString &)> hook)
{
    m_loadHook = std::move(hook);
}

int FormRegistry::indexOf(const QWidget *window) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).window && m_entries.at(i).raw == window)
            return i;
    return -1;
}

// Compares the raw pointer only, unlike indexOf, because a window reporting its destruction no
// longer counts as live.
void FormRegistry::forget(const QObject *window)
{
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries.at(i);
        if (e.raw == window) {
            // Copied first: e refers into the list and dangles after removeAt.
            const QString name = e.name;
            m_entries.removeAt(i);
            emit formUnloaded(name);
            return;
        }
    }
}

void FormRegistry::add(QWidget *window, const QString &name)
{
    if (!window || indexOf(window) >= 0)
        return;
    // Closing then also destroys the window, which drops its entry even when the user closes it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_entries.append({window, window, name});
    connect(window, &QObject::destroyed, this, [this](QObject *o) { forget(o); });
    emit formLoaded(window, name);
}

QWidget *FormRegistry::form(const QString &name) const
{
    for (const Entry &e : m_entries)
        if (e.window && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return e.window;
    return nullptr;
}

bool FormRegistry::isLoaded(const QString &name) const
{
    return form(name) != nullptr;
}

QList<QWidget *> FormRegistry::forms() const
{
    QList<QWidget *> out;
    for (const Entry &e : m_entries)
        if (e.window)
            out.append(e.window);
    return out;
}

int FormRegistry::count() const
{
    return int(forms().size());
}

QString FormRegistry::nameOf(const QWidget *window) const
{
    int i = indexOf(window);
    return i >= 0 ? m_entries.at(i).name : QString();
}

QWidget *FormRegistry::load(const QString &name)
{
    if (QWidget *w = form(name))
        return w;
    auto it = m_factories.constFind(classKey(name));
    if (it == m_factories.constEnd() || !*it)
        return nullptr;
    QWidget *w = (*it)();
    if (!w)
        return nullptr;
    if (w->objectName().isEmpty())
        w->setObjectName(name);
    // Listed before the hook runs, so the hook can already find the window by name.
    add(w, name);
    if (m_loadHook)
        m_loadHook(w, name);
    return w;
}

bool FormRegistry::ShowMe(const QString &name, const QString &status, const QVariantList &params)
{
    QWidget *w = load(name);
    if (!w)
        return false;
    // Other widgets are just shown; status and params are not used for them.
    if (auto *child = dynamic_cast<ChildWindow *>(w))
        return child->ShowMe(canonicalStatus(status), params);
    w->show();
    return true;
}

bool FormRegistry::unload(QWidget *window)
{
    if (!window || indexOf(window) < 0)
        return false;
    // A window inside a workspace frame closes through its frame.
    QWidget *frame = window->parentWidget();
    bool closed = qobject_cast<QMdiSubWindow *>(frame) ? frame->close() : window->close();
    // A window that refuses to close stays listed.
    if (!closed)
        return false;
    // Slots of formUnloaded may delete the window, hence the guard.
    QPointer<QWidget> guard(window);
    forget(window);
    if (guard && !guard->testAttribute(Qt::WA_DeleteOnClose))
        guard->deleteLater();
    return true;
}

bool FormRegistry::UnloadAllForms(bool force)
{
    // Runs from the newest window back. With three open, i is 2: a successful close leaves count()
    // - 1 at 1, a refused one leaves it at 2, which ends the loop unless force is set.
    int i = count() - 1;
    while (i >= 0) {
        const QList<QWidget *> open = forms();
        if (i < open.size())
            unload(open.at(i));
        if (count() - 1 == i && !force)
            return false;
        --i;
    }
    return true;
}

void FormRegistry::notifyDatabaseChanged()
{
    emit databaseChanged();
}

// Matches without regard to case, so "modify" becomes "Modify"; an unknown word is returned
// unchanged.
QString FormRegistry::canonicalStatus(const QString &status)
{
    static const QStringList words = {"List", "New", "Modify", "Delete", "Query",
                                      "Import", "Export", "ImportQuestion"};
    for (const QString &w : words)
        if (w.compare(status, Qt::CaseInsensitive) == 0)
            return w;
    return status;
}
