/*
 * Runs the export of one paper around a modal dialog, from reading its header to opening the
 * finished Word file. ShowMe unpacks the caller's parameters and hands them to ExportTestPaper,
 * which fills the fields, runs the dialog with exec and then builds and writes the document. Two
 * flags link the dialog to that method: m_confirmed tells it whether OK ended the dialog, and
 * m_asking tells closeEvent whether exec is still waiting. The header has to be read before the
 * dialog is shown, and the user's choices are copied out of the controls before the document is
 * built.
 */
#include "frmExport.h"

#include "AppUtilities.h"
#include "DbError.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "modLanguage.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

namespace {

// The same string is the object name, the text group for language lookups and the key in the
// window registry.
const QString kName = QStringLiteral("frmExport");

QString text(const char *key)
{
    return modLanguage::GetMessageText(kName, QLatin1String(key));
}

// A paper name as a file name: the characters no file name may hold become blanks.
QString fileNameOf(const QString &paperName)
{
    // For example "A/B: test?" turns into "A B  test ", and the second trim takes off the blank
    // left by the question mark.
    QString name = paperName.trimmed();
    for (QChar &c : name)
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char(' ');
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("TestPaper") : name;
}

// Hands the widget back with its own type, so that creating, naming and storing it fit in one
// expression.
template <class T>
T *named(const char *name, T *widget)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

frmExport::frmExport(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(kName);
    setWindowTitle(QStringLiteral("Export TestPaper"));
    setModal(true);

    fraExportConfig = named("fraExportConfig", new QGroupBox(QStringLiteral("fraExportConfig"), this));
    auto *form = new QFormLayout(fraExportConfig);
    // Takes the label by reference because it fills the member itself. The control's name is only
    // a first text, until InitForm applies the language.
    const auto row = [&](QLabel *&label, const char *labelName, QWidget *field) {
        label = named(labelName, new QLabel(QString::fromLatin1(labelName), fraExportConfig));
        label->setBuddy(field);
        form->addRow(label, field);
    };
    txtTestPaperName = named("txtTestPaperName", new QLineEdit(fraExportConfig));
    txtBuilder = named("txtBuilder", new QLineEdit(fraExportConfig));
    txtSubject = named("txtSubject", new QLineEdit(fraExportConfig));
    cboPaperType = named("cboPaperType", new QComboBox(fraExportConfig));
    cboPaperType->setEditable(false);
    row(lblTestPaperName, "lblTestPaperName", txtTestPaperName);
    row(lblBuilder, "lblBuilder", txtBuilder);
    row(lblSubject, "lblSubject", txtSubject);
    row(lblPaperType, "lblPaperType", cboPaperType);

    optQuestion = named("optQuestion", new QRadioButton(text("optQuestion"), this));
    optAnswer = named("optAnswer", new QRadioButton(text("optAnswer"), this));
    optQuestion->setChecked(true);
    auto *options = new QHBoxLayout;
    options->addWidget(optQuestion);
    options->addWidget(optAnswer);

    Label1 = named("Label1", new QLabel(text("Label1"), this));
    Label1->setWordWrap(true);
    Label1->setStyleSheet(QStringLiteral("color: #FF8080; background: transparent;"));

    cmdOK = named("cmdOK", new QPushButton(QStringLiteral("cmdOK"), this));
    cmdOK->setDefault(true);
    cmdCancel = named("cmdCancel", new QPushButton(QStringLiteral("cmdCancel"), this));
    // An auto-default button becomes the dialog's default when it gets the focus; this keeps Enter
    // from moving over to Cancel that way.
    cmdCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addSpacing(24);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraExportConfig);
    layout->addLayout(options);
    layout->addWidget(Label1);
    layout->addLayout(buttons);

    // The flag is set before accept(), which ends exec. Reject never touches it, so it stays false
    // there.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        m_confirmed = true;
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The texts have to be in place before the size is fixed, since sizeHint() depends on them.
    InitForm();
    // 4365 x 3495 twips, or what the texts need when that is more.
    const QSize designed(TwipsToPixels(4365), TwipsToPixels(3495));
    // Width and height are compared separately: a designed 291 x 233 with a hint of 320 x 200
    // gives 320 x 233.
    setFixedSize(designed.expandedTo(sizeHint()));
}

frmExport::~frmExport() = default;

void frmExport::InitForm()
{
    setWindowTitle(modLanguage::GetFormCaption(kName));
    // Swallows a standard exception from one text pass so that the passes after it still run.
    const auto attempt = [](const std::function<void()> &apply) {
        try {
            apply();
        } catch (const std::exception &) {
        }
    };
    attempt([this] { modLanguage::ApplyLabelTexts(this); });
    attempt([this] { modLanguage::ApplyButtonTexts(this); });
    attempt([this] { modLanguage::ApplyFrameTexts(this); });
    attempt([this] { modLanguage::FillComboTexts(this); });
    // The two options and the notice in the workstation's script.
    optQuestion->setText(text("optQuestion"));
    optAnswer->setText(text("optAnswer"));
    Label1->setText(text("Label1"));
}

