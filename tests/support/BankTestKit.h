#pragma once
// What the question-bank, paper and exchange fixtures share: the program's texts as on a Simplified
// Chinese system, the logged-in user put back after a test, and the one library that allows every
// question type. Statements on a second connection (execOnAnother, scalarOnAnother) come from
// TestDatabase.h.
#include "AppContext.h"
#include "CodePage.h"
#include "Numbering.h"
#include "TestDatabase.h"
#include "modLanguage.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>

// The texts and messages of a Simplified Chinese system (code page 936); endChineseTexts() puts the
// code page back.
inline void startChineseTexts()
{
    CodePage::setSource([] { return 936; });
    modLanguage::InitLanguage();
    modLanguage::InstallMessageSource();
}
inline void endChineseTexts() { CodePage::setSource({}); }

// The logged-in user as the test found it; restore() puts it back.
struct SavedLogin {
    QString name = g_CurrentLoginName;
    QString no = g_CurrentUserNo;
    int level = g_CurrentUserLevel;
    void restore() const
    {
        g_CurrentLoginName = name;
        g_CurrentUserNo = no;
        g_CurrentUserLevel = level;
    }
};

inline void logInAs(const QString &name, const QString &no, int level)
{
    g_CurrentLoginName = name;
    g_CurrentUserNo = no;
    g_CurrentUserLevel = level;
}

// 初一数学 at the top of the library tree, allowing all ten question types.
inline void addAllTypesLibrary(const TestDatabase &db, const QString &no)
{
    execOnAnother(db,
                  "INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ContainQuestionType, "
                  "ParentNode, RootNode) VALUES (?, '初一数学', 2, ',1,2,3,4,5,6,7,8,9,10', '0', ?)",
                  {no, no});
}

// Another workstation holding a table's numbering row in its open transaction, until release() or
// the end of the scope.
class HeldNumberingRow {
public:
    HeldNumberingRow(const TestDatabase &db, const QString &table) : m_other(db.openAnother())
    {
        clsConnection *mine = g_Connection;
        g_Connection = m_other.get();
        EXPECT_EQ(m_other->OpenConnection(), QString());
        m_other->BeginTransaction();
        Numbering::Lock lock;
        m_held = Numbering::LockRecordEx(lock, table, 1);
        g_Connection = mine;
    }
    ~HeldNumberingRow() { release(); }
    HeldNumberingRow(const HeldNumberingRow &) = delete;
    HeldNumberingRow &operator=(const HeldNumberingRow &) = delete;

    bool held() const { return m_held; }
    void release()
    {
        if (!m_other)
            return;
        clsConnection *mine = g_Connection;
        g_Connection = m_other.get();
        m_other->RollbackTransaction();
        m_other->CloseConnection();
        g_Connection = mine;
        m_other.reset();
    }

private:
    std::unique_ptr<clsConnection> m_other;
    bool m_held = false;
};
