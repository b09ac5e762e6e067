#include "AppContext.h"
#include "CodePage.h"
#include "DbError.h"
#include "FocusFrameStyle.h"
#include "Prompt.h"
#include "modPublic.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>
#include <QTimer>

int main(int argc, char **argv)
{
    // The home page's web engine shares its drawing contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName("quorin");
    QApplication::setQuitOnLastWindowClosed(true);
    // The focused control always shows where the keyboard acts.
    FocusFrameStyle::install();
    // One set of pictures for tool bars and trees: the freedesktop theme the set-up installs.
    // The desktop's own theme (if any) would mix its pictures with these.
    QIcon::setThemeName(QStringLiteral("breeze"));
    if (QFontDatabase::families().contains("WenQuanYi Micro Hei"))
        QApplication::setFont(QFont("WenQuanYi Micro Hei", 9));

    // Qt's own dialog texts (message-box buttons, file dialogs) in the program's script.
    QTranslator qtTexts;
    const int page = CodePage::current();
    if (page == CodePage::Simplified || page == CodePage::Traditional) {
        const QString name = page == CodePage::Simplified ? QStringLiteral("qt_zh_CN") : QStringLiteral("qt_zh_TW");
        if (qtTexts.load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&qtTexts);
    }

    try {
        modPublic::Main();
    } catch (const DbError &e) {
        Prompt::critical(QString::number(e.number()) + "\n" + e.description(), g_AppTitle);
        return 1;
    }
    return app.exec();
}
