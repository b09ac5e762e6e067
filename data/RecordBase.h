#pragma once
#include "RowSet.h"
#include "clsPersistentDataAccess.h"
#include "clsQueryDataAccess.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

// The base of every record class: the class of one table that lists its rows for a window's grid,
// holds the current record in one value per column, reads it, inserts a newly numbered row,
// updates the current row, deletes it, checks unique and required columns, tells whether the user
// changed anything and reports back through RecordCountChange and DataChangeState.
//
// A record class states only what differs: its Definition (table, number column, columns, checks,
// message group) and, where it needs them, the hooks below. Everything else is done here once:
//
//   DataSource   the list ("select <fields> from <table> [where ...] order by ..."), positioned on
//                a row by value, read into the updatable record set that the grid shows
//   ReadRecord   g_blnNewRecord set: a new record with a GUID from the server, every other column
//                at its default; otherwise the current row of the list, each value through NzText
//   SaveRecord   NewRecord (the numbering protocol of Numbering::insertNumbered) or ModifyRecord
//   DeleteRecord asks "DeleteRecord", deletes the current row in a transaction, rolls back and
//                reports on any failure
//   checks       required and unique columns, a message key or ""; a look-up that fails with a
//                database error stops the save with that error
//   DataIsChanged, ValidateData, Filter, Sort
//
// The record class links the data layer only. Messages are shown through the prompt service and
// their texts come from the catalogue through MessageSource. Which window field shows a column is
// named in the Definition; the window base focuses it when a check fails.
//
// Rules that every record class keeps through this base:
//  - An insert that fails leaves the record new (g_blnNewRecord stays set) and the list as it was,
//    so the next Save inserts again and never overwrites the current row of the list.
//  - Work after a commit (navigation tree, counts) that fails is reported, but the record stays
//    saved: the result is True and a new record is no longer new.
//  - Trailing blanks of the key and name columns (Column::trim = Trailing) are dropped whenever
//    the value is read, so checks, comparisons and writes all see the trimmed value.
//  - No data operation starts while another one waits for the numbering lock.
class RecordBase : public QObject {
    Q_OBJECT
public:
    enum class Kind { Text, Double, SmallInt, Int, DateTime };
    enum class Trim { None, Trailing, Both };

    // Written with designated initializers; members left out keep the defaults below.
    struct Column {
        QString name;                 // column of the table, as written
        Kind kind = Kind::Text;
        QString control = {};         // object name of the window field that shows it
        bool number = false;          // the record number: written only by NewRecord
        bool editable = false;        // the user may change it (DataIsChanged of an existing record)
        Trim trim = Trim::None;       // Trailing for keys and names; Both for free texts set from a box
        bool written = true;          // false: read but never written (computed columns)
    };

    // One check per unique or required column, run in the order given.
    struct Check {
        QString column;
        bool required = false;        // empty after trimming: key <column>IsEmpty
        bool unique = false;          // another row holds the value: existKey
        QString existKey = {};        // "" gives <column>IsExist
        // A check of the class's own: a message key or "" (raises DbError on a database failure).
        std::function<QString()> custom = {};
    };

    struct Definition {
        QString table;                // "t_QuestionType"
        QString messageGroup;         // window name under which the check texts are found
        QString orderBy;              // order clause of the list, without "order by"
        QString guidColumn = QStringLiteral("GuId");
        QList<Column> columns;        // in column order; one of them may be the number
        QList<Check> checks;
        QString validationTitle;      // title of validation boxes; "" for the application title
        // The user types the number (it is written like any other column) unless Autocoding is
        // on; NewRecord advances the table's counter either way.
        bool typedNumber = false;
    };

    // The outcome of one check or of a whole validation.
    struct CheckResult {
        QString key;                  // the failing check's message key, "" when it passed
        QString column;               // the failing column
        QString error;                // a database error's description (the save must stop)
        bool passed() const { return key.isEmpty() && error.isEmpty(); }
    };

    struct Validation {
        bool ok = true;
        QString column;               // the column that failed ("" for a database error)
        QString control;              // the window field that shows it
        QString text;                 // what was shown
    };

    explicit RecordBase(Definition definition, QObject *parent = nullptr);
    ~RecordBase() override;

    // True while the instance holds a new record that is not yet in the table.
    bool g_blnNewRecord = false;

    const Definition &definition() const { return m_def; }

    // --- the current record ---
    QString GUID() const { return m_guid; }
    void setGUID(const QString &guid) { m_guid = guid; }
    // A column's value, typed by its kind (texts QString, Double double, SmallInt/Int int) and
    // trimmed by its rule. Unknown columns raise DbError::FieldNotFound.
    QVariant value(const QString &column) const;
    QString text(const QString &column) const { return value(column).toString(); }
    double number(const QString &column) const { return value(column).toDouble(); }
    void setValue(const QString &column, const QVariant &value);

