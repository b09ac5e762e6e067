// Seedvale, the database installer: creates the system's database on the embedded engine or on a
// PostgreSQL server, with the same tables the main program creates.
#include "ProgramSchema.h"
#include "PromptDialogs.h"
#include "frmSeedvale.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Seedvale"));
    PromptDialogs::install();
    registerProgramSchema();
    frmSeedvale window;
    window.show();
    return app.exec();
}
