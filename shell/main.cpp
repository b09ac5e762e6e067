#include "AppContext.h"
#include "DbError.h"
#include "Prompt.h"
#include "modPublic.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("quorin");
    QApplication::setQuitOnLastWindowClosed(true);
    if (QFontDatabase::families().contains("WenQuanYi Micro Hei"))
        QApplication::setFont(QFont("WenQuanYi Micro Hei", 9));

    try {
        modPublic::Main();
    } catch (const DbError &e) {
        Prompt::critical(QString::number(e.number()) + "\n" + e.description(), g_AppTitle);
        return 1;
    }
    return app.exec();
}
