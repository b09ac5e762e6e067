/*
 * Puts real Qt dialogs behind the prompt service. install() hands show() to Prompt as its dialog
 * handler, and show() then turns a request into a message box, an input box or a file dialog. File
 * requests pass through startFor() before the dialog and rememberChoice() after it; both use one
 * value in Config.ini, so a later dialog opens in the folder of the last choice. A translator
 * installed along with the handler supplies a few file-dialog words from the program's own
 * catalogue.
 */
#include "PromptDialogs.h"

#include "AppContext.h"
#include "IniFile.h"
#include "Prompt.h"
#include "modLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMutex>
#include <QTranslator>
#include <QFontMetrics>
#include <QGridLayout>
#include <QStyle>
#include <QInputDialog>
#include <QMessageBox>

namespace PromptDialogs {
namespace {
QMessageBox::Icon toBoxIcon(Prompt::Icon icon)
{
    switch (icon) {
    case Prompt::Icon::Information: return QMessageBox::Information;
    case Prompt::Icon::Warning: return QMessageBox::Warning;
    case Prompt::Icon::Critical: return QMessageBox::Critical;
    case Prompt::Icon::Question: return QMessageBox::Question;
    case Prompt::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

Prompt::Answer show(const Prompt::Request &r)
{
    Prompt::Answer a;
    switch (r.kind) {
    case Prompt::Request::Message: {
        // The temporary unique_ptr keeps the box alive until exec() has returned, then destroys
        // it.
        a.button = messageBox(r)->exec();
        break;
    }
    case Prompt::Request::Input: {
        // Cancelling and confirming an empty entry both give an empty text; only this flag tells
        // them apart.
        bool ok = false;
        a.value = QInputDialog::getText(r.parent, r.title, r.text, QLineEdit::Normal, r.defaultValue, &ok);
        a.accepted = ok;
        break;
    }
    case Prompt::Request::OpenFile:
        a.value = QFileDialog::getOpenFileName(r.parent, r.title, startFor(r), r.filter);
        // A cancelled dialog returns an empty string, which rememberChoice() ignores, so the
        // stored folder survives.
        rememberChoice(r, a.value);
        break;
    case Prompt::Request::SaveFile:
        a.value = QFileDialog::getSaveFileName(r.parent, r.title, startFor(r), r.filter);
        rememberChoice(r, a.value);
        break;
    case Prompt::Request::Folder:
        a.value = QFileDialog::getExistingDirectory(r.parent, r.title, startFor(r));
        rememberChoice(r, a.value);
        break;
    }
    return a;
}

const QString kSection = QStringLiteral("SystemConfig");
const QString kLastFolder = QStringLiteral("LastFolder");

QString configFile() { return AppContext::path(QStringLiteral("Config.ini")); }

// Answers the toolkit's file-dialog words it has no translation of.
class ToolkitTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No translation file is loaded here, so the base class would report this translator as empty.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // A null string means "not translated here", and Qt goes on to ask the other installed
        // translators.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !sourceText)
            return QString();
        // The file model asks from its own thread too.
        for (const char *word : {"Folder", "Drive", "File", "Unknown"})
            if (qstrcmp(sourceText, word) == 0) {
                const QMutexLocker lock(&m_lock);
                return modLanguage::GetMessageText(QStringLiteral("FileDialog"), QString::fromLatin1(word));
            }
        return QString();
    }

private:
    mutable QMutex m_lock;
};
} // namespace

QString startFor(const Prompt::Request &r)
{
    const QString last = IniFile::read(configFile(), kSection, kLastFolder, QString()).trimmed();
    if (last.isEmpty() || !QFileInfo(last).isDir())
        return r.defaultValue;
    const QFileInfo proposed(r.defaultValue);
    // A proposed folder (or none) gives way to the last one; a proposed file keeps its name there.
    if (r.defaultValue.trimmed().isEmpty() || proposed.isDir() || r.kind == Prompt::Request::Folder)
        return last;
    // With D:/Out as the last folder, a proposed C:/Old/list.csv becomes D:/Out/list.csv.
    return QDir(last).filePath(proposed.fileName());
}

void rememberChoice(const Prompt::Request &r, const QString &chosen)
{
    if (chosen.trimmed().isEmpty())
        return;
    // A chosen folder is kept itself, a chosen file gives its parent: C:/Data/a.csv leaves
    // C:/Data.
    const QString folder = r.kind == Prompt::Request::Folder ? QFileInfo(chosen).absoluteFilePath()
                                                             : QFileInfo(chosen).absolutePath();
    IniFile::write(configFile(), kSection, kLastFolder, QDir::toNativeSeparators(folder));
}

// The application object must exist first, as it becomes the translator's parent and deletes it.
// The static pointer makes a second call return early.
void installToolkitTexts()
{
    static ToolkitTexts *texts = nullptr;
    if (texts)
        return;
    texts = new ToolkitTexts(qApp);
    QCoreApplication::installTranslator(texts);
}

void install()
{
    Prompt::setDialogHandler(show);
    installToolkitTexts();
}

int titleWidth(const QString &title)
{
    QFont titleFont = QApplication::font();
    // A 10 point application font is measured at 12 points; with a title bar 30 pixels high, 120
    // pixels are added for the icon and buttons.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    const int frameButtons = 4 * QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QFontMetrics(titleFont).horizontalAdvance(title) + frameButtons;
}

std::unique_ptr<QMessageBox> messageBox(const Prompt::Request &r)
{
    auto box = std::make_unique<QMessageBox>(toBoxIcon(r.icon), r.title, r.text,
                                             QMessageBox::StandardButtons::fromInt(r.buttons), r.parent);
    // A message box is as wide as its text; the window frame cuts a longer title, so the box is
    // made at least as wide as the title needs.
    const int wanted = titleWidth(r.title);
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    return box;
}

} // namespace PromptDialogs
