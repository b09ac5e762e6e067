#include "RtfWriter.h"

#include "RichTextObjects.h"
#include "RtfCodec.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QVariant>
#include <charconv>
#include <cmath>

namespace richtext {

namespace {

// Fallback bytes are encoded in this page, while writeHeader() spells out \ansicpg936 by hand, so
// the two must change together.
constexpr int DocumentCodePage = 936;
constexpr int FontCharset = 134;

// The first non-empty name wins: the format's own family, then the document's default font, then
// defaultFontFamily().
QString familyOf(const QTextCharFormat &f, const QTextDocument &doc)
{
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    const QStringList docFamilies = doc.defaultFont().families();
    if (!docFamilies.isEmpty() && !docFamilies.first().isEmpty())
        return docFamilies.first();
    return defaultFontFamily();
}

// RTF counts font sizes in half points, so 10.5 points give 21. A size of zero or less means that
// none is set (a font sized in pixels reports -1 points), and the next source is asked.
int halfPointsOf(const QTextCharFormat &f, const QTextDocument &doc)
{
    double pt = f.fontPointSize();
    if (pt <= 0)
        pt = doc.defaultFont().pointSizeF();
    if (pt <= 0)
        pt = DefaultFontPointSize;
    return qBound(2, int(std::lround(pt * 2)), 3276);
}

// Appends a number in decimal without a temporary.
void appendNumber(QByteArray &out, qint64 n)
{
    // The longest qint64 takes 20 characters with its sign. std::to_chars writes no terminating
    // zero, so the length comes from the returned end pointer.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, r.ptr - digits);
}

// Appends a control word with its number ("\\f" 3).
void appendWord(QByteArray &out, const char *word, qint64 n)
{
    // No delimiter follows the number: the caller must go on with something that is not a digit,
    // such as a backslash, a space or a semicolon.
    out += word;
    appendNumber(out, n);
}

// Whether escaping the text writes anything: control characters other than tab and line breaks,
// and object characters, carry nothing a reader could show.
bool writesSomething(const QString &text)
{
    // Has to agree with what escapeInto() drops, because both walks use the answer to decide
    // whether a fragment counts as a written run.
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= 0x20 && c != QChar::ObjectReplacementCharacter) || c == '\t' || c == '\v' || c == '\n' || c == '\r')
            return true;
    }
    return false;
}

// The character formatting the writer knows, in a form that compares exactly.
struct RunFormat {
    // font is an index into the font table; fg and bg are colour table numbers with 0 for none;
    // vertical is 1 for superscript and -1 for subscript. A new field joins the comparison by
    // itself but must also be added to runFormat() and writeRunFormat().
    int font = 0, halfPoints = 24, fg = 0, bg = 0, vertical = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    bool operator==(const RunFormat &) const = default;
};

// A character beyond 7 bits as written: "\\uN" and its fallback bytes, and the fallback's length
// (the \\uc count it needs).
struct Escaped {
    QByteArray text;
    int fallbackLength = 1;
};

// Serves one document and one call of run(). It keeps a reference to the document, which must
// outlive it and stay unchanged between the two walks. A copied Writer would still have its m_body
// bound to the original's m_out.
class Writer {
public:
    explicit Writer(const QTextDocument &doc) : m_doc(doc), m_body(m_out) {}
    QByteArray run();

private:
    int fontIndex(const QString &family);
    int colourIndex(const QColor &colour);
    RunFormat runFormat(const QTextCharFormat &f);
    // The run format of a fragment's format (by its index in the document), made once.
    const RunFormat &runFormatOf(int formatIndex, const QTextCharFormat &f);
    // The fonts and colours the body uses, in the order the body meets them.
    void collectTables();
    void writeHeader();
    qsizetype estimatedSize() const;
    const Escaped &escapedChar(char16_t c);
    void writeRunFormat(const RunFormat &r);
    void writeChar(char16_t c, const QString &fallbackSource);
    void writeObject(const QTextCharFormat &f);
    void writeNewPicture(const QByteArray &png, const QString &type, const QTextImageFormat &f);
    void writeBlockFormat(const QTextBlockFormat &f);
    void escapeInto(QByteArray &out, const QString &text);

