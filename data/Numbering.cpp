#include "Numbering.h"

#include "AppContext.h"
#include "DbError.h"
#include "MessageSource.h"
#include "Prompt.h"
#include "RowLock.h"
#include "SqlDialect.h"
#include "TransactionGuard.h"
#include "clsConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <limits>
#include <optional>

namespace Numbering {
namespace {

constexpr int kMaxCode = std::numeric_limits<qint32>::max();

// The numbering's own messages: shared catalogue keys, with the Simplified texts until the
// catalogue is installed.
QString message(const char *key)
{
    return MessageSource::sharedText(QLatin1String(key));
}

const QString kSelectRow = QStringLiteral("SELECT MaximumCode FROM t_Sequence WHERE TableName = ?");
const QString kSelectRowWithMask = QStringLiteral("SELECT MaximumCode, BeforeCode FROM t_Sequence WHERE TableName = ?");

clsConnection &connection(const char *source)
{
    if (!g_Connection || !g_Connection->isOpen())
        throw DbError(DbError::ConnectionLost, QString::fromLatin1(source), message("ConnectionNotOpen"));
    return *g_Connection;
}

QString key(const QString &table) { return table.trimmed(); }

enum class Read { Got, Held, Missing };

// One try at locking the table's counter row for this transaction and reading MaximumCode (see
// RowLock::tryLock): where the lock is the database's writer lock a write to the row takes it (a
// no-op when the transaction holds it already), then the row is read.
Read tryLockRow(clsConnection &c, const QString &table, qint64 *value, const QString &source)
{
    const SqlDialect &d = c.dialect();
    QVariant first;
    const RowLock::Outcome o = RowLock::tryLock(c, d.touchCounterRowStatement(),
                                                c.inTransaction() ? d.lockCounterRowStatement() : kSelectRow, {table},
                                                &first, source);
    if (o == RowLock::Outcome::Held)
        return Read::Held;
    if (o == RowLock::Outcome::Missing)
        return Read::Missing;
    if (value)
        *value = first.toLongLong();
    return Read::Got;
}

int toCode(qint64 value, const QString &source)
{
    if (value < std::numeric_limits<qint32>::min() || value > kMaxCode)
        throw DbError(DbError::Overflow, source, message("NumberOutOfRange"));
    return int(value);
}

const Lock &requireHeld(const Lock &lock, const char *source)
{
    if (!lock.held || lock.table.trimmed().isEmpty())
        throw DbError(DbError::NoCurrentRow, QString::fromLatin1(source), message("NumberRecordNotLocked"));
    return lock;
}

QString changeCode(const Lock &lock, int delta, const char *source)
{
    clsConnection &c = connection(source);
    requireHeld(lock, source);
    const qint64 current = GetMaxIDEx(lock);
    const qint64 next = current + delta;
    if (next < 0 || next > kMaxCode)
        throw DbError(DbError::Overflow, QString::fromLatin1(source),
                      delta > 0 ? message("NumberAtMaximum")
                                : message("NumberAtMinimum"));
    if (c.execKept(QStringLiteral("UPDATE t_Sequence SET MaximumCode = ? WHERE TableName = ?"), {next, key(lock.table)},
                   QString::fromLatin1(source))
        != 1)
        throw DbError(DbError::RowChanged, QString::fromLatin1(source), message("NumberRecordDeleted"));
    return QString();
}

} // namespace

QString lockRecordFailText()
{
    return message("LockRecordFail");
}

bool WaitForRecordRead(const std::function<bool()> &read, int waitSeconds)
{
    return clsConnection::waitWithEvents(read, waitSeconds);
}

int GetMaxID(const QString &strTableName, int waitSeconds)
{
    static const QString source = QStringLiteral("clsPersistentDataAccess.GetMaxID");
    clsConnection &c = connection("clsPersistentDataAccess.GetMaxID");
    qint64 value = 0;
    ShortLockWait shortWait(c);
    const bool readable = WaitForRecordRead(
        [&] { return tryLockRow(c, key(strTableName), &value, source) == Read::Got; }, waitSeconds);
    return readable ? toCode(value, source) : -1;
}

int GetMaxIDEx(const Lock &lock)
{
    static const QString source = QStringLiteral("clsPersistentDataAccess.GetMaxIDEx");
    clsConnection &c = connection("clsPersistentDataAccess.GetMaxIDEx");
    requireHeld(lock, "clsPersistentDataAccess.GetMaxIDEx");
    std::optional<qint64> value;
    c.execKept(kSelectRow, {key(lock.table)}, source, [&](QSqlQuery &q) {
        if (q.next())
            value = q.value(0).toLongLong();
    });
    if (!value)
        throw DbError(DbError::NoCurrentRow, source, message("NumberRecordDeleted"));
    return toCode(*value, source);
}

QString IncreaseID(const Lock &lock) { return changeCode(lock, +1, "clsPersistentDataAccess.IncreaseID"); }

QString DecreaseID(const Lock &lock) { return changeCode(lock, -1, "clsPersistentDataAccess.DecreaseID"); }

bool LockRecordEx(Lock &lock, const QString &strTableName, int lWaitSeconds)
{
    static const QString source = QStringLiteral("clsPersistentDataAccess.LockRecordEx");
    lock.table = strTableName;
    lock.held = false;
    clsConnection &c = connection("clsPersistentDataAccess.LockRecordEx");
    // Outside a transaction the lock would end with the statement that took it.
    if (!c.inTransaction())
        throw DbError(DbError::Other, source, message("NumberLockNeedsTransaction"));
    ShortLockWait shortWait(c);
    lock.held = WaitForRecordRead(
        [&] { return tryLockRow(c, key(strTableName), nullptr, source) == Read::Got; }, lWaitSeconds);
    return lock.held;
}

bool CancelLockRecordEx(Lock &lock)
{
    lock.held = false;
    lock.table.clear();
    return false;
}

QString FormatCode(qint64 number, const QString &mask)
{
    const bool negative = number < 0;
    // Digits of the magnitude, without overflow at the smallest value.
    QString digits = QString::number(number).remove(QLatin1Char('-'));

    // The mask as a list of parts: digit places ('0', '#') and literal text.
    struct Part {
        QChar place;   // '0' or '#', or null for literal text
        QString text;
    };
    QList<Part> parts;
    int places = 0;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar ch = mask.at(i);
        if (ch == QLatin1Char('0') || ch == QLatin1Char('#')) {
            parts.append({ch, {}});
            ++places;
        } else if (ch == QLatin1Char('\\') && i + 1 < mask.size()) {
            parts.append({QChar(), QString(mask.at(++i))});
        } else if (ch == QLatin1Char('"')) {
            const int end = mask.indexOf(QLatin1Char('"'), i + 1);
            const int stop = end < 0 ? mask.size() : end;
            parts.append({QChar(), mask.mid(i + 1, stop - i - 1)});
            i = stop;
        } else {
            parts.append({QChar(), QString(ch)});
        }
    }
    if (places == 0) {   // no digit place: the number follows the literal text
        parts.append({QLatin1Char('#'), {}});
        places = 1;
    }

