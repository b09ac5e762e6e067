/*
 * Parses RTF bytes in one forward pass and fills a QTextDocument with the text, formatting and
 * inline objects it finds. The main loop hands braces, control words and plain bytes to handlers
 * that consult a current State, which is pushed at an opening brace and restored at the closing
 * one. Text travels from undecoded bytes to decoded text to the cursor, so each stage must be
 * flushed before the format, code page or destination it depends on changes. Pictures, embedded
 * objects and formulas are collected while their group is open and inserted as single object
 * characters when it closes. Input that is not RTF, or that breaks off, still yields readable
 * text, and the report says how far it was sound.
 */
#include "RtfReader.h"

#include "RichTextObjects.h"
#include "RtfCodec.h"
#include "RtfPicture.h"

#include <QColor>
#include <QHash>
#include <QMutex>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <array>
#include <cstring>
#include <vector>

namespace richtext {

namespace {

// Guards the painter slot. It is held just long enough to copy or replace the function, not while
// the painter runs.
QMutex painterLock;
// A function-local static is constructed on first use, so a painter can be set during static
// initialisation of another unit. Callers hold painterLock while they touch the reference.
FormulaPainter &painterSlot()
{
    static FormulaPainter painter;
    return painter;
}

// Where the bytes of the current group go. The value is part of State, so a destination ends by
// itself when its group closes and the enclosing one comes back.
enum class Dest {
    Body,         // text of the part
    FontTable,
    ColorTable,
    Skip,         // read and thrown away
    Hidden,       // an unknown destination of the body, kept as read
    Pict,
    Object,       // \object: everything but its result
    ObjectResult,
    Formula,      // our formula's source
    FieldInst,
};

// Character formatting in force. It is copied with State at every opening brace, so a change made
// inside a group ends with that group.
struct CharState {
    bool bold = false, italic = false, underline = false, strike = false, hidden = false;
    int font = -1;        // -1: the document's default font
    // In half points, so 24 is 12 points. run() and \plain overwrite it with the default from
    // ReadOptions.
    int halfPoints = 24;
    int fg = 0, bg = 0;   // colour table indexes, 0 = automatic
    int vertical = 0;     // 1 super, -1 sub
    // Associated bold and italic apply to double-byte text (\dbch runs), as some writers mark
    // Chinese bold text.
    bool assocBold = false, assocItalic = false, doubleByte = false;
};

// Paragraph formatting in force. It reaches the document when the paragraph ends, not when its
// control words are read.
struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0, right = 0, first = 0, before = 0, after = 0;   // twips
};

// Everything that a group inherits from its parent and gives up when it closes. The flags ending
// in Here are the exception: openGroup clears them, so that a nested group's close does not finish
// the picture or object of the group around it.
struct State {
    Dest dest = Dest::Body;
    CharState ch;
    ParaState para;
    int uc = 1;
    // Offset of the group's opening brace in the input; raw copies of a group are cut from here.
    qsizetype groupStart = 0;
    bool inObject = false;     // inside an \object group (pictures feed its result)
    bool inShpPict = false;
    bool pictHere = false;     // this group is the \pict group itself
    bool objectHere = false;
    bool shpPictHere = false;
    bool nonShpPictHere = false;
    bool formulaHere = false;
    bool fieldHere = false;
};

// One font table entry. hasCharset tells a font that named its charset from one that left it out
// and so takes the document's code page.
struct FontEntry {
    QString name;
    int charset = -1;
    bool hasCharset = false;
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A control word against one the reader knows, the length first (most words differ in it).
template <qsizetype N>
inline bool is(const QByteArray &word, const char (&known)[N])
{
    // N counts the literal's terminating NUL, hence N - 1. The word need not be NUL-terminated
    // itself, because exactly its own length is compared.
    return word.size() == N - 1 && std::memcmp(word.constData(), known, N - 1) == 0;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Accepts both letter cases. The -1 for other characters lets callers tell a broken escape from a
// zero digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A fixed set of control words, looked up for every word read: an open table under a cheap hash
// of the letters (control words are short, and most words read are no member).
class WordSet {
public:
    WordSet(std::initializer_list<const char *> words)
    {
        // The size stays a power of two so that size - 1 works as a mask, and at least four times
        // the word count so that probes are short. For example, 20 words need 80 slots and get
        // 128. The free slots are also what ends the search in contains().
        qsizetype size = 16;
        while (size < qsizetype(words.size()) * 4)
            size *= 2;
        m_slots.resize(size);
        for (const char *word : words) {
            const QByteArray w(word);
            qsizetype i = hash(w) & (size - 1);
            // Linear probing: step to the next slot until a free one turns up. A word listed twice
            // finds its own slot and is stored once.
            while (!m_slots[i].isNull() && m_slots[i] != w)
                i = (i + 1) & (size - 1);
            m_slots[i] = w;
        }
    }

    bool contains(const QByteArray &word) const
    {
        const qsizetype mask = m_slots.size() - 1;
        // Ends at the first free slot, since an inserted word would have been put there at the
        // latest. Nothing is removed from the table, so a free slot is proof that the word is
        // absent.
        for (qsizetype i = hash(word) & mask;; i = (i + 1) & mask) {
            const QByteArray &slot = m_slots[i];
            if (slot.isNull())
                return false;
            if (slot.size() == word.size() && std::memcmp(slot.constData(), word.constData(), word.size()) == 0)
                return true;
        }
    }

private:
    static size_t hash(const QByteArray &word)
    {
        size_t h = 2166136261u;
        for (char c : word)
            h = (h ^ uchar(c)) * 16777619u;
        // Folds the high bits into the low ones, because the mask keeps just the low bits to
        // choose a slot.
        return h ^ (h >> 15);
    }

    std::vector<QByteArray> m_slots;
};

// Destinations whose content no part shows; dropped wherever they stand.
bool isDroppedDestination(const QByteArray &word)
{
    // Built on the first call and only read afterwards. A name written without \* has to be in
    // isKnownWord's list as well, or controlWord returns before it asks here.
    static const WordSet names = {
        "info", "stylesheet", "filetbl", "revtbl", "rsidtbl", "generator", "themedata",
        "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "listtable",
        "listoverridetable", "pgdsctbl", "header", "headerl", "headerr", "headerf", "footer",
        "footerl", "footerr", "footerf", "footnote", "annotation", "atnid", "atnauthor", "atnref",
        "atntime", "atndate", "fldinst", "blipuid", "pnseclvl", "userprops", "ftnsep", "ftnsepc",
        "ftncn", "aftnsep", "aftnsepc", "aftncn", "mmathPr", "defchp", "defpap", "wgrffmtfilter",
        "operator", "author", "title", "subject", "keywords", "comment", "doccomm", "company",
        "creatim", "revtim", "printim", "buptim", "template", "panose", "falt", "fname",
        "pgptbl", "protusertbl", "listpicture", "docvar", "fchars", "lchars", "background",
        "xe", "tc", "nonshppict", "private", "pn", "pntxta", "pntxtb",
        "objclass", "objname", "objdata", "objalias", "objsect", "objtime", "shpinst",
        "shptxt", "shprslt", "sp", "sn", "sv", "hl", "hlfr", "hlsrc", "hlloc",
    };
    return names.contains(word);
}

// Every control word the reader acts on; any other word changes nothing and is passed over at once.
bool isKnownWord(const QByteArray &word)
{
    // controlWord drops whatever is not listed here, so a word newly handled there has no effect
    // until it is added. Words that are tested in destinationWord alone, such as shppict, do not
    // need an entry.
    static const WordSet words = {
        "ab", "aftncn", "aftnsep", "aftnsepc", "ai", "annotation", "ansi", "ansicpg", "atnauthor",
        "atndate", "atnid", "atnref", "atntime", "author", "b", "background", "blipuid", "blue",
        "bullet", "buptim", "cb", "cell", "cf", "chcbpat", "colorschememapping", "colortbl",
        "comment", "company", "creatim", "datastore", "dbch", "defchp", "deff", "defpap",
        "dibitmap", "dn", "doccomm", "docvar", "emdash", "emfblip", "emspace", "endash", "enspace",
        "f", "falt", "fchars", "fcharset", "fi", "field", "filetbl", "fldinst", "fldrslt", "fname",
        "fonttbl", "footer", "footerf", "footerl", "footerr", "footnote", "fs", "ftncn", "ftnsep",
        "ftnsepc", "generator", "green", "header", "headerf", "headerl", "headerr", "hich",
        "highlight", "hl", "hlfr", "hlloc", "hlsrc", "i", "info", "jpegblip", "keywords",
        "latentstyles", "lchars", "ldblquote", "li", "line", "listoverridetable", "listpicture",
        "listtable", "listtext", "loch", "lquote", "mac", "macpict", "mmathPr", "nestcell",
        "nestrow", "nonshppict", "nosupersub", "objalias", "objclass", "objdata", "object", "objh",
        "objname", "objsect", "objtime", "objw", "operator", "page", "panose", "par", "pard", "pc",
        "pca", "pgdsctbl", "pgptbl", "piccropb", "piccropl", "piccropr", "piccropt", "pich",
        "pichgoal", "picscalex", "picscaley", "pict", "picw", "picwgoal", "plain", "pn", "pngblip",
        "pnseclvl", "pntext", "pntxta", "pntxtb", "printim", "private", "protusertbl", "qc", "qj",
        "ql", "qmspace", "qr", "rdblquote", "red", "result", "revtbl", "revtim", "ri", "row",
        "rquote", "rsidtbl", "rtf", "sa", "sb", "sect", "shpinst", "shprslt", "shptxt", "sn", "sp",
        "strike", "striked", "stylesheet", "sub", "subject", "super", "sv", "tab", "tc",
        "template", "themedata", "title", "u", "uc", "ul", "uld", "uldash", "uldb", "ulnone",
        "ulth", "ulw", "ulwave", "up", "userprops", "v", "wbitmap", "wgrffmtfilter", "wmetafile",
        "xe", "xmlnstbl", "zwj", "zwnj",
    };
    return words.contains(word);
}

// Holds the state of a single read. Handlers communicate through its members rather than return
// values, so the order in which they flush and change state matters.
class Reader {
public:
    // Keeps a reference to the input, not a copy, so the byte array has to outlive the reader.
    // Control words borrow its memory too.
    Reader(const QByteArray &in, QTextDocument *doc, const ReadOptions &options)
        : m_in(in), m_doc(doc), m_options(options), m_cursor(doc)
    {
    }

    ReadReport run();

private:
    // Input
    bool atEnd() const { return m_pos >= m_in.size(); }
    void readControl();
    void openGroup();
    void closeGroup(bool closedByBrace = true);
    void textByte(char c);
    void controlWord(const QByteArray &word, bool hasParam, int param);
    void controlSymbol(char c);
    void destinationWord(const QByteArray &word, bool ignorable);

    // Output
    void flushBytes();
    void flushText();
    void appendChar(QChar c);
    void paragraph();
    QTextCharFormat charFormat() const;
    QTextBlockFormat blockFormat() const;
    int codePage() const;
    QColor colour(int index) const;
    void insertObject(QTextImageFormat format);
    void finishPicture(qsizetype groupEnd);
    void finishObject(qsizetype groupEnd);
    void finishHidden(qsizetype groupStart, qsizetype groupEnd);
    void insertPendingFormula();
    void keepRestAsText(qsizetype from, const QString &why);
    void markBody() { m_bodyStarted = true; }

    const QByteArray &m_in;
    QTextDocument *m_doc;
    ReadOptions m_options;
    QTextCursor m_cursor;
    // Offset of the next byte to read. A handler advances it past what it consumed, and closeGroup
    // also takes it as the end of the closing group.
    qsizetype m_pos = 0;

    // The innermost open group's state; m_stack holds those of the groups around it, so its size
    // is the nesting depth.
    State m_state;
    std::vector<State> m_stack;
    // Set once the outermost group has closed. From then on the main loop accepts nothing but
    // blanks and NULs.
    bool m_rootClosed = false;
    // Set when the remainder has been put in as plain text. It ends the main loop and keeps run()
    // from closing the groups still open.
    bool m_stopped = false;
    ReadReport m_report;

    QHash<int, FontEntry> m_fonts;
    // Stays -1 until the font table names a number with \f, and names and charsets are ignored
    // until then.
    int m_fontNumber = -1;   // font table entry being read
    // Name bytes wait here undecoded, because the entry's \fcharset decides their code page.
    QByteArray m_fontNameBytes;
    QString m_fontName;
    std::vector<QColor> m_colours;
    int m_red = 0, m_green = 0, m_blue = 0;
    // Tells an entry without components, which means the automatic colour, from an explicit black.
    bool m_colourSet = false;
    int m_defaultFont = -1;
    int m_docCodePage = 1252;

    QByteArray m_bytes;   // code-page bytes not yet decoded
    // The code page that every byte in m_bytes belongs to. A byte of another page forces a flush
    // first.
    int m_bytesPage = 0;
    QString m_text;       // decoded text not yet inserted
    int m_skip = 0;       // fallback characters still to skip after \u

    // Becomes true with the first body content. Before that, unknown ignorable groups are header
    // matter and are dropped; afterwards they are kept as hidden holders.
    bool m_bodyStarted = false;
    bool m_lastWasObject = false;   // nothing has been inserted since the last object
    // False while a group is being closed only because the input ran out. The finish methods then
    // store no raw RTF.
    bool m_keepRaw = true;

    // The picture being read
    PictureInfo m_pict;
    QByteArray m_hex;
    // The first digit of a pair whose second has not been read yet, or -1. It outlives a run of
    // data, so a pair may be split by a line break or a control word.
    int m_hexNibble = -1;
    qsizetype m_pictStart = 0;
    qsizetype m_lastObjectPos = -1;   // document position of the last inserted object

    // The \object being read
    qsizetype m_objStart = 0;
    int m_objW = 0, m_objH = 0;
    DecodedPicture m_objResult;
    bool m_objHasResult = false;
    QByteArray m_objResultRaw;
    QByteArray m_objResultBlip;       // the result's PNG or JPEG bytes, when it is one
    QString m_objResultBlipType;

    // Our formula's source, waiting for its picture
    QString m_formulaSource;
    // True from the close of a formula's source group until a picture claims the source or
    // insertPendingFormula draws one.
    bool m_formulaPending = false;
};

// Returns a report in place of failing: damaged input still leaves the document with whatever
// could be read.
ReadReport Reader::run()
{
    m_doc->clear();
    applyDefaultFont(m_doc);
    m_cursor = QTextCursor(m_doc);

    // Anything that is not RTF is the part's text.
    qsizetype start = 0;
    while (start < m_in.size() && (m_in[start] == ' ' || m_in[start] == '\r' || m_in[start] == '\n'
                                   || m_in[start] == '\t'))
        ++start;
    if (!m_in.mid(start, 5).startsWith("{\\rtf")) {
        m_report.isRtf = false;
        // An empty part is not RTF, yet it counts as sound and reports no problem.
        m_report.sound = m_in.isEmpty();
        m_report.problem = m_in.isEmpty() ? QString() : QStringLiteral("not RTF");
        QString text;
        const QString utf8 = QString::fromUtf8(m_in);
        // UTF-8 is tried first. Bytes that are not valid UTF-8 decode to the replacement
        // character, and then the whole input is decoded again in the fallback code page.
        text = utf8.contains(QChar::ReplacementCharacter) ? decodeCodePage(m_in, m_options.fallbackCodePage) : utf8;
        setPlainText(m_doc, text);
        return m_report;
    }
    m_report.isRtf = true;
    m_pos = start;
    // One edit for the whole read: the document is told of its new content once, at the end, and
    // the cursor does not measure its line after every insertion.
    m_cursor.beginEditBlock();
    // Runs on every way out of the function from here on, so the edit block cannot stay open after
    // a return.
    const auto endEdit = qScopeGuard([this] { m_cursor.endEditBlock(); });
    // The range of 2 to 3276 half points is 1 to 1638 points. It keeps a zero or huge default from
    // reaching the font size.
    m_state.ch.halfPoints = qBound(2, m_options.defaultHalfPoints, 3276);

    while (!atEnd() && !m_stopped) {
        const char c = m_in[m_pos];
        if (m_rootClosed) {
            // After the document's last group only blanks and NULs may follow.
            if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\0') {
                ++m_pos;
                continue;
            }
            keepRestAsText(m_pos, QStringLiteral("text after the end of the document"));
            break;
        }
        // Hex data is taken in whole runs here, without a dispatch for each byte. Braces and
        // backslashes are left to the switch below, because a picture group can hold nested groups
        // and control words between its data.
        if (m_state.dest == Dest::Pict && c != '{' && c != '}' && c != '\\') {
            // Picture data: a run of hex digits, blanks between them, up to the next brace or word.
            static const auto table = [] {
                // Maps a byte to its hex value or to a code: -1 is a bad character, -2 a blank to
                // pass over, -3 the end of the run.
                std::array<signed char, 256> t{};
                t.fill(-1);
                for (int d = 0; d < 10; ++d)
                    t[size_t('0' + d)] = char(d);
                for (int d = 0; d < 6; ++d) {
                    t[size_t('a' + d)] = char(10 + d);
                    t[size_t('A' + d)] = char(10 + d);
                }
                t[size_t(' ')] = t[size_t('\r')] = t[size_t('\n')] = t[size_t('\t')] = -2;
                t[size_t('{')] = t[size_t('}')] = t[size_t('\\')] = -3;
                return t;
            }();
            const char *data = m_in.constData();
            const qsizetype size = m_in.size();
            qsizetype i = m_pos;
            // The run's end first, so its bytes are written straight into room made for them.
            qsizetype end = i;
            while (end < size && table[static_cast<unsigned char>(data[end])] != -3)
                ++end;
            const qsizetype start = m_hex.size();
            // Half the run's length plus one also covers a digit carried over from an earlier run.
            // With one carried digit and 7 new ones, 7 / 2 + 1 gives 4 bytes, which is just what 8
            // digits make. The limit on picture size caps the room, and the test in the loop keeps
            // writes within it.
            const qsizetype room =
                qMax<qsizetype>(0, qMin<qsizetype>((end - i) / 2 + 1, m_options.maxPictureBytes - start));
            m_hex.resize(start + room);
            char *out = m_hex.data() + start;
            qsizetype written = 0;
            for (; i < end; ++i) {
                const int v = table[static_cast<unsigned char>(data[i])];
                if (v >= 0) {
                    if (m_hexNibble < 0) {
                        m_hexNibble = v;
                    } else if (start + written < m_options.maxPictureBytes) {
                        out[written++] = char((m_hexNibble << 4) | v);
                        m_hexNibble = -1;
                    } else {
                        // Past the limit digits are still consumed in pairs but not stored, and
                        // the picture is marked so that it is not taken for complete.
                        m_pict.damaged = true;
                        m_hexNibble = -1;
                    }
                } else if (v == -1) {
                    // A bad character is passed over without disturbing a half-read pair. Blanks
                    // fall through both branches and leave no mark.
                    m_pict.damaged = true;
                }
            }
            // Gives back the room that blanks and bad characters did not fill.
            m_hex.resize(start + written);
            m_pos = i;
            continue;
        }
        switch (c) {
        case '{':
            openGroup();
            break;
        case '}':
            // The brace is consumed before the call, because closeGroup takes m_pos as the offset
            // just past the group.
            ++m_pos;
            closeGroup();
            break;
        case '\\':
            readControl();
            break;
        case '\r':
        case '\n':
            ++m_pos;
            break;
        case '\0':
            ++m_pos;
            break;
        default:
            ++m_pos;
            textByte(c);
            break;
        }
    }
    // Groups left open at the end close here, so the last picture or object is not lost.
    if (!m_stack.empty() && !m_stopped) {
        // The input was read to its last byte and just lacks closing braces, hence soundUpTo is
        // its full size.
        m_report.sound = false;
        m_report.problem = QStringLiteral("the document ends inside a group");
        m_report.soundUpTo = m_in.size();
    }
    while (!m_stack.empty() && !m_stopped)
        closeGroup(false);
    // The last paragraph usually has no \par after it, so the work of paragraph() is done here
    // without opening a new block: remaining text first, then a waiting formula, then the block
    // format.
    flushText();
    insertPendingFormula();
    m_cursor.setBlockFormat(blockFormat());
    if (m_cursor.block().length() <= 1 && m_report.isRtf)
        m_cursor.setBlockCharFormat(charFormat());
    // For an unsound input the offset was already set where the trouble was found and must stay.
    if (m_report.sound)
        m_report.soundUpTo = m_in.size();
    return m_report;
}

// The way out when the structure can no longer be followed: everything from the given offset goes
// in as plain text, markup included, so that no content vanishes silently.
void Reader::keepRestAsText(qsizetype from, const QString &why)
{
    flushText();
    m_report.sound = false;
    m_report.problem = why;
    m_report.soundUpTo = from;
    const QByteArray rest = m_in.mid(from);
    QString text = QString::fromUtf8(rest);
    if (text.contains(QChar::ReplacementCharacter))
        text = decodeCodePage(rest, m_docCodePage);
    // NULs would otherwise end up as characters of the document.
    text.remove(QChar(0));
    QTextCharFormat format;
    format.setFontFamilies({defaultFontFamily()});
    format.setFontPointSize(DefaultFontPointSize);
    // The first line continues the current paragraph, and each further one gets its own block.
    // Carriage returns are removed line by line, so CRLF and LF input give the same result.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            m_cursor.insertBlock(QTextBlockFormat(), format);
        QString line = lines[i];
        line.remove(QLatin1Char('\r'));
        m_cursor.insertText(line, format);
    }
    // With the stack emptied, the groups still open are abandoned; a picture or object half read
    // in them is not inserted, as its source is part of the text just added.
    m_stack.clear();
    m_stopped = true;
}

// Saves the state for the matching close. On entry m_pos is at the brace, which is what makes
// groupStart right.
void Reader::openGroup()
{
    // Bounds the size of the state stack for input made of endless opening braces. The brace
    // itself has not been consumed, so it is part of the text kept.
    if (int(m_stack.size()) >= m_options.maxDepth) {
        keepRestAsText(m_pos, QStringLiteral("groups nested too deeply"));
        return;
    }
    // Text before the brace is written out now, while m_state is still the one it was read in.
    flushText();
    m_stack.push_back(m_state);
    m_state.groupStart = m_pos;
    m_state.pictHere = m_state.objectHere = m_state.shpPictHere = false;
    m_state.nonShpPictHere = m_state.formulaHere = m_state.fieldHere = false;
    if (m_state.dest == Dest::Hidden)
        m_state.dest = Dest::Skip;   // the holder's bytes are taken whole when it closes
    m_skip = 0;
    ++m_pos;
}

// Restores the parent's state and then completes whatever the closing group was. The parameter is
// false when the group ends just because the input does.
void Reader::closeGroup(bool closedByBrace)
{
    // Has to come before the state is restored: the text belongs to the closing group, and its
    // destination decides whether it goes to the body or to a formula.
    flushText();
    m_skip = 0;
    if (m_stack.empty()) {
        m_rootClosed = true;
        return;
    }
    const qsizetype end = m_pos;   // just past the '}' (or the input's end)
    // A copy, since the finish step needs this group's flags after m_state has been overwritten.
    const State closing = m_state;
    if (m_stack.size() == 1) {
        // The document's own group: what is in force at its end stays (for the last paragraph).
        m_stack.pop_back();
        m_rootClosed = true;
        return;
    }
    // Only a group closed by its own brace is kept as read; one the input cut short is not
    // balanced, and its bytes would spoil what is written after it.
    m_keepRaw = closedByBrace;
    // Restored before the finish methods run, because they look at m_state to learn where the
    // object lands and which character format surrounds it.
    m_state = m_stack.back();
    m_stack.pop_back();

    if (closing.dest == Dest::FontTable && m_fontNumber >= 0 && (!m_fontNameBytes.isEmpty() || !m_fontName.isEmpty())) {
        // An entry whose name lacked its ';'.
        FontEntry &entry = m_fonts[m_fontNumber];
        // A name that was already ended by a semicolon is kept; stray text after it does not
        // replace it.
        if (entry.name.isEmpty()) {
            const int page = entry.hasCharset && codePageForCharset(entry.charset) ? codePageForCharset(entry.charset) : m_docCodePage;
            entry.name = (m_fontName + decodeCodePage(m_fontNameBytes, page)).trimmed();
        }
        m_fontNameBytes.clear();
        m_fontName.clear();
    }
    // One group gets at most one of these endings. The picture test comes first, as a \pict group
    // inherits flags such as inObject from the groups around it.
    if (closing.pictHere)
        finishPicture(end);
    else if (closing.objectHere)
        finishObject(end);
    else if (closing.formulaHere) {
        // Nothing is inserted yet. A picture that follows takes the source over in finishPicture,
        // while text or a paragraph end makes insertPendingFormula draw it.
        m_formulaSource = m_formulaSource.trimmed();
        m_formulaPending = true;
    } else if (closing.dest == Dest::Hidden)
        finishHidden(closing.groupStart, end);
    else if (m_keepRaw && closing.shpPictHere && !closing.inObject && m_lastWasObject && m_lastObjectPos >= 0) {
        // The picture read inside {\*\shppict ...} is kept with the group around it.
        QTextCursor c(m_doc);
        // Selects the single character of the object, so that its format can be read and replaced
        // in place.
        c.setPosition(m_lastObjectPos);
        c.setPosition(m_lastObjectPos + 1, QTextCursor::KeepAnchor);
        QTextCharFormat f = c.charFormat();
        if (f.isImageFormat()) {
            // Replaces the bytes of the inner \pict group, which finishPicture stored, with those
            // of the whole group around it.
            f.setProperty(prop::RawRtf, m_in.mid(closing.groupStart, end - closing.groupStart));
            c.setCharFormat(f);
        }
    } else if (m_keepRaw && closing.nonShpPictHere && !closing.inObject && m_lastWasObject && m_lastObjectPos >= 0) {
        // The fallback picture for older readers stays beside the picture it stands for.
        QTextCursor c(m_doc);
        c.setPosition(m_lastObjectPos);
        c.setPosition(m_lastObjectPos + 1, QTextCursor::KeepAnchor);
        QTextCharFormat f = c.charFormat();
        if (f.isImageFormat() && objectKind(f) == ObjectKind::Picture) {
            QByteArray raw = f.property(prop::RawRtf).toByteArray();
            // Appended and not replaced, so the stored source becomes the \shppict group followed
            // directly by its \nonshppict group.
            raw += m_in.mid(closing.groupStart, end - closing.groupStart);
            f.setProperty(prop::RawRtf, raw);
            c.setCharFormat(f);
        }
    }
}

void Reader::readControl()
{
    // m_in[m_pos] == '\\'
    ++m_pos;
    // A lone backslash as the last byte has nothing to introduce and is dropped.
    if (atEnd())
        return;
    const char c = m_in[m_pos];
    if (!isLetter(c)) {
        ++m_pos;
        if (c == '\'') {
            const int hi = m_pos < m_in.size() ? hexValue(m_in[m_pos]) : -1;
            const int lo = m_pos + 1 < m_in.size() ? hexValue(m_in[m_pos + 1]) : -1;
            if (hi < 0 || lo < 0) {
                // A broken escape stays as the characters it was written with.
                textByte('\\');
                textByte('\'');
                return;
            }
            m_pos += 2;
            // The four source characters of an escape count as one fallback character.
            if (m_skip > 0) {
                --m_skip;
                return;
            }
            const char byte = char((hi << 4) | lo);
            if (m_state.dest == Dest::FontTable) {
                m_fontNameBytes.append(byte);
                return;
            }
            if (m_state.dest == Dest::Body || m_state.dest == Dest::Formula) {
                const int page = codePage();
                // One decoding call can use just one code page, so bytes of the previous page are
                // decoded before this one joins the buffer.
                if (!m_bytes.isEmpty() && m_bytesPage != page)
                    flushBytes();
                m_bytesPage = page;
                // Kept undecoded because double-byte pages spread a character over two escapes. In
                // page 936, \'d6\'d0 is one Chinese character and would be lost if each byte were
                // decoded alone.
                m_bytes.append(byte);
            }
            return;
        }
        controlSymbol(c);
        return;
    }
    // The word made from this run borrows the input's bytes without copying, so it is valid for
    // the length of this read and must not be stored.
    const qsizetype nameStart = m_pos;
    while (m_pos < m_in.size() && isLetter(m_in[m_pos]))
        ++m_pos;
    // Control words are at most 32 letters; a longer run is read whole and matches nothing.
    const QByteArray word =
        QByteArray::fromRawData(m_in.constData() + nameStart, qMin<qsizetype>(m_pos - nameStart, 33));
    bool hasParam = false;
    bool negative = false;
    qint64 value = 0;
    // A hyphen belongs to the word just when a digit follows. In \b-x the hyphen stays in the
    // input and is read as text.
    if (m_pos < m_in.size() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size() && isDigit(m_in[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
        hasParam = true;
        // Stops growing at twelve digits, far from overflowing 64 bits, while the loop still
        // consumes the rest. Without that, leftover digits would show up as text.
        if (value < 100'000'000'000LL)
            value = value * 10 + (m_in[m_pos] - '0');
        ++m_pos;
    }
    // One space ends the word and is part of it; a second space is text.
    if (m_pos < m_in.size() && m_in[m_pos] == ' ')
        ++m_pos;
    // The lower bound is one above the smallest int, so a parameter can be negated without
    // overflow.
    value = qBound<qint64>(-2147483647LL, negative ? -value : value, 2147483647LL);
    int param = int(value);
    // Comes before the fallback check: the bytes after \bin are raw and may hold braces, so they
    // have to be jumped over whatever the state is.
    if (is(word, "bin") && hasParam) {
        // Binary data: taken as picture bytes inside a picture, skipped anywhere else.
        const qsizetype n = qBound<qsizetype>(0, qsizetype(param), m_in.size() - m_pos);
        if (m_state.dest == Dest::Pict) {
            // A block that would pass the limit is left out whole, not cut to fit.
            if (m_hex.size() + n <= m_options.maxPictureBytes)
                m_hex.append(m_in.constData() + m_pos, n);
            else
                m_pict.damaged = true;
            // The word promised more bytes than the input has left, so the picture was cut short.
            if (n < param)
                m_pict.damaged = true;
        }
        m_pos += n;
        return;
    }
    if (m_skip > 0 && m_state.dest != Dest::Pict) {
        --m_skip;
        return;
    }
    controlWord(word, hasParam, param);
}

// Handles a backslash followed by a non-letter. On entry m_pos is already past that character.
void Reader::controlSymbol(char c)
{
    // Tested before the fallback count, so the mark of an ignorable destination is not spent as a
    // fallback character.
    if (c == '*') {
        // An ignorable destination follows: \*\word.
        if (m_pos < m_in.size() && m_in[m_pos] == '\\' && m_pos + 1 < m_in.size() && isLetter(m_in[m_pos + 1])) {
            ++m_pos;
            const qsizetype nameStart = m_pos;
            while (m_pos < m_in.size() && isLetter(m_in[m_pos]))
                ++m_pos;
            const QByteArray word =
                QByteArray::fromRawData(m_in.constData() + nameStart, qMin<qsizetype>(m_pos - nameStart, 33));
            bool hasParam = false;
            // The number is read past and not used; left in place, its digits would be taken for
            // text.
            if (m_pos < m_in.size() && m_in[m_pos] == '-')
                ++m_pos;
            while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
                ++m_pos;
                hasParam = true;
            }
            Q_UNUSED(hasParam);
            if (m_pos < m_in.size() && m_in[m_pos] == ' ')
                ++m_pos;
            destinationWord(word, true);
        } else if (m_state.dest == Dest::Body && m_bodyStarted && !m_state.inObject) {
            // With no word after the mark the destination is unknown, and it gets the same
            // treatment as an unknown name in destinationWord.
            m_state.dest = Dest::Hidden;
        } else {
            m_state.dest = Dest::Skip;
        }
        return;
    }
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    switch (c) {
    case '\\':
    case '{':
    case '}':
        textByte(c);
        return;
    case '~':
        // A no-break space; the case below gives the non-breaking hyphen.
        appendChar(QChar(0x00A0));
        return;
    case '_':
        appendChar(QChar(0x2011));
        return;
    case '\r':
    case '\n':
        // A backslash at the end of a source line is another way to write \par.
        if (m_state.dest == Dest::Body)
            paragraph();
        return;
    case '\t':
        appendChar(QLatin1Char('\t'));
        return;
    default:
        return;   // \- \: \| and unknown symbols
    }
}

// Decides what becomes of a \* group. The tests run from the names handled specially to the
// general rule, and the order matters, because fldinst and others are in the dropped set too.
void Reader::destinationWord(const QByteArray &word, bool ignorable)
{
    flushText();
    // Inside a dropped or hidden group a nested destination must not switch reading back on.
    if (m_state.dest == Dest::Skip || m_state.dest == Dest::Hidden)
        return;
    if (is(word, "quorinformula")) {
        m_state.dest = Dest::Formula;
        m_state.formulaHere = true;
        m_formulaSource.clear();
        m_formulaPending = false;
        return;
    }
    if (is(word, "shppict")) {
        m_state.inShpPict = true;
        m_state.shpPictHere = true;
        return;
    }
    if (is(word, "fldinst") || is(word, "fldrslt")) {
        // The instruction is dropped while the result keeps the current destination, so a field
        // shows as its result text.
        m_state.dest = is(word, "fldinst") ? Dest::Skip : m_state.dest;
        return;
    }
    // Directly inside an object, outside its result, an ignorable group has nothing to show. The
    // object's raw bytes, cut in finishObject, still include it.
    if (m_state.inObject && m_state.dest == Dest::Object) {
        m_state.dest = Dest::Skip;
        return;
    }
    if (isDroppedDestination(word)) {
        m_state.dest = Dest::Skip;
        return;
    }
    if (ignorable) {
        // In the body the group is kept and written back later as it was. Before the body starts,
        // or within an object, it is dropped, since an object keeps its own source whole.
        if (m_state.dest == Dest::Body && m_bodyStarted && !m_state.inObject)
            m_state.dest = Dest::Hidden;
        else
            m_state.dest = Dest::Skip;
    }
}

// Acts on a word according to the destination. Destinations are tested first and return early, so
// the formatting words at the end are reached just for body text.
void Reader::controlWord(const QByteArray &w, bool hasParam, int param)
{
    const Dest dest = m_state.dest;
    if (dest == Dest::Skip || dest == Dest::Hidden || !isKnownWord(w))
        return;

    // Inside a picture, words describe the picture and nothing else. A scale without a number
    // means 100 percent.
    if (dest == Dest::Pict) {
        if (is(w, "pngblip")) m_pict.type = BlipType::Png;
        else if (is(w, "jpegblip")) m_pict.type = BlipType::Jpeg;
        else if (is(w, "dibitmap")) m_pict.type = BlipType::Dib;
        else if (is(w, "wmetafile")) m_pict.type = BlipType::Wmf;
        else if (is(w, "emfblip")) m_pict.type = BlipType::Emf;
        else if (is(w, "wbitmap")) m_pict.type = BlipType::WBitmap;
        else if (is(w, "macpict")) m_pict.type = BlipType::MacPict;
        else if (is(w, "picw")) m_pict.picW = param;
        else if (is(w, "pich")) m_pict.picH = param;
        else if (is(w, "picwgoal")) m_pict.goalW = param;
        else if (is(w, "pichgoal")) m_pict.goalH = param;
        else if (is(w, "picscalex")) m_pict.scaleX = hasParam ? param : 100;
        else if (is(w, "picscaley")) m_pict.scaleY = hasParam ? param : 100;
        else if (is(w, "piccropl")) m_pict.cropL = param;
        else if (is(w, "piccropt")) m_pict.cropT = param;
        else if (is(w, "piccropr")) m_pict.cropR = param;
        else if (is(w, "piccropb")) m_pict.cropB = param;
        return;
    }

    // Text read so far takes the format it was read in, before this word changes it.
    if (!is(w, "u") && (dest == Dest::Body || dest == Dest::Formula))
        flushText();

    // Destinations
    if (is(w, "fonttbl")) { m_state.dest = Dest::FontTable; return; }
    if (is(w, "colortbl")) { m_state.dest = Dest::ColorTable; return; }
    if (is(w, "pict")) {
        // Tables and formula sources have no place for a picture; skipping the group keeps its hex
        // digits out of font names and formula text.
        if (dest == Dest::FontTable || dest == Dest::ColorTable || dest == Dest::Formula || dest == Dest::FieldInst) {
            m_state.dest = Dest::Skip;
            return;
        }
        if (dest == Dest::Object) {   // a picture outside the result: not shown
            m_state.dest = Dest::Skip;
            return;
        }
        m_state.dest = Dest::Pict;
        m_state.pictHere = true;
        m_pict = PictureInfo();
        m_hex.clear();
        m_hexNibble = -1;
        // The raw copy starts at the group's opening brace, so it is balanced when written out
        // again.
        m_pictStart = m_state.groupStart;
        return;
    }
    if (is(w, "object")) {
        // An object nested in another is skipped, because the fields below hold the data of one
        // object at a time.
        if (dest != Dest::Body || m_state.inObject) {
            m_state.dest = Dest::Skip;
            return;
        }
        m_state.dest = Dest::Object;
        m_state.inObject = true;
        m_state.objectHere = true;
        m_objStart = m_state.groupStart;
        // Cleared so that an object without a size or result does not inherit those of the one
        // before it.
        m_objW = m_objH = 0;
        m_objResult = DecodedPicture();
        m_objHasResult = false;
        m_objResultRaw.clear();
        m_objResultBlip.clear();
        m_objResultBlipType.clear();
        return;
    }
    if (is(w, "result")) {
        if (dest == Dest::Object)
            m_state.dest = Dest::ObjectResult;
        return;   // outside an object a result's content is text
    }
    if (is(w, "nonshppict")) {
        // The group is skipped in either case. The flag makes closeGroup attach its bytes to the
        // picture just before it, which works only while nothing else has been inserted in
        // between.
        if (dest == Dest::Body && !m_state.inObject && m_lastWasObject)
            m_state.nonShpPictHere = true;
        m_state.dest = Dest::Skip;
        return;
    }
    if (is(w, "field") || is(w, "fldrslt") || is(w, "listtext") || is(w, "pntext"))
        return;   // their content is read as text
    // Tested after \nonshppict and \fldrslt, which need handling of their own; \nonshppict is in
    // the dropped set as well.
    if (isDroppedDestination(w)) {
        m_state.dest = Dest::Skip;
        return;
    }

    if (dest == Dest::Object) {
        if (is(w, "objw")) m_objW = param;
        else if (is(w, "objh")) m_objH = param;
        return;
    }
    // An object is shown by its result's picture, so formatting words in the result have no
    // effect.
    if (dest == Dest::ObjectResult)
        return;

    if (dest == Dest::FontTable) {
        if (is(w, "f")) {
            m_fontNumber = param;
            m_fontNameBytes.clear();
            m_fontName.clear();
            // Creates the entry even if no name follows, so that the font number is known.
            m_fonts[param];
        } else if (is(w, "fcharset") && m_fontNumber >= 0) {
            m_fonts[m_fontNumber].charset = param;
            m_fonts[m_fontNumber].hasCharset = true;
        } else if (is(w, "u") && m_fontNumber >= 0) {
            if (!m_fontNameBytes.isEmpty()) {
                const FontEntry &e = m_fonts[m_fontNumber];
                m_fontName += decodeCodePage(m_fontNameBytes, e.hasCharset && codePageForCharset(e.charset) ? codePageForCharset(e.charset) : m_docCodePage);
                m_fontNameBytes.clear();
            }
            m_fontName += QChar(char16_t(param < 0 ? param + 65536 : param));
            m_skip = m_state.uc;
        } else if (is(w, "uc")) {
            m_state.uc = qBound(0, param, 10);
        }
        return;
    }
    if (dest == Dest::ColorTable) {
        // Components are clamped to 0 to 255, the range QColor takes. Reading any one of them
        // marks the entry as a real colour.
        if (is(w, "red")) { m_red = qBound(0, param, 255); m_colourSet = true; }
        else if (is(w, "green")) { m_green = qBound(0, param, 255); m_colourSet = true; }
        else if (is(w, "blue")) { m_blue = qBound(0, param, 255); m_colourSet = true; }
        return;
    }

    // Document properties
    if (is(w, "rtf")) return;
    // These words set the code page for bytes whose font names no charset. \ansicpg refines the
    // choice, and a number that is not positive leaves it as it was.
    if (is(w, "ansi")) { m_docCodePage = 1252; return; }
    if (is(w, "pc")) { m_docCodePage = 437; return; }
    if (is(w, "pca")) { m_docCodePage = 850; return; }
    if (is(w, "mac")) { m_docCodePage = 10000; return; }
    if (is(w, "ansicpg")) { if (param > 0) m_docCodePage = param; return; }
    if (is(w, "deff")) { m_defaultFont = param; return; }
    if (is(w, "uc")) { m_state.uc = qBound(0, param, 10); return; }
    if (is(w, "u")) {
        const int code = param < 0 ? param + 65536 : param;
        // Pending bytes came first in the input and must come first in the text.
        flushBytes();
        if (m_state.dest == Dest::Formula)
            m_formulaSource += QChar(char16_t(code));
        else if (m_state.dest == Dest::Body && !m_state.ch.hidden)
            m_text += QChar(char16_t(code));
        m_skip = m_state.uc;
        if (m_state.dest == Dest::Body)
            markBody();
        return;
    }

    if (dest != Dest::Body && dest != Dest::Formula && dest != Dest::FieldInst)
        return;

    // Special characters
    static const struct { const char *word; char16_t ch; } specials[] = {
        {"tab", u'\t'}, {"line", 0x2028}, {"emdash", 0x2014}, {"endash", 0x2013},
        {"bullet", 0x2022}, {"lquote", 0x2018}, {"rquote", 0x2019}, {"ldblquote", 0x201C},
        {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002}, {"qmspace", 0x2005},
        {"cell", u'\t'}, {"nestcell", u'\t'}, {"zwj", 0x200D}, {"zwnj", 0x200C},
    };
    // Cells become tabs and rows become paragraphs further down, so a table is read as
    // tab-separated lines.
    for (const auto &s : specials) {
        if (w == s.word) {
            if (dest == Dest::Formula)
                m_formulaSource += QChar(s.ch == 0x2028 ? u'\n' : s.ch);
            else
                appendChar(QChar(s.ch));
            return;
        }
    }
    if (dest == Dest::Formula) {
        if (is(w, "par"))
            m_formulaSource += QLatin1Char('\n');
        return;
    }
    if (is(w, "par") || is(w, "sect") || is(w, "page") || is(w, "row") || is(w, "nestrow")) {
        paragraph();
        return;
    }

    CharState &ch = m_state.ch;
    ParaState &pa = m_state.para;
    // A toggle word without a number switches on, as in \b, and with 0 it switches off, as in \b0.
    const bool on = !hasParam || param != 0;
    if (is(w, "plain")) { ch = CharState(); ch.halfPoints = qBound(2, m_options.defaultHalfPoints, 3276); return; }
    if (is(w, "b")) { ch.bold = on; return; }
    if (is(w, "i")) { ch.italic = on; return; }
    if (is(w, "ul") || is(w, "uld") || is(w, "uldb") || is(w, "ulw") || is(w, "uldash") || is(w, "ulth") || is(w, "ulwave")) { ch.underline = on; return; }
    if (is(w, "ulnone")) { ch.underline = false; return; }
    if (is(w, "strike") || is(w, "striked")) { ch.strike = on; return; }
    if (is(w, "v")) { ch.hidden = on; return; }
    if (is(w, "fs")) { ch.halfPoints = hasParam ? qBound(2, param, 3276) : qBound(2, m_options.defaultHalfPoints, 3276); return; }
    if (is(w, "f")) { ch.font = param; return; }
    // A negative index falls back to 0, the automatic colour.
    if (is(w, "cf")) { ch.fg = qMax(0, param); return; }
    // The three ways to colour a background share one field, so the last one read wins.
    if (is(w, "cb") || is(w, "chcbpat") || is(w, "highlight")) { ch.bg = qMax(0, param); return; }
    if (is(w, "ab")) { ch.assocBold = on; return; }
    if (is(w, "ai")) { ch.assocItalic = on; return; }
    if (is(w, "dbch")) { ch.doubleByte = true; return; }
    if (is(w, "loch") || is(w, "hich")) { ch.doubleByte = false; return; }
    if (is(w, "up")) { ch.vertical = !hasParam || param > 0 ? 1 : 0; return; }
    if (is(w, "dn")) { ch.vertical = !hasParam || param > 0 ? -1 : 0; return; }
    if (is(w, "super")) { ch.vertical = 1; return; }
    if (is(w, "sub")) { ch.vertical = -1; return; }
    if (is(w, "nosupersub")) { ch.vertical = 0; return; }
    if (is(w, "pard")) { pa = ParaState(); return; }
    if (is(w, "ql")) { pa.align = Qt::AlignLeft; return; }
    if (is(w, "qc")) { pa.align = Qt::AlignHCenter; return; }
    if (is(w, "qr")) { pa.align = Qt::AlignRight; return; }
    if (is(w, "qj")) { pa.align = Qt::AlignJustify; return; }
    // 31680 twips are 22 inches. Indents may be negative, to hang into the margin, while the
    // spacing before and after a paragraph stops at 0.
    if (is(w, "li")) { pa.left = qBound(-31680, param, 31680); return; }
    if (is(w, "ri")) { pa.right = qBound(-31680, param, 31680); return; }
    if (is(w, "fi")) { pa.first = qBound(-31680, param, 31680); return; }
    if (is(w, "sb")) { pa.before = qBound(0, param, 31680); return; }
    if (is(w, "sa")) { pa.after = qBound(0, param, 31680); return; }
}

// The current font's charset decides, then the document's code page. Font -1 stands for the
// document's default font, and a charset without a code page gives 0 and falls through.
int Reader::codePage() const
{
    const int font = m_state.ch.font >= 0 ? m_state.ch.font : m_defaultFont;
    auto it = m_fonts.constFind(font);
    if (it != m_fonts.constEnd() && it->hasCharset) {
        const int page = codePageForCharset(it->charset);
        if (page)
            return page;
    }
    return m_docCodePage;
}

// An index outside the table gives an invalid colour, which charFormat leaves unset just like the
// automatic one.
QColor Reader::colour(int index) const
{
    if (index < 0 || index >= int(m_colours.size()))
        return QColor();
    return m_colours[size_t(index)];
}

// Routes one literal byte by destination. In destinations without a case, such as a skipped group
// or an object, it is dropped.
void Reader::textByte(char c)
{
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    switch (m_state.dest) {
    case Dest::FontTable:
        if (c == ';') {
            if (m_fontNumber >= 0) {
                FontEntry &entry = m_fonts[m_fontNumber];
                const int page = entry.hasCharset && codePageForCharset(entry.charset) ? codePageForCharset(entry.charset) : m_docCodePage;
                // Trimmed because the delimiter space and stray blanks would keep the family name
                // from matching an installed font.
                entry.name = (m_fontName + decodeCodePage(m_fontNameBytes, page)).trimmed();
            }
            m_fontNameBytes.clear();
            m_fontName.clear();
        } else if (m_fontNameBytes.size() < 256) {
            // The limit of 256 bytes keeps a table without semicolons from growing a name without
            // end.
            m_fontNameBytes.append(c);
        }
        return;
    case Dest::ColorTable:
        if (c == ';') {
            // A semicolon ends an entry, even an empty one. The table ;\red255; therefore gives an
            // invalid colour at index 0 and red at index 1. Entries past 4096 are ignored.
            if (m_colours.size() < 4096)
                m_colours.push_back(m_colourSet ? QColor(m_red, m_green, m_blue) : QColor());
            m_red = m_green = m_blue = 0;
            m_colourSet = false;
        }
        return;
    case Dest::Body:
    case Dest::Formula: {
        const int page = codePage();
        if (!m_bytes.isEmpty() && m_bytesPage != page)
            flushBytes();
        m_bytesPage = page;
        m_bytes.append(c);
        return;
    }
    default:
        return;
    }
}

// Decodes the waiting bytes in one call. It looks at the current destination and the hidden flag,
// so it has to run before either changes.
void Reader::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    const QString text = decodeCodePage(m_bytes, m_bytesPage);
    m_bytes.clear();
    if (m_state.dest == Dest::Formula)
        m_formulaSource += text;
    else if (!m_state.ch.hidden)
        m_text += text;
}

// Adds a character that needs no decoding. Hidden characters are left out but still mark the body
// as started.
void Reader::appendChar(QChar c)
{
    if (m_state.dest != Dest::Body)
        return;
    flushBytes();
    if (!m_state.ch.hidden)
        m_text += c;
    markBody();
}

void Reader::flushText()
{
    flushBytes();
    if (m_text.isEmpty())
        return;
    // Control characters and stray object marks carry nothing a reader could show.
    m_text.removeIf([](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\t')) || c == QChar::ObjectReplacementCharacter
            || c == QChar::ParagraphSeparator;
    });
    // Text made up solely of removed characters inserts nothing, so it does not separate a picture
    // from its fallback.
    if (m_text.isEmpty())
        return;
    // The formula stood before this text in the input, so its object goes in first.
    insertPendingFormula();
    markBody();
    m_cursor.insertText(m_text, charFormat());
    m_text.clear();
    // Text now lies after the last object, so a following \nonshppict group no longer belongs to
    // it.
    m_lastWasObject = false;
}

// Builds the Qt format from m_state at the time of the call, which is why callers flush text
// before they change the state.
QTextCharFormat Reader::charFormat() const
{
    const CharState &ch = m_state.ch;
    QTextCharFormat f;
    const int font = ch.font >= 0 ? ch.font : m_defaultFont;
    auto it = m_fonts.constFind(font);
    QString family;
    // Control and replacement characters are filtered out of the name; a name with nothing left
    // falls back to the default family.
    if (it != m_fonts.constEnd())
        for (QChar c : it->name)
            if (c.unicode() >= 0x20 && c != QChar::ReplacementCharacter)
                family += c;
    family = family.trimmed();
    if (family.isEmpty())
        family = defaultFontFamily();
    f.setFontFamilies({family});
    // Halving as a double keeps half sizes: 21 half points are 10.5 points.
    f.setFontPointSize(ch.halfPoints / 2.0);
    if (ch.bold || (ch.assocBold && ch.doubleByte))
        f.setFontWeight(QFont::Bold);
    if (ch.italic || (ch.assocItalic && ch.doubleByte))
        f.setFontItalic(true);
    if (ch.underline)
        f.setFontUnderline(true);
    if (ch.strike)
        f.setFontStrikeOut(true);
    const QColor fg = colour(ch.fg);
    if (fg.isValid())
        f.setForeground(fg);
    const QColor bg = colour(ch.bg);
    if (bg.isValid())
        f.setBackground(bg);
    if (ch.vertical > 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (ch.vertical < 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    return f;
}

QTextBlockFormat Reader::blockFormat() const
{
    const ParaState &p = m_state.para;
    QTextBlockFormat f;
    if (p.align != Qt::AlignLeft)
        f.setAlignment(p.align);
    // A point has 20 twips, so an indent of 720 twips is 36 points, times UnitsPerPoint. Zero
    // values are left unset.
    const double unit = UnitsPerPoint / 20.0;   // twips to document units
    if (p.left) f.setLeftMargin(p.left * unit);
    if (p.right) f.setRightMargin(p.right * unit);
    if (p.first) f.setTextIndent(p.first * unit);
    if (p.before) f.setTopMargin(p.before * unit);
    if (p.after) f.setBottomMargin(p.after * unit);
    return f;
}

// Ends the current block and opens the next.
void Reader::paragraph()
{
    flushText();
    // Called here as well, because flushText returns early when there is no text to insert.
    insertPendingFormula();
    markBody();
    // Set at the end because paragraph words may come at any place before \par, and the values in
    // force there are the ones that count.
    m_cursor.setBlockFormat(blockFormat());
    // An empty paragraph keeps the format in force at its end (the size of its mark).
    if (m_cursor.block().length() <= 1)
        m_cursor.setBlockCharFormat(charFormat());
    // The new block starts without paragraph settings and receives its own when it ends.
    m_cursor.insertBlock(QTextBlockFormat(), charFormat());
    m_lastWasObject = false;
}

// Places an object as one replacement character whose format carries the image and its properties.
void Reader::insertObject(QTextImageFormat format)
{
    flushText();
    markBody();
    const QTextCharFormat around = charFormat();
    // Objects take the font of the text around them, so text typed next to them looks right.
    format.setFontFamilies(around.fontFamilies().toStringList());
    format.setFontPointSize(around.fontPointSize());
    if (around.verticalAlignment() != QTextCharFormat::AlignNormal)
        format.setVerticalAlignment(around.verticalAlignment());
    // Taken after the flush and before the insertion, so it is the position of the object's own
    // character. closeGroup uses it to find the object again.
    m_lastObjectPos = m_cursor.position();
    m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    m_lastWasObject = true;
}

// Runs after closeGroup has restored the parent's state, so m_state describes the surroundings of
// the picture and no longer the picture group.
void Reader::finishPicture(qsizetype groupEnd)
{
    m_pict.data = m_hex;
    // A digit without a partner means that the hex data stopped in the middle of a byte.
    if (m_hexNibble >= 0 || groupEnd > m_in.size())
        m_pict.damaged = true;
    m_hex.clear();
    m_hexNibble = -1;
    if (m_in.size() < groupEnd || (groupEnd > 0 && m_in[groupEnd - 1] != '}'))
        m_pict.damaged = true;   // the input ended inside the picture
    DecodeOptions options;
    options.drawMetafiles = m_options.drawMetafiles;
    // An object's result is decoded at once, because finishObject builds its format from the image
    // itself.
    options.lazyBitmaps = !m_state.inObject;
    const DecodedPicture pic = decodePicture(m_pict, options);
    const QByteArray raw = m_in.mid(m_pictStart, groupEnd - m_pictStart);

    if (m_state.inObject) {
        // A picture of an object's result: the object shows the first one that decodes.
        if (!m_objHasResult || (!m_objResult.decoded && pic.decoded)) {
            // A later picture replaces the first one just when that one did not decode and this
            // one does, so a readable bitmap beats a placeholder.
            m_objResult = pic;
            m_objHasResult = true;
            m_objResultRaw = raw;
            const bool blip = pic.decoded && (m_pict.type == BlipType::Png || m_pict.type == BlipType::Jpeg);
            m_objResultBlip = blip ? m_pict.data : QByteArray();
            m_objResultBlipType = blip ? QString::fromLatin1(m_pict.type == BlipType::Png ? "png" : "jpeg") : QString();
        }
        return;
    }
    if (m_state.dest == Dest::Skip || m_state.dest == Dest::Hidden)
        return;
    // A formula source waiting here means that this picture is its rendering, so the two become
    // one object.
    const bool formula = m_formulaPending;
    const ObjectKind kind = formula ? ObjectKind::Formula : ObjectKind::Picture;
    // Bitmaps left encoded carry their pixel size along, since there is no decoded image to
    // measure.
    QTextImageFormat format = pic.encoded.isEmpty()
        ? objectFormat(m_doc, kind, pic.image, pic.sizePt, raw)
        : objectFormat(m_doc, kind, pic.encoded, pic.pixels, pic.sizePt, raw);
    if (m_keepRaw)
        format.setProperty(prop::RawRtf, raw);
    if (formula) {
        format.setProperty(prop::FormulaSource, m_formulaSource);
        // Cleared before insertObject, whose flush would otherwise insert the formula a second
        // time if text were pending.
        m_formulaPending = false;
        m_formulaSource.clear();
    }
    insertObject(format);
}

// Turns the finished \object group into one inline object, shown by the result picture when there
// was one.
void Reader::finishObject(qsizetype groupEnd)
{
    const QByteArray raw = m_in.mid(m_objStart, groupEnd - m_objStart);
    DecodedPicture pic = m_objResult;
    if (!m_objHasResult) {
        // Twips to points: a width of 1440 gives 72. A missing or non-positive size becomes 72 by
        // 36 points.
        QSizeF size(m_objW > 0 ? m_objW / 20.0 : 72.0, m_objH > 0 ? m_objH / 20.0 : 36.0);
        size = QSizeF(qBound(1.0, size.width(), MaxPictureSidePt), qBound(1.0, size.height(), MaxPictureSidePt));
        pic.sizePt = size;
        pic.image = placeholderImage(size);
    }
    // An object cut short has no balanced source to write back, so it is entered as a plain
    // picture.
    QTextImageFormat format = objectFormat(m_doc, m_keepRaw ? ObjectKind::Foreign : ObjectKind::Picture, pic.image,
                                           pic.sizePt, raw);
    if (m_keepRaw)
        format.setProperty(prop::RawRtf, raw);
    // A result picture in PNG or JPEG is the object's picture as it stands (documents take it
    // byte for byte).
    if (m_objHasResult && !m_objResultBlip.isEmpty()) {
        format.setProperty(prop::BlipData, m_objResultBlip);
        format.setProperty(prop::BlipType, m_objResultBlipType);
    }
    m_objHasResult = false;
    insertObject(format);
}

// Stores an unknown body destination as an invisible object of zero size, which holds the group's
// bytes at the place where it stood. A group cut short is dropped.
void Reader::finishHidden(qsizetype groupStart, qsizetype groupEnd)
{
    if (!m_keepRaw)
        return;
    const QByteArray raw = m_in.mid(groupStart, groupEnd - groupStart);
    // Created once and shared by all holders, as they differ only in their raw bytes.
    static const QImage blank = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    }();
    QTextImageFormat format = objectFormat(m_doc, ObjectKind::Hidden, blank, QSizeF(0, 0), QByteArrayLiteral("hidden"));
    format.setProperty(prop::RawRtf, raw);
    insertObject(format);
    m_lastWasObject = false;   // a holder stands for no picture
}

// Does nothing unless a formula is waiting, so callers can invoke it before any insertion.
void Reader::insertPendingFormula()
{
    if (!m_formulaPending)
        return;
    // A formula whose picture is missing: draw it again from its source.
    m_formulaPending = false;
    const QString source = m_formulaSource;
    m_formulaSource.clear();
    const QByteArray png = paintFormula(source);
    QImage image;
    if (!png.isEmpty())
        image.loadFromData(png, "PNG");
    // The painter's pixels are counted at 192 per inch, so 384 pixels show as 144 points. Without
    // a usable image a placeholder of 36 by 12 points stands in.
    QSizeF size(image.isNull() ? QSizeF(36, 12) : QSizeF(image.width() * 72.0 / 192.0, image.height() * 72.0 / 192.0));
    if (image.isNull())
        image = placeholderImage(size);
    QTextImageFormat format = objectFormat(m_doc, ObjectKind::Formula, image, size, png.isEmpty() ? source.toUtf8() : png);
    format.setProperty(prop::FormulaSource, source);
    // The painted bytes are attached only when there are some; the source is kept in either case,
    // so the formula can still be recovered from a placeholder.
    if (!png.isEmpty()) {
        format.setProperty(prop::BlipData, png);
        format.setProperty(prop::BlipType, QStringLiteral("png"));
    }
    // Inserted directly (not through flushText, which calls back here).
    markBody();
    // Recorded as in insertObject, so that closeGroup can find this object too.
    m_lastObjectPos = m_cursor.position();
    m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    m_lastWasObject = true;
}

} // namespace

void setFormulaPainter(FormulaPainter painter)
{
    QMutexLocker guard(&painterLock);
    painterSlot() = std::move(painter);
}

// Copies the painter under the lock and calls it after releasing it. A slow painter then blocks no
// other thread, and one that calls setFormulaPainter does not deadlock on the non-recursive mutex.
// With no painter set the result is empty.
QByteArray paintFormula(const QString &source)
{
    FormulaPainter painter;
    {
        QMutexLocker guard(&painterLock);
        painter = painterSlot();
    }
    return painter ? painter(source) : QByteArray();
}

// Replaces the document's content. Each call has its own Reader, so no parsing state carries over
// from one read to the next.
ReadReport readRtf(const QByteArray &rtf, QTextDocument *doc, const ReadOptions &options)
{
    Reader reader(rtf, doc, options);
    return reader.run();
}

} // namespace richtext