    const QTextDocument &m_doc;
    // The position in this list is the \f number; for m_colours the colour number is the position
    // plus one. Entries are only appended, so numbers already handed out stay valid.
    QStringList m_fonts;
    QList<QColor> m_colours;
    QByteArray m_out;
    QByteArray &m_body;   // the body is written straight after the header
    // The run format last written to the body, meaningful once m_haveCurrent is set.
    RunFormat m_current;
    bool m_haveCurrent = false;
    int m_uc = 1;
    QHash<char16_t, Escaped> m_escaped;    // characters met so far, as written
    QHash<int, RunFormat> m_runFormats;    // by format index
};

int Writer::fontIndex(const QString &familyIn)
{
    // Names are written without control characters, so they are told apart without them too.
    QString family;
    // A semicolon ends a font table entry, so it cannot stay in a name. Names that differ only in
    // dropped characters share one entry.
    for (QChar c : familyIn)
        if (c.unicode() >= 0x20 && c != QChar::ObjectReplacementCharacter && c != QLatin1Char(';'))
            family += c;
    if (family.trimmed().isEmpty())
        family = defaultFontFamily();
    int i = int(m_fonts.indexOf(family));
    if (i < 0) {
        m_fonts.append(family);
        i = int(m_fonts.size() - 1);
    }
    return i;
}

// Returns 0 for an invalid colour, otherwise the list position plus one, so the first colour is 1.
int Writer::colourIndex(const QColor &colour)
{
    if (!colour.isValid())
        return 0;
    // Rebuilt from red, green and blue because QColor's comparison also looks at the colour model
    // and alpha; otherwise one RGB value could take several entries.
    const QColor c = QColor(colour.red(), colour.green(), colour.blue());
    int i = int(m_colours.indexOf(c));
    if (i < 0) {
        m_colours.append(c);
        i = int(m_colours.size() - 1);
    }
    return i + 1;
}

// Not a pure conversion: it adds unseen fonts and colours to the tables. A call for a new format
// after writeHeader() could yield a number that the written tables do not have.
RunFormat Writer::runFormat(const QTextCharFormat &f)
{
    RunFormat r;
    r.font = fontIndex(familyOf(f, m_doc));
    r.halfPoints = halfPointsOf(f, m_doc);
    r.bold = f.fontWeight() >= QFont::DemiBold;
    r.italic = f.fontItalic();
    r.underline = f.fontUnderline();
    r.strike = f.fontStrikeOut();
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        r.fg = colourIndex(f.foreground().color());
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        r.bg = colourIndex(f.background().color());
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        r.vertical = 1;
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        r.vertical = -1;
    return r;
}

void Writer::writeRunFormat(const RunFormat &r)
{
    // \pard leaves character formatting alone, so an unchanged format also needs no repeat across
    // paragraphs.
    if (m_haveCurrent && r == m_current)
        return;
    QByteArray &o = m_body;
    // \plain resets the character formatting, so only attributes that are on need a word. Going
    // from bold to normal writes "\plain\f0\fs24 " with no explicit switch-off.
    appendWord(o, "\\plain\\f", r.font);
    appendWord(o, "\\fs", r.halfPoints);
    if (r.bold) o += "\\b";
    if (r.italic) o += "\\i";
    if (r.underline) o += "\\ul";
    if (r.strike) o += "\\strike";
    if (r.fg) appendWord(o, "\\cf", r.fg);
    if (r.bg) appendWord(o, "\\chcbpat", r.bg);
    if (r.vertical > 0) o += "\\super";
    if (r.vertical < 0) o += "\\sub";
    // Ends the last control word; the reader swallows this space, so it does not show up as text.
    o += ' ';
    m_current = r;
    m_haveCurrent = true;
}

