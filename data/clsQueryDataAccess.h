#pragma once
#include "RowSet.h"

#include <QObject>
#include <QSqlDatabase>
#include <QVariantList>
#include <optional>

// Read-only look-ups over the shared connection: existence tests, single values and small results
// read row by row. Every statement or condition takes "?" placeholders with values bound in
// order. The result of the last query stays readable after Disconnection.
//
// A look-up that finds no row answers the text "Not Found" (QueryFieldValue*); the lookup* forms
// answer std::nullopt instead, so a stored text "Not Found" can be told from no row.
// Errors raise DbError with the driver's number, source and description.
class clsQueryDataAccess : public QObject {
    Q_OBJECT
public:
    static const QString NotFound;   // "Not Found"

    explicit clsQueryDataAccess(QObject *parent = nullptr);
    ~clsQueryDataAccess() override;

    bool RecordIsExistRs(const QString &strTableName, const QString &strCondition, const QVariantList &params = {});
    bool RecordIsExistRsEx(const QString &strSqlString, const QVariantList &params = {});
    int RecordCount() const;
    QVariant GetFieldValueByName(const QString &FieldName) const;
    QVariant GetFieldValueByNameEx(int RecordIndex, const QString &FieldName);
    RowSet *QueryRecordEx(const QString &strSqlString, const QVariantList &params = {});
    QString Filter(const QString &strCondition);
    QVariant QueryFieldValue(const QString &strTableName, const QString &strCondition,
                             const QString &strQueryFieldName, const QVariantList &params = {});
    QVariant QueryFieldValueEx(const QString &strSqlString, const QString &strQueryFieldName,
                               const QVariantList &params = {});
    // Opens the shared connection (or joins it); raises DbError::ConnectionLost when it cannot be
    // opened, after the connection's own dialog. True otherwise.
    bool OpenConnection();
    // Detaches and closes the shared connection; False, leaving it open, while a transaction runs.
    bool Disconnection();
    void BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();
    bool RecordIsExistCn(const QString &strTableName, const QString &strCondition, const QVariantList &params = {});
    bool RecordIsExistCnEx(const QString &strSqlString, const QVariantList &params = {});
    QSqlDatabase ActiveConnection();

    // The look-ups without the sentinel: nullopt when no row matched; a stored null is a null value.
    std::optional<QVariant> lookupFieldValue(const QString &strTableName, const QString &strCondition,
                                             const QString &strQueryFieldName, const QVariantList &params = {});
    std::optional<QVariant> lookupFieldValueEx(const QString &strSqlString, const QString &strQueryFieldName,
                                               const QVariantList &params = {});

    RowSet *rowSet() { return &m_rs; }
    bool isAttached() const { return m_attached; }

    // "Select * From <table>[ Where <condition>]" (a blank condition selects all).
    static QString statementFor(const QString &strTableName, const QString &strCondition);

private:
    void query(const QString &sql, const QVariantList &params, const char *source);

    RowSet m_rs;
    bool m_attached = false;
};
