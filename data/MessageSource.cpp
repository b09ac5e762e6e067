/*
 * Keeps one process-wide look-up function, which install() replaces and text() calls.
 */
#include "MessageSource.h"

namespace MessageSource {
namespace {
Source &current()
{
    // Created on first use, so it is ready whatever the order of static initialisation.
    static Source source;
    return source;
}
} // namespace

void install(Source source) { current() = std::move(source); }

bool installed() { return bool(current()); }

QString text(const QString &window, const QString &key)
{
    const Source &source = current();
    if (!source)
        return key;
    const QString t = source(window, key);
    return t.isEmpty() ? key : t;
}

} // namespace MessageSource