const Escaped &Writer::escapedChar(char16_t c)
{
    if (auto hit = m_escaped.constFind(c); hit != m_escaped.constEnd())
        return *hit;
    // \uN with the character's GBK bytes for readers without Unicode; a surrogate half falls back
    // to '?'.
    QByteArray fallback;
    if (QChar::isSurrogate(c) || !encodeCodePage(QString(QChar(c)), DocumentCodePage, &fallback) || fallback.isEmpty())
        fallback = "?";
    Escaped e;
    e.fallbackLength = int(fallback.size());
    appendWord(e.text, "\\u", c > 32767 ? int(c) - 65536 : int(c));
    for (qsizetype k = 0; k < fallback.size(); ++k) {
        const char b = fallback[k];
        const auto u = static_cast<unsigned char>(b);
        // The second byte of a GBK character can itself be a backslash or a brace, which would
        // break the RTF syntax if written bare.
        if (u >= 0x20 && u < 0x7F && b != '\\' && b != '{' && b != '}') {
            if (k == 0 && (b == ' ' || (b >= '0' && b <= '9') || b == '-'))
                e.text += ' ';   // keeps the fallback apart from the number
            e.text += b;
        } else {
            static const char hex[] = "0123456789abcdef";
            e.text += "\\'";
            e.text += hex[u >> 4];
            e.text += hex[u & 15];
        }
    }
    return *m_escaped.insert(c, e);
}

void Writer::escapeInto(QByteArray &out, const QString &text)
{
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= 0x20 && c < 0x7F) {
            // Plain characters go in one piece up to the next that needs more.
            qsizetype j = i;
            while (j < size && chars[j].unicode() >= 0x20 && chars[j].unicode() < 0x7F && chars[j] != u'\\'
                   && chars[j] != u'{' && chars[j] != u'}')
                ++j;
            // An empty stretch means that c is itself a backslash or a brace, which is handled
            // below.
            if (j > i) {
                const qsizetype at = out.size();
                out.resize(at + (j - i));
                char *dst = out.data() + at;
                for (qsizetype k = i; k < j; ++k)
                    *dst++ = char(chars[k].unicode());
                // The loop's own increment then lands on j, the first character not yet copied.
                i = j - 1;
                continue;
            }
        }
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c == '\t') {
            // Without the trailing space, letters that follow would join the word: "\tab" and "c"
            // would read as "\tabc".
            out += "\\tab ";
        } else if (c == 0x2028 || c == '\v') {
            out += "\\line ";
        } else if (c == 0x00A0) {
            // A control symbol takes no delimiter, so a space here would appear as text.
            out += "\\~";
        } else if (c == '\n' || c == '\r') {
            out += "\\line ";
        } else if (c < 0x20 || c == QChar::ObjectReplacementCharacter) {
            // Control characters carry nothing a reader could show.
        } else {
            const Escaped &e = escapedChar(c);
            if (e.fallbackLength != m_uc) {
                appendWord(out, "\\uc", e.fallbackLength);
                m_uc = e.fallbackLength;
            }
            out += e.text;
        }
    }
}

void Writer::writeBlockFormat(const QTextBlockFormat &f)
{
    QByteArray &o = m_body;
    // Resets the paragraph properties, so left alignment and measures that round to zero need no
    // word.
    o += "\\pard";
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter) o += "\\qc";
    else if (a & Qt::AlignRight) o += "\\qr";
    else if (a & Qt::AlignJustify) o += "\\qj";
    // Lengths in the document are in units of which UnitsPerPoint make a point, and RTF wants
    // twips, 20 to the point: a left margin of 10 points becomes \li200. Negative values, such as
    // a hanging indent, keep their sign.
    const double twips = 20.0 / UnitsPerPoint;
    auto put = [&](const char *word, double v) {
        const long t = std::lround(v * twips);
        if (t != 0)
            appendWord(o, word, qint64(t));
    };
    put("\\li", f.leftMargin());
    put("\\ri", f.rightMargin());
    put("\\fi", f.textIndent());
    put("\\sb", f.topMargin());
    put("\\sa", f.bottomMargin());
    o += ' ';
}

