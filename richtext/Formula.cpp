/*
 * Turns formulas in a LaTeX-like notation into black-on-white pictures and keeps them in a text
 * document as single characters. Parser reads the source into a tree of boxes; renderFormula has
 * the root box lay itself out, which sizes the tree from the inside out, and then draws it. Layout
 * must come before drawing, because draw places everything by the sizes that layout stored.
 * insertFormula saves the source with the picture in the character's format, where formulaSourceAt
 * finds it again and replaceFormula checks for it. Malformed source is not reported as an error:
 * the parser makes a picture of whatever it can read.
 */
#include "Formula.h"

#include "RichTextObjects.h"
#include "RtfReader.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <memory>
#include <vector>

namespace richtext {

namespace {

// Longer source is cut for drawing, and the picture then ends in an ellipsis.
constexpr int MaxSourceLength = 4000;
// Nesting level beyond which parseItem and parseGroup stop descending and show the rest of the
// source as plain text.
constexpr int MaxDepth = 24;

// ---------------------------------------------------------------------------------------------
// Boxes: every element of a formula knows its width, its height above the baseline and its depth
// below it, and draws itself with its baseline at a given point.

struct Box {
    double width = 0, ascent = 0, descent = 0;
    virtual ~Box() = default;
    // Takes the font size in pixels and sets width, ascent and descent. A box with parts lays them
    // out first, since its own size follows from theirs.
    virtual void layout(double size) = 0;
    virtual void draw(QPainter &p, double x, double baseline) const = 0;
    double height() const { return ascent + descent; }
};
using BoxPtr = std::unique_ptr<Box>;

QFont mathFont(double size, bool italic)
{
    QFont f;
    // The second family steps in for characters the first one lacks, such as Chinese text.
    f.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("WenQuanYi Micro Hei")});
    // QFont refuses a pixel size of 0 or less, which deeply nested scripts in a tiny formula could
    // round to.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// A run of text in one font. Padding counts in units of the layout size: at size 20 a relation
// with 0.22 gets 4.4 pixels on each side, 8.8 in all.
struct Glyphs : Box {
    QString text;
    bool italic = false;
    double scale = 1.0;   // large operators
    double padding = 0;   // space on both sides (relations and binary operators)
    QFont font;
    Glyphs(QString t, bool it, double pad = 0, double sc = 1.0) : text(std::move(t)), italic(it), scale(sc), padding(pad) {}
    void layout(double size) override
    {
        font = mathFont(size * scale, italic);
        QFontMetricsF m(font);
        width = m.horizontalAdvance(text) + 2 * padding * size;
        // Slanted letters lean out to the right; the extra keeps the next box clear of them.
        if (italic)
            width += size * 0.05;
        // A font's ascent includes room above ordinary letters. Taking 85 percent of it brings
        // fraction bars and root signs closer to the text.
        ascent = m.ascent() * 0.85;
        descent = m.descent();
    }
    void draw(QPainter &p, double x, double baseline) const override
    {
        p.setFont(font);
        // Dividing by the scale gives back the layout size: a large operator at size 20 has a font
        // of 30, and 30 / 1.5 is 20 again, so the padding matches the one counted in layout.
        p.drawText(QPointF(x + padding * font.pixelSize() / scale, baseline), text);
    }
};

// Pure horizontal distance; with no height or depth it never makes a line taller.
struct Space : Box {
    double em;
    explicit Space(double e) : em(e) {}
    void layout(double size) override { width = em * size; ascent = descent = 0; }
    void draw(QPainter &, double, double) const override {}
};

struct Row : Box {
    std::vector<BoxPtr> items;
    double axis = 0;
    void layout(double size) override
    {
        width = 0;
        // Starting values keep an empty row at three quarters of the size in height. The missing
        // half of a fraction therefore still takes up its place.
        ascent = size * 0.6;
        descent = size * 0.15;
        for (auto &b : items) {
            b->layout(size);
            width += b->width;
            ascent = qMax(ascent, b->ascent);
            descent = qMax(descent, b->descent);
        }
    }
    void draw(QPainter &p, double x, double baseline) const override
    {
        for (const auto &b : items) {
            b->draw(p, x, baseline);
            x += b->width;
        }
    }
};

// The bar lies 0.3 of the size above the baseline, the maths axis that Fenced and Matrix are
// centred on as well. Both halves must be set before layout.
struct Frac : Box {
    BoxPtr num, den;
    double size = 0;
    void layout(double s) override
    {
        size = s;
        const double inner = s * 0.85;
        num->layout(inner);
        den->layout(inner);
        width = qMax(num->width, den->width) + s * 0.3;
        const double axis = s * 0.3;
        // At size 20 the bar is 6 above the baseline with a gap of 2.4 on either side. Halves 20
        // high give an ascent of 6 + 2.4 + 20 = 28.4 and a descent of -6 + 2.4 + 20 = 16.4.
        ascent = axis + s * 0.12 + num->height();
        descent = -axis + s * 0.12 + den->height();
        descent = qMax(descent, s * 0.2);
    }
    void draw(QPainter &p, double x, double baseline) const override
    {
        // The factors 0.3 and 0.12 must stay equal to those in layout, or the halves leave the
        // space reserved for them.
        const double axis = baseline - size * 0.3;
        p.setPen(QPen(p.pen().color(), qMax(1.0, size * 0.06)));
        // The width has 0.3 of the size to spare, 0.15 at each end. An inset of 0.08 lets the bar
        // reach 0.07 past the wider half.
        p.drawLine(QPointF(x + size * 0.08, axis), QPointF(x + width - size * 0.08, axis));
        num->draw(p, x + (width - num->width) / 2, axis - size * 0.12 - num->descent);
        den->draw(p, x + (width - den->width) / 2, axis + size * 0.12 + den->ascent);
    }
};

// A root with an optional index; index is null for a plain square root, body must be set.
struct Sqrt : Box {
    BoxPtr body, index;
    double size = 0, sign = 0;
    void layout(double s) override
    {
        size = s;
        body->layout(s);
        if (index)
            index->layout(s * 0.6);
        // The sign takes 0.6 of the size, and an index wider than 0.3 pushes it to the right. At
        // size 20 an index 10 wide gives 12 + 4 = 16.
        sign = s * 0.6 + (index ? qMax(0.0, index->width - s * 0.3) : 0);
        width = sign + body->width + s * 0.15;
        ascent = body->ascent + s * 0.2;
        descent = body->descent + s * 0.05;
        if (index)
            ascent = qMax(ascent, body->ascent * 0.6 + index->height() + s * 0.1);
    }
    void draw(QPainter &p, double x, double baseline) const override
    {
        const double top = baseline - body->ascent - size * 0.12;
        const double bottom = baseline + body->descent;
        const double left = x + sign - size * 0.55;
        p.setPen(QPen(p.pen().color(), qMax(1.0, size * 0.06)));
        QPainterPath path;
        // One stroke: the short hook, down to the foot, up to the bar and along the bar to the
        // right edge.
        path.moveTo(left, bottom - (bottom - top) * 0.4);
        path.lineTo(left + size * 0.15, bottom - (bottom - top) * 0.48);
        path.lineTo(left + size * 0.32, bottom);
        path.lineTo(x + sign, top);
        path.lineTo(x + width, top);
        p.drawPath(path);
        if (index)
            index->draw(p, left - qMax(0.0, index->width - size * 0.3) + size * 0.05,
                        bottom - (bottom - top) * 0.5 - index->descent);
        body->draw(p, x + sign + size * 0.05, baseline);
    }
};

// A base with a raised part, a lowered part or both; a missing one is null. Both start at the same
// x, so the width counts only the wider of the two.
struct Scripts : Box {
    BoxPtr base, sup, sub;
    double size = 0;
    void layout(double s) override
    {
        size = s;
        // The base goes first because supShift and subShift read its ascent and descent, as well
        // as the size stored above.
        base->layout(s);
        double w = 0;
        ascent = base->ascent;
        descent = base->descent;
        if (sup) {
            sup->layout(s * 0.7);
            w = sup->width;
            ascent = qMax(ascent, supShift() + sup->ascent);
        }
        if (sub) {
            sub->layout(s * 0.7);
            w = qMax(w, sub->width);
            descent = qMax(descent, subShift() + sub->descent);
        }
        width = base->width + w + s * 0.05;
    }
    // A tall base lifts the script with it. At size 20 an ascent of 16 gives 11, an ascent of 40
    // gives 35, and for low bases the shift stays at 9.
    double supShift() const { return qMax(size * 0.45, base->ascent - size * 0.25); }
    // The same idea downwards: at size 20 a base with a descent of 4 puts the script 5 lower, and
    // a base without descent still gets 4.
    double subShift() const { return qMax(size * 0.2, base->descent + size * 0.05); }
    void draw(QPainter &p, double x, double baseline) const override
    {
        base->draw(p, x, baseline);
        const double sx = x + base->width + size * 0.03;
        if (sup)
            sup->draw(p, sx, baseline - supShift());
        if (sub)
            sub->draw(p, sx, baseline + subShift());
    }
};

// A bracket drawn to the height it must span.
struct Fence : Box {
    // The bracket as a single character. An empty kind or "." is an invisible bracket, which takes
    // up a sliver of width and draws nothing.
    QString kind;
    // Fenced sets the two spans before it calls layout. On a bracket standing alone they stay 0,
    // and the minimum of 0.75 and 0.25 of the size applies.
    double spanAscent = 0, spanDescent = 0, size = 0;
    explicit Fence(QString k) : kind(std::move(k)) {}
    void layout(double s) override
    {
        size = s;
        ascent = qMax(spanAscent, s * 0.75);
        descent = qMax(spanDescent, s * 0.25);
        width = kind.isEmpty() || kind == QLatin1String(".") ? s * 0.05 : s * 0.4;
    }
    void draw(QPainter &p, double x, double baseline) const override
    {
        if (kind.isEmpty() || kind == QLatin1String("."))
            return;
        const double top = baseline - ascent, bottom = baseline + descent, mid = (top + bottom) / 2;
        const double l = x + size * 0.08, r = x + width - size * 0.08;
        p.setPen(QPen(p.pen().color(), qMax(1.0, size * 0.07)));
        QPainterPath path;
        if (kind == QLatin1String("(")) {
            path.moveTo(r, top);
            // A quadratic curve gets only halfway to its control point, so the point lies beyond
            // the left edge. At size 20 and x = 0 the ends are at 6.4 and the control point at
            // -0.4, which puts the belly at 3.
            path.quadTo(l - size * 0.1, mid, r, bottom);
        } else if (kind == QLatin1String(")")) {
            path.moveTo(l, top);
            path.quadTo(r + size * 0.1, mid, l, bottom);
        } else if (kind == QLatin1String("[")) {
            path.moveTo(r, top);
            path.lineTo(l, top);
            path.lineTo(l, bottom);
            path.lineTo(r, bottom);
        } else if (kind == QLatin1String("]")) {
            path.moveTo(l, top);
            path.lineTo(r, top);
            path.lineTo(r, bottom);
            path.lineTo(l, bottom);
        } else if (kind == QLatin1String("{")) {
            // The spine runs down the middle of the width; the ends curl to the right and the tip
            // at half height points left.
            const double c = (l + r) / 2;
            path.moveTo(r, top);
            path.quadTo(c, top, c, top + (mid - top) * 0.3);
            path.lineTo(c, mid - (mid - top) * 0.2);
            path.quadTo(c, mid, l, mid);
            path.quadTo(c, mid, c, mid + (bottom - mid) * 0.2);
            path.lineTo(c, bottom - (bottom - mid) * 0.3);
            path.quadTo(c, bottom, r, bottom);
        } else if (kind == QLatin1String("}")) {
            const double c = (l + r) / 2;
            path.moveTo(l, top);
            path.quadTo(c, top, c, top + (mid - top) * 0.3);
            path.lineTo(c, mid - (mid - top) * 0.2);
            path.quadTo(c, mid, r, mid);
            path.quadTo(c, mid, c, mid + (bottom - mid) * 0.2);
            path.lineTo(c, bottom - (bottom - mid) * 0.3);
            path.quadTo(c, bottom, l, bottom);
        } else if (kind == QLatin1String("|")) {
            const double c = (l + r) / 2;
            path.moveTo(c, top);
            path.lineTo(c, bottom);
        } else if (kind == QLatin1String("<")) {
            path.moveTo(r, top);
            path.lineTo(l, mid);
            path.lineTo(r, bottom);
        } else if (kind == QLatin1String(">")) {
            path.moveTo(l, top);
            path.lineTo(r, mid);
            path.lineTo(l, bottom);
        }
        p.drawPath(path);
    }
};

// Content between two brackets of equal height. Left, right and body must all be set; a side
// without a bracket holds an invisible Fence, never null.
struct Fenced : Box {
    std::unique_ptr<Fence> left, right;
    BoxPtr body;
    void layout(double s) override
    {
        // The body comes first because the brackets take their height from it.
        body->layout(s);
        // Brackets reach a little beyond their content, centred on the maths axis.
        const double axis = s * 0.3;
        // Half the bracket's height, measured from the axis to the farther edge of the body. At
        // size 20 a body with ascent 30 and descent 10 gives max(24, 16) + 2 = 26, so the brackets
        // reach 32 above and 20 below the baseline.
        const double half = qMax(body->ascent - axis, body->descent + axis) + s * 0.1;
        for (Fence *f : {left.get(), right.get()}) {
            f->spanAscent = axis + half;
            f->spanDescent = half - axis;
            f->layout(s);
        }
        width = left->width + body->width + right->width;
        ascent = qMax(body->ascent, left->ascent);
        descent = qMax(body->descent, left->descent);
    }
    void draw(QPainter &p, double x, double baseline) const override
    {
        left->draw(p, x, baseline);
        body->draw(p, x + left->width, baseline);
        right->draw(p, x + left->width + body->width, baseline);
    }
};

// A grid of cells. Rows may differ in length: columns are as many as in the longest row, and a
// short row leaves its last columns blank.
struct Matrix : Box {
    std::vector<std::vector<BoxPtr>> rows;
    std::vector<double> colWidth, rowAscent, rowDescent;
    double size = 0;
    void layout(double s) override
    {
        size = s;
        size_t cols = 0;
        for (auto &r : rows)
            cols = qMax(cols, r.size());
        colWidth.assign(cols, 0);
        // Least height and depth of a row, so that rows of empty cells stay visible as space.
        rowAscent.assign(rows.size(), s * 0.6);
        rowDescent.assign(rows.size(), s * 0.2);
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t j = 0; j < rows[i].size(); ++j) {
                rows[i][j]->layout(s);
                colWidth[j] = qMax(colWidth[j], rows[i][j]->width);
                rowAscent[i] = qMax(rowAscent[i], rows[i][j]->ascent);
                rowDescent[i] = qMax(rowDescent[i], rows[i][j]->descent);
            }
        width = 0;
        for (double w : colWidth)
            width += w + s * 0.6;
        double total = 0;
        for (size_t i = 0; i < rows.size(); ++i)
            total += rowAscent[i] + rowDescent[i] + (i ? s * 0.3 : 0);
        const double axis = s * 0.3;
        // Centres the rows on the axis: at size 20 a total of 60 gives 36 above the baseline and
        // 24 below it.
        ascent = total / 2 + axis;
        descent = total / 2 - axis;
    }
    void draw(QPainter &p, double x, double baseline) const override
    {
        double y = baseline - ascent;
        for (size_t i = 0; i < rows.size(); ++i) {
            // y stands at the top of the row; adding the ascent brings it to the baseline that the
            // row's cells share.
            y += rowAscent[i];
            double cx = x + size * 0.3;
            for (size_t j = 0; j < rows[i].size(); ++j) {
                // Each cell is centred in its column.
                rows[i][j]->draw(p, cx + (colWidth[j] - rows[i][j]->width) / 2, y);
                cx += colWidth[j] + size * 0.6;
            }
            y += rowDescent[i] + size * 0.3;
        }
    }
};