    // Fill the places from the right; digits left over go before the first place.
    QString out;
    int placeIndex = 0;
    const int extra = qMax(0, int(digits.size()) - places);
    for (const Part &p : parts) {
        if (p.place.isNull()) {
            out += p.text;
            continue;
        }
        if (placeIndex == 0)
            out += digits.left(extra);
        const int fromRight = places - 1 - placeIndex;      // 0 for the last place
        const int digitIndex = int(digits.size()) - 1 - fromRight;
        if (digitIndex >= extra && digitIndex < digits.size())
            out += digits.at(digitIndex);
        else if (p.place == QLatin1Char('0'))
            out += QLatin1Char('0');
        ++placeIndex;
    }
    return negative ? QLatin1Char('-') + out : out;
}

QString BeforeCode(const QString &strTableName)
{
    static const QString source = QStringLiteral("Numbering.BeforeCode");
    clsConnection &c = connection("Numbering.BeforeCode");
    QSqlQuery q = c.exec(QStringLiteral("SELECT BeforeCode FROM t_Sequence WHERE TableName = ?"),
                         {key(strTableName)}, source);
    if (!q.next())
        throw DbError(DbError::NoCurrentRow, source, message("NumberRecordNotFound").arg(key(strTableName)));
    return q.value(0).isNull() ? QString() : q.value(0).toString();
}

