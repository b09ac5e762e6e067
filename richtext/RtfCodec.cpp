/*
 * Converts between the bytes of a code page and QString through iconv, with UTF-8 as the form in
 * between. Both directions fetch a converter from a table shared by the process, lock it, reset
 * its state and run it. Decoding replaces what it cannot map and goes on, while encoding fails as
 * a whole. A page without a converter is decoded by a built-in table but cannot be encoded.
 */
#include "RtfCodec.h"

#include <iconv.h>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace richtext {

namespace {

const char *iconvName(int page)
{
    switch (page) {
    case 936: return "CP936";
    case 950: return "BIG5";
    case 932: return "CP932";
    case 949: return "CP949";
    case 874: return "CP874";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 437: return "CP437";
    case 850: return "CP850";
    case 10000: return "MACINTOSH";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

// One converter per page and direction for the whole process, guarded because iconv descriptors
// keep state; closed when the process ends.
struct Converter {
    // iconv_open reports failure with this same value, so one test covers both a page without a
    // name and a page iconv does not support.
    iconv_t cd = iconv_t(-1);
    std::mutex lock;
    Converter() = default;
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    ~Converter()
    {
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
};

// The table's lock covers only lookup and creation; the caller must take the converter's own lock
// before using it. The reference stays valid because entries are never removed while the process
// runs. A failed opening is stored as well and not tried again.
Converter &converter(int page, bool decode)
{
    static std::mutex mapLock;
    static std::unordered_map<int, std::unique_ptr<Converter>> converters;
    // The sign tells the directions apart: 936 is the key for decoding and -936 for encoding.
    const int key = decode ? page : -page;
    std::lock_guard guard(mapLock);
    auto it = converters.find(key);
    if (it != converters.end())
        return *it->second;
    auto c = std::make_unique<Converter>();
    if (const char *name = iconvName(page))
        c->cd = decode ? iconv_open("UTF-8", name) : iconv_open(name, "UTF-8");
    return *converters.emplace(key, std::move(c)).first->second;
}

QString decodeCp1252(const QByteArray &bytes)
{
    // Only bytes 0x80 to 0x9F differ from Latin-1, so only they need a table: 0x80 gives U+20AC,
    // while 0xE9 is its own code.
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(b));
    }
    return out;
}

} // namespace

int codePageForCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;
    case 2: return 1252;     // symbol fonts: the bytes are the glyph numbers
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
    }
}

QString decodeCodePage(const QByteArray &bytes, int codePage)
{
    if (bytes.isEmpty())
        return QString();
    Converter &c = converter(codePage, true);
    if (c.cd == iconv_t(-1))
        return decodeCp1252(bytes);
    std::lock_guard guard(c.lock);
    QByteArray out;
    out.resize(bytes.size() * 4 + 8);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    // An earlier text may have left the shared descriptor in the middle of a sequence; this
    // returns it to its initial state.
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        // On an error iconv has moved the pointers past everything converted so far, so the text
        // before the fault is kept and work resumes at the fault.
        if (iconv(c.cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (outLeft < 4)
            break;   // cannot happen with four output bytes per input byte
        // A byte the page cannot map, or a lead byte without its trail: the replacement character.
        *outPtr++ = char(0xEF);
        *outPtr++ = char(0xBF);
        *outPtr++ = char(0xBD);
        outLeft -= 3;
        // Only one byte is skipped, so a valid character right after it is still read. In page
        // 936, "A" followed by a lone 0xB0 gives "A" and U+FFFD.
        ++in;
        --inLeft;
        iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    }
    // outLeft is the unused room, so the difference is the length written.
    out.truncate(out.size() - int(outLeft));
    return QString::fromUtf8(out);
}

bool encodeCodePage(const QString &text, int codePage, QByteArray *out)
{
    out->clear();
    if (text.isEmpty())
        return true;
    Converter &c = converter(codePage, false);
    if (c.cd == iconv_t(-1))
        return false;
    std::lock_guard guard(c.lock);
    QByteArray utf8 = text.toUtf8();
    QByteArray buffer;
    buffer.resize(utf8.size() * 2 + 8);
    char *in = utf8.data();
    size_t inLeft = size_t(utf8.size());
    char *outPtr = buffer.data();
    size_t outLeft = size_t(buffer.size());
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(c.cd, &in, &inLeft, &outPtr, &outLeft) == size_t(-1))
        return false;
    // A call without input writes the bytes a stateful page needs to return to its initial state.
    // The result is handed over only after this, so a failure leaves it empty.
    if (iconv(c.cd, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
        return false;
    buffer.truncate(buffer.size() - int(outLeft));
    *out = buffer;
    return true;
}

} // namespace richtext
