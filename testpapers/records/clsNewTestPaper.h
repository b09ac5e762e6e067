#pragma once
#include "CompositionTree.h"
#include "RateGridIndex.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <memory>
#include <vector>

class RowSet;
struct ComposerWant;
class clsPersistentDataAccess;
class clsQueryDataAccess;

// The composing engine behind the new-paper wizard. It keeps the paper's properties, fills the
// library tree, builds the selection grid from the ticked question types (one row per chapter and
// type for automatic selection, one row per question for manual selection), builds the rate sets
// (how many questions to take per difficulty band, per knowledge point, per knowledge point and
// ability, and question type) and keeps them consistent while the user edits them, keeps the
// default scores and the type order, sums the selection, and saves the paper: its header and its
// questions in one transaction under the paper numbering lock.
//
// A save first works out every question of the paper (the questions ticked by hand, or a fair
// random draw of the wanted number from each pool: a chapter's questions of the type, or every
// ticked chapter's questions of the type in a band, of a knowledge point, of a knowledge point and
// ability) and only then takes the numbering lock, inside which it writes the header and the
// question rows. A draw counts its pools with one grouped statement per question table and fetches
// only the questions drawn, by their place in the pool.
//
// The engine links the data layer only: the wizard hands it the tree's ticks and the type order,
// binds its grids to the row sets it returns and shows what it answers.
class clsNewTestPaper : public QObject {
    Q_OBJECT
public:
    explicit clsNewTestPaper(QObject *parent = nullptr);
    ~clsNewTestPaper() override;

    // --- paper properties ---
    QString TestPaperType;      // "Exam", "HomeWork", "Exercise"
    QString Remark;
    QDate BuildDate;            // held only: the save writes the current date
    QString Builder;            // login name
    QString InvalidTime;        // date-time text
    QString ValidTime;
    int PassScore = 0;
    int TatolScore = 0;
    int Degree = 0;
    QString GetQuestionType;    // "Auto" (exactly) for automatic selection, anything else manual
    QString TestPaperName;
    QString GUID;               // of the last saved paper
    QString KnowledgeAbilityHiddenFields() const { return m_hiddenFields; }

    // The number of the last saved paper ("" before the first save).
    QString lastTestPaperNo() const { return m_lastPaperNo; }
    // Questions the last save meant to write and wrote; fewer are written when a chapter holds
    // fewer questions than asked for.
    qint64 lastWantedCount() const { return m_wanted; }
    qint64 lastWrittenCount() const { return m_written; }
    double lastWrittenScore() const { return m_writtenScore; }
    // Where the last save spent its time, in milliseconds: working out the questions, and from
    // asking for the numbering lock to the last row written (the commit not included).
    struct SaveTimings {
        double planMs = 0;
        double lockedMs = 0;
    };
    SaveTimings lastSaveTimings() const { return m_timings; }

    // --- the library tree ---
    // Fills the tree from the database: libraries with their question types. On a code page other
    // than 936 and 950 the tree stays empty. False (after the message) when the data is faulty.
    bool GetLibrary();
    CompositionTree &tree() { return m_tree; }
    const CompositionTree &tree() const { return m_tree; }

    // --- selection ---
    // Builds the section grid ("Auto") or the manual grid from the ticked leaves of the tree and
    // returns it. The section grid tells the user when it stays empty. Raises DbError.
    RowSet *GetQuestion();
    RowSet *selectionGrid() const;
    // True when the selection grid has no column named exactly "Valid" (section grid or none).
    bool IsAutoDataSource() const;

    // Totals of the current selection. Manual mode ignores the method word; automatic mode takes
    // "Section", "Degree", "Knowledge" or "KnowledgeAbility" (compared without case, blanks
    // trimmed): the section grid's chosen quantities, or a rate set's chosen counts, each count
    // scoring its type's default score from the default-score grid. 0 and 0 when the loaded grid
    // is not the one of the mode.
    void GetQuestionCountAndScore(qint64 &count, float &score, const QString &method);

    // --- rate sets ---
    // Each builds its set afresh from the section grid and the catalogues and returns it; without
    // a section grid (manual grid loaded) the set has its columns and no rows. The knowledge-
    // ability set has one column per ability and a hidden maximum column per ability (its name and
    // "2"), listed in KnowledgeAbilityHiddenFields. Counts come from one grouped statement per
    // question table. Raise DbError (the set keeps its columns).
    RowSet *GetDegreeRateDataSource();
    RowSet *GetKnowledgeRateDataSource();
    RowSet *GetKnowledgeAbilityDataSource();
    RowSet *degreeRates() const { return m_degreeRates.get(); }
    RowSet *knowledgeRates() const { return m_knowledgeRates.get(); }
    RowSet *knowledgeAbilityRates() const { return m_abilityRates.get(); }
    // After an accepted edit of the current row's chosen count (blnIsPercent false) or percentage
    // (true) in the "Degree" or "Knowledge" set: works out the other value and rewrites the totals
    // of the row's group on every row of the group. Only in automatic selection.
    void CalculatePercent(const QString &strType, bool blnIsPercent);
    // A value of the current row: "Degree"/"Knowledge" the chosen count (type 1) or percentage
    // (any other type) as stored; "KnowledgeAbility" the named column as trimmed text. An empty
    // value outside automatic selection and for any other kind.
    QVariant GetRateFieldValue(const QString &strType, int intFieldType, const QString &strFieldName);