// ---------------------------------------------------------------------------------------------
// The parser

const QHash<QString, QString> &symbols()
{
    // Keys are command names without the backslash, and case matters: gamma and Gamma are
    // different letters. Keys that are a single sign, such as "{" or "%", are the escaped forms of
    // characters with a meaning of their own.
    static const QHash<QString, QString> table = {
        {"alpha", "α"}, {"beta", "β"}, {"gamma", "γ"}, {"delta", "δ"}, {"epsilon", "ε"},
        {"varepsilon", "ε"}, {"zeta", "ζ"}, {"eta", "η"}, {"theta", "θ"}, {"vartheta", "ϑ"},
        {"iota", "ι"}, {"kappa", "κ"}, {"lambda", "λ"}, {"mu", "μ"}, {"nu", "ν"}, {"xi", "ξ"},
        {"pi", "π"}, {"varpi", "ϖ"}, {"rho", "ρ"}, {"sigma", "σ"}, {"tau", "τ"}, {"upsilon", "υ"},
        {"phi", "φ"}, {"varphi", "φ"}, {"chi", "χ"}, {"psi", "ψ"}, {"omega", "ω"},
        {"Gamma", "Γ"}, {"Delta", "Δ"}, {"Theta", "Θ"}, {"Lambda", "Λ"}, {"Xi", "Ξ"}, {"Pi", "Π"},
        {"Sigma", "Σ"}, {"Upsilon", "Υ"}, {"Phi", "Φ"}, {"Psi", "Ψ"}, {"Omega", "Ω"},
        {"infty", "∞"}, {"partial", "∂"}, {"nabla", "∇"}, {"angle", "∠"}, {"triangle", "△"},
        {"degree", "°"}, {"circ", "°"}, {"cdots", "⋯"}, {"ldots", "…"}, {"dots", "…"},
        {"prime", "′"}, {"therefore", "∴"}, {"because", "∵"}, {"emptyset", "∅"},
        {"forall", "∀"}, {"exists", "∃"}, {"neg", "¬"}, {"{", "{"}, {"}", "}"}, {"%", "%"},
        {"$", "$"}, {"#", "#"}, {"&", "&"}, {"_", "_"}, {"backslash", "\\"},
    };
    return table;
}

