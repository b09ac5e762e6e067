/*
 * Turns a .docx package into a Document. The root relationships lead to the main part, whose own
 * relationships are loaded before its XML is walked once from start to end. All the nested readers
 * share one forward-only XML stream, and each must leave it at the end of the element it was
 * given; the children helper relies on that and hides grouping markup from them. Pictures are
 * fetched from the package through the relationship table as they are met. Content the model has
 * no place for is skipped, while broken XML or an exceeded limit ends the read with an Error.
 */
#include "DocxReader.h"

#include "XmlReader.h"

#include <QHash>

namespace docx {

namespace {

// Word-processing, relationship, math and drawing markup each exist under two namespaces, the
// transitional and the strict one. The helpers below accept either, so the readers never compare
// against a single spelling.
const QString NsW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString NsWStrict = QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main");
const QString NsR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString NsRStrict = QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships");
const QString NsM = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/math");
const QString NsMStrict = QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/math");
const QString NsA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString NsAStrict = QStringLiteral("http://purl.oclc.org/ooxml/drawingml/main");
const QString NsWp = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString NsWpStrict = QStringLiteral("http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing");
const QString NsMc = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
const QString NsVml = QStringLiteral("urn:schemas-microsoft-com:vml");

bool isW(QStringView ns) { return ns == NsW || ns == NsWStrict; }
bool isM(QStringView ns) { return ns == NsM || ns == NsMStrict; }
bool isR(QStringView ns) { return ns == NsR || ns == NsRStrict; }
bool isA(QStringView ns) { return ns == NsA || ns == NsAStrict; }
bool isWp(QStringView ns) { return ns == NsWp || ns == NsWpStrict; }

// Keeps the trailing slash: "word/document.xml" gives "word/", and a part at the root gives an
// empty string.
QString dirOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// The relationships of a part sit in a _rels folder beside it: "word/document.xml" has
// "word/_rels/document.xml.rels".
QString relsOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// Resolves a relationship target against the folder of its source part.
QString resolve(const QString &baseDir, const QString &target)
{
    QString t = target;
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A target with a leading slash counts from the package root and ignores the base folder. With
    // base "word/", "media/a.png" becomes "word/media/a.png" and "/media/a.png" becomes
    // "media/a.png".
    QStringList parts = t.startsWith(QLatin1Char('/')) ? QStringList() : baseDir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &seg : t.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            // Steps above the root are dropped, so "../../x.xml" from "word/" ends as "x.xml" and
            // the result always names something inside the package.
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << seg;
    }
    return parts.join(QLatin1Char('/'));
}

struct Relationship {
    QString type;
    QString target;     // resolved part name
    bool external = false;
};

// Reads a relationships part into a table keyed by Id. A part without relationships is normal, so
// a missing file gives an empty table instead of an error. If an Id occurs twice, the later entry
// replaces the earlier.
QHash<QString, Relationship> readRelationships(PackageReader &pkg, const QString &relsPart, const QString &baseDir,
                                               const Limits &limits)
{
    QHash<QString, Relationship> out;
    if (!pkg.contains(relsPart))
        return out;
    XmlReader r(pkg.read(relsPart, limits.maxPartBytes));
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Relationship")) {
            const auto a = r.attributes();
            Relationship rel;
            rel.type = a.value(QLatin1String("Type")).toString();
            rel.external = a.value(QLatin1String("TargetMode")).compare(QLatin1String("External"), Qt::CaseInsensitive) == 0;
            // An external target is an address outside the package and is kept as written;
            // resolving it as a part name would mangle it.
            rel.target = rel.external ? a.value(QLatin1String("Target")).toString()
                                      : resolve(baseDir, a.value(QLatin1String("Target")).toString());
            out.insert(a.value(QLatin1String("Id")).toString(), rel);
            if (out.size() > limits.maxEntries * 4)
                throw Error(ErrorCode::TooLarge, relsPart);
        }
    }
    // The loop also ends when the parser meets an error, so without this check a damaged part
    // would pass as a shorter table.
    if (r.hasError())
        throw Error(ErrorCode::BadXml, QStringLiteral("%1: %2").arg(relsPart, r.errorString()));
    return out;
}

