#pragma once
#include "RecordBase.h"

// The record class of one catalogue: knowledge points (t_Knowledge), abilities (t_Ability) and
// phrases (t_Phrase). Each entry has a number typed by the user, a name and, for knowledge points
// and abilities, its categories (Kind, "|"-joined; see KindList).
//
// Beyond the record base:
//  - Numbers and names are unique in the whole table, whatever the list's filter shows: the checks
//    ask the table, and the save asks again inside its transaction (after the numbering lock), so
//    an entry another workstation saved meanwhile is refused with the same message.
//  - Questions name their knowledge point (ContentKind) and ability (Ability). Renaming an entry
//    renames it in every question that uses it, in the save's transaction; deleting an entry that
//    questions use is refused with their number.
//  - The categories count as changed only when the names differ, not their order.
class clsCatalogueRecord : public RecordBase {
    Q_OBJECT
public:
    struct Names {
        QString table;            // "t_Knowledge"
        QString window;           // "frmKnowledge": group of the message texts
        QString noColumn;         // "KnowledgeNo"
        QString nameColumn;       // "KnowledgeName"
        QString noControl;        // "txtKnowledgeNo"
        QString nameControl;      // "txtKnowledgeName"
        bool hasKind = false;     // the Kind column
        QString questionColumn;   // the question tables' column holding the name, "" when none
        QString validationTitle;  // "" for the application title
    };

    clsCatalogueRecord(const Names &names, QObject *parent = nullptr);

    const Names &names() const { return m_names; }

    // The list: "select <fields> from <table>[ where <qualification>] order by <number>"; every
    // argument may be left empty (the table, "*", no condition). With queryNo the row of that
    // number becomes current (the first row when none has it).
    RowSet *DataSource(const QString &strTableName = QString(), const QString &strFields = QString(),
                       const QString &strQualification = QString(), const QString &queryNo = QString());
    using RecordBase::DataSource;

    QString number() const { return text(m_names.noColumn); }
    void setNumber(const QString &v) { setValue(m_names.noColumn, v); }
    QString name() const { return text(m_names.nameColumn); }
    void setName(const QString &v) { setValue(m_names.nameColumn, v); }
    // The categories ("" in the phrase catalogue, which has none).
    QString Kind() const;
    void setKind(const QString &v);

    // "<No>IsEmpty", "<No>IsExist" or "" (a database error is shown and stops the save).
    QString CheckNo();
    // "<Name>IsEmpty", "<Name>IsExist" or "".
    QString CheckName();

    bool DataIsChanged() const override;
    bool DeleteRecord() override;

    // The name of the entry with that number ("" when there is none).
    QString GetPhraseName(const QString &strPhraseNo);

    // How many questions name this entry (0 for the phrase catalogue). Raises DbError.
    int questionsUsing(const QString &entryName);

protected:
    void beforeWrite(bool inserting) override;
    void beforeCommit(bool inserting) override;
    void beforeDelete() override;

private:
    QString usedText(int count) const;

    Names m_names;
    QString m_storedName;   // the name as the table held it when the update began
};
