#pragma once
#include <QIcon>
#include <QStyle>
#include <QString>

// The pictures of the program's style, read once. A style draws each of its standard pictures by
// reading and unpacking image files at every request; the windows ask for the same few pictures
// each time they are built, so the first answer is kept (for as long as the program keeps its
// style) and every later window shares it.
namespace StyleIcons {

// The application style's picture (null without a style).
QIcon standard(QStyle::StandardPixmap picture);

// The icon theme's picture of that name when the theme has one, else the style's picture.
QIcon themed(const QString &themeName, QStyle::StandardPixmap fallback);

} // namespace StyleIcons