// An on/off property is on by its mere presence: <w:b/> and <w:b w:val="1"/> are on, <w:b
// w:val="0"/> is off. Counting "none" as off lets the same test serve underlining, where any line
// style means underlined.
bool toggleOn(const QXmlStreamAttributes &a)
{
    for (const QXmlStreamAttribute &attr : a) {
        if (attr.name() == QLatin1String("val")) {
            const QStringView v = attr.value();
            return !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("off")
                     || v == QLatin1String("none"));
        }
    }
    return true;
}

// Finds an attribute in the word-processing namespace or in none, since some documents leave out
// the prefix. A missing attribute gives an empty string, which toInt then reads as 0.
QString attrW(const QXmlStreamAttributes &a, QLatin1String name)
{
    for (const QXmlStreamAttribute &attr : a)
        if (attr.name() == name && (isW(attr.namespaceUri()) || attr.namespaceUri().isEmpty()))
            return attr.value().toString();
    return {};
}

// Unlike attrW this insists on the namespace, because a plain id attribute on the same element
// means something other than a relationship id.
QString attrR(const QXmlStreamAttributes &a, QLatin1String name)
{
    for (const QXmlStreamAttribute &attr : a)
        if (attr.name() == name && isR(attr.namespaceUri()))
            return attr.value().toString();
    return {};
}

// Walks the main part with a single cursor, m_r. Reading attributes does not move the cursor;
// skipping, reading text or walking children does. Attributes and names must therefore be used
// before the element is consumed.
class MainReader {
public:
    MainReader(PackageReader &pkg, const QString &part, const Limits &limits, const QByteArray &xml)
        : m_pkg(pkg), m_part(part), m_limits(limits), m_r(xml)
    {
        m_rels = readRelationships(pkg, relsOf(part), dirOf(part), limits);
    }

    Document run()
    {
        Document doc;
        // Well-formed XML of another kind stops here, before any of it is taken for content.
        if (!m_r.readNextStartElement() || m_r.name() != QLatin1String("document") || !isW(m_r.namespaceUri()))
            fail(QStringLiteral("not a word-processing document"));
        children([&] {
            if (isW(m_r.namespaceUri()) && m_r.name() == QLatin1String("body"))
                readBlocks(doc.body, &doc.section, 0);
            else
                m_r.skipCurrentElement();
        }, BlockLevel);
        if (m_r.hasError())
            fail(m_r.errorString());
        return doc;
    }

private:
    enum Level { BlockLevel, RunLevel };

    [[noreturn]] void fail(const QString &what)
    {
        throw Error(ErrorCode::BadXml, QStringLiteral("%1 (line %2): %3").arg(m_part).arg(m_r.lineNumber()).arg(what));
    }

    // Counts the elements the readers visit, over the whole part. A skipped element counts once,
    // without its descendants.
    void countElement()
    {
        if (++m_elements > m_limits.maxElements)
            throw Error(ErrorCode::TooLarge, QStringLiteral("%1: too many elements").arg(m_part));
    }

    // Calls fn for each child element of the current element; fn consumes the element. Wrappers
    // that only group their content (content controls, custom XML, and at run level hyperlinks,
    // smart tags, inserted revisions, simple fields) are read through; deleted content and the
    // wrappers' own properties are skipped; of alternate content the fallback is read.
    template <typename Fn>
    void children(const Fn &fn, Level level)
    {
        // Each round must start with the cursor at the end of the previous child. If fn left an
        // element unconsumed, the loop would step into it and treat its children as siblings.
        while (m_r.readNextStartElement()) {
            countElement();
            const QStringView ns = m_r.namespaceUri();
            const QStringView name = m_r.name();
            if (ns == NsMc) {
                // The Choice branch falls to the skip below, so content offered in two forms is
                // not read twice.
                if (name == QLatin1String("AlternateContent") || name == QLatin1String("Fallback"))
                    children(fn, level);
                else
                    m_r.skipCurrentElement();
                continue;
            }
            if (isW(ns)) {
                if (name == QLatin1String("sdt") || name == QLatin1String("sdtContent")
                    || name == QLatin1String("customXml")
                    || (level == RunLevel
                        && (name == QLatin1String("hyperlink") || name == QLatin1String("smartTag")
                            || name == QLatin1String("ins") || name == QLatin1String("moveTo")
                            || name == QLatin1String("fldSimple") || name == QLatin1String("bdo")
                            || name == QLatin1String("dir")))) {
                    // Recurses with the same fn, so a paragraph inside a content control reaches
                    // the caller exactly as if it stood directly in the body.
                    children(fn, level);
                    continue;
                }
                if (name == QLatin1String("sdtPr") || name == QLatin1String("sdtEndPr")
                    || name == QLatin1String("customXmlPr") || name == QLatin1String("smartTagPr")
                    || name == QLatin1String("del") || name == QLatin1String("moveFrom")) {
                    m_r.skipCurrentElement();
                    continue;
                }
            }
            fn();
        }
        // The loop ends both at the parent's end tag and on a parse error; only this check tells a
        // complete element from a truncated one.
        if (m_r.hasError())
            fail(m_r.errorString());
    }

