#pragma once
#include "FormRegistry.h"
#include "clsTestPaperExport.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// The paper export "导出窗体": the user checks the header values (paper name, builder, subject),
// picks one of the five paper formats and the questions or the answers; the document is then
// built, saved where the user says and opened in the desktop's word processor.
//
// The paper list opens it through the window registry with ShowMe("Export", {paper number,
// progress bar, percentage label}). Cancel (or the close box) writes nothing and keeps the
// dialog, with the user's choices of format and mode, for the next export; after OK it is
// unloaded, so the next export starts from the first format and the questions.
class frmExport : public QDialog, public ChildWindow {
    Q_OBJECT
public:
    explicit frmExport(QWidget *parent = nullptr);
    ~frmExport() override;

    // "Export" with the paper number and, optionally, a QProgressBar and a QLabel (as QObject
    // pointers) that show the progress. Always False.
    bool ShowMe(const QString &status, const QVariantList &params) override;

    // The whole export of one paper; the controls may be null.
    void ExportTestPaper(const QString &testPaperNo, QProgressBar *progressBar, QLabel *label);

    QGroupBox *fraExportConfig = nullptr;
    QLabel *lblTestPaperName = nullptr;
    QLineEdit *txtTestPaperName = nullptr;
    QLabel *lblBuilder = nullptr;
    QLineEdit *txtBuilder = nullptr;
    QLabel *lblSubject = nullptr;
    QLineEdit *txtSubject = nullptr;
    QLabel *lblPaperType = nullptr;
    QComboBox *cboPaperType = nullptr;
    QRadioButton *optQuestion = nullptr;
    QRadioButton *optAnswer = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    // The close box while the dialog is up cancels it (it stays loaded); a hidden dialog unloads.
    void closeEvent(QCloseEvent *event) override;

private:
    void InitForm();

    bool m_confirmed = false;   // OK pressed in the last showing
    bool m_asking = false;      // shown modally, waiting for the user
};

// Registers the export dialog with the window registry (the paper list enables its export key
// once it is there).
void registerPaperExportWindows();
