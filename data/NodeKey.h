#pragma once
#include <QString>
#include <optional>

// The key of a navigation-tree node, read once. A key is its kind, one or two identifiers and the
// node's depth joined by "_":
//   Root_Root_0, Root_Library_1, Root_UserGroup_1, Root_TestPaper_1, Root_Help_1,
//   Library_<No>_<Level>, QuestionType_<LibraryNo>_<TypeNo>_<Level + 1>,
//   UserGroup_<GroupNo>_2, Grade_<GroupNo>_2, Class_<GroupNo>_3,
//   TestPaper_Exam_2, TestPaper_Exercise_2, TestPaper_Homework_2, Help_Manual_2.
// Identifiers never hold "_". The kind word is matched without regard to case, and two keys are
// equal when their texts are equal without regard to case (qHash follows that, folding nothing).
class NodeKey {
public:
    enum class Kind { None, Root, Library, QuestionType, UserGroup, Grade, Class, TestPaper, Help, Other };

    NodeKey() = default;
    explicit NodeKey(const QString &text);

    // The keys the tree is built from (identifiers as given; callers trim them).
    static NodeKey root();                                   // Root_Root_0
    static NodeKey branch(Kind kind);                        // Root_Library_1 ... Root_Help_1
    static NodeKey library(const QString &no, int level);
    static NodeKey questionType(const QString &libraryNo, const QString &typeNo, int depth);
    static NodeKey group(Kind kind, const QString &no);      // UserGroup/Grade: depth 2, Class: 3
    static NodeKey paperKind(const QString &word);           // TestPaper_<word>_2
    static NodeKey manual();                                 // Help_Manual_2

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    Kind kind() const { return m_kind; }
    bool is(Kind kind) const { return m_kind == kind; }
    // Part 0 in the letter case of the key.
    QString kindWord() const { return part(0); }
    // A part of the key by its position; "" beyond the last.
    QString part(int i) const;
    int partCount() const { return m_text.isEmpty() ? 0 : m_count; }

    // The node's identifier: part 2 (the type number) of a QuestionType key, part 1 of every
    // other kind the tree has but Help; "" for Help and unknown kinds.
    QString id() const;
    // The library a Library or QuestionType key names (part 1); "" for other kinds.
    QString libraryNo() const;
    // The depth written last, when it is a number.
    std::optional<int> depth() const;
    // The same key with another depth (a key without a depth is returned unchanged).
    NodeKey withDepth(int depth) const;
    // The key of the library a QuestionType node hangs under; an empty key for other kinds.
    NodeKey libraryKey() const;

    friend bool operator==(const NodeKey &a, const NodeKey &b)
    {
        return a.m_text.compare(b.m_text, Qt::CaseInsensitive) == 0;
    }

private:
    QStringView partView(int i) const;

    // Where the parts start: part i is m_text[m_start[i], m_start[i + 1] - 1). Keys have four parts
    // at most; what follows a fifth "_" stays in the last part.
    static constexpr int MaxParts = 4;
    QString m_text;
    qsizetype m_start[MaxParts + 1] = {};
    int m_count = 0;
    Kind m_kind = Kind::None;
};

// Case-insensitive, like operator==.
size_t qHash(const NodeKey &key, size_t seed = 0) noexcept;
