/*
 * Supplies the names that turn the shared record class into three separate catalogues. The braces
 * fill Names by position, so their order must follow the struct: two swapped strings would still
 * compile.
 */
#include "clsKnowledge.h"

#include "MessageSource.h"

clsKnowledge::clsKnowledge(QObject *parent)
    : clsCatalogueRecord({QStringLiteral("t_Knowledge"), QStringLiteral("frmKnowledge"), QStringLiteral("KnowledgeNo"),
                          QStringLiteral("KnowledgeName"), QStringLiteral("txtKnowledgeNo"),
                          QStringLiteral("txtKnowledgeName"), true, QStringLiteral("ContentKind"), QString()},
                         parent)
{
}

// The title is fetched once, at construction; the other two catalogues leave theirs empty.
clsAbility::clsAbility(QObject *parent)
    : clsCatalogueRecord({QStringLiteral("t_Ability"), QStringLiteral("frmAbility"), QStringLiteral("AbilityNo"),
                          QStringLiteral("AbilityName"), QStringLiteral("txtAbilityNo"), QStringLiteral("txtAbilityName"),
                          true, QStringLiteral("Ability"),
                          MessageSource::sharedText(QStringLiteral("SystemPromptCaption"))},
                         parent)
{
}

// With hasKind false and no question column, Kind() stays empty, and renaming or deleting a phrase
// leaves the question tables alone.
clsPhrase::clsPhrase(QObject *parent)
    : clsCatalogueRecord({QStringLiteral("t_Phrase"), QStringLiteral("frmPhrase"), QStringLiteral("PhraseNo"),
                          QStringLiteral("PhraseContent"), QStringLiteral("txtPhraseNo"),
                          QStringLiteral("txtPhraseContent"), false, QString(), QString()},
                         parent)
{
}