    // Default scores and type order: the default-score grid (every type in display order), and the
    // type names in that order. Raises DbError.
    RowSet *GetScore(QStringList &typeOrder);
    RowSet *defaultScoreGrid() const;
    // Gives every row of the selection grid its type's default score; the sum of the scores, or -1
    // when no selection grid is open.
    double SetScore();

    // The type order of the paper (every type name, in the order the user gave them).
    void setTypeOrder(const QStringList &order) { m_typeOrder = order; }
    QStringList typeOrder() const { return m_typeOrder; }

    // Whether the table holds a row meeting the condition (values bound as parameters).
    bool RecordIsExist(const QString &strTableName, const QString &strCondition, const QVariantList &params = {});
    // Whether a user logs in under the name (the paper's builder).
    bool BuilderExists(const QString &loginName);

    // The question of the selection grid's current row, for the question viewer; false when the
    // grid has no row or the type is unknown.
    struct QuestionRef {
        QString libraryNo;
        QString questionNo;
        QString typeNo;
    };
    bool currentQuestion(QuestionRef &ref);

    // --- saving ---
    // Saves the paper with the questions of the selection: "" or "SectionRate" (compared without
    // case) for manual selection and selection by chapter, "DegreeRate", "KnowledgeRate" or
    // "KnowledgeAbilityRate" for the rate sets (whose papers score what was written: TatolScore the
    // sum of the written scores, PassScore 60 % of it). True when the paper and its questions were
    // committed; every failure has been shown and left nothing stored.
    bool NewTestPaper(const QString &strState);
    // No effect; False.
    bool ModifyPaper() { return false; }
    // How long a save waits for the paper numbering lock, in seconds.
    int lockWaitSeconds = 10;

    // The random draw: takes up to `wanted` entries out of the candidates, each one left equally
    // likely at every step, none twice; what is not drawn stays in the list. The numbers come from
    // the program's random source (seeded at start, replaceable in tests).
    static std::vector<QString> draw(std::vector<QString> &candidates, qint64 wanted);

    // A planned question row of the paper (tests read the plan of a save).
    struct DetailRow {
        QString questionNo;
        QString typeNo;
        QString mainLibraryNo;
        double score = 0;
        QString path;
        QString parentNode;
        int orderIndex = 0;
    };

    // A knowledge point of a rate set as the catalogue held it: its stored name and the key under
    // which the database compares it.
    struct NameKey {
        QString name;
        QString key;
    };

private:
    struct Plan;
    void planRateDetails(Plan &plan, const QString &method);
    void checkRateNames(const QString &method);
    // Draws every want's places and takes the questions at them. With `whole`, a draw with a place
    // that is gone (its question deleted since the pool was counted) takes nothing: false.
    bool drawWants(Plan &plan, std::vector<ComposerWant> &wants, bool whole = false);
    bool rateTotals(const QString &method, qint64 &count, float &score);
    // The default scores of this composition by type name (lower case): the default-score grid,
    // else the types' own.
    QHash<QString, double> compositionScores() const;
    RowSet *newRateSet(std::unique_ptr<RowSet> &set, const QString &group);
    RowSet *buildSectionGrid(const QList<CompositionTree::Leaf> &leaves);
    RowSet *buildManualGrid(const QList<CompositionTree::Leaf> &leaves);
    bool gridMatchesMode() const;
    void planDetails(Plan &plan);
    void keepDrawnQuestions(Plan &plan);
    void writePaper(Plan &plan, const QString &number);
    void insertRows(const Plan &plan, const QString &number);

    CompositionTree m_tree;
    std::unique_ptr<clsPersistentDataAccess> m_grid;
    std::unique_ptr<clsPersistentDataAccess> m_scores;
    std::unique_ptr<clsQueryDataAccess> m_lookup;
    QStringList m_typeOrder;
    QString m_hiddenFields;
    std::unique_ptr<RowSet> m_degreeRates;
    std::unique_ptr<RowSet> m_knowledgeRates;
    std::unique_ptr<RowSet> m_abilityRates;
    // The groups and sums of each rate set, which the edits keep up (after the sets: gone first).
    std::map<const RowSet *, std::unique_ptr<RateGridIndex>> m_rateIndexes;
    RateGridIndex &rateIndex(RowSet *rs);
    // The knowledge points behind the knowledge set's groups (by the group's text: stored names
    // that trim alike feed one group), and the keys of the knowledge-ability set's names.
    QHash<QString, QList<NameKey>> m_knowledgeGroups;
    QHash<QString, QString> m_abilityKnowledgeKeys;   // trimmed knowledge name -> key
    QHash<QString, QString> m_abilityKeys;            // ability column -> key
    // The counts the difficulty set was built from: per "table|chapter" (chapter in lower case)
    // that it counted, the questions of each degree 0 to 10; kept only while the build succeeded.
    using DegreeCounts = std::array<qint64, 11>;
    QHash<QString, DegreeCounts> m_degreeCounts;
    bool m_degreeCountsKept = false;
    QString m_lastPaperNo;
    qint64 m_wanted = 0;
    qint64 m_written = 0;
    double m_writtenScore = 0;
    SaveTimings m_timings;
};
