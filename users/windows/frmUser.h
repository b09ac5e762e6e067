#pragma once
#include "RightsWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class clsUser;

// The user accounts: every user (or the members of one group) in the list, one user's fields,
// type and state on the Detail page. The level rules are the record class's; the window adds
// the refusals' messages before it asks, and enables only the types the current user may give.
class frmUser : public RightsWindow {
    Q_OBJECT
public:
    explicit frmUser(QWidget *parent = nullptr);
    ~frmUser() override;

    // "List" [group number], "New" [group number], "Modify", "Delete", "Query".
    bool ShowMe(const QString &status, const QVariantList &params) override;
    void selectPage(int index) override;
    bool SaveData() override;

    QString groupFilter() const { return m_groupFilter; }

    clsUser *m_User = nullptr;
    QLineEdit *txtUserNo = nullptr;
    QLineEdit *txtUserName = nullptr;
    QLineEdit *txtLoginName = nullptr;
    QLineEdit *txtPassword = nullptr;
    QLineEdit *txtRepeatPassword = nullptr;
    QPlainTextEdit *txtRemark = nullptr;
    QGroupBox *Frame2 = nullptr;
    QRadioButton *optUserType[3] = {nullptr, nullptr, nullptr};   // 0 student, 1 administrator, 2 teacher
    QCheckBox *chkState = nullptr;
    QLineEdit *txtSchoolNo = nullptr;
    QComboBox *cboSex = nullptr;
    QLineEdit *txtAge = nullptr;
    QLineEdit *txtContact = nullptr;
    QPlainTextEdit *txtAddress = nullptr;
    QLineEdit *txtPostcode = nullptr;
    QLineEdit *txtTelephone = nullptr;
    QLineEdit *txtEMail = nullptr;
    // Never shown: the user's groups. The rights page behind the hidden third header shows the
    // rights grids of a new user, filled from the group ticked in the group list.
    QListWidget *lstGroupList = nullptr;

protected:
    void BindGrid() override;
    void NewCommand() override;
    void DeleteCommand() override;
    void ShowRecord() override;

private:
    void showRefusal(const QString &key, bool critical = false);
    void typeClicked(int option);
    void groupTicked(QListWidgetItem *item);
    void bindRights();
    bool newUser();

    QString m_groupFilter;
    bool m_filling = false;
    bool m_columnsSet = false;
};