const QHash<QString, QString> &operators()
{
    // Signs that stand between two operands; parseCommand gives each of them space on both sides.
    static const QHash<QString, QString> table = {
        {"pm", "±"}, {"mp", "∓"}, {"times", "×"}, {"div", "÷"}, {"cdot", "·"}, {"ast", "∗"},
        {"leq", "≤"}, {"le", "≤"}, {"geq", "≥"}, {"ge", "≥"}, {"neq", "≠"}, {"ne", "≠"},
        {"approx", "≈"}, {"equiv", "≡"}, {"sim", "∼"}, {"cong", "≅"}, {"propto", "∝"},
        {"to", "→"}, {"rightarrow", "→"}, {"leftarrow", "←"}, {"Rightarrow", "⇒"},
        {"Leftarrow", "⇐"}, {"Leftrightarrow", "⇔"}, {"leftrightarrow", "↔"}, {"in", "∈"},
        {"notin", "∉"}, {"subset", "⊂"}, {"subseteq", "⊆"}, {"supset", "⊃"}, {"supseteq", "⊇"},
        {"cup", "∪"}, {"cap", "∩"}, {"perp", "⊥"}, {"parallel", "∥"}, {"mid", "|"},
        {"ll", "≪"}, {"gg", "≫"}, {"wedge", "∧"}, {"vee", "∨"}, {"oplus", "⊕"},
    };
    return table;
}