// The result is False whether or not an export ran, so a caller cannot read success from it.
bool frmExport::ShowMe(const QString &status, const QVariantList &params)
{
    if (status.compare(QLatin1String("Export"), Qt::CaseInsensitive) != 0 || params.isEmpty())
        return false;
    // value() past the end of the list gives an invalid QVariant, which ends up as a null pointer
    // here. A caller may thus pass the paper number alone and get an export without progress
    // display.
    auto *bar = qobject_cast<QProgressBar *>(params.value(1).value<QObject *>());
    auto *label = qobject_cast<QLabel *>(params.value(2).value<QObject *>());
    ExportTestPaper(params.first().toString(), bar, label);
    return false;
}

// Returns before the Unload guard exists leave the dialog loaded; every way out after it unloads
// the dialog.
void frmExport::ExportTestPaper(const QString &testPaperNo, QProgressBar *progressBar, QLabel *label)
{
    const QString title = text("ExportCaption");
    clsTestPaperExport engine;

    clsTestPaperExport::Header header;
    try {
        header = engine.ReadHeader(testPaperNo);
    } catch (const DbError &e) {
        Prompt::information(text("ExportFailed").arg(e.description()), title);
        return;
    }
    if (!header.found) {
        Prompt::information(text("TestPaperMissing"), title);
        return;
    }
    txtTestPaperName->setText(header.testPaperName);
    txtBuilder->setText(header.builder);
    txtSubject->setText(header.subject);

    // Cleared before each showing, so that Cancel or the close box cannot be taken for an earlier
    // OK.
    m_confirmed = false;
    txtTestPaperName->setFocus();
    // The registry's windows are deleted when they close; a dialog that QDialog::exec would
    // delete on its way out is kept for the export and for the next one.
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_asking = true;
    exec();
    m_asking = false;
    // Put back before the answer is tested, so that both outcomes leave the attribute as it was
    // found.
    setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    if (!m_confirmed)
        return;   // the dialog stays, hidden, with the user's format and mode

    clsTestPaperExport::Choices choices;
    choices.testPaperName = txtTestPaperName->text();
    choices.builder = txtBuilder->text();
    choices.subject = txtSubject->text();
    choices.paperType = cboPaperType->currentIndex();
    // The two options share a parent and exclude each other, so testing one of them is enough.
    choices.answers = !optQuestion->isChecked();
    // Confirmed once, the dialog goes when the export is over: the next one starts afresh.
    struct Unload {
        frmExport *dialog;
        ~Unload()
        {
            if (!FormRegistry::instance().unload(dialog))
                dialog->close();
        }
    } unload{this};

    QString path = Prompt::saveFile(text("SaveAsTitle"), QDir::home().filePath(fileNameOf(header.testPaperName) + QStringLiteral(".docx")),
                                    QStringLiteral("Word (*.docx)"));
    if (path.isEmpty())
        return;
    // "Quiz.v2" becomes "Quiz.v2.docx", while "Quiz.DOCX" is kept as typed.
    if (!path.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive))
        path += QStringLiteral(".docx");

    // Either control may be null. The maximum is at least 1 because a range of 0 to 0 turns a
    // QProgressBar into a busy indicator. The percentage is cut to a whole number: 3 of 8 shows
    // 37%.
    const auto progress = [progressBar, label](int value, int maximum) {
        if (progressBar) {
            progressBar->setMaximum(qMax(1, maximum));
            progressBar->setValue(value);
        }
        if (label)
            label->setText(QString::number(maximum > 0 ? value * 100 / maximum : 0) + QLatin1Char('%'));
        // The export runs on this thread, so the controls are repainted during the work only
        // because events are let through here.
        QCoreApplication::processEvents();
    };
    try {
        // The document is complete in memory before WriteDocument gets the path, so an error while
        // building it comes before that call.
        const docx::Document document = engine.ExportTestPaper(testPaperNo, choices, progress);
        clsTestPaperExport::WriteDocument(document, path);
    } catch (const TestPaperExportError &e) {
        Prompt::information(e.message(), title);
        return;
    }
    // The desktop may start its opener and still show nothing (no program for .docx): where the
    // paper went is said either way.
    const bool opened = AppUtilities::openUrl(QUrl::fromLocalFile(path));
    Prompt::information(text(opened ? "ExportSaved" : "ExportNotOpened").arg(QDir::toNativeSeparators(path)), title);
}

// While exec is waiting, the close box becomes a reject(): exec returns with m_confirmed still
// false, and the window itself is not closed.
void frmExport::closeEvent(QCloseEvent *event)
{
    if (m_asking) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

void registerPaperExportWindows()
{
    FormRegistry::instance().registerClass(kName, [] { return new frmExport(); });
}
