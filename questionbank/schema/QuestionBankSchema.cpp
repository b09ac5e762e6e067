#include "QuestionBankSchema.h"

#include "QuestionTables.h"
#include "Schema.h"

namespace {

// The ten question types the program knows: number, name, question table, default score, kind.
struct TypeRow {
    int no;
    const char16_t *name;
    const char *table;
    double score;
    int kind;
};

// Seed rows: stored once when the database is made and renamed by the administrator at will, so
// they are data of the database, not catalogue texts.
constexpr TypeRow kTypes[] = {
    {1, u"单选题", "t_WebSingletonQuestion", 2, 1},
    {2, u"多选题", "t_WebMultiQuestion", 3, 1},
    {3, u"是非题", "t_WebYesNoQuestion", 1, 1},
    {4, u"填空题", "t_WebFillEmptyQuestion", 2, 2},
    {5, u"阅读题", "t_WebReadQuestion", 10, 2},
    {6, u"问答题", "t_WebAnswerQuestion", 5, 2},
    {7, u"作文题", "t_WebCompositionQuestion", 20, 2},
    {8, u"计算题", "t_WebCalculateQuestion", 5, 2},
    {9, u"实验题", "t_WebLaboratorialQuestion", 5, 2},
    {10, u"作图题", "t_WebConstructQuestion", 5, 2},
};

// The numbering row of a table, unless the database already holds one.
QString sequenceRow(const QString &table, int maximum, const QString &mask)
{
    return QStringLiteral("INSERT INTO t_Sequence (TableName, MaximumCode, BeforeCode) SELECT '%1', %2, '%3' "
                          "WHERE NOT EXISTS (SELECT 1 FROM t_Sequence WHERE TableName = '%1')")
        .arg(table)
        .arg(maximum)
        .arg(mask);
}

QStringList questionTypeSeeds()
{
    QStringList seeds;
    for (const TypeRow &t : kTypes) {
        // Built-in constant rows: no outside value takes part in these statements.
        seeds << QStringLiteral("INSERT INTO t_QuestionType (QuestionTypeNo, QuestionTypeName, TableName, "
                                "DefaultScore, QuestionTypeKind, Remark, SysID) VALUES ('%1', '%2', '%3', %4, %5, '', %1)")
                     .arg(t.no)
                     .arg(QString::fromUtf16(t.name), QString::fromLatin1(t.table))
                     .arg(t.score)
                     .arg(t.kind);
    }
    seeds << sequenceRow(QStringLiteral("t_QuestionType"), 10, QString());
    return seeds;
}

// The question table of a type: the common columns, then the type's parts. Plain part texts are
// bounded (a longer text is refused with the "too long" error); rich parts go to the rich-part
// table, whose columns are unbounded RTF.
Schema::Table questionTable(const QuestionTables::TypeTables &t)
{
    QString ddl = QStringLiteral("CREATE TABLE %1 ("
                                 "GuId {GUID}, "
                                 "QuestionNo {VARCHAR(20)} NOT NULL PRIMARY KEY CHECK (QuestionNo <> ''), "
                                 "ParentNode {VARCHAR(20)}, "
                                 "ContentKind {VARCHAR(255)}, "
                                 "Ability {VARCHAR(255)}, "
                                 "Degree {INT} NOT NULL DEFAULT 0, "
                                 "DefaultScore {FLOAT} NOT NULL DEFAULT 0, "
                                 "Builder {VARCHAR(10)}, "
                                 "BuildDate {DATETIME}, "
                                 "ExplainAudio {VARCHAR(255)}, "
                                 "ExplainVideo {VARCHAR(255)}, "
                                 "ParentClass {VARCHAR(20)}, "
                                 "Remark {VARCHAR(255)}, "
                                 "Answer {VARCHAR(8000)}")
                      .arg(t.questionTable);
    for (const QuestionTables::Part &p : t.parts) {
        if (p.textColumn != QLatin1String("Answer"))
            ddl += QStringLiteral(", %1 {VARCHAR(8000)}").arg(p.textColumn);
        ddl += QStringLiteral(", %1 {VARCHAR(255)}").arg(p.pictureColumn);
    }
    if (t.hasChoices)
        ddl += QStringLiteral(", ChoiceCount {INT} NOT NULL DEFAULT 0");
    ddl += QLatin1Char(')');
    // Lists are one library's questions of a type, in number order. A paper composed to rates
    // counts and draws a chapter's questions by difficulty, by knowledge point and by knowledge
    // point and ability; its save counts only the knowledge points it asks for.
    const QString stem = t.questionTable.mid(2);
    const QStringList indexes = {
        // The question list: one library's questions in the order of their numbers, read in pages.
        QStringLiteral("CREATE INDEX ix_%1_List ON %2 (ParentNode, QuestionNo{KEYORDER})").arg(stem, t.questionTable),
        QStringLiteral("CREATE INDEX ix_%1_Degree ON %2 (ParentNode, Degree, QuestionNo)").arg(stem, t.questionTable),
        QStringLiteral("CREATE INDEX ix_%1_Kind ON %2 (ParentNode, ContentKind, Ability, QuestionNo)").arg(stem, t.questionTable),
        QStringLiteral("CREATE INDEX ix_%1_KindFirst ON %2 (ContentKind, ParentNode, Ability)").arg(stem, t.questionTable),
    };
    return {t.questionTable, ddl, indexes, {sequenceRow(t.questionTable, 0, QStringLiteral("000000"))}};
}

Schema::Table richPartTable(const QuestionTables::TypeTables &t)
{
    QString ddl = QStringLiteral("CREATE TABLE %1 (GuID {GUID}, QuestionNo {VARCHAR(20)} NOT NULL PRIMARY KEY")
                      .arg(t.richTable);
    for (const QuestionTables::Part &p : t.parts)
        ddl += QStringLiteral(", %1 {TEXT}").arg(p.textColumn);
    ddl += QLatin1Char(')');
    return {t.richTable, ddl, {}, {}};
}

} // namespace