const QHash<QString, QString> &bigOperators()
{
    // Drawn at one and a half times the size. Their limits go beside the sign, since parseScripts
    // treats these boxes like any other base.
    static const QHash<QString, QString> table = {
        {"sum", "∑"}, {"prod", "∏"}, {"int", "∫"}, {"iint", "∬"}, {"oint", "∮"},
        {"bigcup", "⋃"}, {"bigcap", "⋂"},
    };
    return table;
}

bool isFunctionName(const QString &name)
{
    // The list decides only about spacing: an unknown command is drawn upright as well, but
    // without the small gap around it.
    static const QStringList names = {
        "sin", "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos", "arctan", "sinh", "cosh",
        "tanh", "log", "lg", "ln", "exp", "lim", "max", "min", "sup", "inf", "det", "gcd", "deg",
        "dim", "ker", "arg", "mod",
    };
    return names.contains(name);
}

// A recursive descent parser over one shared position, m_i. Each method starts reading there and
// leaves it behind what it has used up, so the order of calls is the order of the source.
class Parser {
public:
    explicit Parser(const QString &source) : m_s(source.left(MaxSourceLength)), m_cut(source.size() > MaxSourceLength) {}

    std::unique_ptr<Row> parse()
    {
        // At depth 0 and without a stop word, the row ends only where the source ends.
        auto row = parseRow(0, QString());
        if (m_cut)
            row->items.push_back(std::make_unique<Glyphs>(QStringLiteral("…"), false));
        return row;
    }

private:
    bool atEnd() const { return m_i >= m_s.size(); }
    // At the end this gives a null character, which equals none of the signs it is compared with,
    // so callers can test for a sign without asking atEnd first.
    QChar peek() const { return atEnd() ? QChar() : m_s[m_i]; }
    void skipSpaces()
    {
        while (!atEnd() && m_s[m_i].isSpace())
            ++m_i;
    }

