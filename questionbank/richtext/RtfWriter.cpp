/*
 * Turns a QTextDocument into RTF bytes in one pass over its blocks and fragments. The body is
 * built first, because the font and colour tables fill up as run formats are met; the header and
 * the tables are then put in front of it. Character formatting is written only where it changes.
 * m_uc and m_current mirror what a reader has in force at the current point of the output, so
 * pieces must be appended in the order they were produced.
 */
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
#include <cmath>

namespace richtext {

namespace {

// Has to agree with the \ansicpg936 in the header that run() writes, since the fallback bytes are
// encoded with it.
constexpr int DocumentCodePage = 936;
constexpr int FontCharset = 134;

// The first family set on the characters wins, then the document's default font, then the
// program's default, so the result does not depend on the fragment naming a font.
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

// RTF counts font sizes in half points: 10.5 pt becomes 21. A size of zero or less means none is
// set in points, as with a font sized in pixels, and the next source is tried. The result is held
// between 2 and 3276, that is 1 to 1638 pt.
int halfPointsOf(const QTextCharFormat &f, const QTextDocument &doc)
{
    double pt = f.fontPointSize();
    if (pt <= 0)
        pt = doc.defaultFont().pointSizeF();
    if (pt <= 0)
        pt = DefaultFontPointSize;
    return qBound(2, int(std::lround(pt * 2)), 3276);
}

// The character formatting the writer knows, in a form that compares exactly.
struct RunFormat {
    // font is an index into m_fonts. fg and bg are colour table numbers, with 0 for no colour set;
    // vertical is 1 for superscript, -1 for subscript and 0 for the base line.
    int font = 0, halfPoints = 24, fg = 0, bg = 0, vertical = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    bool operator==(const RunFormat &) const = default;
};

// Holds the state of a single conversion. run() appends to m_body and never clears it, so a Writer
// is good for one call, and the document must outlive it because only a reference is kept.
class Writer {
public:
    explicit Writer(const QTextDocument &doc) : m_doc(doc) {}
    QByteArray run();

private:
    int fontIndex(const QString &family);
    int colourIndex(const QColor &colour);
    RunFormat runFormat(const QTextCharFormat &f);
    void writeRunFormat(const RunFormat &r);
    void writeChar(char16_t c, const QString &fallbackSource);
    void writeObject(const QTextCharFormat &f);
    void writeNewPicture(const QByteArray &png, const QString &type, const QTextImageFormat &f);
    void writeBlockFormat(const QTextBlockFormat &f);
    void escapeInto(QByteArray &out, const QString &text);

