/*
 * Turns the ticks in the tree into a list of group numbers and writes the members of those groups
 * to a Word file the user picks. The command passes three checks first: something must be ticked,
 * the groups must not be refused, and a file name must be given. Then the export runs in one
 * blocking call, while a callback moves the progress bar and lets the window handle events.
 */
#include "frmExportUser.h"

#include "AppContext.h"
#include "AppUtilities.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "modLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

namespace {

const QString kName = QStringLiteral("frmExportUser");

} // namespace

frmExportUser::frmExportUser(QWidget *parent) : UserExchangeWindow(kName, parent)
{
    cmdExport = new QPushButton(QStringLiteral("&Export"), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    connect(cmdExport, &QPushButton::clicked, this, &frmExportUser::ExportUsers);
    finish(cmdExport, nullptr, nullptr, LabelTexts::Own);
}

frmExportUser::~frmExportUser() = default;

void frmExportUser::nodeTicked(QTreeWidgetItem *item)
{
    NavigationTree::followTick(item);
}

QStringList frmExportUser::chosenGroups() const
{
    QStringList groups;
    for (QTreeWidgetItemIterator it(trvTree); *it; ++it) {
        // A ticked grade passes this test but adds nothing below; its ticked classes are visited
        // as items of their own.
        if ((*it)->checkState(0) != Qt::Checked)
            continue;
        const NodeKey key = NavigationTree::keyOf(*it);
        if (key.is(NodeKey::Kind::Class) || key.is(NodeKey::Kind::UserGroup))
            groups << key.id();
    }
    return groups;
}

void frmExportUser::ExportUsers()
{
    // The progress callback lets events through, so this can be called again while an export is
    // still running.
    if (m_Export.isRunning())
        return;
    const QString notice = modLanguage::GetMessageText(QStringLiteral("frmImportUser"), QStringLiteral("NoticeCaption"));
    const QStringList groups = chosenGroups();
    if (groups.isEmpty()) {
        Prompt::information(modLanguage::GetMessageText(kName, QStringLiteral("NothingChosen")), notice, this);
        return;
    }
    if (const QString refusal = UserExchange::exportRefusal(groups); !refusal.isEmpty()) {
        Prompt::information(modLanguage::GetMessageText(kName, refusal), notice, this);
        return;
    }
    const QString file = Prompt::saveFile(modLanguage::GetMessageText(kName, QStringLiteral("SaveAsTitle")),
                                          QDir::home().filePath(modLanguage::GetFormCaption(kName) + ".docx"),
                                          QStringLiteral("Word (*.docx)"), this);
    if (file.isEmpty())
        return;
    cmdExport->setEnabled(false);
    // Back to zero before the run, because the value is read afterwards to tell whether anything
    // was written.
    ProgressBar->setValue(0);
    const bool done = m_Export.ExportUser(groups, file, [this](int written, int total, const QString &label) {
        ProgressBar->setMaximum(total);
        ProgressBar->setValue(written);
        lblProgressBar->setText(label);
        QCoreApplication::processEvents();
    });
    cmdExport->setEnabled(true);
    if (done && ProgressBar->value() > 0)
        AppUtilities::openUrl(QUrl::fromLocalFile(file));
}