    // Returns the name and leaves m_i behind it: "\alpha+" gives "alpha", "\{" gives "{", and a
    // backslash at the very end gives "". A digit ends a name, so "\sqrt2" gives "sqrt".
    QString readCommand()
    {
        // after the backslash
        if (atEnd())
            return QString();
        if (!m_s[m_i].isLetter())
            return QString(m_s[m_i++]);
        const qsizetype start = m_i;
        // Only ASCII letters continue a name; a Chinese character typed straight after a command
        // is not swallowed by it.
        while (!atEnd() && m_s[m_i].isLetter() && m_s[m_i].unicode() < 128)
            ++m_i;
        if (m_i == start)   // a non-ASCII letter after the backslash
            return QString(m_s[m_i++]);
        return m_s.mid(start, m_i - start);
    }

    // Reads items until the end, a closing brace, or one of the stop words (\right, \end, &, \\).
    std::unique_ptr<Row> parseRow(int depth, const QString &stopAt)
    {
        auto row = std::make_unique<Row>();
        while (true) {
            skipSpaces();
            if (atEnd())
                break;
            const QChar c = peek();
            if (c == QLatin1Char('}')) {
                // Inside a group the brace is left unread for the caller, which uses it to tell a
                // closed group from one cut off by the end.
                if (depth > 0)
                    break;
                ++m_i;   // a stray closing brace is dropped
                continue;
            }
            // A stop word is left unread too, so the caller can see what ended the row.
            if (!stopAt.isEmpty()) {
                if (c == QLatin1Char('&') && stopAt == QLatin1String("matrix"))
                    break;
                if (m_s.mid(m_i, 2) == QLatin1String("\\\\") && stopAt == QLatin1String("matrix"))
                    break;
                if (m_s.mid(m_i, 6) == QLatin1String("\\right") && stopAt == QLatin1String("right"))
                    break;
                if (m_s.mid(m_i, 4) == QLatin1String("\\end"))
                    break;
            }
            BoxPtr item = parseItem(depth);
            // Null means a command that draws nothing. Its characters have been read already, so
            // the loop still moves on.
            if (!item)
                continue;
            item = parseScripts(std::move(item), depth);
            row->items.push_back(std::move(item));
        }
        return row;
    }

    // Takes over the base and gives back either the base or a Scripts box around it. The scripts
    // may come in either order: x_1^2 and x^2_1 give the same box. A second ^ ends the loop, and
    // the script after it then stands on an empty base.
    BoxPtr parseScripts(BoxPtr base, int depth)
    {
        BoxPtr sup, sub;
        while (true) {
            skipSpaces();
            const QChar c = peek();
            if (c == QLatin1Char('^') && !sup) {
                ++m_i;
                sup = parseArgument(depth);
            } else if (c == QLatin1Char('_') && !sub) {
                ++m_i;
                sub = parseArgument(depth);
            } else if (c == QLatin1Char('\'')) {
                ++m_i;
                // The prime joins the base, also when a script was read before it, so both f'^2
                // and f^2' raise the 2 beside f′.
                auto row = std::make_unique<Row>();
                row->items.push_back(std::move(base));
                row->items.push_back(std::make_unique<Glyphs>(QStringLiteral("′"), false));
                base = std::move(row);
            } else {
                break;
            }
        }
        if (!sup && !sub)
            return base;
        auto s = std::make_unique<Scripts>();
        s->base = std::move(base);
        s->sup = std::move(sup);
        s->sub = std::move(sub);
        return s;
    }

