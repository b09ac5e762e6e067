/*
 * Forwards whole-database work to the store that the target's dialect supplies, so callers need
 * not know which engine they address. No state is kept here, and whatever a store raises passes
 * straight through to the caller.
 */
#include "DatabaseMaintenance.h"

#include "SqlDialect.h"

namespace DatabaseMaintenance {

// Takes an engine, not a target, so a name can be checked before any connection string exists.
bool isValidName(const QString &name, DbEngine engine) { return StoreSupport::isValidName(name, engine); }

QStringList expectedTables() { return StoreSupport::expectedTables(); }

void backup(const Target &target, const QString &file) { target.dialect().store().backup(target, file); }

void restore(const Target &target, const QString &file) { target.dialect().store().restore(target, file); }

bool exists(const Target &target, const QString &name) { return target.dialect().store().exists(target, name); }

void create(const Target &target, const QString &name, bool replace)
{
    target.dialect().store().create(target, name, replace);
}

bool takesFiles(const Target &target) { return target.dialect().store().takesFiles(); }

void attachFile(const Target &target, const QString &file, const QString &name)
{
    target.dialect().store().attachFile(target, file, name);
}

QStringList removeLeftovers(const Target &target) { return target.dialect().store().removeLeftovers(target); }

} // namespace DatabaseMaintenance