    // Fills blocks in document order. The section is taken only from a sectPr that is a direct
    // child here; those inside paragraph properties, which end earlier sections, are skipped with
    // the other unread properties. That leaves the settings of the last section. A null section
    // ignores the element.
    void readBlocks(std::vector<Block> &blocks, Section *section, int depth)
    {
        children([&] {
            const QStringView name = m_r.name();
            if (!isW(m_r.namespaceUri())) {
                m_r.skipCurrentElement();
            } else if (name == QLatin1String("p")) {
                Block b;
                readParagraph(b.paragraph);
                blocks.push_back(std::move(b));
            } else if (name == QLatin1String("tbl")) {
                Block b;
                b.table.emplace_back();
                readTable(b.table.front(), depth + 1);
                blocks.push_back(std::move(b));
            } else if (name == QLatin1String("sectPr") && section) {
                readSection(*section);
            } else {
                m_r.skipCurrentElement();
            }
        }, BlockLevel);
    }

    // An element that is absent leaves the defaults of Section as they are. Once an element is
    // present its values replace them, and a measure it does not state reads as 0.
    void readSection(Section &s)
    {
        children([&] {
            const auto a = m_r.attributes();
            if (isW(m_r.namespaceUri()) && m_r.name() == QLatin1String("pgSz")) {
                s.pageWidth = attrW(a, QLatin1String("w")).toInt();
                s.pageHeight = attrW(a, QLatin1String("h")).toInt();
                s.landscape = attrW(a, QLatin1String("orient")) == QLatin1String("landscape");
            } else if (isW(m_r.namespaceUri()) && m_r.name() == QLatin1String("pgMar")) {
                s.marginTop = attrW(a, QLatin1String("top")).toInt();
                s.marginBottom = attrW(a, QLatin1String("bottom")).toInt();
                s.marginLeft = attrW(a, QLatin1String("left")).toInt();
                s.marginRight = attrW(a, QLatin1String("right")).toInt();
                s.headerDistance = attrW(a, QLatin1String("header")).toInt();
                s.footerDistance = attrW(a, QLatin1String("footer")).toInt();
                s.gutter = attrW(a, QLatin1String("gutter")).toInt();
            } else if (isW(m_r.namespaceUri()) && m_r.name() == QLatin1String("cols")) {
                const QString n = attrW(a, QLatin1String("num"));
                // A missing, zero or unreadable count gives one column, and 60 is cut to 45.
                s.columns = n.isEmpty() ? 1 : qBound(1, n.toInt(), 45);
                const QString space = attrW(a, QLatin1String("space"));
                // A cols element without a space means 720 twips. The 425 in Section applies only
                // when there is no cols element at all.
                s.columnSpacing = space.isEmpty() ? 720 : space.toInt();
                const QString sep = attrW(a, QLatin1String("sep"));
                s.columnSeparator = sep == QLatin1String("1") || sep == QLatin1String("true") || sep == QLatin1String("on");
            } else if (isW(m_r.namespaceUri()) && m_r.name() == QLatin1String("docGrid")) {
                const QString type = attrW(a, QLatin1String("type"));
                // A pitch can be stated without being in force. It counts only when the grid type
                // makes lines follow it; otherwise 0 records that there is no grid.
                s.linePitch = type == QLatin1String("lines") || type == QLatin1String("linesAndChars")
                        || type == QLatin1String("snapToChars")
                    ? attrW(a, QLatin1String("linePitch")).toInt()
                    : 0;
            }
            // One skip serves every branch, since they only looked at attributes.
            m_r.skipCurrentElement();
        }, BlockLevel);
    }