    // One argument: a braced group or a single item.
    BoxPtr parseArgument(int depth)
    {
        skipSpaces();
        if (atEnd())
            return std::make_unique<Row>();
        if (peek() == QLatin1Char('{'))
            return parseGroup(depth);
        // A number counts as one item, so x^12 raises the whole 12.
        BoxPtr item = parseItem(depth);
        return item ? std::move(item) : std::make_unique<Row>();
    }

    BoxPtr parseGroup(int depth)
    {
        // at '{'
        ++m_i;
        // The opening brace has been read by now; the text shown starts behind it.
        if (depth + 1 > MaxDepth)
            return restAsText();
        auto row = parseRow(depth + 1, QString());
        // A group that is never closed simply runs to the end of the source.
        if (peek() == QLatin1Char('}'))
            ++m_i;
        return row;
    }

    BoxPtr restAsText()
    {
        const QString rest = m_s.mid(m_i);
        // Moving to the end makes every parse method still open finish as if the source had ended.
        m_i = m_s.size();
        return std::make_unique<Glyphs>(rest, false);
    }

    // Reads what follows \left or \right: "\{" gives "{", "\langle" gives "<", and a plain sign
    // stands for itself. Any other command gives an empty, invisible bracket.
    QString readFenceKind()
    {
        skipSpaces();
        if (atEnd())
            return QString();
        if (peek() == QLatin1Char('\\')) {
            ++m_i;
            const QString cmd = readCommand();
            if (cmd == QLatin1String("{") || cmd == QLatin1String("}"))
                return cmd;
            if (cmd == QLatin1String("langle"))
                return QStringLiteral("<");
            if (cmd == QLatin1String("rangle"))
                return QStringLiteral(">");
            if (cmd == QLatin1String("|"))
                return QStringLiteral("|");
            return QString();
        }
        return QString(m_s[m_i++]);
    }

    // Callers make sure that something is left to read. Scripts behind the item are not read here
    // but by parseScripts.
    BoxPtr parseItem(int depth)
    {
        if (depth > MaxDepth)
            return restAsText();
        const QChar c = peek();
        if (c == QLatin1Char('{'))
            return parseGroup(depth);
        if (c == QLatin1Char('^') || c == QLatin1Char('_')) {
            // A script without a base.
            return std::make_unique<Row>();
        }
        if (c == QLatin1Char('\\')) {
            ++m_i;
            return parseCommand(readCommand(), depth);
        }
        ++m_i;
        if (c.isDigit() || c == QLatin1Char('.')) {
            // Digits and points join into one box, so 3.14 stays together and a script behind it
            // belongs to the whole number.
            QString number(c);
            while (!atEnd() && (peek().isDigit() || (peek() == QLatin1Char('.') && number.size() < 40)))
                number += m_s[m_i++];
            return std::make_unique<Glyphs>(number, false);
        }
        // Each letter is a variable of its own, in italics. Letters from U+2E80 up, Chinese
        // characters among them, fall through to upright text.
        if (c.isLetter() && c.unicode() < 0x2E80)
            return std::make_unique<Glyphs>(QString(c), true);
        static const QString relations = QStringLiteral("=<>");
        static const QString binaries = QStringLiteral("+-*/");
        if (relations.contains(c))
            return std::make_unique<Glyphs>(QString(c), false, 0.22);
        if (binaries.contains(c))
            return std::make_unique<Glyphs>(c == QLatin1Char('-') ? QStringLiteral("−") : QString(c), false, 0.18);
        if (c == QLatin1Char('~'))
            return std::make_unique<Space>(0.3);
        return std::make_unique<Glyphs>(QString(c), false);
    }