    const QTextDocument &m_doc;
    QStringList m_fonts;
    QList<QColor> m_colours;
    QByteArray m_body;
    RunFormat m_current;
    bool m_haveCurrent = false;
    int m_uc = 1;
    QHash<char16_t, QByteArray> m_fallbacks;   // GBK bytes of characters met so far
};

int Writer::fontIndex(const QString &familyIn)
{
    // Names are written without control characters, so they are told apart without them too.
    QString family;
    // A semicolon ends an entry of the font table, so one inside a name would cut the entry short.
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

// Returns the colour's number in the table, adding it when new. Numbers start at 1 because entry 0
// is the empty one that run() writes first: the first colour met gets 1, the second 2.
int Writer::colourIndex(const QColor &colour)
{
    if (!colour.isValid())
        return 0;
    // Rebuilt from red, green and blue alone, so colours that differ only in alpha or colour model
    // share one entry.
    const QColor c = QColor(colour.red(), colour.green(), colour.blue());
    int i = int(m_colours.indexOf(c));
    if (i < 0) {
        m_colours.append(c);
        i = int(m_colours.size() - 1);
    }
    return i + 1;
}

// Also registers the font and colours in the tables, so call it only for formatting that is about
// to be written; otherwise the tables gain unused entries.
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
    // \pard resets paragraph properties only, so a run format carries over into the next paragraph
    // and need not be repeated there.
    if (m_haveCurrent && r == m_current)
        return;
    QByteArray &o = m_body;
    // \plain clears the character properties, so only those switched on have to follow; nothing is
    // ever switched off by name. Bold 12 pt text in the first font gives "\plain\f0\fs24\b ".
    o += "\\plain\\f" + QByteArray::number(r.font) + "\\fs" + QByteArray::number(r.halfPoints);
    if (r.bold) o += "\\b";
    if (r.italic) o += "\\i";
    if (r.underline) o += "\\ul";
    if (r.strike) o += "\\strike";
    if (r.fg) o += "\\cf" + QByteArray::number(r.fg);
    if (r.bg) o += "\\chcbpat" + QByteArray::number(r.bg);
    if (r.vertical > 0) o += "\\super";
    if (r.vertical < 0) o += "\\sub";
    // The space ends the last control word and is swallowed by the reader; without it, text
    // starting with a digit would run into the number before it.
    o += ' ';
    m_current = r;
    m_haveCurrent = true;
}

void Writer::escapeInto(QByteArray &out, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c == 0x2028 || c == '\v') {
            out += "\\line ";
        } else if (c == 0x00A0) {
            out += "\\~";
        } else if (c == '\n' || c == '\r') {
            out += "\\line ";
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else if (c < 0x20 || c == QChar::ObjectReplacementCharacter) {
            // Control characters carry nothing a reader could show.
        } else {
            // \uN with the character's GBK bytes for readers without Unicode.
            QByteArray fallback;
            QString unit;
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                unit = QString(); // surrogate halves fall back to '?'
            else
                unit = QString(QChar(c));
            if (unit.isEmpty()) {
                fallback = "?";
            } else if (auto hit = m_fallbacks.constFind(c); hit != m_fallbacks.constEnd()) {
                fallback = *hit;
            } else {
                if (!encodeCodePage(unit, DocumentCodePage, &fallback) || fallback.isEmpty())
                    fallback = "?";
                m_fallbacks.insert(c, fallback);
            }
            const int n = int(fallback.size());
            if (n != m_uc) {
                out += "\\uc" + QByteArray::number(n);
                m_uc = n;
            }
            out += "\\u" + QByteArray::number(c > 32767 ? int(c) - 65536 : int(c));
            for (qsizetype k = 0; k < fallback.size(); ++k) {
                const char b = fallback[k];
                const auto u = static_cast<unsigned char>(b);
                // The second byte of a GBK pair can equal a backslash or a brace, which would
                // break the RTF if written plainly, so those go out in hex.
                if (u >= 0x20 && u < 0x7F && b != '\\' && b != '{' && b != '}') {
                    if (k == 0 && (b == ' ' || (b >= '0' && b <= '9') || b == '-'))
                        out += ' ';   // keeps the fallback apart from the number
                    out += b;
                } else {
                    static const char hex[] = "0123456789abcdef";
                    out += "\\'";
                    out += hex[u >> 4];
                    out += hex[u & 15];
                }
            }
        }
    }
}

void Writer::writeBlockFormat(const QTextBlockFormat &f)
{
    QByteArray &o = m_body;
    o += "\\pard";
    // Left alignment gets no word, since \pard already restores it.
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter) o += "\\qc";
    else if (a & Qt::AlignRight) o += "\\qr";
    else if (a & Qt::AlignJustify) o += "\\qj";
    // Margins are in document units; a twip is a twentieth of a point, so a margin worth 36 points
    // becomes \li720. Values that round to zero are left out because \pard has reset them.
    const double twips = 20.0 / UnitsPerPoint;
    auto put = [&](const char *word, double v) {
        const long t = std::lround(v * twips);
        if (t != 0)
            o += QByteArray(word) + QByteArray::number(qint64(t));
    };
    put("\\li", f.leftMargin());
    put("\\ri", f.rightMargin());
    put("\\fi", f.textIndent());
    put("\\sb", f.topMargin());
    put("\\sa", f.bottomMargin());
    o += ' ';
}