    // A table in the body has depth 1 and a table in one of its cells depth 2. With the default
    // limit of 32 the 33rd level is refused, which bounds the recursion between readTable and
    // readCell.
    void readTable(Table &t, int depth)
    {
        if (depth > m_limits.maxNesting)
            throw Error(ErrorCode::TooLarge, QStringLiteral("%1: tables nested too deeply").arg(m_part));
        children([&] {
            const QStringView name = m_r.name();
            if (!isW(m_r.namespaceUri())) {
                m_r.skipCurrentElement();
            } else if (name == QLatin1String("tblPr")) {
                // A table whose borders are all switched off is a table without lines.
                children([&] {
                    if (isW(m_r.namespaceUri()) && m_r.name() == QLatin1String("tblBorders")) {
                        // Counts the sides listed and those switched off. Six sides all "none" or
                        // "nil" give a table without lines; one visible side among them, or an
                        // empty tblBorders, leaves borders on.
                        int sides = 0, off = 0;
                        children([&] {
                            const QString v = attrW(m_r.attributes(), QLatin1String("val"));
                            ++sides;
                            if (v == QLatin1String("none") || v == QLatin1String("nil"))
                                ++off;
                            m_r.skipCurrentElement();
                        }, BlockLevel);
                        t.borders = !(sides > 0 && off == sides);
                        // The inner walk has already consumed tblBorders. Falling through to the
                        // skip would run on to the end of tblPr and lose the properties that
                        // follow.
                        return;
                    }
                    m_r.skipCurrentElement();
                }, BlockLevel);
            } else if (name == QLatin1String("tblGrid")) {
                // One width per grid column, in order; a column without a stated width is kept as
                // 0 so that later columns hold their positions.
                children([&] {
                    if (m_r.name() == QLatin1String("gridCol"))
                        t.columnWidths.push_back(attrW(m_r.attributes(), QLatin1String("w")).toInt());
                    m_r.skipCurrentElement();
                }, BlockLevel);
            } else if (name == QLatin1String("tr")) {
                Row row;
                readRow(row, depth);
                t.rows.push_back(std::move(row));
            } else {
                m_r.skipCurrentElement();
            }
        }, BlockLevel);
    }

    void readRow(Row &row, int depth)
    {
        children([&] {
            if (isW(m_r.namespaceUri()) && m_r.name() == QLatin1String("tc")) {
                Cell c;
                readCell(c, depth);
                row.cells.push_back(std::move(c));
            } else {
                m_r.skipCurrentElement();
            }
        }, BlockLevel);
    }

    // Reads a cell's merge properties and its content. Nested tables go in as blocks between the
    // paragraphs, in the order of the document, and are read one level deeper.
    void readCell(Cell &c, int depth)
    {
        children([&] {
            const QStringView name = m_r.name();
            if (!isW(m_r.namespaceUri())) {
                m_r.skipCurrentElement();
            } else if (name == QLatin1String("tcPr")) {
                children([&] {
                    if (m_r.name() == QLatin1String("gridSpan")) {
                        // A missing or unreadable span becomes 1, so a cell always covers at least
                        // one grid column. The upper bound keeps column sums over a row small.
                        c.gridSpan = qBound(1, attrW(m_r.attributes(), QLatin1String("val")).toInt(), 4096);
                    } else if (m_r.name() == QLatin1String("vMerge")) {
                        // A vMerge without a value continues the merge above. Only "restart"
                        // begins a new one, and a cell without the element keeps None.
                        c.verticalMerge = attrW(m_r.attributes(), QLatin1String("val")) == QLatin1String("restart")
                            ? Cell::VerticalMerge::Restart : Cell::VerticalMerge::Continue;
                    }
                    m_r.skipCurrentElement();
                }, BlockLevel);
            } else if (name == QLatin1String("p")) {
                Block b;
                readParagraph(b.paragraph);
                c.blocks.push_back(std::move(b));
            } else if (name == QLatin1String("tbl")) {
                Block b;
                b.table.emplace_back();
                readTable(b.table.front(), depth + 1);
                c.blocks.push_back(std::move(b));
            } else {
                m_r.skipCurrentElement();
            }
        }, BlockLevel);
    }

