#pragma once
#include "RowSet.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class frmQueryForm;

// The query builder every list window shares. The user lists conditions — a field, a comparison,
// a value and the connective to the next condition — and the Query command turns them into one
// condition text for the list's record-set filter, raised through the signal Query.
//
// Which fields exist, and the comparisons and connectives, come from the text catalogue by the
// calling window's name as pipe lists ("caption|code|caption|code..."). The rows keep captions;
// codes are looked up only when the text is built.
//
// A value is written by the kind of its field: numbers bare ("Score > 5"), dates in the filter's
// date form ("BuildDate < #2024-09-01#", a whole day for a date without time), text quoted with
// inner quotes doubled; "包含" is a quoted substring pattern for every kind. A value that cannot
// be written for its field is refused when the row is added or changed, so no condition is built
// that can never match. Field kinds come from the fields of the rows the filter will act on
// (setFields: numeric columns are numbers, date columns dates) and from declarations
// (setFieldKind), for dates stored as text.
//
// The logic is driven without the window (Command with the four input texts); ShowMe shows the
// dialog frmQueryForm, which holds the widgets and hands its keys, buttons and inputs here.
class clsQuery : public QObject {
    Q_OBJECT
public:
    enum class FieldKind { Text, Number, Date };

    // The four inputs of one condition as the user typed or chose them.
    struct Input {
        QString field;
        QString comparison;
        QString value;
        QString connective;
    };

    // What a command did, so the dialog can move the focus or close.
    enum class Outcome {
        Nothing,        // nothing to do (no rows, an unknown command)
        Done,           // a row was added, changed or deleted
        FieldRefused,   // the field is not in the list: message shown, focus back to the field
        ValueRefused,   // the value does not fit its field: message shown, focus to the value
        QueryRefused,   // the built condition cannot be used on the rows: message shown
        Raised,         // Query was raised; the dialog closes
        Close,          // Quit: the dialog closes without a result
        Help,
    };

    explicit clsQuery(QObject *parent = nullptr);
    ~clsQuery() override;

    // Shows the dialog modally for the calling window and returns when it has closed. Every call
    // starts with an empty condition list; the result is the condition raised by this call, "" when
    // the dialog was closed without one.
    QString ShowMe(const QString &strFormName, QWidget *parent = nullptr);
    void Hide();
    void UnloadMe();
    void AddQueryFieldName() {}

    QString FieldList() const { return m_fieldList; }
    void setFieldList(const QString &list) { m_fieldList = list; }

    // The fields of the rows the condition will filter: their kinds, and the check that the
    // built condition can be applied before it is raised. Empty: no check, every field text.
    void setFields(const QList<RowSet::Field> &fields);
    // Declares a field's kind (column name, any case); overrides what setFields found.
    void setFieldKind(const QString &column, FieldKind kind);
    FieldKind fieldKind(const QString &column) const;

    // --- the logic behind the dialog ---
    // Fresh condition list and the three lists of the window (what ShowMe does before showing).
    void prepare(const QString &strFormName);
    QStringList fieldCaptions() const { return captionsOf(m_fieldList); }
    QStringList comparisonCaptions() const { return captionsOf(m_compareList); }
    QStringList connectiveCaptions() const { return captionsOf(m_logicList); }
    // The condition list: fields QueryFieldName, ArithmeticCondition, QueryValue, LogicCondition.
    RowSet *conditions() { return m_conditions.get(); }

    // One command by its lower-case word ("new", "modify", "delete", "query", "help", "quit");
    // messages go through the prompt service.
    Outcome Command(const QString &word, const Input &input);

    // The code of a caption or code in the list "QueryField", "ArithmeticCondition" or
    // "LogicCondition" (letter case counts); "" when the list has neither.
    QString GetConditionCode(const QString &text, const QString &listName) const;
    // "" when the row can be written; otherwise the message key that refuses it.
    QString CheckQueryField(const QString &field) const;
    QString CheckQueryValue(const Input &input) const;
    // The condition text of every row, in list order. Rows are checked when they are entered, so
    // this never fails for them.
    QString BuildConditionString() const;
    // One condition as written into the text (the field, comparison and value of a row).
    QString conditionOf(const Input &input) const;

    // A simple entry for list windows: shows the builder for the window over the given rows and
    // hands the condition to onQuery (which applies it as the filter). Returns the condition, ""
    // when the user closed the dialog without one.
    static QString ShowQuery(QWidget *parent, const QString &formName, const RowSet *rows,
                             const std::function<void(const QString &)> &onQuery,
                             const QHash<QString, FieldKind> &kinds = {});

signals:
    void Query(const QString &ConditionString);

private:
    static QStringList captionsOf(const QString &pipeList);
    QString listText(const QString &listName) const;
    Input rowInput(int viewRow) const;
    void writeRow(const Input &input);
    void refuse(const QString &key, const QString &detail = QString()) const;

    QString m_fieldList;
    QString m_compareList;
    QString m_logicList;
    std::unique_ptr<RowSet> m_conditions;
    QList<RowSet::Field> m_fields;
    QHash<QString, FieldKind> m_declared;   // lower-case column -> kind
    QPointer<frmQueryForm> m_QueryForm;
    QString m_result;
};
