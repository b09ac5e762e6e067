/*
 * Converts between variants, text, numbers, dates and screen units through free functions that
 * keep no state between calls. CInt, CLng and TwipsToPixels share the rounding of RoundHalfEven,
 * and NzText builds on the date and trimming helpers. Input that cannot be converted gives an
 * empty text, zero, false or an invalid date, and some functions also report it through an
 * optional flag.
 */
#include "TextHelpers.h"

#include "CodePage.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <cstdlib>
#include <limits>

QString TrimTrailingBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    return text.left(end);
}

QString TrimSpaces(const QString &text)
{
    int b = 0, e = int(text.size());
    while (b < e && text.at(b) == ' ')
        ++b;
    // The e > b bound stops an all-space text at b, so mid gets length 0.
    while (e > b && text.at(e - 1) == ' ')
        --e;
    return text.mid(b, e - b);
}

namespace {
// Whole values below 1e15 in size print as plain digits, where 'g' could switch to an exponent:
// the float 12345678 gives "12345678", not "1.234568E+07". The bound also keeps the qint64 cast in
// range.
QString numberText(double d, int digits)
{
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', digits).toUpper();
}
} // namespace

QString NzText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    QString text;
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double: text = numberText(value.toDouble(), 15); break;
    case QMetaType::Float: text = numberText(value.toDouble(), 7); break;
    case QMetaType::QDateTime: return DateTimeText(value.toDateTime());
    case QMetaType::QDate: return value.toDate().toString("yyyy-MM-dd");
    case QMetaType::QByteArray: text = QString::fromUtf8(value.toByteArray()); break;
    default: text = value.toString(); break;
    }
    text = TrimSpaces(text);
    if (text == NotFoundText)
        return {};
    return text;
}

int LenBytes(const QString &text)
{
    return CodePage::byteLength(TrimSpaces(text));
}

QString LeftBytes(const QString &text, int bytes)
{
    if (bytes <= 0)
        return {};
    // The text is cut untrimmed, unlike in LenBytes, so leading spaces use up bytes here.
    return CodePage::cutToBytes(text, bytes);
}

double Val(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (c != ' ' && c != '\t' && c != '\n')
            s.append(c);

    if (s.size() >= 2 && s.at(0) == '&') {
        const QChar kind = s.at(1).toUpper();
        int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
        if (base) {
            quint64 v = 0;
            int digits = 0;
            // Stopping after 11 digits keeps v below 2^44, so it cannot overflow. "&HFFFF" reads
            // as 65535 and comes back as -1, while "&H10000" stays 65536.
            for (int i = 2; i < s.size() && digits < 11; ++i) {
                int d = s.at(i).isDigit() ? s.at(i).digitValue()
                        : (base == 16 && s.at(i).toUpper() >= 'A' && s.at(i).toUpper() <= 'F')
                            ? s.at(i).toUpper().unicode() - 'A' + 10 : -1;
                if (d < 0 || d >= base)
                    break;
                v = v * quint64(base) + quint64(d);
                ++digits;
            }
            // Up to 16 bits reads as a signed 16-bit number, longer ones as signed 32 bits.
            if (v <= 0xFFFF)
                return double(qint16(quint16(v)));
            return double(qint32(quint32(v)));
        }
    }

    QByteArray num;
    int i = 0;
    if (i < s.size() && (s.at(i) == '+' || s.at(i) == '-'))
        num += char(s.at(i++).unicode());
    bool digits = false;
    while (i < s.size() && s.at(i) >= '0' && s.at(i) <= '9') {
        num += char(s.at(i++).unicode());
        digits = true;
    }
    if (i < s.size() && s.at(i) == '.') {
        num += '.';
        ++i;
        while (i < s.size() && s.at(i) >= '0' && s.at(i) <= '9') {
            num += char(s.at(i++).unicode());
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    // The exponent is gathered apart and added only when it has a digit, so "12e+" reads as 12. D
    // is rewritten as e for strtod: "1D3" gives 1000.
    if (i < s.size() && QString("eEdD").contains(s.at(i))) {
        int j = i + 1;
        QByteArray exp = "e";
        if (j < s.size() && (s.at(j) == '+' || s.at(j) == '-'))
            exp += char(s.at(j++).unicode());
        bool expDigits = false;
        while (j < s.size() && s.at(j) >= '0' && s.at(j) <= '9') {
            exp += char(s.at(j++).unicode());
            expDigits = true;
        }
        if (expDigits)
            num += exp;
    }
    return std::strtod(num.constData(), nullptr);
}

double RoundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    // floor keeps diff at 0 or above for negative values too. For -2.5, r is -3 and diff 0.5; fmod
    // gives -1, hence the test against 0 rather than 1, and r becomes -2.
    double r = std::floor(value);
    double diff = value - r;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    return r;
}

namespace {
// The range is checked after rounding and before the cast, because casting an out-of-range double
// to int is undefined. For CInt, 32767.5 rounds to 32768 and fails, while -32768.5 rounds to
// -32768 and passes.
int roundInRange(double value, double low, double high, bool *ok)
{
    double r = RoundHalfEven(value);
    bool good = std::isfinite(r) && r >= low && r <= high;
    if (ok)
        *ok = good;
    return good ? int(r) : 0;
}
} // namespace

int CInt(double value, bool *ok)
{
    return roundInRange(value, -32768.0, 32767.0, ok);
}

int CLng(double value, bool *ok)
{
    return roundInRange(value, double(std::numeric_limits<qint32>::min()),
                        double(std::numeric_limits<qint32>::max()), ok);
}

bool CBool(const QVariant &value, bool *ok)
{
    if (ok)
        *ok = true;
    if (value.isNull() || !value.isValid()) {
        if (ok)
            *ok = false;
        return false;
    }
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return value.toLongLong() != 0;
    case QMetaType::Double: case QMetaType::Float: return value.toDouble() != 0.0;
    default: break;
    }
    const QString t = value.toString().trimmed();
    if (t.compare("True", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare("False", Qt::CaseInsensitive) == 0)
        return false;
    bool numeric = false;
    // "0.00" gives false with *ok still true, while an empty text does not parse and clears *ok.
    double d = t.toDouble(&numeric);
    if (numeric)
        return d != 0.0;
    if (ok)
        *ok = false;
    return false;
}

QString DateTimeText(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    return value.toString(DateTimeFormat);
}

QDateTime DateTimeFromText(const QString &text)
{
    const QString t = text.trimmed();
    // Each format must match the whole trimmed text, so they are tried in turn until one fits.
    // Missing seconds read as 0, and a date alone becomes midnight.
    QDateTime dt = QDateTime::fromString(t, DateTimeFormat);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, "yyyy-MM-ddTHH:mm:ss");
    if (!dt.isValid())
        dt = QDateTime::fromString(t, "yyyy-MM-dd HH:mm");
    if (!dt.isValid()) {
        QDate d = QDate::fromString(t, "yyyy-MM-dd");
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

int TwipsToPixels(double twips)
{
    if (!std::isfinite(twips))
        return 0;
    // The result is clamped before the cast so that a huge measure stays within int. Halves go to
    // even: 22.5 twips are 1.5 pixels and give 2, and 37.5 are 2.5 and also give 2.
    double px = RoundHalfEven(twips / TwipsPerPixel);
    if (px > 1e9)
        return 1000000000;
    if (px < -1e9)
        return -1000000000;
    return int(px);
}

double PixelsToTwips(int pixels)
{
    return double(pixels) * TwipsPerPixel;
}
