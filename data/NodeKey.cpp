/*
 * Builds navigation-tree keys from their parts and splits key text back into them. The factory
 * functions compose a text and pass it to the constructor, which alone records where the parts
 * start and which kind the first word names. The accessors then slice the stored text by those
 * positions, and the functions that derive another key return a new object and leave this one as
 * it was.
 */
#include "NodeKey.h"

#include <array>

namespace {

struct KindWord {
    NodeKey::Kind kind;
    QLatin1StringView word;
};

// Read in both directions: the constructor looks up a kind by its word, wordOf a word by its kind.
// None and Other have no entry, so wordOf gives an empty string for them.
constexpr std::array<KindWord, 8> kKindWords{{
    {NodeKey::Kind::Root, QLatin1StringView("Root")},
    {NodeKey::Kind::Library, QLatin1StringView("Library")},
    {NodeKey::Kind::QuestionType, QLatin1StringView("QuestionType")},
    {NodeKey::Kind::UserGroup, QLatin1StringView("UserGroup")},
    {NodeKey::Kind::Grade, QLatin1StringView("Grade")},
    {NodeKey::Kind::Class, QLatin1StringView("Class")},
    {NodeKey::Kind::TestPaper, QLatin1StringView("TestPaper")},
    {NodeKey::Kind::Help, QLatin1StringView("Help")},
}};

QString wordOf(NodeKey::Kind kind)
{
    for (const KindWord &k : kKindWords)
        if (k.kind == kind)
            return k.word.toString();
    return {};
}

} // namespace

NodeKey::NodeKey(const QString &text) : m_text(text)
{
    if (text.isEmpty())
        return;
    m_count = 1;
    // Splitting stops at four parts, so a fourth "_" and what follows stay in the last one.
    for (qsizetype i = 0; i < text.size() && m_count < MaxParts; ++i)
        if (text.at(i) == QLatin1Char('_'))
            m_start[m_count++] = i + 1;
    // One past the end, as if a "_" followed the text, so partView can cut the last part like the
    // others. "Library_0012_3" gets the starts 0, 8, 13 and the end mark 15; part 1 is the 4
    // characters from 8, "0012".
    m_start[m_count] = text.size() + 1;
    // Stands when no word matches; an empty text returned earlier and keeps None.
    m_kind = Kind::Other;
    const QStringView word = partView(0);
    for (const KindWord &k : kKindWords)
        if (word.compare(k.word, Qt::CaseInsensitive) == 0) {
            m_kind = k.kind;
            break;
        }
}

// The view points into m_text, so it must not outlive the key; part() returns a copy.
QStringView NodeKey::partView(int i) const
{
    if (i < 0 || i >= partCount())
        return {};
    return QStringView(m_text).mid(m_start[i], m_start[i + 1] - 1 - m_start[i]);
}

QString NodeKey::part(int i) const { return partView(i).toString(); }

NodeKey NodeKey::root() { return NodeKey(QStringLiteral("Root_Root_0")); }

NodeKey NodeKey::branch(Kind kind) { return NodeKey(QStringLiteral("Root_") + wordOf(kind) + QStringLiteral("_1")); }

NodeKey NodeKey::library(const QString &no, int level)
{
    return NodeKey(QStringLiteral("Library_%1_%2").arg(no).arg(level));
}

NodeKey NodeKey::questionType(const QString &libraryNo, const QString &typeNo, int depth)
{
    return NodeKey(QStringLiteral("QuestionType_%1_%2_%3").arg(libraryNo, typeNo).arg(depth));
}

NodeKey NodeKey::group(Kind kind, const QString &no)
{
    return NodeKey(wordOf(kind) + QLatin1Char('_') + no + (kind == Kind::Class ? QStringLiteral("_3") : QStringLiteral("_2")));
}

NodeKey NodeKey::paperKind(const QString &word) { return NodeKey(QStringLiteral("TestPaper_") + word + QStringLiteral("_2")); }

NodeKey NodeKey::manual() { return NodeKey(QStringLiteral("Help_Manual_2")); }

QString NodeKey::id() const
{
    switch (m_kind) {
    case Kind::QuestionType:
        return part(2);
    case Kind::Root:
    case Kind::Library:
    case Kind::UserGroup:
    case Kind::Grade:
    case Kind::Class:
    case Kind::TestPaper:
        return part(1);
    default:
        return {};
    }
}

QString NodeKey::libraryNo() const
{
    return m_kind == Kind::Library || m_kind == Kind::QuestionType ? part(1) : QString();
}

std::optional<int> NodeKey::depth() const
{
    // A lone word has no depth, even if it is a number.
    if (partCount() < 2)
        return std::nullopt;
    bool ok = false;
    const int d = partView(partCount() - 1).toInt(&ok);
    return ok ? std::optional<int>(d) : std::nullopt;
}

NodeKey NodeKey::withDepth(int depth) const
{
    if (!this->depth())
        return *this;
    return NodeKey(m_text.section(QLatin1Char('_'), 0, -2) + QLatin1Char('_') + QString::number(depth));
}

NodeKey NodeKey::libraryKey() const
{
    // A question type lies one level below its library: "QuestionType_0012_07_4" gives
    // "Library_0012_3".
    const std::optional<int> d = depth();
    if (m_kind != Kind::QuestionType || partCount() < 4 || !d)
        return {};
    return library(part(1), *d - 1);
}

size_t qHash(const NodeKey &key, size_t seed) noexcept
{
    size_t h = seed;
    // Case is folded because keys that operator== calls equal must hash alike, such as
    // "Help_Manual_2" and "help_manual_2".
    for (QChar c : key.text())
        h ^= size_t(c.toCaseFolded().unicode()) + 0x9e3779b9u + (h << 6) + (h >> 2);
    return h;
}
