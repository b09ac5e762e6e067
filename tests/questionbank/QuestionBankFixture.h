#pragma once
// The bank the question record and editor tests start from, on both engines: the program's texts,
// two teachers (张老师 000002, logged in as a teacher, and 李老师 000003), the library 0001 allowing
// every question type, and empty part buffers. The logged-in user is put back afterwards.
#include "BankSchemas.h"
#include "BankTestKit.h"
#include "QuestionParts.h"
#include "TestDatabase.h"

#include <QString>

class QuestionBankTest : public EngineTest {
protected:
    static inline const QString kLibrary = QStringLiteral("0001");

    void SetUp() override
    {
        startChineseTexts();
        registerBankSchemas();
        EngineTest::SetUp();
        m_savedLogin = SavedLogin();
        execOnAnother(database(), "INSERT INTO t_User (UserNo, LoginName, UserName) VALUES ('000002', 'zhang', '张老师')");
        execOnAnother(database(), "INSERT INTO t_User (UserNo, LoginName, UserName) VALUES ('000003', 'li', '李老师')");
        addAllTypesLibrary(database(), kLibrary);
        logInAs("zhang", "000002", 3);
        g_QuestionParts.clearAll();
    }
    void TearDown() override
    {
        m_savedLogin.restore();
        EngineTest::TearDown();
        endChineseTexts();
    }

    SavedLogin m_savedLogin;
};
