#include "TestPapersSchema.h"

#include "Schema.h"

void registerTestPapersSchema()
{
    // Validity times and the build date are the foundation's one date-time text
    // ("yyyy-MM-dd HH:mm:ss"), whatever the workstation's locale. Scores keep their fractions: a
    // rate-mode save writes a summed score that can have one.
    Schema::Table paper{
        QStringLiteral("t_TestPaper"),
        QStringLiteral("CREATE TABLE t_TestPaper ("
                       "GUID {GUID}, "
                       "TestPaperNo {VARCHAR(20)} NOT NULL PRIMARY KEY CHECK (TestPaperNo <> ''), "
                       "TestPaperName {VARCHAR(50)} NOT NULL CHECK (TestPaperName <> ''), "
                       "ValidTime {DATETIME}, "
                       "InvalidTime {DATETIME}, "
                       "PassScore {FLOAT} NOT NULL DEFAULT 0, "
                       "TatolScore {FLOAT} NOT NULL DEFAULT 0, "
                       "Degree {INT} NOT NULL DEFAULT 0, "
                       "BuildDate {DATETIME}, "
                       "Builder {VARCHAR(50)}, "
                       "Remark {VARCHAR(150)}, "
                       "TestPaperType {VARCHAR(20)}, "
                       "QuestionLibraryNo {VARCHAR(20)})"),
        {QStringLiteral("CREATE INDEX ix_TestPaper_Type ON t_TestPaper (TestPaperType)"),
         QStringLiteral("CREATE INDEX ix_TestPaper_Builder ON t_TestPaper (Builder)")},
        // Built-in constant row: no outside value takes part in it.
        {QStringLiteral("INSERT INTO t_Sequence (TableName, MaximumCode, BeforeCode) SELECT 't_TestPaper', 0, '000000' "
                        "WHERE NOT EXISTS (SELECT 1 FROM t_Sequence WHERE TableName = 't_TestPaper')")},
    };

    // A detail row is addressed by TestPaperNo, QuestionNo, QuestionTypeNo and ParentNode together;
    // TestPaperDetailID is the row key the record sets write back by. Readers order a paper's rows
    // by OrderIndex, then QuestionNo (the first index); a question may not be deleted while a paper
    // holds it (the second).
    Schema::Table detail{
        QStringLiteral("t_TestPaperDetail"),
        QStringLiteral("CREATE TABLE t_TestPaperDetail ("
                       "TestPaperDetailID {ROWID}, "
                       "TestPaperNo {VARCHAR(20)} NOT NULL, "
                       "QuestionNo {VARCHAR(20)} NOT NULL, "
                       "QuestionTypeNo {VARCHAR(10)} NOT NULL, "
                       "Degree {INT} NOT NULL DEFAULT 0, "
                       "QuestionLibraryNo {VARCHAR(20)}, "
                       "Score {FLOAT} NOT NULL DEFAULT 0, "
                       "QuestionPath {TEXT}, "
                       "ParentNode {VARCHAR(20)}, "
                       "OrderIndex {INT} NOT NULL DEFAULT 0, "
                       "remark {VARCHAR(150)}, "
                       "ParentClass {VARCHAR(50)})"),
        {QStringLiteral("CREATE INDEX ix_TestPaperDetail_Paper ON t_TestPaperDetail (TestPaperNo, OrderIndex, QuestionNo)"),
         QStringLiteral("CREATE INDEX ix_TestPaperDetail_Question ON t_TestPaperDetail (QuestionNo, QuestionTypeNo)")},
        {},
    };

    Schema::Table examine{
        QStringLiteral("t_Examine"),
        QStringLiteral("CREATE TABLE t_Examine ("
                       "ExamineNo {VARCHAR(20)} NOT NULL PRIMARY KEY, "
                       "ExamineName {VARCHAR(100)}, "
                       "TestPaperNo {VARCHAR(20)})"),
        {QStringLiteral("CREATE INDEX ix_Examine_TestPaperNo ON t_Examine (TestPaperNo)")},
        {},
    };

    Schema::registerModule(QStringLiteral("testpapers"), 50, {paper, detail, examine});
}
