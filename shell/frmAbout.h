#pragma once
#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

// The installation's contact texts for the About box: Config.ini, section About, keys EMail,
// Telephone, Community, Notice1 and Notice2 (empty unless set at installation).
struct AboutTexts {
    QString eMail;
    QString telephone;
    QString community;
    QString notice1;
    QString notice2;
    static AboutTexts fromConfig();
};

// Finds and starts the system's information tool for the About box: the program named in
// Config.ini (section About, key SysInfoProgram) when set, otherwise a system-information program
// found on the search path. False, with nothing started, when there is none or it would not start.
namespace SystemInformation {
QString FindTool();
bool Start();
} // namespace SystemInformation

// The About box: the program's icon and title, the contact address as a link, the contact and
// notice lines of the installation, the program's version, and the OK and system-information
// buttons.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    QLabel *lblEMail() const { return m_lblEMail; }
    QFrame *tdbcEMail() const { return m_tdbcEMail; }
    // The colour the link shows now.
    QColor linkColour() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setLinkColour(const QColor &colour);
    void openMail();
    void showSystemInformation();

    AboutTexts m_texts;
    QLabel *m_lblEMail = nullptr;
    QFrame *m_tdbcEMail = nullptr;
};
