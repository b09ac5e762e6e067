#include "frmImportUser.h"

#include "AppContext.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "UserTreeSupport.h"
#include "modLanguage.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

const QString kName = QStringLiteral("frmImportUser");

QString text(const char *key)
{
    return modLanguage::GetMessageText(kName, QLatin1String(key));
}

} // namespace

frmImportUser::frmImportUser(QWidget *parent) : QWidget(parent)
{
    setObjectName(kName);
    setAttribute(Qt::WA_DeleteOnClose);
    trvGroup = new QTreeWidget(this);
    trvGroup->setObjectName(QStringLiteral("trvGroup"));
    trvGroup->setHeaderHidden(true);
    auto *lblImportFile = new QLabel(QStringLiteral("lblImportFile"), this);
    lblImportFile->setObjectName(QStringLiteral("lblImportFile"));
    txtImportFile = new QLineEdit(this);
    txtImportFile->setObjectName(QStringLiteral("txtImportFile"));
    cmdImportFile = new QPushButton(QStringLiteral("..."), this);
    cmdImportFile->setObjectName(QStringLiteral("cmdImportFile"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setValue(0);
    lblProgressBar = new QLabel(this);
    lblProgressBar->setObjectName(QStringLiteral("lblProgressBar"));
    cmdImport = new QPushButton(QStringLiteral("cmdImport"), this);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    cmdClose = new QPushButton(QStringLiteral("cmdClose"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    lblRemark = new QLabel(QStringLiteral("lblRemark"), this);
    lblRemark->setObjectName(QStringLiteral("lblRemark"));
    lblRemark->setWordWrap(true);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(lblImportFile);
    fileRow->addWidget(txtImportFile, 1);
    fileRow->addWidget(cmdImportFile);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdImport);
    buttons->addWidget(cmdClose);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(trvGroup, 1);
    layout->addLayout(fileRow);
    layout->addWidget(ProgressBar);
    layout->addWidget(lblProgressBar);
    layout->addLayout(buttons);
    layout->addWidget(lblRemark);

    connect(cmdImport, &QPushButton::clicked, this, &frmImportUser::ImportUsers);
    connect(cmdImportFile, &QPushButton::clicked, this, &frmImportUser::ChooseFile);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(trvGroup, &QTreeWidget::itemChanged, this, &frmImportUser::nodeTicked);

    setWindowTitle(modLanguage::GetFormCaption(kName));
    try {
        modLanguage::ApplyButtonTexts(this);
        modLanguage::ApplyLabelTexts(this);
    } catch (const std::exception &) {
    }
}

frmImportUser::~frmImportUser() = default;

bool frmImportUser::ShowMe(const QString &, const QVariantList &)
{
    show();
    activateWindow();
    m_ticking = true;
    buildCheckableGroupTree(trvGroup);
    m_ticking = false;
    return true;
}

void frmImportUser::nodeTicked(QTreeWidgetItem *item)
{
    if (m_ticking || item->checkState(0) != Qt::Checked)
        return;
    // One group at a time.
    m_ticking = true;
    for (QTreeWidgetItemIterator it(trvGroup); *it; ++it)
        if (*it != item && (*it)->checkState(0) != Qt::Unchecked)
            (*it)->setCheckState(0, Qt::Unchecked);
    m_ticking = false;
}

void frmImportUser::ChooseFile()
{
    const QString file = Prompt::openFile(modLanguage::GetFormCaption(kName), QString(),
                                          QStringLiteral("Word (*.docx)"), this);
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
    if (!QFileInfo(file).isFile()) {
        Prompt::information(text("FileMissing"), notice, this);
        return;
    }
    QTreeWidgetItem *chosen = nullptr;
    for (QTreeWidgetItemIterator it(trvGroup); *it && !chosen; ++it)
        if ((*it)->checkState(0) == Qt::Checked)
            chosen = *it;
    if (!chosen) {
        Prompt::information(text("NoGroupChosen"), notice, this);
        return;
    }
    const QString key = NavigationTree::nodeKey(chosen);
    const QString kind = nodeKindOf(key);
    if (kind == QLatin1String("root") || kind == QLatin1String("grade")) {
        Prompt::information(text("NotAClass"),
                            modLanguage::GetMessageText(QString(), QStringLiteral("InformationFormCaption")), this);
        return;
    }
    const QString group = nodeNumberOf(key).trimmed();
    if (const QString refusal = UserExchange::importRefusal(group); !refusal.isEmpty()) {
        Prompt::information(text(refusal.toLatin1().constData()), notice, this);
        return;
    }
    cmdImport->setEnabled(false);
    m_Import.ImportUser(group, file);
    cmdImport->setEnabled(true);
}
