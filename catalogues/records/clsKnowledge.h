/*
 * Gives each catalogue its own class, with accessors named after its columns. They are inline
 * forwards to the shared record's number, name and checks and hold no state, so a rule changed in
 * the base applies to all three classes.
 */
#pragma once
#include "clsCatalogueRecord.h"

// The knowledge points (t_Knowledge). Questions name theirs in ContentKind.
class clsKnowledge : public clsCatalogueRecord {
    Q_OBJECT
public:
    explicit clsKnowledge(QObject *parent = nullptr);

    QString KnowledgeNo() const { return number(); }
    void setKnowledgeNo(const QString &v) { setNumber(v); }
    QString KnowledgeName() const { return name(); }
    void setKnowledgeName(const QString &v) { setName(v); }

    // Returns a message key, or "" when the number passes. The check may also show a database
    // error, so it is not a silent test.
    QString CheckKnowledgeNo() { return CheckNo(); }
    QString CheckKnowledgeName() { return CheckName(); }
};

// The abilities (t_Ability). Questions name theirs in Ability.
class clsAbility : public clsCatalogueRecord {
    Q_OBJECT
public:
    explicit clsAbility(QObject *parent = nullptr);

    QString AbilityNo() const { return number(); }
    void setAbilityNo(const QString &v) { setNumber(v); }
    QString AbilityName() const { return name(); }
    void setAbilityName(const QString &v) { setName(v); }

    QString CheckAbilityNo() { return CheckNo(); }
    QString CheckAbilityName() { return CheckName(); }
};

// The phrases (t_Phrase): a number and a text, no categories.
class clsPhrase : public clsCatalogueRecord {
    Q_OBJECT
public:
    explicit clsPhrase(QObject *parent = nullptr);

    QString PhraseNo() const { return number(); }
    void setPhraseNo(const QString &v) { setNumber(v); }
    // The phrase text takes the place of the name, so it must be filled in and unique, just like a
    // knowledge point's name.
    QString PhraseContent() const { return name(); }
    void setPhraseContent(const QString &v) { setName(v); }

    QString CheckPhraseNo() { return CheckNo(); }
    QString CheckPhraseContent() { return CheckName(); }
};
