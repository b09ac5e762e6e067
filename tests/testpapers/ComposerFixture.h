#pragma once
// A small question bank on both engines for the composer's tests: 数学 (0001, single choice) →
// 代数 (0002) → 方程 (0003, single and multiple choice), and 语文 (0004, true/false, no questions).
// 方程 holds ten single-choice questions S001-S010 (S004 with a picture) and two multiple-choice
// ones M001-M002; 数学 itself the single-choice questions S011-S013. Users "dean" (the current
// user, an administrator) and "teacher".
#include "AppContext.h"
#include "BankTestKit.h"
#include "CatalogueSchema.h"
#include "Clock.h"
#include "FoundationSchema.h"
#include "LibraryTypes.h"
#include "QuestionBankSchema.h"
#include "Schema.h"
#include "TestDatabase.h"
#include "TestPapersSchema.h"
#include "TextHelpers.h"
#include "UsersSchema.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QSqlQuery>
#include <QSqlRecord>

// The question tables with the columns the composer reads, for a program whose question bank does
// not register its question tables yet.
inline void registerQuestionTablesIfMissing()
{
    if (Schema::tableNames().contains(QStringLiteral("t_WebSingletonQuestion"), Qt::CaseInsensitive))
        return;
    QList<Schema::Table> tables;
    for (int type = 1; type <= 10; ++type) {
        const QString table = LibraryTypes::tableOfType(type);
        tables.append({table,
                       QStringLiteral("CREATE TABLE %1 (QuestionNo {VARCHAR(20)} NOT NULL PRIMARY KEY, "
                                      "ParentNode {VARCHAR(20)}, Degree {INT} NOT NULL DEFAULT 0, "
                                      "QuestionText {VARCHAR(8000)}, QuestionPicture {VARCHAR(255)})")
                           .arg(table),
                       {QStringLiteral("CREATE INDEX ix_%1_ParentNode ON %2 (ParentNode, QuestionNo)").arg(table.mid(2), table)},
                       {}});
    }
    Schema::registerModule(QStringLiteral("composer-test-questions"), 31, tables);
}

// Another workstation's open transaction, committed as soon as this workstation's save waits for
// it: on PostgreSQL once the save's transaction has begun (it then waits for a row the other
// holds), on SQLite at once (the save waits to begin while the other holds the writer's lock).
class CommitWhenWaitedFor {
public:
    CommitWhenWaitedFor(clsConnection &other, DbEngine engine) : m_other(other)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this, engine] {
            if (engine == DbEngine::SQLite || (g_Connection && g_Connection->inTransaction())) {
                m_timer.stop();
                m_other.CommitTransaction();
                m_committed = true;
            }
        });
        m_timer.start();
    }
    bool committed() const { return m_committed; }

private:
    clsConnection &m_other;
    QTimer m_timer;
    bool m_committed = false;
};

// A random source with a fixed seed for the length of a test.
class FixedRandom {
public:
    explicit FixedRandom(quint32 seed) : m_gen(seed)
    {
        Random::setSource([this] { return m_gen.generateDouble(); });
    }
    ~FixedRandom() { Random::setSource(nullptr); }

private:
    QRandomGenerator m_gen;
};

class ComposerBankTest : public EngineTest {
protected:
    void SetUp() override
    {
        startChineseTexts();
        registerFoundationSchema();
        registerUsersSchema();
        registerQuestionBankSchema();
        registerQuestionTablesIfMissing();
        registerCatalogueSchema();
        registerTestPapersSchema();
        EngineTest::SetUp();
        m_level = g_CurrentUserLevel;
        m_login = g_CurrentLoginName;
        g_CurrentUserLevel = 2;
        g_CurrentLoginName = "dean";
        seedBank();
    }
    void TearDown() override
    {
        resetEngine();
        g_CurrentUserLevel = m_level;
        g_CurrentLoginName = m_login;
        EngineTest::TearDown();
        endChineseTexts();
    }