    // Appends runs to p in reading order, so formulas and pictures keep their place between the
    // pieces of text. Walking at run level makes the text of links and inserted revisions part of
    // the paragraph.
    void readParagraph(Paragraph &p)
    {
        children([&] {
            const QStringView ns = m_r.namespaceUri();
            const QStringView name = m_r.name();
            // A display formula is a wrapper around one or more oMath elements; each becomes a run
            // of its own.
            if (isM(ns) && name == QLatin1String("oMathPara")) {
                children([&] {
                    if (isM(m_r.namespaceUri()) && m_r.name() == QLatin1String("oMath"))
                        p.runs.push_back(readMath());
                    else
                        m_r.skipCurrentElement();
                }, RunLevel);
            } else if (isM(ns) && name == QLatin1String("oMath")) {
                p.runs.push_back(readMath());
            } else if (!isW(ns)) {
                m_r.skipCurrentElement();
            } else if (name == QLatin1String("pPr")) {
                children([&] {
                    if (isW(m_r.namespaceUri()) && m_r.name() == QLatin1String("pBdr")) {
                        children([&] {
                            if (isW(m_r.namespaceUri()) && m_r.name() == QLatin1String("bottom")) {
                                const QString v = attrW(m_r.attributes(), QLatin1String("val"));
                                // A border without a style counts as no border, the same as "none"
                                // and "nil".
                                p.bottomBorder = !v.isEmpty() && v != QLatin1String("none") && v != QLatin1String("nil");
                            }
                            m_r.skipCurrentElement();
                        }, BlockLevel);
                        // The walk over pBdr ended at its end tag, so the skip below must not run
                        // for it.
                        return;
                    }
                    // A missing or negative distance becomes 0, which the model takes as the
                    // style's own spacing.
                    if (isW(m_r.namespaceUri()) && m_r.name() == QLatin1String("spacing"))
                        p.spaceAfter = qMax(0, attrW(m_r.attributes(), QLatin1String("after")).toInt());
                    // Values not listed here leave the alignment at Default. The start and end
                    // spellings are treated as left and right.
                    if (isW(m_r.namespaceUri()) && m_r.name() == QLatin1String("jc")) {
                        const QString v = attrW(m_r.attributes(), QLatin1String("val"));
                        if (v == QLatin1String("center"))
                            p.alignment = Paragraph::Alignment::Center;
                        else if (v == QLatin1String("right") || v == QLatin1String("end"))
                            p.alignment = Paragraph::Alignment::Right;
                        else if (v == QLatin1String("left") || v == QLatin1String("start"))
                            p.alignment = Paragraph::Alignment::Left;
                        else if (v == QLatin1String("both") || v == QLatin1String("distribute"))
                            p.alignment = Paragraph::Alignment::Justify;
                    }
                    m_r.skipCurrentElement();
                }, BlockLevel);
            } else if (name == QLatin1String("r")) {
                readRun(p);
            } else {
                m_r.skipCurrentElement();
            }
        }, RunLevel);
    }

    // Sets only the properties it meets, so the rest of f keeps its defaults and stands for the
    // style's value. Every branch merely looks at attributes and shares the one skip at the end,
    // which the empty first branch needs as well.
    void readRunProperties(RunFormat &f)
    {
        children([&] {
            const auto a = m_r.attributes();
            const QStringView name = m_r.name();
            if (!isW(m_r.namespaceUri())) {
                // not a property of ours
            } else if (name == QLatin1String("b")) {
                f.bold = toggleOn(a);
            } else if (name == QLatin1String("i")) {
                f.italic = toggleOn(a);
            } else if (name == QLatin1String("strike")) {
                f.strike = toggleOn(a);
            } else if (name == QLatin1String("u")) {
                f.underline = toggleOn(a);
            } else if (name == QLatin1String("sz")) {
                // The size is written in half-points, so 21 gives 10.5 points. Dividing by 2.0
                // keeps the half.
                f.pointSize = attrW(a, QLatin1String("val")).toInt() / 2.0;
            } else if (name == QLatin1String("color")) {
                const QString v = attrW(a, QLatin1String("val"));
                // An automatic colour is stored as empty, the model's own mark for it.
                f.color = v == QLatin1String("auto") ? QString() : v;
            } else if (name == QLatin1String("vertAlign")) {
                const QString v = attrW(a, QLatin1String("val"));
                f.verticalAlign = v == QLatin1String("superscript") ? RunFormat::VerticalAlign::Superscript
                    : v == QLatin1String("subscript")               ? RunFormat::VerticalAlign::Subscript
                                                                    : RunFormat::VerticalAlign::Baseline;
            } else if (name == QLatin1String("rFonts")) {
                // The model has room for one font, and the East Asian one wins when both are
                // named. With neither, the family stays empty and the style's font applies.
                QString family = attrW(a, QLatin1String("eastAsia"));
                if (family.isEmpty())
                    family = attrW(a, QLatin1String("ascii"));
                f.fontFamily = family;
            }
            m_r.skipCurrentElement();
        }, BlockLevel);
    }

