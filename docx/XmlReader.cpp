/*
 * Turns an XML document into a stream of tokens, one for each readNext call. The constructor
 * brings the bytes to checked UTF-8 in m_data; qualified names, prefixes and attribute ranges are
 * then views into that buffer, so it must stay unchanged. readNext looks at the byte under m_p and
 * hands over to startTag, endTag or charactersUpTo, which move m_p and set m_token. m_open and
 * m_bindings are stacks of open elements and namespace declarations, and m_generation tells the
 * name caches when the bindings change. An error sets Invalid, which lasts: readNext then returns
 * it without reading.
 */
#include "XmlReader.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace docx {

namespace {

const char *const kPremature = "Premature end of document.";
const char *const kBadEncoding = "Encountered incorrectly encoded content.";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool endsName(char c) { return isSpace(c) || c == '/' || c == '>' || c == '='; }
// "xmlns" or "xmlns:prefix": a namespace declaration, not an attribute.
bool declaresNamespace(std::string_view attr) { return attr == "xmlns" || attr.substr(0, 6) == "xmlns:"; }

const char *skipSpace(const char *p, const char *end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

// Bytes a name may hold: letters, digits, '_', '-', '.', ':' and every byte of a character
// beyond ASCII.
struct NameBytes {
    bool allowed[256] = {};
    constexpr NameBytes()
    {
        for (int c = 0; c < 256; ++c)
            allowed[c] = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                || c == '-' || c == '.' || c == ':';
    }
};
constexpr NameBytes kNameBytes;

// Reads a name from p: where it ends, or nullptr when a byte no name holds comes first (or the
// name is empty, starts as no name may, or has a colon out of place).
const char *scanName(const char *p, const char *end)
{
    const char *q = p;
    while (q < end && !endsName(*q)) {
        // The cast matters: where char is signed, a byte from 0x80 up would be a negative index.
        if (!kNameBytes.allowed[static_cast<unsigned char>(*q)])
            return nullptr;
        ++q;
    }
    if (q == p)
        return nullptr;
    const char first = *p;
    if ((first >= '0' && first <= '9') || first == '-' || first == '.' || first == ':' || q[-1] == ':')
        return nullptr;
    // At most one colon, and a proper start of a name after it: "w:p" passes, "w:p:q" and "w:1" do
    // not. A colon at the end was refused above, so colon[1] lies inside the name.
    const char *colon = static_cast<const char *>(std::memchr(p, ':', size_t(q - p)));
    if (colon && (std::memchr(colon + 1, ':', size_t(q - colon - 1)) || (colon[1] >= '0' && colon[1] <= '9')
                  || colon[1] == '-' || colon[1] == '.'))
        return nullptr;
    return q;
}

// The XML declaration from just after "<?xml" to its "?>": the version (1.x), then perhaps the
// encoding's name (given to `encoding` as it stands), then perhaps standalone (yes or no).
bool readDeclaration(const char *p, const char *close, QByteArray *encoding = nullptr)
{
    static const std::string_view order[] = {"version", "encoding", "standalone"};
    int next = 0;
    while (p < close) {
        const char *gap = p;
        p = skipSpace(p, close);
        if (p >= close)
            break;
        // p has not moved, so no white space stands before the name.
        if (p == gap)
            return false;
        const char *name = p;
        p = scanName(p, close);
        if (!p)
            return false;
        const std::string_view n(name, size_t(p - name));
        // The search starts after the last one found, so each may come once and only in order.
        // After version, next is 1; standalone then makes it 3, and an encoding after that finds
        // nothing and fails.
        int which = next;
        while (which < 3 && order[which] != n)
            ++which;
        if (which == 3 || (next == 0 && which != 0))
            return false;
        next = which + 1;
        p = skipSpace(p, close);
        if (p >= close || *p != '=')
            return false;
        p = skipSpace(p + 1, close);
        if (p >= close || (*p != '"' && *p != '\''))
            return false;
        const char *end = static_cast<const char *>(std::memchr(p + 1, *p, size_t(close - p - 1)));
        if (!end)
            return false;
        const std::string_view v(p + 1, size_t(end - p - 1));
        // Given before the value is checked, so the constructor gets the name even if the
        // declaration fails further on.
        if (which == 1 && encoding)
            *encoding = QByteArray(v.data(), qsizetype(v.size()));
        bool ok = !v.empty();
        if (which == 0) {
            // "1.0" and "1.10" pass; "1." is too short.
            ok = v.size() > 2 && v.substr(0, 2) == "1.";
            for (size_t i = 2; ok && i < v.size(); ++i)
                ok = v[i] >= '0' && v[i] <= '9';
        } else if (which == 1) {
            for (size_t i = 0; ok && i < v.size(); ++i) {
                const char c = v[i];
                ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                    || (i > 0 && ((c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'));
            }
        } else {
            ok = v == "yes" || v == "no";
        }
        if (!ok)
            return false;
        p = end + 1;
    }
    // Still 0 when no name was met, as in "<?xml ?>": the version is required.
    return next > 0;
}

// Gives nullptr, not `end`, when `what` is absent, so callers test it as they test memchr.
const char *find(const char *from, const char *end, std::string_view what)
{
    const auto it = std::search(from, end, what.begin(), what.end());
    return it == end ? nullptr : it;
}

bool startsWith(const char *p, const char *end, std::string_view what)
{
    return size_t(end - p) >= what.size() && std::memcmp(p, what.data(), what.size()) == 0;
}

// Leaves out most control characters, the surrogates 0xD800 to 0xDFFF, and 0xFFFE and 0xFFFF. It
// judges numeric references; decodeData checks characters that stand in the data directly.
bool allowedCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Checks nothing itself: numeric references have passed allowedCharacter before. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The reference starting at `c` ('&'): the character it stands for and where it ends; nullptr
// (with the reason) for a reference XML does not define without a document type.
const char *reference(const char *c, const char *end, char32_t &code, QString &error)
{
    // The ';' must come within 40 bytes, the '&' included, so a stray '&' does not lead to a
    // search through all the text after it.
    const char *semi = static_cast<const char *>(std::memchr(c, ';', size_t(std::min<ptrdiff_t>(end - c, 40))));
    if (!semi) {
        error = QStringLiteral("Invalid entity reference.");
        return nullptr;
    }
    const std::string_view name(c + 1, size_t(semi - c - 1));
    if (name == "lt")
        code = '<';
    else if (name == "gt")
        code = '>';
    else if (name == "amp")
        code = '&';
    else if (name == "quot")
        code = '"';
    else if (name == "apos")
        code = '\'';
    else if (name.size() > 1 && name[0] == '#') {
        // Only a small x marks hexadecimal. "&#x41;" has the digits 41: 4 * 16 + 1 = 65, the
        // letter A. In "&#X41;" the X counts as a decimal digit and fails.
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        char32_t v = 0;
        bool ok = !digits.empty();
        for (const char d : digits) {
            int n = -1;
            if (d >= '0' && d <= '9')
                n = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                n = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                n = d - 'A' + 10;
            // Testing v before it grows keeps it from overflowing: from 0x10FFFF one more
            // hexadecimal digit gives at most 0x10FFFFF. A value that ends up too large is refused
            // by allowedCharacter.
            if (n < 0 || v > 0x10FFFF) {
                ok = false;
                break;
            }
            v = v * (hex ? 16 : 10) + char32_t(n);
        }
        if (!ok || !allowedCharacter(v)) {
            error = QStringLiteral("Invalid character reference.");
            return nullptr;
        }
        code = v;
    } else {
        error = QStringLiteral("Entity '%1' not declared.").arg(QString::fromUtf8(name.data(), qsizetype(name.size())));
        return nullptr;
    }
    return semi + 1;
}

// Raw is for CDATA sections, where '&' is plain data. Attribute also refuses a literal '<'.
enum class Mode { Text, Attribute, Raw };

// Character data between `from` and `to` as XML gives it: references replaced (not in Raw), line
// ends as one line feed, and in attribute values every white-space character a space. False (with
// where and why) for a character XML does not allow or a reference it does not know. Without
// `out` the data is only checked.
bool decodeData(const char *from, const char *to, Mode mode, QString *out, const char *&errorAt, QString &error)
{
    // Stays true while the bytes can be converted as they are; then the second pass is not needed.
    bool plain = true;
    for (const char *c = from; c < to; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20) {
            if (u == '\r' || (mode == Mode::Attribute && (u == '\n' || u == '\t')))
                plain = false;
            else if (u != '\n' && u != '\t') {
                errorAt = c;
                error = QStringLiteral("Invalid XML character.");
                return false;
            }
        } else if (u == '&' && mode != Mode::Raw) {
            plain = false;
        } else if (u == 0xEF && to - c > 2 && static_cast<unsigned char>(c[1]) == 0xBF
                   && (static_cast<unsigned char>(c[2]) & 0xFE) == 0xBE) {
            // In UTF-8 these are EF BF BE and EF BF BF; the mask drops the last bit, so one test
            // catches both.
            errorAt = c;   // U+FFFE or U+FFFF
            error = QStringLiteral("Invalid XML character.");
            return false;
        } else if (u == '<' && mode == Mode::Attribute) {
            errorAt = c;
            error = QStringLiteral("'<' in an attribute value.");
            return false;
        }
    }
    if (plain) {
        if (out)
            *out = QString::fromUtf8(from, qsizetype(to - from));
        return true;
    }
    // This pass runs without `out` too, since only here are references looked up. The reserved
    // size is enough, as a reference is never shorter than its character in UTF-8: "&lt;" has 4
    // bytes for 1.
    QByteArray buf;
    buf.reserve(qsizetype(to - from));
    for (const char *c = from; c < to;) {
        const char ch = *c;
        if (ch == '\r') {
            ++c;
            if (c < to && *c == '\n')
                ++c;
            buf += mode == Mode::Attribute ? ' ' : '\n';
        } else if (mode == Mode::Attribute && (ch == '\n' || ch == '\t')) {
            buf += ' ';
            ++c;
        } else if (ch == '&' && mode != Mode::Raw) {
            char32_t code = 0;
            const char *next = reference(c, to, code, error);
            if (!next) {
                errorAt = c;
                return false;
            }
            // Goes straight into buf, past the white-space rules above: "&#10;" in an attribute
            // stays a line feed, while a literal line feed becomes a space.
            appendUtf8(buf, code);
            c = next;
        } else {
            buf += ch;
            ++c;
        }
    }
    if (out)
        *out = QString::fromUtf8(buf);
    return true;
}

} // namespace

// Settles the encoding in this order: a byte order mark, the zero bytes of "<?" in UTF-16, the
// name in the declaration, else UTF-8. On failure the token is Invalid and the positions stay
// null, so readNext returns at once and lineNumber gives 0.
XmlReader::XmlReader(const QByteArray &bytes)
{
    // The order of these two is fixed: uriOf returns their indexes, 0 and 1, as plain numbers.
    m_uris.emplace_back();                                                   // no namespace
    m_uris.emplace_back(QStringLiteral("http://www.w3.org/XML/1998/namespace"));   // the prefix xml

    std::optional<QStringConverter::Encoding> encoding;
    qsizetype skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    } else if (bytes.startsWith(QByteArrayView("<\0?\0", 4))) {
        // The length is given because the pattern holds zero bytes, which would end an ordinary
        // string.
        encoding = QStringConverter::Utf16LE;
    } else if (bytes.startsWith(QByteArrayView("\0<\0?", 4))) {
        encoding = QStringConverter::Utf16BE;
    } else {
        // The declaration is read here only for the encoding it names; it is checked when read.
        QByteArray declared;
        if (const qsizetype close = bytes.indexOf("?>"); bytes.startsWith("<?xml") && close > 0)
            readDeclaration(bytes.constData() + 5, bytes.constData() + close, &declared);
        if (!declared.isEmpty()) {
            encoding = QStringConverter::encodingForName(declared.constData());
            if (!encoding) {
                m_token = Invalid;
                m_error = QStringLiteral("Encoding %1 is unsupported").arg(QString::fromLatin1(declared));
                return;
            }
            // UTF-8 needs no conversion and goes to the validity check below instead.
            if (*encoding == QStringConverter::Utf8)
                encoding.reset();
        }
    }
    if (encoding) {
        // Stateless makes a sequence cut off at the end an error, as no more data will follow.
        QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
        // Storing the result as a QString makes the decoder run here; hasError has nothing to tell
        // before that.
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
        if (decoder.hasError()) {
            m_token = Invalid;
            m_error = QString::fromLatin1(kBadEncoding);
            return;
        }
        m_data = text.toUtf8();
    } else {
        // All later scanning is by byte. In valid UTF-8 every byte of a character beyond ASCII is
        // 0x80 or higher, so a '<' or quote that is found is never part of another character.
        m_data = skip ? bytes.mid(skip) : bytes;
        if (!QByteArrayView(m_data).isValidUtf8()) {
            m_token = Invalid;
            m_error = QString::fromLatin1(kBadEncoding);
            return;
        }
    }
    m_begin = m_data.constData();
    m_p = m_begin;
    m_end = m_begin + m_data.size();
}

qint64 XmlReader::lineNumber() const
{
    // The place of the error if one is known, else how far reading has come. Each call counts line
    // feeds from the start of the UTF-8 copy.
    const char *at = m_errorAt ? m_errorAt : m_p;
    if (!m_begin || !at)
        return 0;
    return 1 + std::count(m_begin, std::min(at, m_end), '\n');
}

QStringView XmlReader::name() const
{
    // While characters are current this is still the name of the last tag read.
    return m_name ? QStringView(m_name->local) : QStringView();
}

QStringView XmlReader::namespaceUri() const
{
    return m_uri >= 0 ? QStringView(m_uris[size_t(m_uri)]) : QStringView();
}

void XmlReader::fail(const char *what, const char *at)
{
    failText(QString::fromLatin1(what), at);
}

// `at` must point into m_data, as lineNumber counts up to it. The text is dropped so that text()
// does not go on showing the last characters.
void XmlReader::failText(const QString &what, const char *at)
{
    m_token = Invalid;
    m_error = what;
    m_errorAt = at;
    m_text.clear();
}

// Equal URIs share one index, so names and bindings need to keep only a number. The empty value of
// xmlns="" equals the first entry and gives 0, no namespace.
int XmlReader::intern(const QString &uri)
{
    for (size_t i = 0; i < m_uris.size(); ++i)
        if (m_uris[i] == uri)
            return int(i);
    m_uris.push_back(uri);
    return int(m_uris.size() - 1);
}

int XmlReader::uriOf(std::string_view prefix) const
{
    if (prefix == "xml")
        return 1;
    // From the back, so that the innermost declaration of a prefix wins. If there is none, the
    // empty prefix means no namespace (0) and another one is undeclared (-1).
    for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it)
        if (it->prefix == prefix)
            return it->uri;
    return prefix.empty() ? 0 : -1;
}

// Remembers the prefixes it found until the bindings change. One that is not found need not be
// remembered, since startTag then fails and reading ends.
bool XmlReader::prefixDeclared(std::string_view prefix)
{
    if (m_knownGeneration != m_generation) {
        m_knownPrefixes.clear();
        m_knownGeneration = m_generation;
    }
    if (std::find(m_knownPrefixes.begin(), m_knownPrefixes.end(), prefix) != m_knownPrefixes.end())
        return true;
    if (uriOf(prefix) < 0)
        return false;
    m_knownPrefixes.push_back(prefix);
    return true;
}

// One Name for each qualified name as written: "a:p" and "b:p" are two, even if both prefixes
// stand for the same URI.
XmlReader::Name *XmlReader::nameOf(std::string_view qualified)
{
    const auto it = m_nameIndex.find(qualified);
    if (it != m_nameIndex.end())
        return it->second;
    // m_nameIndex and m_open keep pointers to this entry, which a deque does not move as it grows.
    // Its generation is 0 and m_generation starts at 1, so the first resolve looks the prefix up.
    Name &n = m_names.emplace_back();
    const size_t colon = qualified.find(':');
    const std::string_view local = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
    if (colon != std::string_view::npos)
        n.prefix = qualified.substr(0, colon);
    n.local = QString::fromUtf8(local.data(), qsizetype(local.size()));
    m_nameIndex.emplace(qualified, &n);
    return &n;
}

// Looks the prefix up only if the bindings have changed since this name was last resolved.
bool XmlReader::resolve(Name *n, int &uri)
{
    if (n->generation != m_generation) {
        n->uri = uriOf(n->prefix);
        n->generation = m_generation;
    }
    uri = n->uri;
    return uri >= 0;
}

bool XmlReader::charactersUpTo(const char *end)
{
    const char *errorAt = nullptr;
    QString error;
    if (!decodeData(m_p, end, Mode::Text, &m_text, errorAt, error)) {
        failText(error, errorAt);
        return false;
    }
    m_p = end;
    m_token = Characters;
    return true;
}

// Walks the attributes first, adding declarations to m_bindings and noting prefixes, then resolves
// the names, and only then puts the element on m_open. m_p stays on the '<' until all this has
// succeeded.
bool XmlReader::startTag()
{
    const char *q = scanName(m_p + 1, m_end);
    if (!q) {
        fail("Invalid XML name.", m_p + 1);
        return false;
    }
    if (q >= m_end) {
        fail(kPremature, m_end);
        return false;
    }
    if (m_open.empty() && m_sawRoot) {
        fail("Extra content at end of document.", m_p);
        return false;
    }
    const std::string_view qualified(m_p + 1, size_t(q - m_p - 1));
    // Taken before the tag's own declarations are added; closeElement cuts m_bindings back to this
    // size.
    const size_t mark = m_bindings.size();
    bool declared = false;
    bool selfClosing = false;
    m_prefixes.clear();
    m_attrBegin = q;
    for (;;) {
        const char *gap = q;
        q = skipSpace(q, m_end);
        if (q >= m_end) {
            fail(kPremature, m_end);
            return false;
        }
        if (*q == '>') {
            // attributes reads up to here, so the end of the tag stays outside its range.
            m_attrEnd = q++;
            break;
        }
        if (*q == '/') {
            if (q + 1 >= m_end) {
                fail(kPremature, m_end);
                return false;
            }
            if (q[1] != '>') {
                fail("Expected '>'.", q);
                return false;
            }
            m_attrEnd = q;
            q += 2;
            selfClosing = true;
            break;
        }
        // Tested after the two ends of a tag, which need no white space before them, as in <a/>.
        if (q == gap) {
            fail("Expected white space between attributes.", q);
            return false;
        }
        const char *nameBegin = q;
        q = scanName(nameBegin, m_end);
        if (!q) {
            fail("Invalid XML name.", nameBegin);
            return false;
        }
        const std::string_view attr(nameBegin, size_t(q - nameBegin));
        q = skipSpace(q, m_end);
        if (q >= m_end || *q != '=') {
            fail(q >= m_end ? kPremature : "Expected '='.", q);
            return false;
        }
        q = skipSpace(q + 1, m_end);
        if (q >= m_end || (*q != '"' && *q != '\'')) {
            fail(q >= m_end ? kPremature : "Expected a quoted attribute value.", q);
            return false;
        }
        const char quote = *q++;
        // Only the quote that opened the value ends it, so '>' and the other quote may stand
        // inside.
        const char *valueEnd = static_cast<const char *>(std::memchr(q, quote, size_t(m_end - q)));
        if (!valueEnd) {
            fail(kPremature, m_end);
            return false;
        }
        QString value;
        const char *errorAt = nullptr;
        QString error;
        const bool isDeclaration = declaresNamespace(attr);
        // Values are checked here and decoded when asked for, a declaration's at once.
        if (!decodeData(q, valueEnd, Mode::Attribute, isDeclaration ? &value : nullptr, errorAt, error)) {
            failText(error, errorAt);
            return false;
        }
        if (isDeclaration) {
            // "xmlns" has 5 characters; a longer name is "xmlns:" with the prefix from position 6.
            // Plain xmlns may be empty, which takes the default namespace away, but a prefix needs
            // a URI.
            const std::string_view prefix = attr.size() > 5 ? attr.substr(6) : std::string_view();
            if (attr.size() > 5 && (prefix.empty() || value.isEmpty())) {
                fail("Illegal namespace declaration.", nameBegin);
                return false;
            }
            m_bindings.push_back({prefix, intern(value)});
            declared = true;
        } else {
            // Only noted for now, as the declaration may come later in the same tag: <a x:b="1"
            // xmlns:x="u">.
            const size_t colon = attr.find(':');
            if (colon != std::string_view::npos)
                m_prefixes.push_back(attr.substr(0, colon));
        }
        q = valueEnd + 1;
    }
    // Must come before the names are resolved, or the caches would answer with the bindings from
    // before this tag.
    if (declared)
        ++m_generation;
    Name *n = nameOf(qualified);
    int uri = -1;
    if (!resolve(n, uri)) {
        failText(QStringLiteral("Namespace prefix %1 not declared").arg(QString::fromUtf8(n->prefix.data(), qsizetype(n->prefix.size()))), m_p);
        return false;
    }
    for (const std::string_view p : m_prefixes) {
        if (!prefixDeclared(p)) {
            failText(QStringLiteral("Namespace prefix %1 not declared").arg(QString::fromUtf8(p.data(), qsizetype(p.size()))), m_p);
            return false;
        }
    }
    m_open.push_back({qualified, n, uri, mark});
    m_name = n;
    m_uri = uri;
    m_sawRoot = true;
    m_p = q;
    m_token = StartElement;
    // For an empty element the next readNext gives the EndElement without reading further.
    m_pendingEnd = selfClosing;
    return true;
}

bool XmlReader::endTag()
{
    const char *nameBegin = m_p + 2;
    const char *q = nameBegin;
    // The bytes are not checked as scanName does it: the name has to equal that of the innermost
    // open element, which startTag has checked.
    while (q < m_end && !endsName(*q) && *q != '<')
        ++q;
    const std::string_view qualified(nameBegin, size_t(q - nameBegin));
    q = skipSpace(q, m_end);
    if (q >= m_end) {
        fail(kPremature, m_end);
        return false;
    }
    if (*q != '>') {
        fail("Expected '>'.", q);
        return false;
    }
    if (m_open.empty() || m_open.back().qualified != qualified) {
        fail("Opening and ending tag mismatch.", m_p);
        return false;
    }
    // Copied before closeElement removes the entry. The URI found at the start tag serves again,
    // without a new look-up.
    m_name = m_open.back().name;
    m_uri = m_open.back().uri;
    closeElement();
    m_p = q + 1;
    return true;
}

void XmlReader::closeElement()
{
    // The generation also rises on the way out and never goes back, so nothing cached inside the
    // element counts outside it. An element without declarations leaves the caches valid.
    if (m_bindings.size() != m_open.back().bindings) {
        m_bindings.resize(m_open.back().bindings);
        ++m_generation;
    }
    m_open.pop_back();
    m_token = EndElement;
}

// Comments, processing instructions, empty CDATA sections and white space outside the root are
// passed without a token. They can split text: "ab<!--x-->cd" gives "ab", then "cd".
XmlReader::TokenType XmlReader::readNext()
{
    if (m_token == Invalid || m_token == EndDocument)
        return m_token;
    if (m_pendingEnd) {
        // The end of an empty element: its name stays the current one.
        m_pendingEnd = false;
        closeElement();
        return m_token;
    }
    for (;;) {
        if (m_p >= m_end) {
            // The end is a proper one only after a root element and with no element left open.
            if (!m_open.empty() || !m_sawRoot) {
                fail(kPremature, m_end);
                return m_token;
            }
            m_token = EndDocument;
            return m_token;
        }
        if (*m_p != '<') {
            const char *lt = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
            if (!lt)
                lt = m_end;
            if (m_open.empty()) {
                for (const char *c = m_p; c < lt; ++c) {
                    if (!isSpace(*c)) {
                        fail(m_sawRoot ? "Extra content at end of document." : "Start tag expected.", c);
                        return m_token;
                    }
                }
                m_p = lt;
                continue;
            }
            charactersUpTo(lt);
            return m_token;
        }
        // If '<' is the last byte this is '\0'; startTag then finds no name and reports the error.
        const char next = m_p + 1 < m_end ? m_p[1] : '\0';
        if (next == '/') {
            endTag();
            return m_token;
        }
        if (next == '?') {
            const char *close = find(m_p + 2, m_end, "?>");
            if (!close) {
                fail(kPremature, m_end);
                return m_token;
            }
            const char *target = scanName(m_p + 2, close);
            // The name may run right up to "?>", as in <?a?>; otherwise white space must follow
            // it.
            if (!target || (target < close && !isSpace(*target))) {
                fail("Invalid processing instruction name.", m_p);
                return m_token;
            }
            // 5 is the length of "<?" and a name of three bytes.
            if (target - m_p == 5 && QByteArrayView(m_p + 2, 3).compare("xml", Qt::CaseInsensitive) == 0) {
                // m_begin lies after any byte order mark, so not even white space may come before
                // the declaration.
                if (m_p != m_begin) {
                    fail("XML declaration not at start of document.", m_p);
                    return m_token;
                }
                if (!readDeclaration(target, close)) {
                    fail("Malformed XML declaration.", m_p);
                    return m_token;
                }
            }
            m_p = close + 2;
            continue;
        }
        if (next == '!') {
            if (startsWith(m_p, m_end, "<!--")) {
                // Starts after the opening, so the dashes of "<!-->" do not also close the
                // comment. The first "--" found has to be the closing one.
                const char *close = find(m_p + 4, m_end, "--");
                if (!close || close + 2 >= m_end) {
                    fail(kPremature, m_end);
                    return m_token;
                }
                if (close[2] != '>') {
                    fail("'--' inside a comment.", close);
                    return m_token;
                }
                m_p = close + 3;
                continue;
            }
            if (startsWith(m_p, m_end, "<![CDATA[")) {
                if (m_open.empty()) {
                    fail("Start tag expected.", m_p);
                    return m_token;
                }
                const char *from = m_p + 9;
                const char *close = find(from, m_end, "]]>");
                if (!close) {
                    fail(kPremature, m_end);
                    return m_token;
                }
                const char *errorAt = nullptr;
                QString error;
                if (!decodeData(from, close, Mode::Raw, &m_text, errorAt, error)) {
                    failText(error, errorAt);
                    return m_token;
                }
                m_p = close + 3;
                if (m_text.isEmpty())
                    continue;
                m_token = Characters;
                return m_token;
            }
            fail("A document type declaration is not allowed here.", m_p);
            return m_token;
        }
        startTag();
        return m_token;
    }
}

// Passes over characters. After true the caller has to read that element to its end, for example
// with skipCurrentElement, before asking for the next sibling; otherwise the next call goes down
// into its children.
bool XmlReader::readNextStartElement()
{
    while (readNext() != Invalid) {
        if (m_token == EndElement || m_token == EndDocument)
            return false;
        if (m_token == StartElement)
            return true;
    }
    return false;
}

// To be called on a StartElement. For <a><b/></a> depth goes 1, 2, 1, 0, since an empty element
// gives both tokens, and the end of <a> is then current.
void XmlReader::skipCurrentElement()
{
    int depth = 1;
    while (depth > 0 && readNext() != Invalid && m_token != EndDocument) {
        if (m_token == EndElement)
            --depth;
        else if (m_token == StartElement)
            ++depth;
    }
}

// Joins the pieces into which comments and CDATA sections split the text. After an error it
// returns what it has so far, so the caller needs hasError to tell that from the whole text.
QString XmlReader::readElementText()
{
    QString result;
    for (;;) {
        switch (readNext()) {
        case Characters:
            if (result.isEmpty())
                result = m_text;
            else
                result += m_text;
            break;
        case StartElement:
            // Stops on the child's end, so the EndElement that reaches the default case is the
            // element's own.
            skipCurrentElement();
            if (m_token == Invalid)
                return result;
            break;
        default:   // the element's end, or an error
            return result;
        }
    }
}

// Keeps nothing: each call takes the tag apart and decodes the values again. Call it before the
// next readNext, as it gives an empty list for other tokens.
QXmlStreamAttributes XmlReader::attributes() const
{
    QXmlStreamAttributes out;
    if (m_token != StartElement || !m_attrBegin)
        return out;
    // The tag was checked as it was read; here its attributes are only taken apart.
    const char *q = m_attrBegin;
    while (q < m_attrEnd) {
        q = skipSpace(q, m_attrEnd);
        if (q >= m_attrEnd)
            break;
        const char *nameBegin = q;
        while (q < m_attrEnd && !endsName(*q))
            ++q;
        const std::string_view attr(nameBegin, size_t(q - nameBegin));
        q = skipSpace(q, m_attrEnd);
        // startTag has made sure that the '=' and the opening quote are there, so these steps stay
        // inside the tag.
        q = skipSpace(q + 1, m_attrEnd);   // the '='
        const char quote = *q++;
        const char *valueEnd = static_cast<const char *>(std::memchr(q, quote, size_t(m_attrEnd - q)));
        if (!valueEnd)
            break;
        const char *valueBegin = q;
        q = valueEnd + 1;
        if (declaresNamespace(attr))
            continue;
        const size_t colon = attr.find(':');
        QString ns;
        std::string_view local = attr;
        // Without a prefix the namespace stays empty: the default namespace holds for elements,
        // not for attributes.
        if (colon != std::string_view::npos) {
            // The tag's own declarations are still in m_bindings here; they go only with its
            // EndElement.
            const int uri = uriOf(attr.substr(0, colon));
            if (uri >= 0)
                ns = m_uris[size_t(uri)];
            local = attr.substr(colon + 1);
        }
        QString value;
        const char *errorAt = nullptr;
        QString error;
        // The result needs no test, as startTag has passed the same bytes in the same mode.
        decodeData(valueBegin, valueEnd, Mode::Attribute, &value, errorAt, error);
        out.append(QXmlStreamAttribute(ns, QString::fromUtf8(local.data(), qsizetype(local.size())), value));
    }
    return out;
}

} // namespace docx