    void exec(const QString &sql, const QVariantList &params = {})
    {
        clsConnection &c = database().connection();
        c.OpenConnection();
        c.exec(sql, params);
        c.CloseConnection();
    }
    QString scalar(const QString &sql, const QVariantList &params = {})
    {
        clsConnection &c = database().connection();
        c.OpenConnection();
        QSqlQuery q = c.exec(sql, params);
        const QString v = q.next() ? NzText(q.value(0)) : QStringLiteral("<none>");
        c.CloseConnection();
        return v;
    }
    QList<QStringList> rows(const QString &sql, const QVariantList &params = {})
    {
        clsConnection &c = database().connection();
        c.OpenConnection();
        QSqlQuery q = c.exec(sql, params);
        QList<QStringList> out;
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << NzText(q.value(i));
            out << r;
        }
        c.CloseConnection();
        return out;
    }

    void library(const QString &no, const QString &name, int level, const QString &parent, const QString &types)
    {
        exec("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode, "
             "ContainQuestionType) VALUES (?, ?, ?, ?, ?)",
             {no, name, level, parent, types});
    }
    void question(const QString &table, const QString &no, const QString &chapter, const QString &picture = QString())
    {
        exec(QStringLiteral("INSERT INTO %1 (QuestionNo, ParentNode, QuestionText, QuestionPicture) VALUES (?, ?, ?, ?)")
                 .arg(table),
             {no, chapter, "题目" + no, picture.isEmpty() ? QVariant() : QVariant(picture)});
    }

    // 数学 (0001, single choice) → 代数 (0002) → 方程 (0003, single and multiple choice); 语文
    // (0004, true/false, no questions). 方程 holds ten single-choice questions (one with a picture)
    // and two multiple-choice ones; 数学 itself three single-choice ones.
    void seedBank()
    {
        library("0001", "数学", 2, "0", ",1");
        library("0002", "代数", 3, "0001", ",");
        library("0003", "方程", 4, "0002", ",1,2");
        library("0004", "语文", 2, "0", ",3");
        for (int i = 1; i <= 10; ++i)
            question("t_WebSingletonQuestion", QString("S%1").arg(i, 3, 10, QChar('0')), "0003",
                     i == 4 ? "pic.png" : QString());
        for (int i = 11; i <= 13; ++i)
            question("t_WebSingletonQuestion", QString("S%1").arg(i, 3, 10, QChar('0')), "0001");
        question("t_WebMultiQuestion", "M001", "0003");
        question("t_WebMultiQuestion", "M002", "0003");
        exec("INSERT INTO t_User (UserNo, UserName, LoginName) VALUES ('0009', 'Teacher', 'teacher')");
        exec("INSERT INTO t_User (UserNo, UserName, LoginName) VALUES ('0008', 'Dean', 'dean')");
    }
    // Difficulty, knowledge point and ability of the questions, and the two catalogues: 方程, 函数,
    // 几何 (no question) and O'Brien (one question names it in other letter case); abilities 理解
    // and 应用. S009 has the degree 11 (no band), S010 neither knowledge point nor ability.
    void seedRates()
    {
        const QStringList points = {"方程", "函数", "几何", "O'Brien"};
        for (int i = 0; i < points.size(); ++i)
            exec("INSERT INTO t_Knowledge (KnowledgeNo, KnowledgeName) VALUES (?, ?)",
                 {QString("K%1").arg(i + 1, 2, 10, QChar('0')), points[i]});
        exec("INSERT INTO t_Ability (AbilityNo, AbilityName) VALUES ('A01', '理解')");
        exec("INSERT INTO t_Ability (AbilityNo, AbilityName) VALUES ('A02', '应用')");
        struct Q {
            const char *table, *no;
            int degree;
            QVariant kind, ability;
        } questions[] = {
            {"t_WebSingletonQuestion", "S001", 0, "方程", "理解"}, {"t_WebSingletonQuestion", "S002", 1, "方程", "理解"},
            {"t_WebSingletonQuestion", "S003", 2, "方程", "应用"}, {"t_WebSingletonQuestion", "S004", 3, "函数", "理解"},
            {"t_WebSingletonQuestion", "S005", 5, "函数", "应用"}, {"t_WebSingletonQuestion", "S006", 7, "方程", "应用"},
            {"t_WebSingletonQuestion", "S007", 8, "函数", "理解"}, {"t_WebSingletonQuestion", "S008", 10, "o'brien", "理解"},
            {"t_WebSingletonQuestion", "S009", 11, "方程", "理解"}, {"t_WebSingletonQuestion", "S010", 4, {}, {}},
            {"t_WebSingletonQuestion", "S011", 0, "函数", "应用"}, {"t_WebSingletonQuestion", "S012", 9, "方程", "应用"},
            {"t_WebSingletonQuestion", "S013", 2, "函数", "理解"}, {"t_WebMultiQuestion", "M001", 9, "方程", "理解"},
            {"t_WebMultiQuestion", "M002", 0, "函数", "应用"},
        };
        for (const Q &q : questions)
            exec(QStringLiteral("UPDATE %1 SET Degree = ?, ContentKind = ?, Ability = ? WHERE QuestionNo = ?").arg(q.table),
                 {q.degree, q.kind, q.ability, q.no});
    }
    virtual void resetEngine() {}

    int m_level = 0;
    QString m_login;
};
