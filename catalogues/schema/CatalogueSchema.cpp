#include "CatalogueSchema.h"

#include "Schema.h"

namespace {

// The numbering row of a table, unless the database already holds one. The catalogue numbers are
// typed by the user; the counter still counts the records added.
QString sequenceRow(const QString &table)
{
    return QStringLiteral("INSERT INTO t_Sequence (TableName, MaximumCode, BeforeCode) SELECT '%1', 0, '' "
                          "WHERE NOT EXISTS (SELECT 1 FROM t_Sequence WHERE TableName = '%1')")
        .arg(table);
}

// A catalogue of knowledge points or abilities: number, name and the categories ("|"-joined).
Schema::Table kindTable(const QString &table, const QString &no, const QString &name, const QString &tag)
{
    return {table,
            QStringLiteral("CREATE TABLE %1 ("
                           "GUID {GUID}, "
                           "%2 {VARCHAR(24)} NOT NULL PRIMARY KEY CHECK (%2 <> ''), "
                           "%3 {VARCHAR(100)} NOT NULL CHECK (%3 <> ''), "
                           "Kind {TEXT} DEFAULT '')")
                .arg(table, no, name),
            {QStringLiteral("CREATE UNIQUE INDEX ux_%1_Name ON %2 (%3)").arg(tag, table, name)},
            {sequenceRow(table)}};
}

} // namespace

void registerCatalogueSchema()
{
    // Questions refer to knowledge points and abilities by name (ContentKind, Ability), so the
    // names are unique as the server compares text: without regard to case.
    Schema::registerModule(
        QStringLiteral("catalogues"), 40,
        {
            kindTable(QStringLiteral("t_Knowledge"), QStringLiteral("KnowledgeNo"), QStringLiteral("KnowledgeName"),
                      QStringLiteral("Knowledge")),
            kindTable(QStringLiteral("t_Ability"), QStringLiteral("AbilityNo"), QStringLiteral("AbilityName"),
                      QStringLiteral("Ability")),
            {QStringLiteral("t_Phrase"),
             QStringLiteral("CREATE TABLE t_Phrase ("
                            "GUID {GUID}, "
                            "PhraseNo {VARCHAR(10)} NOT NULL PRIMARY KEY CHECK (PhraseNo <> ''), "
                            "PhraseContent {VARCHAR(200)} NOT NULL CHECK (PhraseContent <> ''))"),
             {QStringLiteral("CREATE UNIQUE INDEX ux_Phrase_Content ON t_Phrase (PhraseContent)")},
             {sequenceRow(QStringLiteral("t_Phrase"))}},
        });
}