// Writes the picture bytes in hex, 64 bytes to a line. \picw and \pich carry the pixel size, the
// goal words the displayed size in twips. Any type other than "jpeg" is labelled PNG, so the data
// must be one of the two.
void Writer::writeNewPicture(const QByteArray &data, const QString &type, const QTextImageFormat &f)
{
    QByteArray &o = m_body;
    const int pxW = f.intProperty(prop::PixelWidth);
    const int pxH = f.intProperty(prop::PixelHeight);
    const long goalW = std::lround(f.width() / UnitsPerPoint * 20.0);
    const long goalH = std::lround(f.height() / UnitsPerPoint * 20.0);
    o += type == QLatin1String("jpeg") ? "{\\pict\\jpegblip" : "{\\pict\\pngblip";
    o += "\\picw" + QByteArray::number(pxW) + "\\pich" + QByteArray::number(pxH);
    o += "\\picwgoal" + QByteArray::number(qint64(goalW)) + "\\pichgoal" + QByteArray::number(qint64(goalH));
    const QByteArray hex = data.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        o += '\n';
        o += hex.mid(i, 128);
    }
    o += '}';
}

void Writer::writeObject(const QTextCharFormat &cf)
{
    const QTextImageFormat f = cf.toImageFormat();
    const ObjectKind kind = objectKind(f);
    const QByteArray raw = f.property(prop::RawRtf).toByteArray();
    // There is no return here: the formula's source is written first, and its raw RTF or picture
    // follows. The \* lets readers that don't know the group skip it.
    if (kind == ObjectKind::Formula) {
        // A \uc set inside the group ends with it.
        const int outerUc = m_uc;
        m_body += "{\\*\\quorinformula ";
        escapeInto(m_body, f.stringProperty(prop::FormulaSource));
        m_body += '}';
        m_uc = outerUc;
    }
    // Raw RTF goes out unchanged and takes precedence over the picture bytes and the size in the
    // format.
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
        QTextImageFormat sized = f;
        sized.setProperty(prop::PixelWidth, image.width());
        sized.setProperty(prop::PixelHeight, image.height());
        // Without a display size, one image pixel counts as one document unit.
        if (sized.width() <= 0)
            sized.setWidth(image.width());
        if (sized.height() <= 0)
            sized.setHeight(image.height());
        writeNewPicture(data, type, sized);
        return;
    }
    writeNewPicture(data, type, f);
}

QByteArray Writer::run()
{
    bool firstBlock = true;
    for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) {
        // \par separates paragraphs rather than ending them: three blocks give two, so reading
        // back adds no empty paragraph at the end.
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
                // A hidden object shows nothing, so it does not count as a run; a paragraph
                // holding only such objects still gets its mark's size below.
                if (objectKind(f) != ObjectKind::Hidden) {
                    writeRunFormat(runFormat(f));
                    wroteRun = true;
                }
                // Neighbouring objects with equal formats share one fragment, one character each,
                // so the object is written once per character.
                for (int i = 0; i < fragment.length(); ++i)
                    writeObject(f);
                continue;
            }
            QByteArray escaped;
            escapeInto(escaped, fragment.text());
            // Text made up only of dropped control characters leaves nothing, and must not count
            // as a run either.
            if (escaped.isEmpty())
                continue;
            writeRunFormat(runFormat(f));
            wroteRun = true;
            m_body += escaped;
        }
        if (!wroteRun) {
            // An empty paragraph keeps the size of its mark, so its height survives.
            writeRunFormat(runFormat(block.charFormat()));
        }
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1";
    out += "{\\fonttbl";
    // \deff0 refers to font 0, so the table needs at least one entry.
    if (m_fonts.isEmpty())
        m_fonts.append(defaultFontFamily());
    for (int i = 0; i < m_fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset" + QByteArray::number(FontCharset) + ' ';
        const int savedUc = m_uc;
        m_uc = 1;   // \uc inside the entry's group ends with it
        QByteArray escaped;
        escapeInto(escaped, m_fonts[i]);
        m_uc = savedUc;
        out += escaped + ";}";
    }
    out += '}';
    if (!m_colours.isEmpty()) {
        // The lone semicolon is entry 0, the reader's automatic colour, which makes the first
        // stored colour number 1 as colourIndex() promises.
        out += "{\\colortbl;";
        for (const QColor &c : m_colours)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green())
                + "\\blue" + QByteArray::number(c.blue()) + ';';
        out += '}';
    }
    out += '\n';
    out += m_body;
    out += "}\n";
    return out;
}

} // namespace

QByteArray writeRtf(const QTextDocument &doc)
{
    Writer writer(doc);
    return writer.run();
}

} // namespace richtext
