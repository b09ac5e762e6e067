/*
 * Imports the users of one file into one ticked group. Ticking an item clears the other ticks, so
 * the import command can take the first ticked item it meets as its target. That command checks,
 * in this order, the user's level, the file, the tick, the kind of node and the rules for the
 * group; the first check that fails shows its message and ends the command.
 */
#include "frmImportUser.h"

#include "AppContext.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "modLanguage.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

const QString kName = QStringLiteral("frmImportUser");

QString text(const char *key)
{
    return modLanguage::GetMessageText(kName, QLatin1String(key));
}

} // namespace

frmImportUser::frmImportUser(QWidget *parent) : UserExchangeWindow(kName, parent)
{
    auto *lblImportFile = new QLabel(QStringLiteral("lblImportFile"), this);
    lblImportFile->setObjectName(QStringLiteral("lblImportFile"));
    txtImportFile = new QLineEdit(this);
    txtImportFile->setObjectName(QStringLiteral("txtImportFile"));
    cmdImportFile = new QPushButton(QStringLiteral("..."), this);
    cmdImportFile->setObjectName(QStringLiteral("cmdImportFile"));
    cmdImport = new QPushButton(QStringLiteral("cmdImport"), this);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    lblRemark = new QLabel(QStringLiteral("lblRemark"), this);
    lblRemark->setObjectName(QStringLiteral("lblRemark"));
    lblRemark->setWordWrap(true);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(lblImportFile);
    fileRow->addWidget(txtImportFile, 1);
    fileRow->addWidget(cmdImportFile);
    connect(cmdImport, &QPushButton::clicked, this, &frmImportUser::ImportUsers);
    connect(cmdImportFile, &QPushButton::clicked, this, &frmImportUser::ChooseFile);
    finish(cmdImport, fileRow, lblRemark, LabelTexts::FromCatalogue);
}

frmImportUser::~frmImportUser() = default;

void frmImportUser::nodeTicked(QTreeWidgetItem *item)
{
    // Clearing a tick needs no work here, so the tree may end up with no tick at all; ImportUsers
    // answers that with a message.
    if (item->checkState(0) != Qt::Checked)
        return;
    // One group at a time.
    m_ticking = true;
    // Each cleared tick changes the tree again, so m_ticking stays set until the loop is through.
    for (QTreeWidgetItemIterator it(trvTree); *it; ++it)
        if (*it != item && (*it)->checkState(0) != Qt::Unchecked)
            (*it)->setCheckState(0, Qt::Unchecked);
    m_ticking = false;
}

void frmImportUser::ChooseFile()
{
    const QString file = Prompt::openFile(modLanguage::GetFormCaption(kName), QString(), text("FileFilter"), this);
    // An empty result leaves the path already in the box as it is.
    if (!file.isEmpty())
        txtImportFile->setText(file);
}

void frmImportUser::ImportUsers()
{
    const QString notice = text("NoticeCaption");
    if (g_CurrentUserLevel != 1 && g_CurrentUserLevel != 2) {
        Prompt::information(text("NoRightImport"), notice, this);
        return;
    }
    const QString file = txtImportFile->text().trimmed();
    if (file.isEmpty()) {
        Prompt::information(text("NoFile"), notice, this);
        return;
    }
    // isFile is false for a folder as well as for a path that does not exist, so both get this
    // message.
    if (!QFileInfo(file).isFile()) {
        Prompt::information(text("FileMissing"), notice, this);
        return;
    }
    QTreeWidgetItem *chosen = nullptr;
    for (QTreeWidgetItemIterator it(trvTree); *it && !chosen; ++it)
        if ((*it)->checkState(0) == Qt::Checked)
            chosen = *it;
    if (!chosen) {
        Prompt::information(text("NoGroupChosen"), notice, this);
        return;
    }
    const NodeKey key = NavigationTree::keyOf(chosen);
    if (key.is(NodeKey::Kind::Root) || key.is(NodeKey::Kind::Grade)) {
        Prompt::information(text("NotAClass"),
                            modLanguage::GetMessageText(QString(), QStringLiteral("InformationFormCaption")), this);
        return;
    }
    const QString group = key.part(1).trimmed();
    // The refusal is itself the key of the message to show, and an empty one lets the import go
    // ahead. The temporary made by toLatin1 lives to the end of the statement, so the pointer
    // stays valid inside text().
    if (const QString refusal = UserExchange::importRefusal(group); !refusal.isEmpty()) {
        Prompt::information(text(refusal.toLatin1().constData()), notice, this);
        return;
    }
    cmdImport->setEnabled(false);
    m_Import.ImportUser(group, file);
    cmdImport->setEnabled(true);
}