void Writer::writeNewPicture(const QByteArray &data, const QString &type, const QTextImageFormat &f)
{
    QByteArray &o = m_body;
    const int pxW = f.intProperty(prop::PixelWidth);
    const int pxH = f.intProperty(prop::PixelHeight);
    // The goal size is the displayed size in twips, independent of the pixel size written as \picw
    // and \pich.
    const long goalW = std::lround(f.width() / UnitsPerPoint * 20.0);
    const long goalH = std::lround(f.height() / UnitsPerPoint * 20.0);
    o += type == QLatin1String("jpeg") ? "{\\pict\\jpegblip" : "{\\pict\\pngblip";
    appendWord(o, "\\picw", pxW);
    appendWord(o, "\\pich", pxH);
    appendWord(o, "\\picwgoal", qint64(goalW));
    appendWord(o, "\\pichgoal", qint64(goalH));
    // Lines of 128 hexadecimal digits (64 bytes), each after a line break.
    static const char hex[] = "0123456789abcdef";
    // Rounds up to whole lines. 100 bytes make 2 lines, so the buffer grows by 202 bytes, exactly
    // what the loop fills; a change to the loop's output needs the same change here.
    const qsizetype lines = (data.size() + 63) / 64;
    const qsizetype at = o.size();
    o.resize(at + data.size() * 2 + lines);
    char *dst = o.data() + at;
    const auto *src = reinterpret_cast<const unsigned char *>(data.constData());
    for (qsizetype i = 0; i < data.size(); ++i) {
        // The first break also ends the \pichgoal number, which would otherwise swallow leading
        // hex digits.
        if (i % 64 == 0)
            *dst++ = '\n';
        *dst++ = hex[src[i] >> 4];
        *dst++ = hex[src[i] & 15];
    }
    o += '}';
}

void Writer::writeObject(const QTextCharFormat &cf)
{
    const QTextImageFormat f = cf.toImageFormat();
    const ObjectKind kind = objectKind(f);
    const QByteArray raw = f.property(prop::RawRtf).toByteArray();
    if (kind == ObjectKind::Formula) {
        // A \uc set inside the group ends with it.
        const int outerUc = m_uc;
        // \* lets a reader that does not know the word skip the group. The source comes in
        // addition to the picture, which is written next by the ordinary path.
        m_body += "{\\*\\quorinformula ";
        escapeInto(m_body, f.stringProperty(prop::FormulaSource));
        m_body += '}';
        m_uc = outerUc;
    }
    // Kept RTF goes out byte for byte and takes precedence over the blip data. The test comes
    // before the one for hidden objects, so those still write what they kept.
    if (!raw.isEmpty()) {
        m_body += raw;
        return;
    }
    if (kind == ObjectKind::Hidden)
        return;
    QByteArray data = f.property(prop::BlipData).toByteArray();
    QString type = f.stringProperty(prop::BlipType);
    if (data.isEmpty()) {
        // A picture that came without its bytes (pasted from elsewhere): stored as PNG.
        const QImage image = objectImage(m_doc, f);
        if (image.isNull())
            return;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        type = QStringLiteral("png");
        // Works on a copy, as the document is const. Pixel sizes come from the decoded image,
        // while a display size is filled in only where missing, so the goal sizes do not end up
        // zero.
        QTextImageFormat sized = f;
        sized.setProperty(prop::PixelWidth, image.width());
        sized.setProperty(prop::PixelHeight, image.height());
        if (sized.width() <= 0)
            sized.setWidth(image.width());
        if (sized.height() <= 0)
            sized.setHeight(image.height());
        writeNewPicture(data, type, sized);
        return;
    }
    writeNewPicture(data, type, f);
}

// The second walk finds its formats here and so adds nothing to the tables once they are written.
// The reference is good only until the next insertion.
const RunFormat &Writer::runFormatOf(int formatIndex, const QTextCharFormat &f)
{
    auto it = m_runFormats.find(formatIndex);
    if (it == m_runFormats.end())
        it = m_runFormats.insert(formatIndex, runFormat(f));
    return *it;
}

void Writer::collectTables()
{
    // The same walk as the body's, asking only for the run formats, so fonts and colours are
    // numbered in the order the body uses them.
    for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) {
        bool wroteRun = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            if (f.isImageFormat()) {
                // The conditions here and below mirror those in run(); change them together.
                if (objectKind(f) != ObjectKind::Hidden) {
                    runFormatOf(fragment.charFormatIndex(), f);
                    wroteRun = true;
                }
                continue;
            }
            if (!writesSomething(fragment.text()))
                continue;
            runFormatOf(fragment.charFormatIndex(), f);
            wroteRun = true;
        }
        if (!wroteRun)
            runFormatOf(block.charFormatIndex(), block.charFormat());
    }
}

