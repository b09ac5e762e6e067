#pragma once
#include "Menlatch.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Menlatch {

// A host's stored property data for one control: named entries, names matched without regard to
// case. How the host keeps them (a window file, settings, memory) is its own business.
class MENLATCH_EXPORT PropertyBag
{
public:
    virtual ~PropertyBag();

    // The entry called name, or defaultValue when there is none.
    virtual QVariant readProperty(const QString &name, const QVariant &defaultValue = {}) const = 0;
    // Writes the entry, whatever its value.
    virtual void writeProperty(const QString &name, const QVariant &value) = 0;
    // Writes the entry unless value equals defaultValue; then the bag holds no entry of that name.
    // An invalid QVariant stands for "nothing" (no picture, no object).
    virtual void writeProperty(const QString &name, const QVariant &value,
                               const QVariant &defaultValue) = 0;
};

// The bag kept in memory, entries in the order they were first written.
class MENLATCH_EXPORT MemoryPropertyBag : public PropertyBag
{
public:
    QVariant readProperty(const QString &name, const QVariant &defaultValue = {}) const override;
    void writeProperty(const QString &name, const QVariant &value) override;
    void writeProperty(const QString &name, const QVariant &value,
                       const QVariant &defaultValue) override;

    bool contains(const QString &name) const;
    void remove(const QString &name);
    void clear();
    // Entry names as written, in order.
    QStringList names() const;
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    qsizetype indexOf(const QString &name) const;
    QList<QPair<QString, QVariant>> m_entries;
};

} // namespace Menlatch