    // The record's values as a one-row model (one column per Column, in order), for binding the
    // window's fields (QDataWidgetMapper). Edits made through the model reach the record at once.
    QAbstractItemModel *fieldModel() const;
    int columnIndex(const QString &column) const;   // -1 when unknown

    QString Filter() const { return m_filter; }
    void setFilter(const QString &condition);
    bool Autocoding() const { return m_autocoding; }
    void setAutocoding(bool on) { m_autocoding = on; }
    QString AutocodingFormat() const { return m_autocodingFormat; }
    void setAutocodingFormat(const QString &mask) { m_autocodingFormat = mask; }
    // How long NewRecord waits for the numbering lock (the program always waits 10 seconds).
    void setLockWaitSeconds(int seconds) { m_lockWait = seconds; }
    int lockWaitSeconds() const { return m_lockWait; }

    // --- the list ---
    // "select <fields or *> from <table>[ where <qualification>]" + the order clause, run through
    // the updatable record set; the row whose queryField equals queryValue becomes current (the
    // first row when none does). The qualification may hold "?" placeholders for params.
    RowSet *DataSource(const QString &strTableName, const QString &strFields, const QString &strQualification,
                       const QString &strQueryField, const QString &strQueryValue, const QVariantList &params = {});
    // The list's record set (the grid binds to it).
    RowSet *rowSet() const;
    // The rows of the list: of a list read in part, those not read yet too.
    int recordCount() const;
    void Sort(const QString &strCondition);

    // --- reading and writing ---
    virtual void ReadRecord();
    virtual bool SaveRecord();
    // A class whose records span more than one table (the questions with their rich parts)
    // replaces inserting and updating as a whole; SaveRecord calls its versions.
    virtual bool NewRecord();
    virtual bool ModifyRecord();
    virtual bool DeleteRecord();

    // --- checks and validation ---
    CheckResult runCheck(const Check &check);
    CheckResult check(const QString &column);         // the check of that column
    // Whether another row than the current one holds the column's trimmed value. Raises DbError.
    bool valueTaken(const QString &column);
    // Runs the checks in order and stops at the first failure: its text (from the catalogue) is
    // shown in an error box, or the database error in an error box titled with the application
    // title. The window focuses the failing field.
    virtual Validation ValidateData();

    // New record: any column differs from its default. Existing record: an editable column
    // differs from the current row's value. Never asks the database.
    virtual bool DataIsChanged() const;

    // Default value of a column (texts "", numbers 0).
    static QVariant defaultValue(Kind kind);
    // A stored or typed value turned into the column's kind (through NzText).
    static QVariant convert(const QVariant &value, Kind kind);

signals:
    void RecordCountChange(int lngRecordCount);
    void DataChangeState(const QString &strState);
    // Around every change of the values made by the record itself (a read, a value set by code),
    // not around edits that come in through fieldModel().
    void valuesAboutToChange();
    void valuesChanged();

protected:
    // Writes GUID and every written column but the number into the current row of the record set.
    virtual void WriteFields();
    // The number mask of a new record: AutocodingFormat unless the class reads another.
    virtual std::optional<QString> numberMask() const { return m_autocodingFormat; }
    // Inside the insert's or update's transaction (after the numbering lock of an insert), before
    // the row is written: checks that must see what other workstations committed. Raise DbError
    // (its description is shown) to refuse the save.
    virtual void beforeWrite(bool inserting) { Q_UNUSED(inserting) }
    // Inside the insert's or update's transaction, after the row was written (more statements of
    // the class). Raise DbError to undo the save.
    virtual void beforeCommit(bool inserting) { Q_UNUSED(inserting) }
    // After the commit of a save (navigation tree upkeep). A DbError raised here is reported; the
    // record stays saved.
    virtual void afterSaveCommitted(bool inserted) { Q_UNUSED(inserted) }
    // Inside the delete's transaction, before the row goes (dependent rows). Raise to undo.
    virtual void beforeDelete() {}
    // After the delete's commit (navigation tree upkeep); failures are reported.
    virtual void afterDeleteCommitted() {}
    // Before a delete starts: true to go on. By default asks "DeleteRecord" (Yes / No).
    virtual bool confirmDelete();

    // Replaces the checks of the Definition (for checks that call members of the class).
    void setChecks(QList<Check> checks) { m_def.checks = std::move(checks); }
    // Shows an error of the class: error icon, OK, titled with the application title.
    static void showError(const QString &description);
    // Whether a data operation may start now (none waits for the numbering lock).
    static bool canStart();
    const Column &columnDef(const QString &column) const;
    QString numberColumn() const;

    clsPersistentDataAccess m_persistent;
    clsQueryDataAccess m_query;

private:
    void emitCount();
    void reportAfterCommit(const std::function<void()> &work);
    QVariant rowValue(const Column &c) const;

    Definition m_def;
    QVector<QVariant> m_values;
    QString m_guid;
    QString m_filter;
    bool m_autocoding = false;
    QString m_autocodingFormat;
    int m_lockWait = 10;
    class FieldModel;
    FieldModel *m_model = nullptr;
};
