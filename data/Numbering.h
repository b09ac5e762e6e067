#pragma once
#include <QString>
#include <functional>
#include <optional>

// Record numbering: every numbered table has one row in t_Sequence (TableName, MaximumCode,
// BeforeCode). A new record's number is MaximumCode + 1 formatted with the BeforeCode mask; it is
// taken while the caller's transaction holds the lock on that row, so no two workstations sharing
// the database ever hand out the same number.
//
// The lock:
//   PostgreSQL  the row itself: takeNumber first asks for it with SKIP LOCKED (one statement that
//               locks and reads the row when nobody holds it); a row held elsewhere is waited for
//               with SELECT ... FOR UPDATE under a short lock time-out inside a savepoint, retried;
//   SQLite      the database's writer lock, retried. A transaction on SQLite takes it at its start
//               (BEGIN IMMEDIATE), so insertNumbered waits for it there; LockRecordEx takes it too
//               when a transaction was begun without it. SQLite has no row locks, so while one
//               workstation numbers a record every other writer waits.
// Between tries the event loop runs (the window stays painted) and g_Connection->isBusy() is true,
// so no other data operation may start. The lock ends with the caller's commit or rollback.
//
// Everything works on g_Connection, which must be open; the locking members need its transaction.
// clsPersistentDataAccess forwards its numbering members here, handing in its own Lock.
//
// Most callers want insertNumbered(), which runs the whole protocol (open, begin, lock, number,
// write the row, advance the counter, commit or roll back, close) and reports failures itself.
namespace Numbering {

// The wait every caller of the program uses for the lock, in seconds.
constexpr int DefaultWaitSeconds = 10;

// The message shown when the lock could not be had within the wait (shared message key
// "LockRecordFail", like the numbering's other messages, see MessageSource.h).
QString lockRecordFailText();

// The counter row a record-set object holds locked (its m_rsLock). Empty table: no lock.
struct Lock {
    QString table;      // the table name as it was asked for
    bool held = false;  // LockRecordEx answered True and no CancelLockRecordEx since
};

// --- the members of the updatable record set ---

// MaximumCode of the table's row, read under the lock (at once when this transaction holds it);
// -1 when the row cannot be read within waitSeconds (another transaction holds it, or there is no
// row for the table). Other errors raise DbError.
int GetMaxID(const QString &strTableName, int waitSeconds = DefaultWaitSeconds);

// MaximumCode of the row held by lock, without waiting. Raises DbError when no lock is held.
int GetMaxIDEx(const Lock &lock);

// MaximumCode of the held row plus (minus) one, written at once inside the caller's transaction;
// "" on success. Raises DbError when no lock is held, the row is gone, or the counter would leave
// the 32-bit range.
QString IncreaseID(const Lock &lock);
QString DecreaseID(const Lock &lock);

// Locks the table's row (TableName matched without case) for the caller's transaction; True when
// locked, False when the wait passed (the row is held elsewhere, or the table has no row). Locking
// again a table this transaction already holds answers True at once. Raises DbError when there is
// no transaction or on a failure other than the lock being held elsewhere.
bool LockRecordEx(Lock &lock, const QString &strTableName, int lWaitSeconds);

// Forgets the held row; the lock itself lasts until the transaction ends. Always False.
bool CancelLockRecordEx(Lock &lock);

// Calls read until it answers true or waitSeconds have passed since its first failure, running the
// event loop in between with g_Connection marked busy. True when a read succeeded.
bool WaitForRecordRead(const std::function<bool()> &read, int waitSeconds);

// --- numbers ---

// Formats a number with a mask as VB's Format does for whole numbers: '0' is a digit or a padding
// zero, '#' a digit or nothing; a number with more digits than the mask keeps the extra digits in
// front; other characters are literal ('\' escapes one, "..." quotes several). An empty mask (or
// one without any digit place) gives the plain number after its literal text.
QString FormatCode(qint64 number, const QString &mask);

// The table's BeforeCode mask ("" when it has none). Raises DbError when the table has no row.
QString BeforeCode(const QString &strTableName);

// Inside the caller's open transaction: locks the table's row, takes MaximumCode + 1, formats it
// with mask (the table's BeforeCode when none is given), calls writeRow with the new number (it
// inserts the record), advances the counter and forgets the lock. Returns the new number.
// Raises DbError on every failure; a refused lock raises number LockRefused with
// lockRecordFailText(). The caller rolls back on any failure.
constexpr qint64 LockRefused = 1100;
struct Taken {
    QString number;   // formatted
    int value = 0;    // MaximumCode after the advance
};
Taken takeNumber(const QString &table, const std::function<void(const QString &newNo)> &writeRow,
                 const std::optional<QString> &mask = std::nullopt, int waitSeconds = DefaultWaitSeconds);

// Inside the caller's open transaction: the numbers of several new records of one table, taken
// as takeNumber takes one (same lock, same wait, same failures) but with one lock and one counter
// write for all of them. The counter row is locked and read at the first next(); finish() moves
// the counter on past the last number taken (nothing when none was). The caller writes the records
// in between and rolls back on any failure; a run that is not finished leaves the counter as it
// was, so its transaction must not commit.
class Run {
public:
    explicit Run(const QString &table, const std::optional<QString> &mask = std::nullopt,
                 int waitSeconds = DefaultWaitSeconds);
    // The next number, formatted. Raises DbError as takeNumber.
    QString next();
    // Writes the counter; later numbers follow on from it. Raises DbError as takeNumber.
    void finish();

private:
    QString m_table;
    std::optional<QString> m_mask;
    int m_waitSeconds;
    bool m_locked = false;
    int m_first = 0;   // MaximumCode as the lock found it, or as finish() last wrote it
    int m_taken = 0;   // numbers taken since
    QString m_beforeCode;
};

// The whole protocol for one new record, as every record-creating operation runs it:
// open the connection, begin, takeNumber(...), commit; on any failure roll back and show the
// message (a refused lock: lockRecordFailText(); any other error: its description) through the
// prompt service titled with the application title; close the connection in every case.
// Refuses to start (Busy, no message) while another data operation waits for a lock, or inside an
// open transaction (an operation that numbers inside its own transaction calls takeNumber).
struct Result {
    enum Status { Saved, LockRefused, Failed, Busy, NotConnected } status = Failed;
    QString number;    // the new number when Saved
    int value = 0;     // its numeric value when Saved
    QString message;   // what was shown when it failed
    bool ok() const { return status == Saved; }
};
Result insertNumbered(const QString &table, const std::function<void(const QString &newNo)> &writeRow,
                      const std::optional<QString> &mask = std::nullopt, int waitSeconds = DefaultWaitSeconds);

} // namespace Numbering
