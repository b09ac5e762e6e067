/*
 * Exports the questions of the ticked libraries and types to one Word file. ExportQuestions
 * collects the ticks through chosenSelection, asks for a file name, passes both to m_Export and
 * opens the result. The running state of m_Export is the guard shared by the window: while it is
 * set, neither a second export nor closing the window gets through, although the progress callback
 * keeps processing events.
 */
#include "frmExportQuestion.h"

#include "AppUtilities.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "modLanguage.h"
#include "modNavigation.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

namespace {

const QString kName = QStringLiteral("frmExportQuestion");

} // namespace

frmExportQuestion::frmExportQuestion(QWidget *parent)
    : TickTreeWindow(kName, QStringLiteral("trvQuestionLibrary"), parent)
{
    cmdExport = new QPushButton(QStringLiteral("&Export"), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    connect(cmdExport, &QPushButton::clicked, this, &frmExportQuestion::ExportQuestions);
    finish(cmdExport, nullptr, nullptr, LabelTexts::Own);
}

frmExportQuestion::~frmExportQuestion() = default;

// Closing is refused during an export because the running call still uses m_Export and the
// progress controls, which belong to this window.
void frmExportQuestion::closeEvent(QCloseEvent *event)
{
    if (m_Export.isRunning()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void frmExportQuestion::buildTree()
{
    // Every type is ticked on its own: the tree holds them all at once.
    modNavigation::BuildNavigationTree(trvTree, modNavigation::TreeContent::LibrariesWithTypes,
                                       modNavigation::TypeNodes::AtOnce);
    NavigationTree::makeCheckable(trvTree);
}

void frmExportQuestion::nodeTicked(QTreeWidgetItem *item)
{
    NavigationTree::followTick(item);
}

// Groups the ticks by type: type 3 ticked under libraries A and B gives selection[3] = {A, B}.
exchange::ExportSelection frmExportQuestion::chosenSelection() const
{
    exchange::ExportSelection selection;
    for (QTreeWidgetItemIterator it(trvTree); *it; ++it) {
        if ((*it)->checkState(0) != Qt::Checked)
            continue;
        const NodeKey key = NavigationTree::keyOf(*it);
        // A ticked node of another kind, such as a library, adds nothing itself; its question
        // types count through their own ticks.
        if (!key.is(NodeKey::Kind::QuestionType))
            continue;
        bool ok = false;
        const int type = key.id().toInt(&ok);
        if (!ok)
            continue;
        // The entry is created only after all the tests have passed, so no type appears in the
        // selection with an empty library list.
        QStringList &libraries = selection[type];
        if (!libraries.contains(key.libraryNo()))
            libraries << key.libraryNo();
    }
    return selection;
}

void frmExportQuestion::ExportQuestions()
{
    // The button is disabled during an export, but this method is public and can also be called
    // directly.
    if (m_Export.isRunning())
        return;
    const exchange::ExportSelection selection = chosenSelection();
    if (selection.empty()) {
        Prompt::information(modLanguage::GetMessageText(kName, QStringLiteral("NotTableInDocument")),
                            modLanguage::GetMessageText(QString(), QStringLiteral("InformationFormCaption")), this);
        return;
    }
    const QString file = Prompt::saveFile(modLanguage::GetMessageText(kName, QStringLiteral("SaveAsTitle")),
                                          QDir::home().filePath(modLanguage::GetFormCaption(kName) + QStringLiteral(".docx")),
                                          QStringLiteral("Word (*.docx)"), this);
    if (file.isEmpty())
        return;
    cmdExport->setEnabled(false);
    ProgressBar->setValue(0);
    lblProgressBar->clear();
    // A maximum of 0 leaves the bar's range as it was. The callback uses this window, which
    // closeEvent keeps open for as long as the export runs.
    const bool done = m_Export.ExportQuestion(selection, file, [this](int value, int maximum, const QString &label) {
        lblProgressBar->setText(label);
        if (maximum > 0)
            ProgressBar->setMaximum(maximum);
        ProgressBar->setValue(value);
        QCoreApplication::processEvents();
    }, this);
    cmdExport->setEnabled(true);
    // Both answers are needed: the success message and the opening of the file depend on a file
    // having been written.
    if (!done || !m_Export.wroteFile())
        return;
    // Fills the bar whatever value the last progress call reported.
    ProgressBar->setValue(ProgressBar->maximum());
    // Made absolute so that the opened URL and the message name the same full location.
    const QString path = QFileInfo(file).absoluteFilePath();
    AppUtilities::openUrl(QUrl::fromLocalFile(path));
    // The desktop may have no program for .docx: where the file went is said in every case.
    Prompt::information(modLanguage::GetMessageText(kName, QStringLiteral("ExportSaved")).arg(QDir::toNativeSeparators(path)),
                        modLanguage::GetMessageText(QString(), QStringLiteral("InformationFormCaption")), this);
}

void registerExportQuestionWindow()
{
    FormRegistry::instance().registerClass(kName, [] { return new frmExportQuestion(); });
}
