/*
 * Converts between the rights strings in t_FunctionRight and an editable grid with one column per
 * flag. A function type picks the table, key and display column through sourceOf, and both
 * directions use that choice together with the owner's ObjectNo. Reading fetches the owner's
 * rights rows first, then builds the grid from them alone (libraries) or from a second query over
 * the objects. Writing joins a row's flags back into one string and deletes, updates or inserts
 * the matching rights row. The order of flagFields ties the two together, since a flag is known
 * only by its position in the string.
 */
#include "clsUserRightDetail.h"

#include "AppContext.h"
#include "DbError.h"
#include "DisconnectGuard.h"
#include "RowSet.h"
#include "Schema.h"
#include "TextHelpers.h"
#include "clsPersistentDataAccess.h"
#include "clsQueryDataAccess.h"
#include "modLanguageTexts.h"
#include "MessageSource.h"

namespace {

// Where the objects of one kind come from. The statements below use only these fixed names.
struct ObjectSource {
    QString table;      // the table that must exist ("" for the template rows)
    QString from;       // FROM clause naming the objects S
    QString keyField;   // key column of S (also the grid's key field)
    QString nameField;  // display column of S (also the grid's display field)
};

// Maps a function type to its source. A type outside 1 to 5, such as the initial 0 of a new
// object, raises DbError, so setFunctionType has to come before loading or saving.
ObjectSource sourceOf(int functionType)
{
    switch (functionType) {
    case 1:
        // The window list is itself read from rights rows: a window appears in a grid only while
        // User_001 has a type 1 row for it, and that row's Remark is the display name.
        return {QStringLiteral("t_FunctionRight"),
                QStringLiteral("(SELECT FunctionName, Remark FROM t_FunctionRight "
                               "WHERE FunctionType = 1 AND ObjectNo = 'User_001') S"),
                QStringLiteral("FunctionName"), QStringLiteral("Remark")};
    case 2:
        return {QStringLiteral("t_QuestionLibrary"), QStringLiteral("t_QuestionLibrary S"),
                QStringLiteral("QuestionLibraryNo"), QStringLiteral("QuestionLibraryName")};
    case 3:
        return {QStringLiteral("t_UserGroup"), QStringLiteral("t_UserGroup S"), QStringLiteral("GroupNo"),
                QStringLiteral("GroupName")};
    case 4:
        return {QStringLiteral("t_TestPaper"), QStringLiteral("t_TestPaper S"), QStringLiteral("TestPaperNo"),
                QStringLiteral("TestpaperName")};
    case 5:
        return {QStringLiteral("t_Examine"), QStringLiteral("t_Examine S"), QStringLiteral("ExamineNo"),
                QStringLiteral("ExamineName")};
    default:
        throw DbError(DbError::Other, QStringLiteral("clsUserRightDetail"),
                      MessageSource::sharedText(QStringLiteral("RightTypeMissing")).arg(functionType));
    }
}

// Letter case is ignored, so a table is found however the database spells its name.
bool tableKnown(const QString &table)
{
    const QStringList tables = Schema::tableNames();
    return tables.contains(table, Qt::CaseInsensitive);
}

// "0" for a flag that is empty, blanks or "0"; "1" for anything else.
QString GetFlagDigit(const QVariant &value)
{
    const QString text = value.isNull() ? QString() : value.toString().trimmed();
    return text.isEmpty() || text == QLatin1String("0") ? QStringLiteral("0") : QStringLiteral("1");
}

} // namespace

// Position is meaning here: character i of a Right string belongs to field i. Reordering the names
// would reinterpret the stored strings, and AllowBrowse must stay first because the browse filter
// tests the first character.
const QStringList &clsUserRightDetail::flagFields()
{
    static const QStringList fields = {
        QStringLiteral("AllowBrowse"), QStringLiteral("AllowAddNew"), QStringLiteral("AllowModify"),
        QStringLiteral("AllowDelete"), QStringLiteral("AllowQuery"),  QStringLiteral("AllowImport"),
        QStringLiteral("AllowExport"), QStringLiteral("AllowPrint"),  QStringLiteral("AllowPreview"),
        QStringLiteral("AllowStartExam")};
    return fields;
}

// UserObject gives the prefix "User_", any other value "Group_". The number is trimmed, so " 007 "
// becomes "User_007".
QString clsUserRightDetail::ownerObjectNo(ObjectType objectType) const
{
    return (objectType == UserObject ? QStringLiteral("User_") : QStringLiteral("Group_")) + m_objectNo.trimmed();
}