    // Joins text to the previous run when the formats are equal. Word often splits a word over
    // several runs, so "Hel" and "lo" in the same format become one "Hello". A tab, break, picture
    // or formula in between prevents the join, and empty text leaves no run behind.
    void appendText(Paragraph &p, const RunFormat &f, const QString &text)
    {
        if (text.isEmpty())
            return;
        if (!p.runs.empty() && p.runs.back().kind == Run::Kind::Text && p.runs.back().format == f)
            p.runs.back().text += text;
        else
            p.runs.push_back(Run::plain(text, f));
    }

    // One run element can yield several runs: text, a tab and more text make three, all with the
    // format f. The properties stand first in a run, so f is filled before the content that uses
    // it.
    void readRun(Paragraph &p)
    {
        RunFormat f;
        children([&] {
            const QStringView ns = m_r.namespaceUri();
            const QStringView name = m_r.name();
            if (!isW(ns)) {
                m_r.skipCurrentElement();
            } else if (name == QLatin1String("rPr")) {
                readRunProperties(f);
            } else if (name == QLatin1String("t")) {
                // readElementText moves to the end tag itself, so this branch has no skip.
                appendText(p, f, m_r.readElementText());
            } else if (name == QLatin1String("tab") || name == QLatin1String("ptab")) {
                Run t = Run::tab();
                t.format = f;
                p.runs.push_back(t);
                m_r.skipCurrentElement();
            } else if (name == QLatin1String("br") || name == QLatin1String("cr")) {
                const QString type = attrW(m_r.attributes(), QLatin1String("type"));
                // Only line breaks are modelled. Page and column breaks carry another type and
                // leave no run; a cr has no type and counts as a line break.
                if (type.isEmpty() || type == QLatin1String("textWrapping")) {
                    Run b = Run::lineBreak();
                    b.format = f;
                    p.runs.push_back(b);
                }
                m_r.skipCurrentElement();
            } else if (name == QLatin1String("noBreakHyphen")) {
                appendText(p, f, QStringLiteral("-"));
                m_r.skipCurrentElement();
            } else if (name == QLatin1String("sym")) {
                bool ok = false;
                const uint code = attrW(m_r.attributes(), QLatin1String("char")).toUInt(&ok, 16);
                // Symbol fonts keep their characters in the private range from F000, and the
                // offset is taken off: "F0B7" becomes the character B7. Codes from 10000 up do not
                // fit one QChar and are left out, as is anything that is not hexadecimal.
                if (ok && code > 0 && code < 0x10000)
                    appendText(p, f, QString(QChar(char16_t(code >= 0xF000 ? code - 0xF000 : code))));
                m_r.skipCurrentElement();
            } else if (name == QLatin1String("drawing") || name == QLatin1String("pict") || name == QLatin1String("object")) {
                readPictures(p, f);
            } else {
                m_r.skipCurrentElement();
            }
        }, RunLevel);
    }

    // The pictures in a drawing or a legacy picture shape: the blips (or image data) it embeds,
    // shown at the extent it declares.
    void readPictures(Paragraph &p, const RunFormat &f)
    {
        // The size is remembered from the extent or shape, which comes before the picture it
        // belongs to. A picture without a stated size gets 0 by 0.
        qint64 cx = 0, cy = 0;
        // Starts at 1 for the element the cursor is already inside and returns to 0 at its end
        // tag, which leaves the element consumed as children expects. The walk is flat, so a blip
        // is found at whatever depth it sits; text inside a shape is not collected.
        int depth = 1;
        while (depth > 0 && !m_r.atEnd()) {
            m_r.readNext();
            if (m_r.isEndElement()) {
                --depth;
                continue;
            }
            if (!m_r.isStartElement())
                continue;
            ++depth;
            countElement();
            const QStringView ns = m_r.namespaceUri();
            const QStringView name = m_r.name();
            const auto a = m_r.attributes();
            if (isWp(ns) && name == QLatin1String("extent")) {
                cx = a.value(QLatin1String("cx")).toLongLong();
                cy = a.value(QLatin1String("cy")).toLongLong();
            } else if (ns == NsVml && (name == QLatin1String("shape") || name == QLatin1String("rect"))) {
                // A legacy shape (the preview of an embedded object) gives its size in its style.
                vmlSize(a.value(QLatin1String("style")), cx, cy);
            } else if ((isA(ns) && name == QLatin1String("blip")) || (ns == NsVml && name == QLatin1String("imagedata"))) {
                // A drawing names its picture by r:embed, a legacy shape by r:id or, failing that,
                // r:pict. A picture that is only linked has no embedded id here and is passed over
                // by loadPicture.
                QString id = attrR(a, QLatin1String(isA(ns) ? "embed" : "id"));
                if (id.isEmpty() && ns == NsVml)
                    id = attrR(a, QLatin1String("pict"));
                Run pic;
                if (loadPicture(id, pic.picture)) {
                    pic.kind = Run::Kind::Picture;
                    pic.format = f;
                    pic.picture.widthEmu = cx;
                    pic.picture.heightEmu = cy;
                    p.runs.push_back(pic);
                }
            }
        }
        if (m_r.hasError())
            fail(m_r.errorString());
    }

