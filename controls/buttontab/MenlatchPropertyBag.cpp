/*
 * Keeps a control's named values in a plain list searched from front to back. Reading, writing and
 * removing share one lookup that ignores case and gives -1 for an absent name, so the list holds
 * at most one entry per name in whatever spelling.
 */
#include "MenlatchPropertyBag.h"

namespace Menlatch {

PropertyBag::~PropertyBag() = default;

qsizetype MemoryPropertyBag::indexOf(const QString &name) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant MemoryPropertyBag::readProperty(const QString &name, const QVariant &defaultValue) const
{
    const qsizetype i = indexOf(name);
    return i < 0 ? defaultValue : m_entries[i].second;
}

void MemoryPropertyBag::writeProperty(const QString &name, const QVariant &value)
{
    // An existing entry is replaced where it stands but takes the new spelling: after "Caption"
    // and then "CAPTION", names() gives "CAPTION" in the old position.
    const qsizetype i = indexOf(name);
    if (i < 0)
        m_entries.append({name, value});
    else
        m_entries[i] = {name, value};
}

void MemoryPropertyBag::writeProperty(const QString &name, const QVariant &value,
                                      const QVariant &defaultValue)
{
    // Two invalid values count as equal here, and a valid value differs from an invalid default,
    // so it is written.
    const bool isDefault = (!value.isValid() && !defaultValue.isValid())
                           || (value.isValid() && defaultValue.isValid() && value == defaultValue);
    if (isDefault)
        remove(name);
    else
        writeProperty(name, value);
}

bool MemoryPropertyBag::contains(const QString &name) const
{
    return indexOf(name) >= 0;
}

void MemoryPropertyBag::remove(const QString &name)
{
    const qsizetype i = indexOf(name);
    if (i >= 0)
        m_entries.removeAt(i);
}

void MemoryPropertyBag::clear()
{
    m_entries.clear();
}

QStringList MemoryPropertyBag::names() const
{
    QStringList result;
    for (const auto &entry : m_entries)
        result << entry.first;
    return result;
}

} // namespace Menlatch