// Room for the whole text: kept groups and pictures as they are written, and the widest escape
// for every character.
qsizetype Writer::estimatedSize() const
{
    qsizetype bytes = 4096 + qsizetype(m_doc.characterCount()) * 16;
    for (const QTextFormat &f : m_doc.allFormats()) {
        if (!f.isImageFormat())
            continue;
        bytes += f.property(prop::RawRtf).toByteArray().size();
        const qsizetype blip = f.property(prop::BlipData).toByteArray().size();
        // Follows writeNewPicture(): two digits per byte, a break for every 64 bytes, and some
        // room for the control words.
        bytes += blip * 2 + blip / 64 + 256;
        bytes += f.stringProperty(prop::FormulaSource).size() * 16;
    }
    return bytes;
}

void Writer::writeHeader()
{
    QByteArray &out = m_out;
    out += "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1";
    out += "{\\fonttbl";
    // \deff0 refers to entry 0, so that entry has to exist.
    if (m_fonts.isEmpty())
        m_fonts.append(defaultFontFamily());
    for (int i = 0; i < m_fonts.size(); ++i) {
        appendWord(out, "{\\f", i);
        appendWord(out, "\\fnil\\fcharset", FontCharset);
        out += ' ';
        const int savedUc = m_uc;
        m_uc = 1;   // \uc inside the entry's group ends with it
        escapeInto(out, m_fonts[i]);
        m_uc = savedUc;
        out += ";}";
    }
    out += '}';
    if (!m_colours.isEmpty()) {
        // The semicolon right after \colortbl is the empty entry 0, the reader's default colour,
        // which is why colourIndex() counts from 1.
        out += "{\\colortbl;";
        for (const QColor &c : m_colours) {
            appendWord(out, "\\red", c.red());
            appendWord(out, "\\green", c.green());
            appendWord(out, "\\blue", c.blue());
            out += ';';
        }
        out += '}';
    }
    out += '\n';
}

// The order is fixed: tables collected, header written, then the body, because the body shares the
// header's buffer.
QByteArray Writer::run()
{
    collectTables();
    m_out.reserve(estimatedSize());
    writeHeader();
    bool firstBlock = true;
    for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) {
        // \par goes between paragraphs and not after the last: three paragraphs give two, so no
        // empty one is added at the end.
        if (!firstBlock)
            m_body += "\\par\n";
        firstBlock = false;
        writeBlockFormat(block.blockFormat());
        bool wroteRun = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            if (f.isImageFormat()) {
                if (objectKind(f) != ObjectKind::Hidden) {
                    writeRunFormat(runFormatOf(fragment.charFormatIndex(), f));
                    wroteRun = true;
                }
                // Neighbouring objects with the same format share one fragment, with one object
                // character for each, so the object is written once per character.
                for (int i = 0; i < fragment.length(); ++i)
                    writeObject(f);
                continue;
            }
            const QString text = fragment.text();
            if (!writesSomething(text))
                continue;
            writeRunFormat(runFormatOf(fragment.charFormatIndex(), f));
            wroteRun = true;
            escapeInto(m_body, text);
        }
        if (!wroteRun) {
            // An empty paragraph keeps the size of its mark, so its height survives.
            writeRunFormat(runFormatOf(block.charFormatIndex(), block.charFormat()));
        }
    }
    m_body += "}\n";
    // Returns memory when the estimate was far too high: for 100000 bytes written, a capacity
    // above 129096 is trimmed. Smaller excess is not worth the reallocation.
    if (m_out.capacity() > m_out.size() + m_out.size() / 4 + 4096)
        m_out.squeeze();
    // Leaves the member buffer empty, so run() cannot be called again for the same result.
    return std::move(m_out);
}

} // namespace

QByteArray writeRtf(const QTextDocument &doc)
{
    Writer writer(doc);
    return writer.run();
}

} // namespace richtext
