#include "StyleIcons.h"

#include <QApplication>
#include <QHash>
#include <QPointer>

namespace StyleIcons {
namespace {

// The kept pictures and the style they come from. They go with the style, so no picture outlives
// the application object that owns it.
struct Kept {
    QPointer<QStyle> style;
    QHash<int, QIcon> icons;
};

Kept &kept()
{
    static Kept k;
    return k;
}

} // namespace

QIcon standard(QStyle::StandardPixmap picture)
{
    QStyle *current = QApplication::style();
    if (!current)
        return QIcon();
    Kept &k = kept();
    if (k.style != current) {
        k.icons.clear();
        k.style = current;
        QObject::connect(current, &QObject::destroyed, [] { kept().icons.clear(); });
    }
    auto it = k.icons.constFind(int(picture));
    if (it == k.icons.constEnd())
        it = k.icons.insert(int(picture), current->standardIcon(picture));
    return it.value();
}

QIcon themed(const QString &themeName, QStyle::StandardPixmap fallback)
{
    if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return standard(fallback);
}

} // namespace StyleIcons
