#pragma once
#include "QuestionParts.h"
#include "QuestionTables.h"
#include "RecordBase.h"
#include "RowSetPager.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <memory>

class clsAllPicture;
class QuestionBoxes;

// The questions of one type: the record behind the question editor. It lists one library's
// questions of the current type (g_QuestionType, the type index 0 to 9), reads a question into its
// properties and into the content buffers (g_QuestionParts), numbers and inserts new questions
// (also copies of a paper's question), updates and deletes them, and checks them before a save.
//
// Storage (see QuestionTables.h): the question row holds every column and the plain text of each
// plain part; a rich part leaves its text column empty, names its picture in its picture column and
// keeps its RTF in the question's row of the rich-part table. The picture is drawn from the RTF,
// written to the SysImage folder and stored in the picture store, all inside the save's
// transaction; nothing of a failed save stays (pictures drawn for it leave the SysImage folder
// again, so a reader fetches the stored one).
//
// Plain parts are stored and read back exactly as typed: blanks around them are kept, and a text
// that happens to read "Not Found" is ordinary text.
//
// Audio and video: a save copies a chosen file into the program's Audio or Video folder (asking
// before it replaces another file of that name) and stores the name of the copy; a copy made for a
// save that then fails is removed again (a replaced file comes back).
class clsQuestion : public RecordBase {
    Q_OBJECT
public:
    explicit clsQuestion(QObject *parent = nullptr);
    ~clsQuestion() override;

    // Type index 0 to 9 (QuestionTypeNo - 1): selects the table pair and the parts.
    int g_QuestionType = 0;
    const QuestionTables::TypeTables &type() const;

    // A paper's question opened for editing as a copy: the next insert re-points the paper's row
    // (paper, question number, library, type) to the new copy. Empty normally.
    struct CopyFromPaper {
        QString questionNo;
        QString testPaperNo;
        QString parentNo;
        QString questionTypeNo;
        bool active() const { return !questionNo.isEmpty(); }
    };
    CopyFromPaper copyFromPaper;

    // --- properties ---
    int ChoiceCount() const { return value(QStringLiteral("ChoiceCount")).toInt(); }
    void setChoiceCount(int n) { setValue(QStringLiteral("ChoiceCount"), n); }
    QString Remark() const { return text(QStringLiteral("Remark")); }
    void setRemark(const QString &v) { setValue(QStringLiteral("Remark"), v); }
    QString ParentClass() const { return text(QStringLiteral("ParentClass")); }
    void setParentClass(const QString &v) { setValue(QStringLiteral("ParentClass"), v); }
    QDate BuildDate() const;
    void setBuildDate(const QDate &d);
    // The builder's login name. Assigning it (trimmed) looks the builder's user number up; the
    // number is what the question stores. Reading a question sets both from its row.
    QString BuilderName() const { return text(QStringLiteral("BuilderName")); }
    void setBuilderName(const QString &name);
    QString builderNo() const { return m_builderNo; }
    QString AudioName() const { return text(QStringLiteral("ExplainAudio")); }
    void setAudioName(const QString &v) { setValue(QStringLiteral("ExplainAudio"), v); }
    QString VideoName() const { return text(QStringLiteral("ExplainVideo")); }
    void setVideoName(const QString &v) { setValue(QStringLiteral("ExplainVideo"), v); }
    bool YesNoAnswer = false;
    // The right letter(s) of a choice question ("A", "A,C,D"); read for every type.
    QString Answer() const { return text(QStringLiteral("Answer")); }
    void setAnswer(const QString &v) { setValue(QStringLiteral("Answer"), v); }
    double DefaultScore() const { return number(QStringLiteral("DefaultScore")); }
    void setDefaultScore(double v) { setValue(QStringLiteral("DefaultScore"), v); }
    int Degree() const { return value(QStringLiteral("Degree")).toInt(); }
    void setDegree(int v) { setValue(QStringLiteral("Degree"), v); }
    QString ContentKind() const { return text(QStringLiteral("ContentKind")); }
    void setContentKind(const QString &v) { setValue(QStringLiteral("ContentKind"), v); }
    QString Ability() const { return text(QStringLiteral("Ability")); }
    void setAbility(const QString &v) { setValue(QStringLiteral("Ability"), v); }
    QString QuestionTypeName;
    // The library number. Assigning a library's number or its name gives its number; a text that
    // names no library gives "".
    QString ParentNode() const { return text(QStringLiteral("ParentNode")); }
    void setParentNode(const QString &numberOrName);
    QString AutoParentNode;
    QString questionno() const { return text(QStringLiteral("QuestionNo")); }
    void setquestionno(const QString &v) { setValue(QStringLiteral("QuestionNo"), v); }

