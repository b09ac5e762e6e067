/*
 * Counts the bytes a text takes in an ANSI code page and cuts texts to a byte limit. walk() steps
 * through the text character by character, gets the widths of non-ASCII ones from an iconv
 * converter kept per thread, and hands each to a visitor that may stop the walk. Callers that name
 * no page get widthPage(), which prefers the open database's page to the current one.
 * doubleByteRanges() applies the same width rule to the code points from 0x80 up and keeps the
 * result per page.
 */
#include "CodePage.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <iconv.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace CodePage {
namespace {
std::function<int()> &source()
{
    static std::function<int()> s;
    return s;
}

const char *iconvName(int page)
{
    switch (page) {
    case Simplified: return "GBK";
    case Traditional: return "BIG5";
    case Western: return "CP1252";
    default: return nullptr;
    }
}

// Bytes one character takes in the page; characters the page lacks count as one ("?"), and so does
// one the conversion drops (a byte-order mark).
int charBytes(iconv_t cd, const QString &ch)
{
    QByteArray in = ch.toUtf8();
    char out[16];
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out;
    size_t outLeft = sizeof out;
    // Puts the converter back in its initial state, so nothing left from an earlier or failed
    // conversion affects this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
        return 1;
    // The room used in out is the width: U+4E2D in page 936 leaves 14 of 16 bytes, so 2.
    return qMax(1, int(sizeof out - outLeft));
}

// The converter to a page, opened once a thread (texts are counted at every key typed into a box
// and before every value is written).
iconv_t converterTo(int page)
{
    struct Converters {
        QHash<int, iconv_t> open;
        ~Converters()
        {
            for (iconv_t cd : std::as_const(open))
                if (cd != iconv_t(-1))
                    iconv_close(cd);
        }
    };
    // A converter carries state and must not be used by two threads at once, hence one set per
    // thread, closed when the thread ends.
    thread_local Converters converters;
    auto it = converters.open.constFind(page);
    if (it != converters.open.constEnd())
        return it.value();
    const char *name = iconvName(page);
    const iconv_t cd = name ? iconv_open(name, "UTF-8") : iconv_t(-1);
    // A failed open is stored too, so it is not tried again at every call.
    converters.open.insert(page, cd);
    return cd;
}

template <typename Visit>
void walk(const QString &text, int page, Visit visit)
{
    iconv_t cd = converterTo(page);
    int i = 0;
    while (i < text.size()) {
        // A surrogate pair is taken as one character of two units, so no cut falls between its
        // halves.
        int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        int bytes;
        ushort u = text.at(i).unicode();
        // ASCII takes one byte without asking the converter. When no converter could be opened,
        // single units below 0x100 count 1 and the rest 2.
        if (len == 1 && u < 0x80)
            bytes = 1;
        else if (cd == iconv_t(-1))
            bytes = len == 1 && u < 0x100 ? 1 : 2;
        else
            bytes = charBytes(cd, text.mid(i, len));
        if (!visit(i, len, bytes))
            break;
        i += len;
    }
}
} // namespace

int fromLocaleName(const QString &locale)
{
    const QString l = locale.section('.', 0, 0).section('@', 0, 0);
    if (l.compare("zh_CN", Qt::CaseInsensitive) == 0 || l.compare("zh_SG", Qt::CaseInsensitive) == 0)
        return Simplified;
    if (l.compare("zh_TW", Qt::CaseInsensitive) == 0 || l.compare("zh_HK", Qt::CaseInsensitive) == 0
        || l.compare("zh_MO", Qt::CaseInsensitive) == 0)
        return Traditional;
    return Western;
}

int current()
{
    if (source())
        return source()();
    // The first variable that is set and not empty decides alone: LC_ALL=C gives 1252 even when
    // LANG is zh_CN.
    for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *v = std::getenv(var);
        if (v && *v)
            return fromLocaleName(QString::fromLocal8Bit(v));
    }
    return Western;
}

namespace {
std::atomic<int> g_databasePage{0};
}

int widthPage()
{
    // Loaded once, so the test and the result use the same value even if another thread stores a
    // new page in between.
    const int page = g_databasePage.load(std::memory_order_relaxed);
    return page ? page : current();
}

void setDatabasePage(int page) { g_databasePage.store(page, std::memory_order_relaxed); }

void setSource(std::function<int()> s) { source() = std::move(s); }

int byteLength(const QString &text, int page)
{
    bool ascii = true;
    for (QChar ch : text)
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return int(text.size());
    int total = 0;
    walk(text, page, [&](int, int, int bytes) { total += bytes; return true; });
    return total;
}

QString cutToBytes(const QString &text, int maxBytes, int page)
{
    if (maxBytes <= 0)
        return QString();
    int used = 0, end = 0;
    walk(text, page, [&](int i, int len, int bytes) {
        // With maxBytes 2 in page 936, "a" followed by U+4E2D would need 1 + 2 = 3, so only "a" is
        // kept.
        if (used + bytes > maxBytes)
            return false;
        used += bytes;
        end = i + len;
        return true;
    });
    return text.left(end);
}

QList<QPair<char32_t, char32_t>> doubleByteRanges(int page)
{
    // Worked out once a page: every code point is converted.
    static QMutex mutex;
    static QHash<int, QList<QPair<char32_t, char32_t>>> known;
    // Held through the whole calculation, so a second caller waits and then finds the finished
    // list.
    QMutexLocker lock(&mutex);
    if (auto it = known.constFind(page); it != known.constEnd())
        return it.value();
    QList<QPair<char32_t, char32_t>> ranges;
    const char *name = iconvName(page);
    iconv_t cd = name ? iconv_open(name, "UTF-8") : iconv_t(-1);
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp == 0xD800)
            cp = 0xE000;   // surrogates are halves of characters, never characters
        int bytes;
        if (cd == iconv_t(-1)) {
            bytes = cp < 0x100 ? 1 : 2;
        } else {
            char in[4];
            size_t inLeft;
            // Encodes the code point as UTF-8 by hand: U+4E2D becomes E4 B8 AD.
            if (cp < 0x800) {
                in[0] = char(0xC0 | (cp >> 6));
                in[1] = char(0x80 | (cp & 0x3F));
                inLeft = 2;
            } else if (cp < 0x10000) {
                in[0] = char(0xE0 | (cp >> 12));
                in[1] = char(0x80 | ((cp >> 6) & 0x3F));
                in[2] = char(0x80 | (cp & 0x3F));
                inLeft = 3;
            } else {
                in[0] = char(0xF0 | (cp >> 18));
                in[1] = char(0x80 | ((cp >> 12) & 0x3F));
                in[2] = char(0x80 | ((cp >> 6) & 0x3F));
                in[3] = char(0x80 | (cp & 0x3F));
                inLeft = 4;
            }
            char out[16];
            char *inPtr = in;
            char *outPtr = out;
            size_t outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            bytes = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) ? 1 : int(sizeof out - outLeft);
        }
        if (bytes != 2)
            continue;
        // Code points come in ascending order, so a direct neighbour extends the last range and a
        // gap starts a new one.
        if (!ranges.isEmpty() && ranges.last().second + 1 == cp)
            ranges.last().second = cp;
        else
            ranges.append({cp, cp});
    }
    if (cd != iconv_t(-1))
        iconv_close(cd);
    known.insert(page, ranges);
    return ranges;
}

// Overrides current(), but widthPage() still returns the database page while one is set.
Pin::Pin(int page) : m_previous(source())
{
    setSource([page] { return page; });
}

Pin::~Pin() { setSource(m_previous); }

} // namespace CodePage
