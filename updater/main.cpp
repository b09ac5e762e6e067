// Upvelle, the updater: fetches the newer components the update server offers, checks their
// packages and installs them while the main program is stopped.
#include "PromptDialogs.h"
#include "SingleInstance.h"
#include "UpdateFlow.h"
#include "frmMain.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SingleInstance instance;
    if (!instance.acquire())
        return 0;   // another copy runs: end at once, without a window or a message

    PromptDialogs::install();
    UpdateFlow flow(UpdateFlow::optionsFor(QCoreApplication::applicationDirPath()));
    frmMain window(&flow);
    QObject::connect(&window, &frmMain::ended, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    window.show();
    QTimer::singleShot(0, &flow, &UpdateFlow::start);
    return app.exec();
}
