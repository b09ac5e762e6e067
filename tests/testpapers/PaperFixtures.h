/*
 * Inserts a paper header and its question rows with fixed dates, degree and library, so a test
 * names only the values it cares about, and counts rows with a query of the test's own. Header and
 * questions are tied by the paper number alone; addQuestion does not check that the header exists.
 */
#pragma once
// Papers and question rows written straight into the tables, as the composer would leave them.
#include "clsConnection.h"

#include <QSqlQuery>
#include <QString>

namespace PaperFixtures {

struct Paper {
    QString no;
    QString name;
    QString type = QStringLiteral("Exam");
    QString builder = QStringLiteral("teacher1");
    double total = 100;
    double pass = 60;
};

// The values are bound by position, so pass goes before total, the reverse of their order in the
// struct.
inline void addPaper(clsConnection &db, const Paper &p)
{
    db.exec(QStringLiteral("INSERT INTO t_TestPaper (TestPaperNo, TestPaperName, ValidTime, InvalidTime, PassScore, "
                           "TatolScore, Degree, BuildDate, Builder, Remark, TestPaperType, QuestionLibraryNo) "
                           "VALUES (?, ?, '2026-09-01 08:00:00', '2026-09-01 10:00:00', ?, ?, 2, '2026-08-20 00:00:00', "
                           "?, '', ?, '0001')"),
            {p.no, p.name, p.pass, p.total, p.builder, p.type});
}

inline void addQuestion(clsConnection &db, const QString &paper, const QString &questionNo, const QString &typeNo,
                        double score, int orderIndex, const QString &parentNode = QStringLiteral("0002"))
{
    db.exec(QStringLiteral("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, Degree, "
                           "QuestionLibraryNo, Score, QuestionPath, ParentNode, OrderIndex) VALUES (?, ?, ?, 2, '0001', ?, '', ?, ?)"),
            {paper, questionNo, typeNo, score, parentNode, orderIndex});
}

inline int count(clsConnection &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = db.exec(sql, params);
    // -1 means the query gave no row, which keeps it apart from a real count of 0.
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace PaperFixtures
