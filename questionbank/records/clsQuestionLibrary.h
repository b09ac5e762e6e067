#pragma once
#include "RecordBase.h"

#include <QList>

// The question libraries: the tree of t_QuestionLibrary. A top-level library has ParentNode "0",
// Level 2 and RootNode its own number; a child has its parent's number, the parent's Level + 1 and
// the number of its top-level ancestor. ContainQuestionType lists the types the library holds
// (",1,2,5", see LibraryTypes). The class keeps the main window's navigation tree in step after
// its saves and deletes: "Library_<no>_<Level>" under "Root_Library_1" or the parent's node, and
// "QuestionType_<no>_<type>_<Level + 1>" under the library's node.
//
// Parents are kept by number. The parent box may hold a number or a name: a number wins; a name
// counts only when exactly one library carries it (names need not be unique). Moving a library to
// another place brings Level and RootNode of every library below it in line in the same
// transaction; a move under itself or under one of its own descendants is refused.
class clsQuestionLibrary : public RecordBase {
    Q_OBJECT
public:
    explicit clsQuestionLibrary(QObject *parent = nullptr);

    // Marks the parent box's text that names no library (never written).
    static inline const QString ParentNodeIsNotExist = QStringLiteral("ParentNodeIsNotExist");

    QString libraryNo() const { return text(QStringLiteral("QuestionLibraryNo")); }
    void setLibraryNo(const QString &v) { setValue(QStringLiteral("QuestionLibraryNo"), v); }
    QString LibraryName() const { return text(QStringLiteral("QuestionLibraryName")); }
    void setLibraryName(const QString &v) { setValue(QStringLiteral("QuestionLibraryName"), v); }
    // The builder's log-in name; setting it looks up the user number kept in Builder.
    QString BuilderName() const { return text(QStringLiteral("BuilderName")); }
    void setBuilderName(const QString &loginName);
    QString Builder() const { return text(QStringLiteral("Builder")); }
    QString BuildDate() const { return text(QStringLiteral("BuildDate")); }
    void setBuildDate(const QString &v) { setValue(QStringLiteral("BuildDate"), v); }
    int Level() const { return value(QStringLiteral("Level")).toInt(); }
    void setLevel(int v) { setValue(QStringLiteral("Level"), v); }
    QString ContainQuestionType() const { return text(QStringLiteral("ContainQuestionType")); }
    void setContainQuestionType(const QString &v) { setValue(QStringLiteral("ContainQuestionType"), v); }
    QString ParentNode() const { return text(QStringLiteral("ParentNode")); }
    // The parent box's text: a library number or name; "" or "0" for a top-level library. Sets
    // ParentNode (the number, or ParentNodeIsNotExist), Level, RootNode and RootNodeName.
    void setParentNode(const QString &text);
    QString RootNode() const { return text(QStringLiteral("RootNode")); }
    QString RootNodeName() const { return m_rootNodeName; }
    QString Remark() const { return text(QStringLiteral("Remark")); }
    void setRemark(const QString &v) { setValue(QStringLiteral("Remark"), v); }
    // The library under which a new library starts (the window's proposal); a new record takes it
    // as its parent as it stands.
    QString AutoParentNode() const { return m_autoParentNode; }
    void setAutoParentNode(const QString &v) { m_autoParentNode = v; }
    // What the window's parent box shows, for the first check of the validation.
    void setParentBoxText(const QString &text) { m_parentBoxText = text; }

    // Every library with its builder's log-in name, ordered by number.
    RowSet *DataSource();
    using RecordBase::DataSource;
    bool DataState() const;

    void ReadRecord() override;
    bool DataIsChanged() const override;
    bool DeleteRecord() override;

    // "LibraryNoIsEmpty", "LibraryNoIsExist" or "".
    QString CheckLibraryNo();

    // The name of the library with that number ("" when there is none).
    QString libraryName(const QString &libraryNo);
    // The log-in name of the user whose number or log-in name the text is ("" when none).
    QString resolveBuilder(const QString &text);

    // The question types with whether this library holds each, in the types' own order.
    struct TypeItem {
        int no = 0;
        QString name;
        bool contained = false;
    };
    QList<TypeItem> FillQuestionType();
    // Whether this library has questions of the type (the type's table is checked against the ten
    // known ones first).
    bool IsQuestionTypeHasQuestion(int typeNo);
    // Whether this library has questions of any type.
    bool hasQuestions(const QString &libraryNo);

    // The rows of the library picker: every library with a parent, parents before children.
    struct LibraryNode {
        QString no;
        QString name;
        QString parent;
        int level = 0;
    };
    // Raises DbError.
    static QList<LibraryNode> GetLibraryName();

protected:
    void WriteFields() override;
    std::optional<QString> numberMask() const override;
    void beforeCommit(bool inserting) override;
    void afterSaveCommitted(bool inserted) override;
    void beforeDelete() override;
    bool confirmDelete() override;
    void afterDeleteCommitted() override;

private:
    struct Parent {
        QString no;
        int level = 0;
        QString root;
        bool found = false;
    };
    Parent findParent(const QString &text);
    QString parentCheck();
    QString parentBoxCheck();
    QString subtreeCheck();
    QString builderCheck();
    void updateDescendants();
    void refreshTypeNodes(int oldLevel);
    QString deleteRefusal(const QString &libraryNo);

    QString m_rootNodeName;
    QString m_autoParentNode;
    QString m_parentBoxText;
    // The stored row as it was before an update (for the descendants and the tree).
    int m_oldLevel = 0;
    QString m_oldRoot;
    QString m_deleteKey;
    bool m_descendantsMoved = false;
};