    // Called with m_i right behind the name. Commands with arguments read them from there; null is
    // returned for commands that draw nothing.
    BoxPtr parseCommand(const QString &cmd, int depth)
    {
        if (cmd.isEmpty())
            return std::make_unique<Glyphs>(QStringLiteral("\\"), false);
        if (cmd == QLatin1String("frac") || cmd == QLatin1String("dfrac") || cmd == QLatin1String("tfrac")) {
            auto f = std::make_unique<Frac>();
            f->num = parseArgument(depth + 1);
            f->den = parseArgument(depth + 1);
            return f;
        }
        if (cmd == QLatin1String("sqrt")) {
            auto s = std::make_unique<Sqrt>();
            skipSpaces();
            if (peek() == QLatin1Char('[')) {
                ++m_i;
                // The index runs to the first closing bracket. It gets a parser of its own because
                // parseRow does not stop at that sign.
                const qsizetype close = m_s.indexOf(QLatin1Char(']'), m_i);
                const QString index = close < 0 ? m_s.mid(m_i) : m_s.mid(m_i, close - m_i);
                m_i = close < 0 ? m_s.size() : close + 1;
                Parser inner(index);
                s->index = inner.parse();
            }
            s->body = parseArgument(depth + 1);
            return s;
        }
        if (cmd == QLatin1String("left")) {
            auto f = std::make_unique<Fenced>();
            f->left = std::make_unique<Fence>(readFenceKind());
            // For "\left(x\right)" the row reads x and stops before \right, which is then read
            // together with its bracket.
            f->body = parseRow(depth + 1, QStringLiteral("right"));
            if (m_s.mid(m_i, 6) == QLatin1String("\\right")) {
                m_i += 6;
                f->right = std::make_unique<Fence>(readFenceKind());
            } else {
                // The row ended at a brace, at \end or at the end of the source; an invisible
                // bracket fills the place that Fenced needs.
                f->right = std::make_unique<Fence>(QString());
            }
            return f;
        }
        if (cmd == QLatin1String("right"))
            return std::make_unique<Fence>(readFenceKind());   // unmatched: shown at text height
        if (cmd == QLatin1String("begin"))
            return parseMatrix(depth);
        if (cmd == QLatin1String("end")) {
            if (peek() == QLatin1Char('{'))
                parseGroup(depth);
            return nullptr;
        }
        if (cmd == QLatin1String("text") || cmd == QLatin1String("mathrm") || cmd == QLatin1String("textrm")) {
            skipSpaces();
            if (peek() != QLatin1Char('{'))
                return std::make_unique<Row>();
            ++m_i;
            // Taken as it stands up to the first closing brace: spaces are kept and commands
            // inside are not carried out.
            const qsizetype close = m_s.indexOf(QLatin1Char('}'), m_i);
            const QString text = close < 0 ? m_s.mid(m_i) : m_s.mid(m_i, close - m_i);
            m_i = close < 0 ? m_s.size() : close + 1;
            return std::make_unique<Glyphs>(text, false);
        }
        if (cmd == QLatin1String(",") || cmd == QLatin1String(";") || cmd == QLatin1String(":"))
            return std::make_unique<Space>(cmd == QLatin1String(",") ? 0.17 : 0.28);
        if (cmd == QLatin1String("quad"))
            return std::make_unique<Space>(1.0);
        if (cmd == QLatin1String("qquad"))
            return std::make_unique<Space>(2.0);
        if (cmd == QLatin1String(" "))
            return std::make_unique<Space>(0.25);
        if (cmd == QLatin1String("\\"))
            return nullptr;   // a line break outside a matrix
        if (auto it = symbols().constFind(cmd); it != symbols().constEnd()) {
            // From alpha to omega the letters are variables and go in italics like Latin ones;
            // capitals and other signs stay upright.
            const bool greekLower = it->size() == 1 && it->at(0).unicode() >= 0x3B1 && it->at(0).unicode() <= 0x3C9;
            return std::make_unique<Glyphs>(*it, greekLower);
        }
        if (auto it = operators().constFind(cmd); it != operators().constEnd())
            return std::make_unique<Glyphs>(*it, false, 0.2);
        if (auto it = bigOperators().constFind(cmd); it != bigOperators().constEnd())
            return std::make_unique<Glyphs>(*it, false, 0.05, 1.5);
        if (isFunctionName(cmd))
            return std::make_unique<Glyphs>(cmd, false, 0.08);
        // Unknown: shown as written, so nothing typed disappears.
        return std::make_unique<Glyphs>(cmd, false);
    }

    BoxPtr parseMatrix(int depth)
    {
        QString kind;
        skipSpaces();
        if (peek() == QLatin1Char('{')) {
            ++m_i;
            const qsizetype close = m_s.indexOf(QLatin1Char('}'), m_i);
            kind = close < 0 ? m_s.mid(m_i) : m_s.mid(m_i, close - m_i);
            m_i = close < 0 ? m_s.size() : close + 1;
        }
        auto matrix = std::make_unique<Matrix>();
        // One row is open from the start, so back() is valid for the first cell.
        matrix->rows.emplace_back();
        int cells = 0;
        // The limit on cells bounds the work; what follows the last cell is left to the row that
        // contains the matrix.
        while (!atEnd() && cells < 400) {
            auto cell = parseRow(depth + 1, QStringLiteral("matrix"));
            matrix->rows.back().push_back(std::move(cell));
            ++cells;
            if (atEnd())
                break;
            if (peek() == QLatin1Char('&')) {
                ++m_i;
                continue;
            }
            if (m_s.mid(m_i, 2) == QLatin1String("\\\\")) {
                m_i += 2;
                matrix->rows.emplace_back();
                continue;
            }
            if (m_s.mid(m_i, 4) == QLatin1String("\\end")) {
                m_i += 4;
                skipSpaces();
                if (peek() == QLatin1Char('{')) {
                    const qsizetype close = m_s.indexOf(QLatin1Char('}'), m_i);
                    m_i = close < 0 ? m_s.size() : close + 1;
                }
                break;
            }
            if (peek() == QLatin1Char('}')) {
                ++m_i;   // a stray brace inside the matrix
                continue;
            }
        }
        while (matrix->rows.size() > 1 && matrix->rows.back().empty())
            matrix->rows.pop_back();
        QString open, close;
        if (kind == QLatin1String("pmatrix")) open = "(", close = ")";
        else if (kind == QLatin1String("bmatrix")) open = "[", close = "]";
        else if (kind == QLatin1String("Bmatrix")) open = "{", close = "}";
        else if (kind == QLatin1String("vmatrix")) open = "|", close = "|";
        else if (kind == QLatin1String("cases")) open = "{", close = ".";
        // A plain matrix and unknown kinds go without brackets.
        if (open.isEmpty())
            return matrix;
        auto fenced = std::make_unique<Fenced>();
        fenced->left = std::make_unique<Fence>(open);
        fenced->right = std::make_unique<Fence>(close);
        fenced->body = std::move(matrix);
        return fenced;
    }

