#pragma once
#include "RightsWindow.h"

class clsUseGroup;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The user groups: the list of all groups and, on the Detail page, one group's number, name,
// remark, kind (grade, class, or the built-in teacher and system management groups) and, for a
// class, its grade and its students, moved in from the students that belong to no group.
// Anyone may browse; new, save and delete need user level 1 or 2, "001" opens for level 1 only
// and "002" for levels 1 and 2, and neither is ever deleted.
class frmUserGroup : public RightsWindow {
    Q_OBJECT
public:
    explicit frmUserGroup(QWidget *parent = nullptr);

    // "List", "New" (params[0]: the GroupNo of a grade, or ""), "Modify" (params[0]: a GroupNo,
    // optional), "Delete" (params[0], optional: the GroupNo to delete), "Query". False when "List" was stopped by the save question.
    bool ShowMe(const QString &status, const QVariantList &params) override;

    // Look-ups of t_UserGroup by value ("" when no row matches).
    QString GetGroupNameByGroupNo(const QString &strGroupNo);
    QString GetGroupNameByGroupName(const QString &strGroupName);
    QString GetGroupNoByGroupName(const QString &strGroupName);

    clsUseGroup *m_UserGroup = nullptr;
    QLineEdit *txtGroupNo = nullptr;
    QLineEdit *txtGroupName = nullptr;
    QPlainTextEdit *txtRemark = nullptr;
    QRadioButton *optGrade = nullptr;
    QRadioButton *optClass = nullptr;
    QRadioButton *optTeacher = nullptr;
    QRadioButton *optSystem = nullptr;
    QGroupBox *fraClassProperty = nullptr;
    QLineEdit *txtGrade = nullptr;
    QPushButton *cmdGrade = nullptr;
    QListWidget *lstAllStudent = nullptr;
    QListWidget *lstContainStudent = nullptr;
    QPushButton *cmdRightMoveOne = nullptr;
    QPushButton *cmdRightMoveAll = nullptr;
    QPushButton *cmdLeftMoveOne = nullptr;
    QPushButton *cmdLeftMoveAll = nullptr;
    // The grade picker's choice, as the "..." button applies it.
    void chooseGrade(const QString &gradeName);

protected:
    void NewCommand() override;
    void DeleteCommand() override;
    void ShowRecord() override;
    bool mayOpenRecord() override;
    bool SaveData() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool levelMayChange() const;
    bool NewGroup();
    // Makes the group with this number the list's current row (reloading the whole list when the
    // rows shown lack it); false when there is no such group.
    bool selectGroup(const QString &groupNo);
    void UpdateContainStudent();
    void moveStudents(QListWidget *from, QListWidget *to, bool all);
    void gradeClicked();
    void classClicked();
    void pickGrade();
    void showFailure(const QString &routine, const std::exception &e);

    bool m_filling = false;
};
