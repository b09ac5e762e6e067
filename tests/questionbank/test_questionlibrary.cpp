// The library record class on both engines with the navigation tree present: parent resolution,
// the validation steps, saving new libraries at every depth, moving a library with its subtree,
// the type list, and the refused and the done deletes.
#include "LibraryTestSupport.h"

#include "DbError.h"
#include "NavigationUpkeep.h"
#include "Prompt.h"
#include "clsQuestionLibrary.h"

#include <QSignalSpy>

namespace {

// Fixture for the record tests. Both helpers follow one order that the tests rely on: DataSource()
// loads the list, g_blnNewRecord is set, and only then does ReadRecord() fill the record for an
// existing row or a new one.
class QuestionLibraryTest : public LibraryFixture {
protected:
    // The record on the list's row of that library.
    void openRow(clsQuestionLibrary &lib, const char *no)
    {
        // The list has to be loaded before rowSet() is searched for the number.
        lib.DataSource();
        RowSet *rs = lib.rowSet();
        rs->setCurrentRow(rs->findRow(QStringLiteral("QuestionLibraryNo = '%1'").arg(QLatin1String(no))));
        lib.g_blnNewRecord = false;
        lib.ReadRecord();
        // A fatal assertion in a helper returns from the helper only, so the calling test carries
        // on after a failure here.
        ASSERT_EQ(lib.libraryNo(), QLatin1String(no));
    }
    void newRecord(clsQuestionLibrary &lib, const QString &parent, const QString &name)
    {
        // The parent goes in twice: before ReadRecord() as the proposal, and after it as the value
        // itself. With both equal, a new record with an empty name still counts as unchanged.
        lib.DataSource();
        lib.g_blnNewRecord = true;
        lib.setAutoParentNode(parent);
        lib.ReadRecord();
        lib.setParentNode(parent);
        lib.setLibraryName(name);
    }
};

TEST_P(QuestionLibraryTest, ParentTextResolvesByNumberFirstAndNamesOnlyWhenUnique)
{
    // The tests build on this tree of six libraries: 0001 (数学) and 0002 (语文) at level 2, 0003 (代数)
    // under 0001 at level 3, and 0004 (方程) under 0003 at level 4. The next free number is
    // therefore 0007.
    standardTree();
    // A library whose name is another library's number: the number wins.
    library("0007", QStringLiteral("0003"), 2, "0", "0007");
    // The level and root expected here are those the record itself would get below that parent,
    // not the parent's own. 0003 is at level 3, so the text "0003" gives level 4 and root 0001.
    struct Case {
        QString text;
        const char *parent;
        int level;
        const char *root;
        QString rootName;
    };
    // Surrounding blanks are ignored, and both empty text and "0" mean top level. Text that names
    // no single library gives the marker parent with level 2 and an empty root, so only the parent
    // value tells it apart from top level. Quotes in the text are matched as plain characters.
    const Case cases[] = {
        {QString(), "0", 2, "", QString()},
        {QStringLiteral(" 0 "), "0", 2, "", QString()},
        {QStringLiteral("0001"), "0001", 3, "0001", QStringLiteral("数学")},
        {QStringLiteral("数学"), "0001", 3, "0001", QStringLiteral("数学")},
        {QStringLiteral(" 0003 "), "0003", 4, "0001", QStringLiteral("数学")},
        {QStringLiteral("方程"), "0004", 5, "0001", QStringLiteral("数学")},
        {QStringLiteral("重名"), "ParentNodeIsNotExist", 2, "", QString()},
        {QStringLiteral("没有这个题库"), "ParentNodeIsNotExist", 2, "", QString()},
        {QStringLiteral("0001' or '1'='1"), "ParentNodeIsNotExist", 2, "", QString()},
    };
    // One record serves all cases, so each call must replace level and root completely. 方程 leaves
    // level 5 and root 0001 behind, and the unresolved name after it must bring back 2 and empty.
    clsQuestionLibrary lib;
    for (const Case &c : cases) {
        lib.setParentNode(c.text);
        EXPECT_EQ(lib.ParentNode(), QLatin1String(c.parent)) << c.text.toStdString();
        EXPECT_EQ(lib.Level(), c.level) << c.text.toStdString();
        EXPECT_EQ(lib.RootNode(), QLatin1String(c.root)) << c.text.toStdString();
        EXPECT_EQ(lib.RootNodeName(), c.rootName) << c.text.toStdString();
    }
}

TEST_P(QuestionLibraryTest, NewLibrariesFollowTheTreeRulesAtEveryDepthAndGetTheirNodes)
{
    standardTree();
    Prompt::Recorder prompts;
    clsQuestionLibrary lib;
    QSignalSpy states(&lib, &RecordBase::DataChangeState);

    newRecord(lib, QString(), QStringLiteral("物理"));
    // The list is given without its leading comma and is stored with one, as ",3,10".
    lib.setContainQuestionType(QStringLiteral("3,10"));
    ASSERT_TRUE(lib.ValidateData().ok);
    ASSERT_TRUE(lib.SaveRecord());
    EXPECT_FALSE(lib.g_blnNewRecord);
    EXPECT_EQ(lib.libraryNo(), QStringLiteral("0007"));
    // row() yields level, parent, root and type list. A top-level library is its own root, which
    // can be filled in only once its number is assigned.
    EXPECT_EQ(row("0007"), QStringLiteral("2|0|0007|,3,10"));
    // The test sets no builder, so the stored one comes with the new record.
    EXPECT_EQ(scalar("SELECT Builder FROM t_QuestionLibrary WHERE QuestionLibraryNo = '0007'").toString(), "000002");
    EXPECT_EQ(nodeParentKey("Library_0007_2"), QStringLiteral("Root_Library_1"));
    // Node keys end in the node's level, and type nodes sit one below their library: 2 + 1 = 3.
    // The expected keys are in text order, which puts type 10 before type 3.
    EXPECT_EQ(childKeys("Library_0007_2"), QStringList({"QuestionType_0007_10_3", "QuestionType_0007_3_3"}));
    EXPECT_EQ(states.last().at(0).toString(), QStringLiteral("DataStateModify"));

    newRecord(lib, QStringLiteral("0007"), QStringLiteral("力学"));
    ASSERT_TRUE(lib.SaveRecord());
    EXPECT_EQ(row("0008"), QStringLiteral("3|0007|0007|,"));
    EXPECT_EQ(nodeParentKey("Library_0008_3"), QStringLiteral("Library_0007_2"));
    EXPECT_TRUE(childKeys("Library_0008_3").isEmpty());

    // The parent is named by the text saved just before, so the lookup has to see libraries added
    // through this same record.
    newRecord(lib, QStringLiteral("力学"), QStringLiteral("静力学"));
    lib.setContainQuestionType(QStringLiteral(",10"));
    ASSERT_TRUE(lib.SaveRecord());
    EXPECT_EQ(row("0009"), QStringLiteral("4|0008|0007|,10"));
    EXPECT_EQ(childKeys("Library_0009_4"), QStringList({"QuestionType_0009_10_5"}));
    EXPECT_TRUE(prompts.requests().isEmpty());

    // A second save of the same record updates it.
    lib.setRemark(QStringLiteral("改过"));
    ASSERT_TRUE(lib.SaveRecord());
    // Six libraries plus the three inserted make nine; a repeated insert would make ten.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_QuestionLibrary").toInt(), 9);
}

TEST_P(QuestionLibraryTest, ValidationStopsAtTheFirstFailingStepAndNamesItsField)
{
    standardTree();
    // An empty text marks the case that must pass; otherwise it is the exact warning, with control
    // as the field to blame.
    struct Case {
        const char *name;
        std::function<void(clsQuestionLibrary &)> arrange;
        QString text;
        QString control;
    };
    // Each change is made to a freshly opened 0003. A name of blanks counts as empty, and 0004 is
    // refused as parent because it lies below 0003. The parent box and the parent value are
    // separate inputs that end in the same warning.
    const Case cases[] = {
        {"box names no library", [](clsQuestionLibrary &l) { l.setParentBoxText(QStringLiteral("没有")); },
         QStringLiteral("所属题库不存在!"), QStringLiteral("txtParentNode")},
        {"empty name", [](clsQuestionLibrary &l) { l.setLibraryName(QStringLiteral("  ")); },
         QStringLiteral("题库名称不能为空!"), QStringLiteral("txtLibraryName")},
        {"parent not found", [](clsQuestionLibrary &l) { l.setParentNode(QStringLiteral("没有")); },
         QStringLiteral("所属题库不存在!"), QStringLiteral("txtParentNode")},
        {"itself", [](clsQuestionLibrary &l) { l.setParentNode(QStringLiteral("0003")); },
         QStringLiteral("不可以将自己作为所属题库!"), QStringLiteral("txtParentNode")},
        {"own descendant", [](clsQuestionLibrary &l) { l.setParentNode(QStringLiteral("0004")); },
         QStringLiteral("不可以将当前题库的子题库作为所属题库!"), QStringLiteral("txtParentNode")},
        {"no builder", [](clsQuestionLibrary &l) { l.setBuilderName(QString()); },
         QStringLiteral("建题者不能为空!"), QStringLiteral("txtBuilder")},
        {"unknown builder", [](clsQuestionLibrary &l) { l.setBuilderName(QStringLiteral("nobody")); },
         QStringLiteral("建题者不存在!"), QStringLiteral("txtBuilder")},
        {"all well", [](clsQuestionLibrary &l) { l.setParentNode(QStringLiteral("0002")); }, QString(), QString()},
    };
    for (const Case &c : cases) {
        // A new recorder and record for each case keep one case's prompts and edits out of the
        // next.
        Prompt::Recorder prompts;
        clsQuestionLibrary lib;
        openRow(lib, "0003");
        c.arrange(lib);
        const RecordBase::Validation v = lib.ValidateData();
        EXPECT_EQ(v.ok, c.text.isEmpty()) << c.name;
        EXPECT_EQ(v.control, c.control) << c.name;
        if (c.text.isEmpty()) {
            EXPECT_TRUE(prompts.requests().isEmpty()) << c.name;
            continue;
        }
        // Exactly one prompt shows that no later step ran after the failing one. The check is
        // fatal because at(0) needs an entry.
        ASSERT_EQ(prompts.requests().size(), 1) << c.name;
        EXPECT_EQ(prompts.requests().at(0).text, c.text) << c.name;
        EXPECT_EQ(prompts.requests().at(0).title, QStringLiteral("系统警告")) << c.name;
        EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Critical) << c.name;
    }
}

