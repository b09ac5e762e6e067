#pragma once
#include "PackagePaths.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class Downloader;
class QEventLoop;

// One component the remote configuration offers (a slot of Config.db).
struct UpdateComponent {
    QString key;            // "A" to "D" for slots 1 to 4
    QString name;           // N<i>
    QString version;        // V<i>
    QString description;    // D<i>
    QString package;        // F<i>: the package's base name
    bool ticked = true;
    QString progressText = QStringLiteral("0%");
    bool downloaded = false;   // fetched (and kept) in this run
};

// The updater's work without its window: reading the remote configuration, listing the newer
// components, downloading and verifying their packages, stopping the main program, installing the
// files and starting the set-up programs, then starting the main program again. Every message box
// goes through the prompt service. The window shows what the signals report and calls next().
class UpdateFlow : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString programFolder;         // the installation: main program, Config.db, temp/
        PackageFolders folders;
        QString serverAddress;         // base address; a name N is fetched as address + N + ".swf"
        QByteArray publisherKey;       // Ed25519 public key (32 bytes)
        QString mainProgram = QStringLiteral("quorin");
        int stopGraceMs = 5000;        // how long the main program may take to end before SIGKILL
        int transferTimeoutMs = 30000;
    };
    // The options of the installation in `programFolder`: section [Update] of its Config.ini,
    // keys ServerAddress and PublisherKey (64 hexadecimal digits), with the installed defaults.
    static Options optionsFor(const QString &programFolder);
    static const char kDefaultServerAddress[];
    static const char kDefaultPublisherKey[];

    enum class Outcome {
        Idle,        // back to the list (after a failure, a refusal or a cancelled confirmation)
        Finished,    // everything installed; the program ends
        Cancelled,   // cancel() was called while a package downloaded
    };

    explicit UpdateFlow(Options options, QObject *parent = nullptr);
    ~UpdateFlow() override;

    const Options &options() const { return m_options; }
    QString mainProgramPath() const;

    // The window has loaded: reads Config.db (fetching it first when it is missing); ready() is
    // emitted when the list is filled (possibly empty).
    void start();
    bool isStarted() const { return m_started; }

    const QList<UpdateComponent> &components() const { return m_components; }
    void setTicked(int row, bool ticked);
    bool openAfterUpdate() const { return m_openAfter; }
    void setOpenAfterUpdate(bool open) { m_openAfter = open; }

    // The "Next" button: the whole download, verification, confirmation and installation.
    Outcome next();
    // Ends a running download at once; next() then returns Cancelled.
    void cancel();

    bool busy() const { return m_busy; }
    QString status() const { return m_status; }

signals:
    void ready();
    void listChanged();
    void componentChanged(int row);
    void statusChanged(const QString &text);
    void progressChanged(int value, int maximum);
    void busyChanged(bool busy);

private:
    struct StepError {
        int step;
        QString description;
    };

    void checkUpdates();
    void onDownloadFinished(bool ok, const QString &name);
    void onDownloadProgress(const QString &name, qint64 received, qint64 total);
    void setStatus(const QString &text);
    void setProgress(int value, int maximum);
    void setBusy(bool busy);
    void exitSteps();
    QString packagePath(const UpdateComponent &c) const;
    bool verifyPackage(const UpdateComponent &c, QByteArray *cabinet) const;
    void refuseUnsigned(int row);
    void restartMainProgram();

    Options m_options;
    Downloader *m_downloader;
    QList<UpdateComponent> m_components;
    bool m_started = false;
    bool m_openAfter = true;
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_downloadDone = false;
    bool m_downloadOk = false;
    int m_currentRow = -1;
    QEventLoop *m_wait = nullptr;
    QString m_status;
    int m_progress = 0;
    int m_progressMax = 100;
};