std::unique_ptr<RowSet> clsUserRightDetail::GetUserRightDetail(ObjectType objectType) const
{
    const ObjectSource source = sourceOf(m_functionType);
    const QString owner = ownerObjectNo(objectType);

    auto grid = std::make_unique<RowSet>();
    grid->appendField(source.nameField, QMetaType(QMetaType::QString), 20);
    grid->appendField(source.keyField, QMetaType(QMetaType::QString), 20);
    for (const QString &f : flagFields())
        grid->appendField(f, QMetaType(QMetaType::QString), 1);
    grid->open();
    // The columns are already defined at this point, so the caller gets a usable grid without rows
    // and no connection is opened.
    if (!tableKnown(source.table))
        return grid;

    clsQueryDataAccess query;
    query.OpenConnection();
    DisconnectGuard close(query);

    // The owner's rows of this kind that name an existing object.
    const QString rightsSql = QStringLiteral("SELECT S.%1 AS ObjectName, S.%2 AS ObjectKey, R.\"Right\" AS UserRight "
                                             "FROM %3 JOIN t_FunctionRight R ON R.FunctionName = S.%2 "
                                             "WHERE R.FunctionType = ? AND R.ObjectNo = ? ORDER BY S.%2")
                                  .arg(source.nameField, source.keyField, source.from);
    struct Loaded {
        QString name, key, rights;
    };
    // The rows are copied into plain values because the same query object runs a second statement
    // below; nothing later depends on the first result.
    QList<Loaded> loaded;
    {
        RowSet *rows = query.QueryRecordEx(rightsSql, {m_functionType, owner});
        const int n = rows->fieldIndex(QStringLiteral("ObjectName"));
        const int k = rows->fieldIndex(QStringLiteral("ObjectKey"));
        const int r = rows->fieldIndex(QStringLiteral("UserRight"));
        for (int i = 0; i < rows->recordCount(); ++i)
            loaded.append({NzText(rows->valueAt(i, n)), NzText(rows->valueAt(i, k)), NzText(rows->valueAt(i, r))});
    }

    // Fills the grid's current row, so addNew must come first. Positions beyond the end of the
    // string become empty: "110" with count 10 gives "1", "1", "0" and seven empty flags.
    const auto setFlags = [&grid](const QString &rights, int count) {
        for (int f = 0; f < count; ++f)
            grid->setValue(flagFields().at(f), f < rights.size() ? QString(rights.at(f)) : QString());
    };

    if (m_functionType == 2) {
        // Libraries: only those with a rights row; the tenth flag stays empty.
        for (const Loaded &l : loaded) {
            grid->addNew();
            grid->setValue(source.nameField, l.name);
            grid->setValue(source.keyField, l.key);
            setFlags(l.rights, 9);
        }
    } else {
        // Every object (those the owner may browse unless the super user is at work).
        QString objectsSql = QStringLiteral("SELECT DISTINCT S.%1 AS ObjectName, S.%2 AS ObjectKey FROM %3")
                                 .arg(source.nameField, source.keyField, source.from);
        QVariantList params;
        // The filter looks at the rights of the grid's owner, not of the current user. LIKE '1%'
        // tests the first flag, AllowBrowse: "1000000000" keeps an object, "0100000000" drops it.
        // The percent sign is followed by a quote, not a digit, so arg leaves it alone.
        if (Val(g_CurrentUserNo) != 1) {
            objectsSql += QStringLiteral(" WHERE S.%1 IN (SELECT FunctionName FROM t_FunctionRight "
                                         "WHERE FunctionType = ? AND ObjectNo = ? AND \"Right\" LIKE '1%')")
                              .arg(source.keyField);
            params << m_functionType << owner;
        }
        // Appended last because the WHERE clause above is optional.
        objectsSql += QStringLiteral(" ORDER BY ObjectKey");
        RowSet *objects = query.QueryRecordEx(objectsSql, params);
        const int n = objects->fieldIndex(QStringLiteral("ObjectName"));
        const int k = objects->fieldIndex(QStringLiteral("ObjectKey"));
        for (int i = 0; i < objects->recordCount(); ++i) {
            const QString key = NzText(objects->valueAt(i, k));
            grid->addNew();
            grid->setValue(source.nameField, NzText(objects->valueAt(i, n)));
            grid->setValue(source.keyField, key);
            // Zeros are given only when the owner has no row of this kind at all. Once one exists,
            // an object without a match below keeps the flags that addNew left.
            if (loaded.isEmpty()) {
                setFlags(QStringLiteral("0000000000"), 10);
                continue;
            }
            for (const Loaded &l : loaded) {
                if (l.key == key) {
                    setFlags(l.rights, 10);
                    break;
                }
            }
        }
    }
    // The grid is the caller's to edit in memory: nothing in it is pending for a table.
    for (RowSet::Bookmark b : grid->pendingRows())
        grid->acceptRow(b);
    // addNew left the last row current; the caller starts at the first.
    if (grid->recordCount() > 0)
        grid->moveFirst();
    return grid;
}