namespace {
// The counter row of the table locked for the caller's transaction, with its value and mask. Most
// of the time nobody else holds it: one statement locks and reads it. Otherwise the wait queues on
// it with the event loop running.
int lockCounter(clsConnection &c, const QString &table, int waitSeconds, QString &beforeCode, const QString &source)
{
    bool got = false;
    qint64 value = 0;
    auto readRow = [&](QSqlQuery &q) {
        got = q.next();
        if (got) {
            value = q.value(0).toLongLong();
            beforeCode = q.value(1).isNull() ? QString() : q.value(1).toString();
        }
    };
    if (c.inTransaction())
        c.execKept(c.dialect().quickLockCounterRowStatement(), {key(table)}, source, readRow);
    if (!got) {
        Lock lock;
        if (!LockRecordEx(lock, table, waitSeconds)) {
            // A table without a counter row waits in vain as well; say which it was.
            QSqlQuery q = c.exec(kSelectRow, {key(table)}, source);
            if (!q.next())
                throw DbError(DbError::NoCurrentRow, source,
                              message("NumberRecordNotFoundCannotNumber")
                                  .arg(key(table)));
            throw DbError(LockRefused, source, lockRecordFailText());
        }
        // This transaction holds the row now: it reads as its holder left it.
        c.execKept(kSelectRowWithMask, {key(table)}, source, readRow);
        if (!got)   // never number from 0
            throw DbError(DbError::Other, source, message("NumberRecordUnreadable"));
    }
    const int max = toCode(value, source);
    if (max < 0)
        throw DbError(DbError::Other, source, message("NumberRecordUnreadable"));
    return max;
}

// The counter moves on from the value the numbers were made of (the lock kept it so).
void advanceCounter(clsConnection &c, const QString &table, int from, int to, const QString &source)
{
    if (c.execKept(QStringLiteral("UPDATE t_Sequence SET MaximumCode = ? WHERE TableName = ? AND MaximumCode = ?"),
                   {to, key(table), from}, source)
        != 1)
        throw DbError(DbError::RowChanged, source, message("NumberRecordDeleted"));
}

const QString kNewRecord = QStringLiteral("NewRecord");
} // namespace

Taken takeNumber(const QString &table, const std::function<void(const QString &)> &writeRow,
                 const std::optional<QString> &mask, int waitSeconds)
{
    clsConnection &c = connection("NewRecord");
    QString beforeCode;
    const int max = lockCounter(c, table, waitSeconds, beforeCode, kNewRecord);
    if (max >= kMaxCode)
        throw DbError(DbError::Overflow, kNewRecord, message("NumberAtMaximum"));
    Taken t;
    t.value = max + 1;
    t.number = FormatCode(t.value, mask ? *mask : beforeCode);
    if (writeRow)
        writeRow(t.number);
    advanceCounter(c, table, max, t.value, kNewRecord);
    return t;
}

Run::Run(const QString &table, const std::optional<QString> &mask, int waitSeconds)
    : m_table(table), m_mask(mask), m_waitSeconds(waitSeconds)
{
}

QString Run::next()
{
    if (!m_locked) {
        m_first = lockCounter(connection("NewRecord"), m_table, m_waitSeconds, m_beforeCode, kNewRecord);
        m_locked = true;
    }
    if (m_first + qint64(m_taken) >= kMaxCode)
        throw DbError(DbError::Overflow, kNewRecord, message("NumberAtMaximum"));
    ++m_taken;
    return FormatCode(m_first + m_taken, m_mask ? *m_mask : m_beforeCode);
}

void Run::finish()
{
    if (m_taken == 0)
        return;
    advanceCounter(connection("NewRecord"), m_table, m_first, m_first + m_taken, kNewRecord);
    m_first += m_taken;
    m_taken = 0;
}

Result insertNumbered(const QString &table, const std::function<void(const QString &)> &writeRow,
                      const std::optional<QString> &mask, int waitSeconds)
{
    Result r;
    if (!g_Connection) {
        r.status = Result::NotConnected;
        return r;
    }
    clsConnection &c = *g_Connection;
    // A second save while this program waits for a lock, or a save inside another operation's
    // transaction, must not start: the one connection carries one transaction.
    if (c.isBusy() || c.inTransaction()) {
        r.status = Result::Busy;
        return r;
    }
    const QString openError = c.OpenConnection();
    if (!openError.isEmpty()) {   // already reported by the connection (its dialog)
        r.status = Result::NotConnected;
        r.message = openError;
        return r;
    }
    try {
        std::optional<TransactionGuard> tx;
        try {
            tx.emplace(c, TransactionGuard::Begin, waitSeconds);
        } catch (const DbError &e) {
            if (e.number() == DbError::LockTimeout)
                throw DbError(LockRefused, QStringLiteral("NewRecord"), lockRecordFailText());
            throw;
        }
        const Taken t = takeNumber(table, writeRow, mask, waitSeconds);
        tx->commit();
        r.status = Result::Saved;
        r.number = t.number;
        r.value = t.value;
    } catch (const DbError &e) {
        r.status = e.number() == LockRefused ? Result::LockRefused : Result::Failed;
        r.message = e.description();
    } catch (const std::exception &e) {
        r.status = Result::Failed;
        r.message = QString::fromLocal8Bit(e.what());
    }
    c.CloseConnection();
    // Shown after the rollback and the close, so no lock is held while the box waits.
    if (r.status == Result::LockRefused)
        Prompt::warning(r.message, g_AppTitle);
    else if (r.status == Result::Failed)
        Prompt::critical(r.message, g_AppTitle);
    return r;
}

} // namespace Numbering