    // "width:60pt;height:30pt" (pt, in, cm, mm, px or plain pixels) in English metric units; a
    // size that is missing, not positive or absurd leaves the values as they are.
    static void vmlSize(QStringView style, qint64 &cx, qint64 &cy)
    {
        // "width:60pt;height:40" gives 60 * 12700 = 762000 and, for the plain number, 40 * 9525 =
        // 381000. Other style entries are parsed too but match neither key.
        for (QStringView item : style.split(QLatin1Char(';'))) {
            const qsizetype colon = item.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QStringView key = item.left(colon).trimmed();
            QStringView value = item.mid(colon + 1).trimmed();
            double perUnit = 9525;   // pixels
            for (const auto &[unit, emu] : {std::pair{"pt", 12700.0}, std::pair{"in", 914400.0}, std::pair{"cm", 360000.0},
                                            std::pair{"mm", 36000.0}, std::pair{"px", 9525.0}}) {
                if (value.endsWith(QLatin1String(unit))) {
                    perUnit = emu;
                    // Every unit in the list has two letters, so cutting two characters leaves the
                    // number. A longer unit would need its own length here.
                    value.chop(2);
                    break;
                }
            }
            bool ok = false;
            const double v = value.toDouble(&ok);
            // Writing the test as !(v > 0) also refuses a value that is not a number. The upper
            // bound keeps the product far inside the range of qint64 even for inches.
            if (!ok || !(v > 0) || v > 100000)
                continue;
            if (key == QLatin1String("width"))
                cx = qint64(v * perUnit);
            else if (key == QLatin1String("height"))
                cy = qint64(v * perUnit);
        }
    }

    // Gives false for a picture that cannot be shown: an unknown id, an external target or a
    // missing part. The caller then adds no run and reading goes on. A picture over the size limit
    // is different: the read throws and ends the whole document.
    bool loadPicture(const QString &relId, Picture &out)
    {
        const auto it = m_rels.constFind(relId);
        if (it == m_rels.constEnd() || it->external)
            return false;
        auto cached = m_media.constFind(it->target);
        if (cached == m_media.constEnd()) {
            if (!m_pkg.contains(it->target))
                return false;   // a picture whose part is missing is shown as nothing
            // Each media part is unpacked once and its bytes shared by every run that shows it. A
            // logo repeated in a hundred cells therefore counts once towards the package total.
            cached = m_media.insert(it->target, m_pkg.read(it->target, m_limits.maxMediaBytes));
        }
        out.data = *cached;
        const qsizetype dot = it->target.lastIndexOf(QLatin1Char('.'));
        out.extension = dot < 0 ? QString() : it->target.mid(dot + 1).toLower();
        // Both spellings become "jpeg", so later code needs to know only one:
        // "word/media/image1.JPG" gives "jpeg".
        if (out.extension == QLatin1String("jpg"))
            out.extension = QStringLiteral("jpeg");
        return true;
    }

