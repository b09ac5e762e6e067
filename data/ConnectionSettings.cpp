/*
 * Stores the connection settings and session limits of an application in a per-user INI file, and
 * turns settings into connection strings and back. Loading and saving go through one helper that
 * opens the store inside its section, and the password passes through SecretStore on the way, so
 * clear text is held only in memory once it has been saved. Values written by quoteValue are meant
 * to be read back by ConnectionString::parse, so the quoting rules of the two must change
 * together. The last part maps the names of embedded databases to files.
 */
#include "ConnectionSettings.h"

#include "AppContext.h"
#include "MessageSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <sodium.h>

namespace {
const char *const kSection = "ServerSetting";
// Tells protected passwords from plain ones. If this text changes, values stored under the old
// marker count as plain and are handed back still encrypted.
const char *const kMarker = "qprot1:";

// The group stays open on the returned object, so callers use bare keys: "LoginMode" is really
// "ServerSetting/LoginMode".
std::unique_ptr<QSettings> store(const QString &appName)
{
    auto s = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "quorin", appName);
    s->beginGroup(kSection);
    return s;
}
} // namespace

ConnectionSettings ConnectionSettings::load(const QString &appName)
{
    auto s = store(appName);
    ConnectionSettings c;
    c.dataSource = s->value("Data Source").toString();
    c.initialCatalog = s->value("Initial CataLog").toString();
    c.userId = s->value("User ID").toString();
    // An unreadable protected password comes back empty, so here a lost key looks the same as no
    // password.
    c.password = SecretStore::unprotect(s->value("Password").toString());
    c.loginMode = s->value("LoginMode").toString();
    c.visible = s->value("Visible").toString();
    return c;
}

bool ConnectionSettings::passwordIsPlain(const QString &appName)
{
    // The temporary store lives until the end of this statement, so the text has to be copied out
    // here.
    const QString v = store(appName)->value("Password").toString();
    return !v.isEmpty() && !SecretStore::isProtected(v);
}

QString ConnectionSettings::save(const QString &appName) const
{
    // Operating-system log-in sends no password, so none is kept.
    const bool windows = loginMode.trimmed() == "Windows";
    // Encrypting comes before the store is touched: when no key can be had, the function returns
    // with the previous settings intact.
    QString stored;
    if (!windows && !password.isEmpty()) {
        stored = SecretStore::protect(password);
        if (stored.isEmpty())
            return MessageSource::sharedText(QStringLiteral("SettingsKeyFileFailed"))
                .arg(QDir::toNativeSeparators(SecretStore::keyFilePath()));
    }
    auto s = store(appName);
    const QString file = s->fileName();
    QDir().mkpath(QFileInfo(file).absolutePath());
    s->setValue("Data Source", dataSource);
    s->setValue("Initial CataLog", initialCatalog);
    s->setValue("User ID", userId);
    // An empty text is written too, which clears a password kept from an earlier save.
    s->setValue("Password", stored);
    s->setValue("LoginMode", loginMode);
    s->setValue("Visible", visible);
    // setValue only changes the copy in memory; sync writes the file, so the status means
    // something only after it.
    s->sync();
    if (s->status() != QSettings::NoError || !s->isWritable())
        return MessageSource::sharedText(QStringLiteral("SettingsFileFailed"))
            .arg(QDir::toNativeSeparators(file));
    return QString();
}

SessionLimits SessionLimits::load(const QString &appName)
{
    auto s = store(appName);
    SessionLimits l;
    const auto read = [&s](const char *key, int &value) {
        bool ok = false;
        // A missing key gives an empty text, which is no number, so the default stays. "45" is
        // taken, while "-1" and "90000" are ignored because the range ends at 86400, one day.
        const int v = s->value(QLatin1String(key)).toString().trimmed().toInt(&ok);
        if (ok && v >= 0 && v <= 24 * 3600)
            value = v;
    };
    read("StatementTimeout", l.statementTimeout);
    read("LockTimeout", l.lockTimeout);
    read("IdleInTransactionTimeout", l.idleInTransactionTimeout);
    read("KeepAliveIdle", l.keepAliveIdle);
    // Zero passes the range check above but does not mean "no limit" for this value, so it goes
    // back to 30 seconds.
    if (l.keepAliveIdle < 1)
        l.keepAliveIdle = 30;
    return l;
}

