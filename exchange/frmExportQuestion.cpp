/*
 * A window with a tree of question types, where the ticked ones are written to a Word document.
 * ShowMe fills the tree, chosenSelection turns the ticks into a selection, and ExportQuestions
 * asks for a file and gives both to m_Export. The export reports progress through a callback that
 * also handles waiting events, so the user can click while it runs. For that reason both
 * closeEvent and ExportQuestions ask m_Export.isRunning first.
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
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kName = QStringLiteral("frmExportQuestion");

} // namespace

frmExportQuestion::frmExportQuestion(QWidget *parent) : QWidget(parent)
{
    setObjectName(kName);
    // Closing the window also deletes it, so pointers to it must not be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    trvQuestionLibrary = new QTreeWidget(this);
    trvQuestionLibrary->setObjectName(QStringLiteral("trvQuestionLibrary"));
    trvQuestionLibrary->setHeaderHidden(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setValue(0);
    lblProgressBar = new QLabel(this);
    lblProgressBar->setObjectName(QStringLiteral("lblProgressBar"));
    cmdExport = new QPushButton(QStringLiteral("&Export"), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdClose);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(trvQuestionLibrary, 1);
    layout->addWidget(ProgressBar);
    layout->addWidget(lblProgressBar);
    layout->addLayout(buttons);

    connect(cmdExport, &QPushButton::clicked, this, &frmExportQuestion::ExportQuestions);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(trvQuestionLibrary, &QTreeWidget::itemChanged, this, &NavigationTree::followTick);

    setWindowTitle(modLanguage::GetFormCaption(kName));
    // If the texts cannot be applied, the buttons keep those set above and the window still opens.
    try {
        modLanguage::ApplyButtonTexts(this);
    } catch (const std::exception &) {
    }
}

frmExportQuestion::~frmExportQuestion() = default;

void frmExportQuestion::closeEvent(QCloseEvent *event)
{
    // The running export is a member of this window and reports to its widgets, so the window has
    // to outlive it.
    if (m_Export.isRunning()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool frmExportQuestion::ShowMe(const QString &, const QVariantList &)
{
    show();
    activateWindow();
    {
        // Keeps itemChanged, and with it followTick, from running for nodes while the tree is
        // being built. The block ends with this scope, so later ticks are followed.
        const QSignalBlocker quiet(trvQuestionLibrary);
        modNavigation::BuildNavigationTree(trvQuestionLibrary, true, true, false);
    }
    NavigationTree::makeCheckable(trvQuestionLibrary);
    return true;
}

exchange::ExportSelection frmExportQuestion::chosenSelection() const
{
    exchange::ExportSelection selection;
    for (QTreeWidgetItemIterator it(trvQuestionLibrary); *it; ++it) {
        // A partly ticked parent is passed over too; its ticked children come up on their own.
        if ((*it)->checkState(0) != Qt::Checked)
            continue;
        // "QuestionType_<library>_<type>_<level>"
        const QStringList parts = NavigationTree::nodeKey(*it).split(QLatin1Char('_'));
        // The level is not used: "QuestionType_3_12_1" and "QuestionType_3_12_2" both mean library
        // "3" under type 12, which is entered once.
        if (parts.size() < 3 || parts[0].compare(QLatin1String("QuestionType"), Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const int type = parts[2].toInt(&ok);
        if (!ok)
            continue;
        // Adds the type if it is new, so it comes after all checks: an entry without libraries
        // would make the selection look filled.
        QStringList &libraries = selection[type];
        if (!libraries.contains(parts[1]))
            libraries << parts[1];
    }
    return selection;
}

void frmExportQuestion::ExportQuestions()
{
    // A call can arrive during an export, through processEvents below.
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
    const bool done = m_Export.ExportQuestion(selection, file, [this](int value, int maximum, const QString &label) {
        lblProgressBar->setText(label);
        // The maximum is set before the value because QProgressBar ignores a value outside its
        // range: 150 of 300 would be lost while the maximum is 100. With 0 the old range stays.
        if (maximum > 0)
            ProgressBar->setMaximum(maximum);
        ProgressBar->setValue(value);
        QCoreApplication::processEvents();
    }, this);
    cmdExport->setEnabled(true);
    if (done && m_Export.wroteFile())
        AppUtilities::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

void registerExportQuestionWindow()
{
    // The window is created without a parent and deletes itself when closed.
    FormRegistry::instance().registerClass(kName, [] { return new frmExportQuestion(); });
}
