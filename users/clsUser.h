#pragma once
#include <QObject>
#include <QString>

class clsQueryDataAccess;

// The record class of user accounts (t_User). For now it carries the log-in check; the record
// members of the user window join it.
class clsUser : public QObject {
    Q_OBJECT
public:
    explicit clsUser(QObject *parent = nullptr);
    ~clsUser() override;

    // The log-in check. True when a valid (State true) t_User row has this log-in name (letter case
    // not counting) and this password (exactly) and the user is not a student; then
    // g_CurrentUserNo, g_CurrentLoginName (the name as passed) and g_CurrentUserLevel are set.
    //   no such account, wrong password, account not valid: False; number and name become "",
    //                                                       the level keeps its value
    //   a student or a user without a type row:             False; number, name and level 4 are set
    // Levels: 1 when the user number reads as the number 1, else from the first three characters of
    // the trimmed type code: 100 administrator (2), 10 teacher (3), anything else 4.
    // A password still stored as typed (an earlier database) is replaced by its hash when it matches.
    // Errors are shown through modLanguage::ShowErrorMessage and give False, the globals unchanged.
    // Opens and closes the shared connection itself.
    bool Login(const QString &strLoginName, const QString &strPassword);

private:
    void disconnectQuietly();

    clsQueryDataAccess *m_Query;   // the class's look-ups (a child object)
};