    // Formula: the element kept as markup with the prefixes m: and w: (other namespaces left out),
    // and its text for plain reading.
    Run readMath()
    {
        QString xml;
        QString text;
        // An empty prefix doubles as the sign that an element or attribute is to be left out.
        auto prefixOf = [](QStringView ns) -> QString {
            if (ns == QLatin1String("http://www.w3.org/XML/1998/namespace"))
                return QStringLiteral("xml:");
            if (isM(ns))
                return QStringLiteral("m:");
            if (isW(ns))
                return QStringLiteral("w:");
            return {};
        };
        // Writes the start tag of the current element. Attributes without a namespace are dropped
        // along with foreign ones, and values are escaped again because the parser has already
        // resolved their entities.
        auto openTag = [&]() {
            const QString prefix = prefixOf(m_r.namespaceUri());
            xml += QLatin1Char('<') + prefix + m_r.name().toString();
            for (const QXmlStreamAttribute &attr : m_r.attributes()) {
                const QString ap = prefixOf(attr.namespaceUri());
                if (ap.isEmpty())
                    continue;
                xml += QLatin1Char(' ') + ap + attr.name().toString() + QStringLiteral("=\"")
                    + attr.value().toString().toHtmlEscaped() + QLatin1Char('"');
            }
            xml += QLatin1Char('>');
        };
        openTag();
        int depth = 1;
        // Counts the open elements from the outermost foreign one inward. A foreign element sets
        // it to 1, a child raises it to 2, and the end tags bring it back to 0. A math element
        // inside a foreign one is dropped too, which keeps the written tags balanced.
        int skipDepth = 0;      // inside an element of another namespace
        QString inMathText;
        bool inT = false;
        while (depth > 0 && !m_r.atEnd()) {
            m_r.readNext();
            if (m_r.isStartElement()) {
                ++depth;
                countElement();
                if (skipDepth || prefixOf(m_r.namespaceUri()).isEmpty()) {
                    ++skipDepth;
                    continue;
                }
                // Plain text is gathered from m:t only. Characters elsewhere go into the markup
                // but not into the text.
                inT = isM(m_r.namespaceUri()) && m_r.name() == QLatin1String("t");
                openTag();
            } else if (m_r.isEndElement()) {
                --depth;
                if (skipDepth) {
                    --skipDepth;
                    continue;
                }
                inT = false;
                xml += QStringLiteral("</") + prefixOf(m_r.namespaceUri()) + m_r.name().toString() + QLatin1Char('>');
            } else if (m_r.isCharacters() && !skipDepth) {
                // The parser delivers "a<b" unescaped. The markup needs "a&lt;b" to stay
                // well-formed, while the plain text keeps the character itself.
                xml += m_r.text().toString().toHtmlEscaped();
                if (inT)
                    text += m_r.text();
            }
        }
        if (m_r.hasError())
            fail(m_r.errorString());
        return Run::math(xml, text);
    }

    // Held by reference, so the package must outlive this reader; pictures are still fetched from
    // it during the walk.
    PackageReader &m_pkg;
    QString m_part;
    Limits m_limits;
    QHash<QString, Relationship> m_rels;
    // Keyed by part name and not by relationship id, so two ids for the same part share one entry.
    QHash<QString, QByteArray> m_media;
    XmlReader m_r;
    qint64 m_elements = 0;
};

Document readPackage(PackageReader &pkg, const Limits &limits)
{
    QString main;
    const auto rootRels = readRelationships(pkg, QStringLiteral("_rels/.rels"), QString(), limits);
    // Only the end of the type is compared, which covers its transitional and strict forms alike.
    // If several entries match, the one visited last is used, and a hash has no fixed order.
    for (const Relationship &rel : rootRels)
        if (!rel.external && rel.type.endsWith(QLatin1String("/officeDocument")))
            main = rel.target;
    // Without a usable root relationship the customary location is tried, and the check below
    // reports that name if nothing is there.
    if (main.isEmpty())
        main = QStringLiteral("word/document.xml");
    if (!pkg.contains(main))
        throw Error(ErrorCode::MissingPart, main);
    MainReader reader(pkg, main, limits, pkg.read(main, limits.maxPartBytes));
    return reader.run();
}

} // namespace

// The package lives only for this call. The Document keeps its own text and picture bytes, so
// nothing in it refers back to the file. Errors from opening and reading pass to the caller
// unchanged.
Document readFile(const QString &path, const Limits &limits)
{
    PackageReader pkg(limits);
    pkg.openFile(path);
    return readPackage(pkg, limits);
}

Document readBytes(const QByteArray &bytes, const Limits &limits)
{
    PackageReader pkg(limits);
    pkg.openBytes(bytes);
    return readPackage(pkg, limits);
}

} // namespace docx
