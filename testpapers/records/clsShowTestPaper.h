#pragma once
#include "RecordBase.h"

// The paper list: every saved paper (exams, homework and exercises alike) with its kind shown as
// a word in the computed column TT. The list is read once into memory; the kind filter of the
// menu and the tree, the query builder's condition and the heading sort act on the rows in
// memory (text compared without regard to case), and only DataSource reads again.
//
// A paper goes with all its question rows in one transaction, and only when nobody can miss it:
// a paper an exam was held with stays (its exam history would point at nothing), and a teacher
// deletes only the papers he built; administrators delete any other. A deleted paper leaves the
// list at once; a delete that finds no row to remove is reported, never taken for success.
class clsShowTestPaper : public RecordBase {
    Q_OBJECT
public:
    explicit clsShowTestPaper(QObject *parent = nullptr);

    // Stored only.
    QString TestpaperNo() const { return m_testPaperNo; }
    void setTestpaperNo(const QString &no) { m_testPaperNo = no; }

    // Reads the whole list (the filter set before stays on the new rows) and reports its count.
    RowSet *DataSource();
    using RecordBase::DataSource;

    // The in-memory filter; "" removes it. Reports the filtered count.
    void Filter(const QString &condition) { setFilter(condition); }
    using RecordBase::Filter;
    int RecordCount() const { return recordCount(); }

    // The current row's paper number ("" without a current row).
    QString currentPaperNo() const;

    // True when an exam was held with the current row's paper. Raises DbError.
    bool IsExamined();

    // Deletes the current row's paper and its question rows after the user's Yes; False when
    // refused, answered No or failed (each told to the user).
    bool Delete();
    bool DeleteRecord() override { return Delete(); }

    // Whether the current user may delete a paper built by builder: administrators any, others
    // their own.
    static bool mayDelete(const QString &builder);

private:
    QString m_testPaperNo;
};