QString ConnectionSettings::connectionString() const
{
    using ConnectionString::quoteValue;
    // Only the data source is trimmed. A catalog such as " db " keeps its blanks because
    // quoteValue puts it in quotes.
    QString s = "Provider=SQLOLEDB.1;Data Source=" + quoteValue(dataSource.trimmed()) + ";Initial Catalog="
        + quoteValue(initialCatalog);
    if (loginMode.trimmed() == "Windows")
        s += ";Integrated Security=SSPI;";
    else
        s += ";User ID=" + quoteValue(userId) + ";Password=" + quoteValue(password) + ";";
    return s;
}

namespace ConnectionString {

QString quoteValue(const QString &value)
{
    // These are the cases parse would otherwise read differently: a semicolon ends a value, a
    // leading quote of either kind opens a quoted one, and blanks at the ends of an unquoted value
    // are trimmed.
    const bool needs = value.contains(';') || value.contains('"') || value.contains('\'')
        || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!needs)
        return value;
    // Only double quotes are doubled, since they are the delimiter used: a"b becomes "a""b".
    QString v = value;
    v.replace("\"", "\"\"");
    return "\"" + v + "\"";
}

// The host may already be set when this returns false; the port is written only after it has
// passed the check.
bool splitHostPort(const QString &source, QString &host, int &port)
{
    const QString s = source.trimmed();
    QString portText;
    // For "[::1]:5433" the bracket closes at index 4, so the host is "::1" and the rest ":5433"
    // gives the port.
    if (s.startsWith('[')) {
        const int close = s.indexOf(']');
        if (close < 0) {
            host = s;
            return false;
        }
        host = s.mid(1, close - 1);
        const QString rest = s.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(':'))
                return false;
            portText = rest.mid(1);
        }
    } else if (s.count(':') == 1) {
        const int colon = s.indexOf(':');
        host = s.left(colon);
        portText = s.mid(colon + 1);
    } else {
        host = s;   // a name, an IPv4 address, or a bare IPv6 address
    }
    // Null means no colon introduced a port. "host:" leaves an empty but non-null text, which goes
    // on to the number check and fails there.
    if (portText.isNull())
        return true;
    bool ok = false;
    const int p = portText.trimmed().toInt(&ok);
    if (!ok || p < 1 || p > 65535)
        return false;
    port = p;
    return true;
}