    QString m_s;
    bool m_cut;
    qsizetype m_i = 0;
};

} // namespace

FormulaPicture renderFormula(const QString &source, double pointSize)
{
    Parser parser(source);
    std::unique_ptr<Row> row = parser.parse();
    // A point is 1/72 inch: 12 points at 300 dots per inch would be 50 pixels.
    const double px = pointSize * FormulaDotsPerInch / 72.0;
    row->layout(px);
    const double margin = px * 0.1;
    // At least 1, because a QImage without width or height is null and cannot be painted on. The
    // upper bounds limit the memory; a larger formula is cut off at the right or bottom, not
    // shrunk.
    const int w = qBound(1, qCeil(row->width + 2 * margin), 8000);
    const int h = qBound(1, qCeil(row->ascent + row->descent + 2 * margin), 4000);
    QImage image(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    // An inch is 0.0254 metres, so 300 dots per inch would give 11811 dots per metre.
    const int dpm = qRound(FormulaDotsPerInch / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    {
        // The inner block ends the painter before the image is converted.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(QPen(Qt::black, 1));
        row->draw(p, margin, margin + row->ascent);
    }
    FormulaPicture out;
    // Black on white: grey levels keep every shade at a third of the bytes.
    out.image = image.convertToFormat(QImage::Format_Grayscale8);
    out.image.setDotsPerMeterX(dpm);
    out.image.setDotsPerMeterY(dpm);
    // Worked out from the bounded pixel size, so picture and stated size always agree.
    out.sizePt = QSizeF(w * 72.0 / FormulaDotsPerInch, h * 72.0 / FormulaDotsPerInch);
    return out;
}

QByteArray formulaPng(const QString &source)
{
    const FormulaPicture picture = renderFormula(source);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.image.save(&buffer, "PNG");
    return png;
}

// Blank source or a cursor without a document returns false and leaves the text as it is.
bool insertFormula(QTextCursor &cursor, const QString &source)
{
    if (source.trimmed().isEmpty() || !cursor.document())
        return false;
    const FormulaPicture picture = renderFormula(source);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.image.save(&buffer, "PNG");
    QTextImageFormat format = objectFormat(cursor.document(), ObjectKind::Formula, picture.image, picture.sizePt, png);
    // The full source is stored, even where the picture shows only the beginning of it.
    format.setProperty(prop::FormulaSource, source);
    format.setProperty(prop::BlipData, png);
    format.setProperty(prop::BlipType, QStringLiteral("png"));
    // The formula's character takes over the font families and size of the text around it, as far
    // as these are set.
    const QTextCharFormat around = cursor.charFormat();
    if (!around.fontFamilies().toStringList().isEmpty())
        format.setFontFamilies(around.fontFamilies().toStringList());
    if (around.fontPointSize() > 0)
        format.setFontPointSize(around.fontPointSize());
    // The whole formula is one character and takes one position, which formulaSourceAt and
    // replaceFormula rely on.
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    return true;
}

QString formulaSourceAt(const QTextDocument &doc, int position)
{
    // No character after the last position (the caret at the end of the text).
    if (position < 0 || position + 1 >= doc.characterCount())
        return QString();
    // QTextCursor wants a document it may change; here it only selects and reads.
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    c.setPosition(position);
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    if (c.selectedText() != QString(QChar::ObjectReplacementCharacter))
        return QString();
    // charFormat describes the character before the cursor, which after the selection is the one
    // at position.
    const QTextCharFormat f = c.charFormat();
    if (objectKind(f) != ObjectKind::Formula)
        return QString();
    return f.stringProperty(prop::FormulaSource);
}

bool replaceFormula(QTextDocument *doc, int position, const QString &source)
{
    // A null string means there is no formula at this position, and nothing is touched.
    if (formulaSourceAt(*doc, position).isNull())
        return false;
    QTextCursor c(doc);
    c.setPosition(position);
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    // Removal and insertion form one step for undo.
    c.beginEditBlock();
    c.removeSelectedText();
    const bool ok = insertFormula(c, source);
    c.endEditBlock();
    return ok;
}

void installFormulaPainter()
{
    // Whoever calls the painter passes the source and gets PNG bytes, without having to know the
    // parser.
    setFormulaPainter([](const QString &source) { return formulaPng(source); });
}

} // namespace richtext