    // --- the list ---
    // One library's (ParentNode) questions of the table, with the builder's login name as column
    // BuilderName, qualified by strQualification (values as "?" with params), in number order,
    // standing on the copy's question when a copy from a paper is open. strTableName must name one
    // of the ten question tables.
    // With list columns set (setListColumns) and strFields "*", the list is read in pages holding
    // those columns and the key (RowSetSql::PagedList): the rest as the grid asks for it, a
    // question's every column when it is read or changed.
    RowSet *DataSource(const QString &strTableName, const QString &strFields, const QString &strQualification,
                       const QVariantList &params = {});
    // The columns the editor's list shows (BuilderName among them or not: it is always read).
    void setListColumns(const QStringList &columns) { m_listColumns = columns; }
    // The list of one library's questions of a question table, read in pages holding these
    // columns, the number and the builder's name (joined once, not looked up per row).
    static RowSetSql::PagedList questionList(const QString &table, const QStringList &columns, const QString &library);
    // Whether the list is the saved question's own (its library and type, read in pages) and
    // stands on it: after a save the list then needs no reading again.
    bool savedQuestionListed() const;
    bool Sort(const QString &strCondition);
    // What the list shows as a row's text: its stem's text column, or for a stem stored rich
    // (text with formulas or pictures, whose text column stays empty) the words and formulas of
    // its rich part, read once per list. "" when the row has neither or the look-up fails.
    QString ListText(int row);
    // The current row's column (through NzText); null when the list is empty.
    QVariant GetFieldValue(const QString &strFieldName) const;
    bool DataState() const;
    // A single look-up ("Not Found" when nothing matches).
    QVariant QueryFieldValue(const QString &strTableName, const QString &strQualification, const QString &strFields,
                             const QVariantList &params = {});
    // The name of a library, trimmed; "" when there is none.
    QString LibraryName(const QString &libraryNo);

    // --- reading and writing ---
    void ReadRecord() override;
    bool NewRecord() override;
    bool ModifyRecord() override;
    bool DeleteRecord() override;

    // --- unsaved changes ---
    // Whether the question on the editor's Detail page differs from what was last read or saved.
    // A new question counts as changed when a property left its starting value (score, degree,
    // builder, knowledge point, ability, media, source number, remark, library), a box holds
    // anything, or an answer was given. A stored question counts as changed when a property
    // differs from the list's current row, an answer differs from the stored one, or a box differs
    // from its content buffer: a box with an embedded object, or one showing a rich part, by its
    // RTF; any other box by its text (the choice boxes trimmed). Never asks the database.
    bool DataIsChanged(const QuestionBoxes &boxes) const;
    // The boxes the no-argument form reads (the editor registers itself); without them only the
    // properties are compared.
    void setBoxes(const QuestionBoxes *boxes) { m_boxes = boxes; }
    bool DataIsChanged() const override;

    // Whether saving must first ask the builder rule: an existing question of the list's current
    // row built by another user, opened by a teacher (neither the super user nor an
    // administrator). A question without a builder may be saved by anyone.
    bool BuiltByAnotherUser() const;

    // Makes the question of that number the list's current row; false when it is not listed.
    bool moveToQuestion(const QString &questionNo);

    // --- checks ---
    // "BuilderNameIsEmpty", "BuilderNameIsNotExist" or "".
    QString CheckBuilderName();
    // Whether another question of the type already has the number.
    bool CheckQuestionNo();
    // Whether the question text holds nothing: no text but blanks, no formula, no picture (the
    // editor's box when the editor registered its boxes, else the content buffer).
    bool QuestionTextIsEmpty() const;
    // The checks of the definition, then the question text: a question without one is refused
    // ("QuestionTextIsEmpty", the focus on the question text's box).
    Validation ValidateData() override;

    // The file a stored audio or video name stands for: the file of that name in the program's
    // Audio or Video folder (older data may hold a full path with either separator). A path that
    // exists as given and lies outside the folder (a file just chosen) is returned as it is.
    static QString mediaFile(const QString &storedName, const QString &folderName);

protected:
    void WriteFields() override;

private:
    static Definition definitionFor(clsQuestion *self);
    void loadParts();
    void saveParts(bool inserting);
    bool libraryHoldsType();
    void extendLibraryTypes();
    void addTypeNode();
    void openEmptyListIfNeeded();
    void removeWrittenPictures();
    void removeCacheFiles(const QStringList &names);
    QString lookupLibrary(const QString &numberOrName);
    void placeMediaFiles();
    void finishMediaFiles(bool saved);
    // The list's current question when it can be changed or deleted: a record may start, and the
    // list is open on a row of the current type's question table. Null otherwise.
    RowSet *listedQuestion();
    // After a save reached the tables: the pictures it replaced are gone from the cache, and a
    // library extended by the save shows the type's node.
    void finishSavedQuestion(bool extend);
    // The saved row takes its place in the list and the list stands on it (RowSet::placeRow).
    void placeSaved(RowSet::Bookmark row, bool keyIsNew);
    // After a delete: the following row is current, its page read when it was not yet.
    void keepPlaceAfterDelete();
    // A question table with the builder's login name as column BuilderName, as a derived table.
    static QString withBuilderName(const QString &table);
    QString askLibraryExtension(bool &extend);
    bool openForSave(bool &extend);
    bool boxDiffers(const QuestionBoxes &boxes, QuestionTables::Buffer buffer, bool trimmed) const;

    QString m_builderNo;
    QStringList m_listColumns;
    QHash<QString, QString> m_listTexts;   // ListText of rich stems by question number and picture
    QString m_listLibrary;          // the library the list was read for
    const QuestionBoxes *m_boxes = nullptr;
    // What a new question started with: a change of either alone is an edit.
    QString m_startParentNode;
    QString m_startBuildDate;
    bool m_guidOfStoredQuestion = false;   // GUID() is that of a stored question
    std::unique_ptr<clsPersistentDataAccess> m_rich;    // the question's rich-part row during a save
    bool m_richToWrite = false;                         // the save changed the rich-part row
    std::unique_ptr<clsAllPicture> m_pictures;
    QStringList m_writtenFiles;     // picture files drawn by the running save
    QStringList m_staleFiles;       // picture files whose stored pictures the running save removed
    // The audio and video file of the running save: the name stored, the copy made into the
    // program's folder and the file it replaced (both undone when the save fails).
    struct MediaCopy {
        QString stored, created, backup;
    };
    QList<MediaCopy> m_media;
};