// Errors do not leave this method as DbError: an unknown function type or a failed statement ends
// in the catch below and gives false. Statements that ran before the failure are not undone here.
bool clsUserRightDetail::SaveUserRightDetail(RowSet &objRs, clsPersistentDataAccess &objPda,
                                             ObjectType objectType) const
{
    try {
        const ObjectSource source = sourceOf(m_functionType);
        const QString owner = ownerObjectNo(objectType);
        clsQueryDataAccess query;
        query.OpenConnection();
        DisconnectGuard close(query);

        QStringList keptLibraries;
        for (int row = 0; row < objRs.recordCount(); ++row) {
            // Each of the ten fields adds one digit, so the string has full length even where a
            // flag is empty. A library with "1", "1" and eight blank or "0" flags gives
            // "1100000000".
            QString flags;
            for (const QString &f : flagFields())
                flags += GetFlagDigit(objRs.valueAt(row, objRs.requireField(f)));
            const QString key = NzText(objRs.valueAt(row, objRs.requireField(source.keyField)));
            // The order matches the three placeholders of the DELETE and of the existence check.
            const QVariantList which{m_functionType, owner, key};
            QString failure;
            // A string without "1" is not stored, which keeps the rule that a rights row stands
            // for at least one granted flag.
            if (!flags.contains(QLatin1Char('1'))) {
                failure = objPda.ExecuteSQL(QStringLiteral("DELETE FROM t_FunctionRight "
                                                           "WHERE FunctionType = ? AND ObjectNo = ? AND FunctionName = ?"),
                                            which);
            } else if (query.RecordIsExistRs(QStringLiteral("t_FunctionRight"),
                                             QStringLiteral("FunctionType = ? AND ObjectNo = ? AND FunctionName = ?"),
                                             which)) {
                // Only the Right column is set, so the row's other columns, such as Remark, keep
                // their values.
                failure = objPda.ExecuteSQL(QStringLiteral("UPDATE t_FunctionRight SET \"Right\" = ? "
                                                           "WHERE FunctionType = ? AND ObjectNo = ? AND FunctionName = ?"),
                                            {flags, m_functionType, owner, key});
            } else {
                failure = objPda.ExecuteSQL(QStringLiteral("INSERT INTO t_FunctionRight "
                                                           "(FunctionName, FunctionType, ObjectNo, \"Right\") "
                                                           "VALUES (?, ?, ?, ?)"),
                                            {key, m_functionType, owner, flags});
            }
            // ExecuteSQL reports failure as text, empty meaning success. Raising it stops the loop
            // at the first failed row.
            if (!failure.isEmpty())
                throw DbError(DbError::ConnectionLost, QStringLiteral("clsUserRightDetail"), failure);
            // Libraries without flags are listed too; their rows were already deleted above, so
            // leaving them out of the clean-up changes nothing.
            if (m_functionType == 2)
                keptLibraries << key;
        }
        // Libraries taken out of the grid lose their rows; an empty grid deletes nothing.
        if (m_functionType == 2 && !keptLibraries.isEmpty()) {
            // Only the placeholders become part of the SQL text, the keys are bound. Three kept
            // libraries give "?, ?, ?" and four parameters, the owner first because its
            // placeholder stands before the list.
            QString marks;
            QVariantList params{owner};
            for (const QString &k : keptLibraries) {
                marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
                params << k;
            }
            const QString failure = objPda.ExecuteSQL(
                QStringLiteral("DELETE FROM t_FunctionRight WHERE FunctionType = 2 AND ObjectNo = ? "
                               "AND FunctionName NOT IN (%1)")
                    .arg(marks),
                params);
            if (!failure.isEmpty())
                throw DbError(DbError::ConnectionLost, QStringLiteral("clsUserRightDetail"), failure);
        }
        return true;
    } catch (const DbError &e) {
        // An error without a description is not shown, but the caller still gets false.
        if (!e.description().isEmpty())
            modLanguage::ShowErrorMessage(QStringLiteral("clsUserRightDetail"), e.source(), e.description(),
                                          int(e.number()));
        return false;
    }
}