void registerQuestionBankSchema()
{
    // Identifiers that go into navigation keys (type and library numbers) never hold "_": the
    // keys are split on it. A library's ContainQuestionType lists its type numbers as ",1,2,5";
    // a library without types holds ",". Top-level libraries have Level 2 and ParentNode "0".
    Schema::registerModule(
        QStringLiteral("questionbank"), 30,
        {
            {QStringLiteral("t_QuestionType"),
             QStringLiteral("CREATE TABLE t_QuestionType ("
                            "GuId {GUID}, "
                            "QuestionTypeNo {VARCHAR(10)} NOT NULL PRIMARY KEY "
                            "CHECK (QuestionTypeNo <> '' AND replace(QuestionTypeNo, '_', '') = QuestionTypeNo), "
                            "QuestionTypeName {VARCHAR(50)} NOT NULL UNIQUE CHECK (QuestionTypeName <> ''), "
                            "TableName {VARCHAR(50)}, "
                            "DefaultScore {FLOAT} NOT NULL DEFAULT 0, "
                            "QuestionTypeKind {INT} NOT NULL DEFAULT 0, "
                            "Remark {VARCHAR(150)}, "
                            "SysID {INT} NOT NULL DEFAULT 0)"),
             {QStringLiteral("CREATE INDEX ix_QuestionType_SysID ON t_QuestionType (SysID)")},
             questionTypeSeeds()},
            {QStringLiteral("t_QuestionLibrary"),
             QStringLiteral("CREATE TABLE t_QuestionLibrary ("
                            "GuId {GUID}, "
                            "QuestionLibraryNo {VARCHAR(20)} NOT NULL PRIMARY KEY "
                            "CHECK (QuestionLibraryNo <> '' AND replace(QuestionLibraryNo, '_', '') = QuestionLibraryNo), "
                            "QuestionLibraryName {VARCHAR(50)} NOT NULL, "
                            "Builder {VARCHAR(10)}, "
                            "BuildDate {DATETIME}, "
                            "Level {INT} NOT NULL DEFAULT 2 CHECK (Level >= 2), "
                            "ContainQuestionType {VARCHAR(50)} NOT NULL DEFAULT ',', "
                            "ParentNode {VARCHAR(20)} NOT NULL DEFAULT '0', "
                            "RootNode {VARCHAR(20)}, "
                            "Remark {VARCHAR(150)})"),
             {QStringLiteral("CREATE INDEX ix_QuestionLibrary_Level ON t_QuestionLibrary (Level, QuestionLibraryNo)"),
              QStringLiteral("CREATE INDEX ix_QuestionLibrary_ParentNode ON t_QuestionLibrary (ParentNode)")},
             {sequenceRow(QStringLiteral("t_QuestionLibrary"), 0, QStringLiteral("0000"))}},
        });

    // The ten pairs of question tables, each question table with its numbering row.
    QList<Schema::Table> questions;
    for (int i = 0; i < QuestionTables::TypeCount; ++i)
        questions << questionTable(*QuestionTables::byIndex(i));
    for (int i = 0; i < QuestionTables::TypeCount; ++i)
        questions << richPartTable(*QuestionTables::byIndex(i));
    Schema::registerModule(QStringLiteral("questions"), 31, questions);
}

const QList<BuiltInQuestionType> &builtInQuestionTypes()
{
    static const QList<BuiltInQuestionType> types = [] {
        QList<BuiltInQuestionType> list;
        for (const TypeRow &t : kTypes)
            list.append({t.no, QString::fromUtf16(t.name), QString::fromLatin1(t.table)});
        return list;
    }();
    return types;
}