TEST_P(QuestionLibraryTest, MovingALibraryBringsItsWholeSubtreeInLine)
{
    standardTree();
    Prompt::Recorder prompts;
    // Type nodes of the library below the moved one.
    NavigationTree::AddNavigationNode(QStringLiteral("QuestionType"), QStringLiteral("Library_0004_4"),
                                      QStringLiteral("QuestionType_0004_4_5"), QStringLiteral("填空题"));
    clsQuestionLibrary lib;
    openRow(lib, "0003");

    // 代数 becomes a top-level library: itself and 方程 one level up, both rooted at 代数.
    lib.setParentNode(QString());
    ASSERT_TRUE(lib.ValidateData().ok);
    ASSERT_TRUE(lib.SaveRecord());
    // 0003 goes from level 3 to 2 and becomes its own root. For 0004 the parent stays 0003, but
    // its level drops from 4 to 3 and its root changes from 0001 to 0003.
    EXPECT_EQ(row("0003"), QStringLiteral("2|0|0003|,2"));
    EXPECT_EQ(row("0004"), QStringLiteral("3|0003|0003|,4"));
    EXPECT_EQ(nodeParentKey("Library_0003_2"), QStringLiteral("Root_Library_1"));
    EXPECT_EQ(nodeParentKey("Library_0004_3"), QStringLiteral("Library_0003_2"));
    // Since keys carry the level, a move renames nodes as well: the type node added above as ..._5
    // must now end in _4.
    EXPECT_EQ(childKeys("Library_0004_3"), QStringList({"QuestionType_0004_4_4"}));
    EXPECT_EQ(childKeys("Library_0003_2"), QStringList({"Library_0004_3", "QuestionType_0003_2_3"}));

    // Then under 语文, by name.
    lib.setParentNode(QStringLiteral("语文"));
    // The second move starts from the values of the first save, without reopening the record. Both
    // levels go up by one again and both roots become 0002.
    ASSERT_TRUE(lib.SaveRecord());
    EXPECT_EQ(row("0003"), QStringLiteral("3|0002|0002|,2"));
    EXPECT_EQ(row("0004"), QStringLiteral("4|0003|0002|,4"));
    EXPECT_EQ(nodeParentKey("Library_0003_3"), QStringLiteral("Library_0002_2"));
    EXPECT_EQ(nodeParentKey("Library_0004_4"), QStringLiteral("Library_0003_3"));

    // The list shows the moved rows as stored: saving 方程 from it keeps its new place.
    RowSet *rs = lib.rowSet();
    // DataSource() is not called again here, so the rows must already carry the moved values. A
    // row left from before would write an old level or root back on the save below.
    rs->setCurrentRow(rs->findRow(QStringLiteral("QuestionLibraryNo = '0004'")));
    lib.g_blnNewRecord = false;
    lib.ReadRecord();
    EXPECT_EQ(lib.Level(), 4);
    lib.setRemark(QStringLiteral("备注"));
    ASSERT_TRUE(lib.SaveRecord());
    EXPECT_EQ(row("0004"), QStringLiteral("4|0003|0002|,4"));
    EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_P(QuestionLibraryTest, TypeListIsComparedByWholeItems)
{
    standardTree();
    clsQuestionLibrary lib;
    openRow(lib, "0001");   // ",1,10"
    QList<int> ticked;
    for (const clsQuestionLibrary::TypeItem &t : lib.FillQuestionType())
        if (t.contained)
            ticked << t.no;
    EXPECT_EQ(ticked, (QList<int>{1, 10}));
    // The list offers all ten types, ticked or not; only the contained flag differs.
    EXPECT_EQ(lib.FillQuestionType().size(), 10);

    // A drawing question (type 10) counts for type 10 only.
    question(QStringLiteral("t_WebConstructQuestion"), "0001");
    EXPECT_TRUE(lib.IsQuestionTypeHasQuestion(10));
    EXPECT_FALSE(lib.IsQuestionTypeHasQuestion(1));
    EXPECT_FALSE(lib.IsQuestionTypeHasQuestion(11));
    // A type whose table name in the data is not one of the ten is never queried.
    exec("UPDATE t_QuestionType SET TableName = 't_User' WHERE QuestionTypeNo = '10'");
    // The same record answered true for type 10 above, so the table name is taken from the data
    // anew on each call.
    EXPECT_FALSE(lib.IsQuestionTypeHasQuestion(10));

    // No type ticked: stored as ",", no type nodes.
    lib.setContainQuestionType(QString());
    ASSERT_TRUE(lib.SaveRecord());
    EXPECT_EQ(row("0001"), QStringLiteral("2|0|0001|,"));
    // Clearing the types leaves the child library's node in place.
    EXPECT_EQ(childKeys("Library_0001_2"), QStringList({"Library_0003_3"}));
    // A save makes the stored values the new basis for comparison, and an empty list counts the
    // same as the stored ",".
    EXPECT_FALSE(lib.DataIsChanged());
}

TEST_P(QuestionLibraryTest, DeleteRefusesLibrariesWithChildrenOrQuestions)
{
    standardTree();
    question(QStringLiteral("t_WebConstructQuestion"), "0002");
    // answer is the reply waiting for the prompt. An empty refusal means the user is asked to
    // confirm instead of being turned away.
    struct Case {
        const char *no;
        const char *key;
        int answer;
        QString refusal;
        bool deleted;
    };
    // The cases share one tree, so the real delete comes last, after the same library has survived
    // a No. The refused ones are given Yes to show that the reply cannot override a refusal.
    const Case cases[] = {
        {"0003", "Library_0003_3", Prompt::Yes, QStringLiteral("该题库包含有子题库,请删除子题库后,才能删除该题库!"), false},
        {"0002", "Library_0002_2", Prompt::Yes, QStringLiteral("该题库下已经包含有试题，如果要删除该题库请先删除该题库下的所有试题!"), false},
        {"0004", "Library_0004_4", Prompt::No, QString(), false},
        {"0004", "Library_0004_4", Prompt::Yes, QString(), true},
    };
    for (const Case &c : cases) {
        Prompt::Recorder prompts;
        prompts.answer(c.answer);
        clsQuestionLibrary lib;
        openRow(lib, c.no);
        // The spy starts after openRow(), so signals from loading the list are not counted.
        QSignalSpy counts(&lib, &RecordBase::RecordCountChange);
        EXPECT_EQ(lib.DeleteRecord(), c.deleted) << c.no;
        // One prompt in every case: a refusal is shown without a confirmation question before it.
        ASSERT_EQ(prompts.requests().size(), 1) << c.no;
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(prompts.requests().at(0).text, c.refusal) << c.no;
            EXPECT_EQ(prompts.requests().at(0).title, QStringLiteral("系统警告")) << c.no;
            EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Warning) << c.no;
        } else {
            EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Question) << c.no;
            EXPECT_EQ(prompts.requests().at(0).title, QStringLiteral("警告")) << c.no;
        }
        EXPECT_EQ(row(c.no) == QLatin1String("<none>"), c.deleted) << c.no;
        // Row and tree node must go together or stay together.
        EXPECT_EQ(NavigationTree::findNode(m_tree.get(), QLatin1String(c.key)) == nullptr, c.deleted) << c.no;
        if (c.deleted) {
            ASSERT_FALSE(counts.isEmpty());
            // Six libraries less the deleted one.
            EXPECT_EQ(counts.last().at(0).toInt(), 5);
        }
    }
}