// Scans from left to right with i on the next unread character. A repeated key keeps its last
// value, and text without a further '=' ends the scan.
QMap<QString, QString> parse(const QString &cs)
{
    QMap<QString, QString> out;
    int i = 0;
    const int n = cs.size();
    while (i < n) {
        while (i < n && (cs[i] == ';' || cs[i].isSpace()))
            ++i;
        int eq = cs.indexOf('=', i);
        if (eq < 0)
            break;
        const QString key = cs.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        while (i < n && cs[i] == ' ')
            ++i;
        QString value;
        if (i < n && (cs[i] == '"' || cs[i] == '\'')) {
            const QChar q = cs[i++];
            while (i < n) {
                if (cs[i] == q) {
                    // A doubled quote stands for one quote character and the value goes on; a
                    // single one closes it. So "a""b;c" is read as a"b;c, semicolon included.
                    if (i + 1 < n && cs[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += cs[i++];
            }
            // Text between the closing quote and the next semicolon is dropped. If the quote is
            // never closed, the value has already run to the end of the string.
            while (i < n && cs[i] != ';')
                ++i;
        } else {
            int semi = cs.indexOf(';', i);
            if (semi < 0)
                semi = n;
            value = cs.mid(i, semi - i).trimmed();
            i = semi;
        }
        if (!key.isEmpty())
            out.insert(key, value);
    }
    return out;
}

} // namespace ConnectionString

namespace SecretStore {
namespace {
// Returns an empty array on failure, which both callers must check before using the key.
QByteArray loadOrCreateKey()
{
    // Calling this repeatedly is fine: sodium_init answers 1 when the library is already
    // initialised, and only a negative result is a failure.
    if (sodium_init() < 0)
        return {};
    const QString path = keyFilePath();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        QByteArray key = f.readAll();
        if (key.size() == crypto_secretbox_KEYBYTES)
            return key;
    }
    QByteArray key(crypto_secretbox_KEYBYTES, 0);
    randombytes_buf(key.data(), size_t(key.size()));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a half-written key never
    // takes the key file's place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    // Access is narrowed before the key bytes are written, not afterwards.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(key);
    // A key that could not be kept must not be used, because what it encrypts could not be opened
    // in a later run.
    if (!out.commit())
        return {};
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}
} // namespace

QString keyFilePath()
{
    // Beside the settings files, wherever the settings store keeps them.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, "quorin", "quorin");
    return QFileInfo(settings.fileName()).absolutePath() + "/settings.key";
}

bool isProtected(const QString &stored) { return stored.startsWith(kMarker); }

QString protect(const QString &clear)
{
    const QByteArray key = loadOrCreateKey();
    if (key.isEmpty())
        return QString(); // never fall back to storing the clear text
    const QByteArray msg = clear.toUtf8();
    // A fresh random nonce is drawn for each call, as secretbox must never see the same nonce
    // twice under one key. The same password therefore gives a different stored text each time.
    QByteArray nonce(crypto_secretbox_NONCEBYTES, 0);
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    QByteArray box(msg.size() + crypto_secretbox_MACBYTES, 0);
    crypto_secretbox_easy(reinterpret_cast<unsigned char *>(box.data()),
                          reinterpret_cast<const unsigned char *>(msg.constData()), quint64(msg.size()),
                          reinterpret_cast<const unsigned char *>(nonce.constData()),
                          reinterpret_cast<const unsigned char *>(key.constData()));
    // The nonce is not secret and goes in front of the box. A 3-byte password gives 24 + 16 + 3 =
    // 43 bytes, which is 60 Base64 characters after the marker.
    return QString(kMarker) + QString::fromLatin1((nonce + box).toBase64());
}

QString unprotect(const QString &stored)
{
    if (!isProtected(stored))
        return stored;
    const QByteArray key = loadOrCreateKey();
    const QByteArray raw = QByteArray::fromBase64(stored.mid(int(strlen(kMarker))).toLatin1());
    // Anything below 40 bytes cannot hold nonce and authentication tag, and would make the message
    // size below negative.
    if (key.isEmpty() || raw.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return QString();
    const QByteArray nonce = raw.left(crypto_secretbox_NONCEBYTES);
    const QByteArray box = raw.mid(crypto_secretbox_NONCEBYTES);
    QByteArray msg(box.size() - int(crypto_secretbox_MACBYTES), 0);
    // The tag is checked before decrypting, so a wrong key or a changed byte gives an empty text,
    // not garbage.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(msg.data()),
                                   reinterpret_cast<const unsigned char *>(box.constData()), quint64(box.size()),
                                   reinterpret_cast<const unsigned char *>(nonce.constData()),
                                   reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        return QString();
    return QString::fromUtf8(msg);
}

} // namespace SecretStore

namespace EmbeddedDatabase {

bool isEmbedded(const QString &dataSource)
{
    const QString source = dataSource.trimmed();
    return source.isEmpty() || source == QLatin1String(".");
}

bool isValidName(const QString &catalog)
{
    const QString name = catalog.trimmed();
    // Refusing a leading dot also covers "." and "..".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

// Trims as isValidName does, so the name checked is the name used. An empty catalog is refused
// there but has a default here.
QString filePath(const QString &catalog)
{
    const QString name = catalog.trimmed().isEmpty() ? QStringLiteral("QuorinDB") : catalog.trimmed();
    return AppContext::path(QStringLiteral("Data")) + QLatin1Char('/') + name + QStringLiteral(".db");
}

} // namespace EmbeddedDatabase