TEST_P(QuestionLibraryTest, FailedInsertStaysNewAndTheNextSaveInsertsOnce)
{
    standardTree();
    Prompt::Recorder prompts;
    clsQuestionLibrary lib;
    // The 60-character name is what makes the insert fail; below, a shorter name alone lets the
    // same record through.
    newRecord(lib, QStringLiteral("0001"), QString(60, QChar(u'长')));
    EXPECT_FALSE(lib.SaveRecord());
    EXPECT_TRUE(lib.g_blnNewRecord);
    EXPECT_FALSE(prompts.requests().isEmpty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_QuestionLibrary").toInt(), 6);
    // The failed row must not stay behind in the list either, so table and list both still count
    // six.
    EXPECT_EQ(lib.recordCount(), 6);

    lib.setLibraryName(QStringLiteral("短名"));
    ASSERT_TRUE(lib.SaveRecord());
    // The first of these two saves inserts and clears the new flag; the second must then update,
    // leaving one row with that name.
    ASSERT_TRUE(lib.SaveRecord());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_QuestionLibrary WHERE QuestionLibraryName = '短名'").toInt(), 1);
    EXPECT_EQ(row(lib.libraryNo().toLatin1().constData()), QStringLiteral("3|0001|0001|,"));
}

TEST_P(QuestionLibraryTest, ChangeTestSeesEveryEditableValueAndNotTheProposal)
{
    standardTree();
    clsQuestionLibrary lib;
    newRecord(lib, QStringLiteral("0001"), QString());
    EXPECT_FALSE(lib.DataIsChanged());
    lib.setLibraryName(QStringLiteral("新"));
    EXPECT_TRUE(lib.DataIsChanged());

    openRow(lib, "0003");
    EXPECT_FALSE(lib.DataIsChanged());
    // Setting the parent it already has is no change.
    lib.setParentNode(QStringLiteral("0001"));
    EXPECT_FALSE(lib.DataIsChanged());
    // "2" and the stored ",2" are the same list, so the comparison must not be on the raw text.
    lib.setContainQuestionType(QStringLiteral("2"));
    EXPECT_FALSE(lib.DataIsChanged());
    lib.setContainQuestionType(QStringLiteral("2,3"));
    EXPECT_TRUE(lib.DataIsChanged());
    // The types are put back first, so that the builder alone accounts for the change seen below.
    lib.setContainQuestionType(QStringLiteral(",2"));
    lib.setBuilderName(QStringLiteral("li"));
    EXPECT_EQ(lib.Builder(), QStringLiteral("000003"));
    EXPECT_TRUE(lib.DataIsChanged());
    // resolveBuilder() accepts a number or a name in any case and returns the name as stored, or
    // an empty string for an unknown user.
    EXPECT_EQ(lib.resolveBuilder(QStringLiteral("000003")), QStringLiteral("li"));
    EXPECT_EQ(lib.resolveBuilder(QStringLiteral("LI")), QStringLiteral("li"));
    EXPECT_EQ(lib.resolveBuilder(QStringLiteral("nobody")), QString());
}

TEST_P(QuestionLibraryTest, PickerRowsPutEveryParentBeforeItsChildren)
{
    standardTree();
    library("0007", QStringLiteral("无父"), 3, "", "");   // no parent: not offered
    const QList<clsQuestionLibrary::LibraryNode> nodes = clsQuestionLibrary::GetLibraryName();
    QStringList order;
    for (const auto &n : nodes)
        order << n.no;
    // The order runs level by level, not branch by branch: 0003 comes after 0006 rather than
    // straight after its parent 0001.
    EXPECT_EQ(order, QStringList({"0001", "0002", "0005", "0006", "0003", "0004"}));
    EXPECT_EQ(nodes.at(4).parent, QStringLiteral("0001"));
    EXPECT_EQ(nodes.at(5).level, 4);
}

TEST_P(QuestionLibraryTest, TreeUpkeepFailingAfterTheCommitLeavesTheLibrarySavedOnce)
{
    standardTree();
    Prompt::Recorder prompts;
    // The first procedure is replaced by one that throws, so the tree step fails while the library
    // row itself is stored normally.
    NavigationUpkeep::install({[](const QString &, const QString &, const QString &, const QString &) -> bool {
                                   throw DbError(DbError::Other, QStringLiteral("tree"), QStringLiteral("树坏了"));
                               },
                               {}, {}, {}});
    clsQuestionLibrary lib;
    newRecord(lib, QStringLiteral("0002"), QStringLiteral("古文"));
    // The save still reports success and clears the new flag, because the row exists by then.
    // Reporting failure would lead the next save to insert 古文 a second time.
    EXPECT_TRUE(lib.SaveRecord());
    EXPECT_FALSE(lib.g_blnNewRecord);
    EXPECT_EQ(prompts.texts(), QStringList({QStringLiteral("树坏了")}));
    lib.setRemark(QStringLiteral("再存"));
    EXPECT_TRUE(lib.SaveRecord());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_QuestionLibrary WHERE QuestionLibraryName = '古文'").toInt(), 1);
    // The installed procedures outlast the record. The checks above are non-fatal, so this line is
    // reached even when one of them fails.
    NavigationTree::setCurrent(m_tree.get());   // the tree's own procedures again
}

// Parameterised tests run only once instantiated; this runs each of them on both engines.
QUORIN_BOTH_ENGINES(QuestionLibraryTest);

} // namespace
