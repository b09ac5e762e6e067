// The lookup dialog over both engines: search boxes, category filter, single and multiple choice,
// cancel.
#include "CodePage.h"
#include "DbError.h"
#include "Prompt.h"
#include "Schema.h"
#include "ModalWindows.h"
#include "TestDatabase.h"
#include "clsSelectObject.h"
#include "frmSelectObject.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

const QString kPoints = QStringLiteral("SELECT KnowledgeNo, KnowledgeName, Kind FROM t_Knowledge WHERE KnowledgeNo LIKE ? "
                                       "ORDER BY KnowledgeNo");

class SelectObjectTest : public EngineTest {
protected:
    void SetUp() override
    {
        Schema::registerModule(
            "lookup-test", 100,
            {{"t_Knowledge",
              "CREATE TABLE t_Knowledge (KnowledgeNo {VARCHAR(20)} NOT NULL PRIMARY KEY, "
              "KnowledgeName {VARCHAR(50)}, Kind {VARCHAR(100)})",
              {},
              {}}});
        EngineTest::SetUp();
        clsConnection &c = database().connection();
        ASSERT_EQ(c.OpenConnection(), "");
        const QList<QVariantList> rows = {
            {"K1001", QStringLiteral("代数基础"), QStringLiteral("代数|几何")},
            {"K1002", QStringLiteral("几何入门"), QStringLiteral("几何")},
            {"K2010", QStringLiteral("Algebra II"), QStringLiteral("代数|")},
            {"K3001", QStringLiteral("统计初步"), QStringLiteral("高等代数")},
            {"K3002", QStringLiteral("概率"), QVariant()},
            {"K4001", QStringLiteral("引号"), QStringLiteral("O'Neil")}};
        for (const QVariantList &r : rows)
            c.ExcuteSQLString("INSERT INTO t_Knowledge (KnowledgeNo, KnowledgeName, Kind) VALUES (?, ?, ?)", r);
        c.CloseConnection();
    }

    static QTableView *grid(QWidget *w) { return w->findChild<QTableView *>("tdbGrid"); }
    static int current(frmSelectObject &d) { return d.rows()->currentRow(); }
    static QStringList names(frmSelectObject &d)
    {
        QStringList out;
        for (int r = 0; r < d.rows()->recordCount(); ++r)
            out << d.rows()->valueAt(r, 1).toString();
        return out;
    }

    CodePage::Pin m_page{936};
    Prompt::Recorder m_prompts;
};

TEST_P(SelectObjectTest, SearchBoxesMoveTheRowAndEnterChoosesIt)
{
    frmSelectObject dialog;
    dialog.g_DataSource(kPoints, {"K%"});
    ASSERT_EQ(dialog.rows()->recordCount(), 6);
    EXPECT_EQ(dialog.findChild<QPushButton *>("cmdSelect")->text(), "选择[&S]");
    whenModal([&](QWidget *) {
        QLineEdit *txt1 = dialog.searchBox(0);
        QLineEdit *txt2 = dialog.searchBox(1);
        QTest::keyClicks(txt1, "010");               // the middle of a number
        EXPECT_EQ(current(dialog), 2);
        txt1->setText("zzz");                        // nothing matches: the row stays
        EXPECT_EQ(current(dialog), 2);
        txt2->setText("几何");                        // the second column only
        EXPECT_EQ(current(dialog), 1);
        txt2->setText("K3");                          // a number is not searched by the second box
        EXPECT_EQ(current(dialog), 1);
        txt2->setText("ALGEBRA");                     // letter case does not count
        EXPECT_EQ(current(dialog), 2);
        // Arrow keys: Left at the start of Txt2 goes to Txt1, Right at its end back, Up to the
        // grid; Down on the grid's last row to Txt1.
        txt2->setFocus();
        txt2->setCursorPosition(0);
        QTest::keyClick(txt2, Qt::Key_Left);
        EXPECT_EQ(QApplication::focusWidget(), txt1);
        txt1->setCursorPosition(txt1->text().size());
        QTest::keyClick(txt1, Qt::Key_Right);
        EXPECT_EQ(QApplication::focusWidget(), txt2);
        QTest::keyClick(txt2, Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), grid(&dialog));
        dialog.rows()->setCurrentRow(5);
        QTest::keyClick(grid(&dialog), Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), txt1);
        txt2->setText("algebra ii");
        EXPECT_EQ(current(dialog), 2);
        grid(&dialog)->setFocus();
        QTest::keyClick(grid(&dialog), Qt::Key_Return);
    }, true);
    dialog.exec();
    EXPECT_EQ(dialog.g_strReturn, "Algebra II");

    // A second showing starts empty: closing it with the close box hands back nothing.
    whenModal([&](QWidget *) {
        EXPECT_EQ(dialog.g_strReturn, "");
        dialog.close();
    }, true);
    dialog.exec();
    EXPECT_EQ(dialog.g_strReturn, "");
    EXPECT_TRUE(m_prompts.requests().isEmpty()) << m_prompts.texts().join("; ").toStdString();
}

// Headings come from the catalogue by field name, in the workstation's script; a field the
// catalogue does not know keeps its name.
TEST_P(SelectObjectTest, HeadingsFollowTheWorkstationsScript)
{
    struct Case {
        int page;
        QStringList headings;
        QString select;
    };
    const Case cases[] = {{936, {"知识点编号", "知识点名称", "类别", "Extra"}, "选择[&S]"},
                          {950, {"知識點編號", "知識點名稱", "類別", "Extra"}, "選擇[&S]"}};
    for (const Case &c : cases) {
        CodePage::Pin page(c.page);
        frmSelectObject dialog;
        dialog.g_DataSource("SELECT KnowledgeNo, KnowledgeName, Kind, 1 AS \"Extra\" FROM t_Knowledge");
        QStringList shown;
        for (int i = 0; i < 4; ++i)
            shown << grid(&dialog)->model()->headerData(i, Qt::Horizontal).toString();
        EXPECT_EQ(shown, c.headings) << c.page;
        EXPECT_EQ(dialog.findChild<QPushButton *>("cmdSelect")->text(), c.select) << c.page;
    }
}

TEST_P(SelectObjectTest, CancelAndHeaderDoubleClickChooseNothing)
{
    frmSelectObject dialog;
    dialog.g_DataSource(kPoints, {"K1%"});
    whenModal([&](QWidget *) {
        dialog.searchBox(1)->setText("入门");
        EXPECT_EQ(current(dialog), 1);
        QTest::keyClick(grid(&dialog), Qt::Key_Escape);
    }, true);
    dialog.exec();
    EXPECT_EQ(dialog.g_strReturn, "");

    whenModal([&](QWidget *) {
        QTableView *view = grid(&dialog);
        QHeaderView *header = view->horizontalHeader();
        const QPoint heading(header->sectionViewportPosition(1) + 5, header->height() / 2);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, heading);
        EXPECT_TRUE(dialog.isVisible());
        const QPoint cell = view->visualRect(view->model()->index(1, 1)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
    }, true);
    dialog.exec();
    EXPECT_EQ(dialog.g_strReturn, "几何入门");
}

// Categories are listed once each in the order they first occur; choosing one fetches the rows
// of that category with the category bound as a value.
TEST_P(SelectObjectTest, CategoryBoxFiltersTheRows)
{
    frmSelectObject dialog;
    dialog.setKindTable("t_Knowledge");
    dialog.g_DataSource(kPoints, {"K%"});
    dialog.GetKindList();
    QComboBox *kinds = dialog.kindBox();
    QStringList entries;
    for (int i = 0; i < kinds->count(); ++i)
        entries << kinds->itemText(i);
    EXPECT_EQ(entries, QStringList({"代数", "几何", "", "高等代数", "O'Neil"}));
    // The first category is chosen at once; a longer name ending with it is another category.
    EXPECT_EQ(names(dialog), QStringList({"代数基础", "Algebra II"}));

    whenModal([&](QWidget *) {
        kinds->setFocus();
        QTest::keyClick(kinds, Qt::Key_Down);        // 几何
        EXPECT_EQ(names(dialog), QStringList({"代数基础", "几何入门"}));
        QTest::keyClick(kinds, Qt::Key_Down);        // the empty category changes nothing
        EXPECT_EQ(names(dialog), QStringList({"代数基础", "几何入门"}));
        kinds->setCurrentIndex(4);
        emit kinds->activated(4);                     // a quote in the category is only a value
        EXPECT_EQ(names(dialog), QStringList({"引号"}));
        dialog.Choose();
    }, true);
    dialog.exec();
    EXPECT_EQ(dialog.g_strReturn, "引号");
    EXPECT_TRUE(m_prompts.requests().isEmpty()) << m_prompts.texts().join("; ").toStdString();
}

// The headings are the catalogue's for the lookup, in the workstation's script, and stay when
// the category box fetches the rows again.
TEST_P(SelectObjectTest, HeadingsComeFromTheCatalogueInTheWorkstationsScript)
{
    CodePage::Pin traditional(950);
    frmSelectObject dialog;
    const auto headings = [&dialog] {
        QStringList found;
        const QAbstractItemModel *model = grid(&dialog)->model();
        for (int c = 0; c < model->columnCount(); ++c)
            found << model->headerData(c, Qt::Horizontal).toString();
        return found;
    };
    dialog.setKindTable("t_Knowledge");
    dialog.g_DataSource(clsSelectObject::catalogueLookup("t_Knowledge"));
    ASSERT_EQ(dialog.rows()->recordCount(), 6);
    const QStringList traditionalHeadings = {u"知識點編號"_qs, u"知識點名稱"_qs, u"類別"_qs};
    EXPECT_EQ(headings(), traditionalHeadings);
    dialog.GetKindList();
    EXPECT_EQ(names(dialog), QStringList({"代数基础", "Algebra II"}));
    EXPECT_EQ(headings(), traditionalHeadings);
    EXPECT_TRUE(m_prompts.requests().isEmpty()) << m_prompts.texts().join("; ").toStdString();
}

TEST_P(SelectObjectTest, MultipleChoiceGivesTheTickedValuesInRowOrder)
{
    const QString sql = QStringLiteral("SELECT 0 AS \"选择\", KnowledgeName AS \"知识点名称\" FROM t_Knowledge "
                                       "WHERE KnowledgeNo <> ? ORDER BY KnowledgeNo");
    frmSelectObject dialog;
    dialog.g_MultiSelect = true;
    dialog.g_DataSource(sql, {"K4001"});
    whenModal([&](QWidget *) {
        QTableView *view = grid(&dialog);
        for (int row : {3, 1}) {                      // rows 2 and 4, ticked out of order
            view->setCurrentIndex(view->model()->index(row, 0));
            QTest::keyClick(view, Qt::Key_Space);
        }
        EXPECT_EQ(view->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        dialog.findChild<QPushButton *>("cmdSelect")->click();
    }, true);
    dialog.exec();
    EXPECT_EQ(dialog.g_strReturn, "几何入门,统计初步");
    EXPECT_FALSE(dialog.g_MultiSelect);               // held for that one showing

    dialog.g_MultiSelect = true;
    dialog.g_DataSource(sql, {"K4001"});
    whenModal([&](QWidget *) { dialog.Choose(); }, true);
    dialog.exec();
    EXPECT_EQ(dialog.g_strReturn, "");                // nothing ticked
}

TEST_P(SelectObjectTest, AFailingQueryReachesTheCaller)
{
    frmSelectObject dialog;
    EXPECT_THROW(dialog.g_DataSource("SELECT NoSuchColumn FROM t_Knowledge WHERE KnowledgeNo = ?", {"x"}), DbError);
    // The rows of a category that cannot be read stay as they were, and the error is shown.
    dialog.g_DataSource(kPoints, {"K1%"});
    dialog.setKindTable("t_Ability");                 // a table this database lacks
    dialog.GetKindList();
    EXPECT_EQ(names(dialog), QStringList({"代数基础", "几何入门"}));
    ASSERT_EQ(m_prompts.requests().size(), 1);
    EXPECT_TRUE(m_prompts.requests().at(0).title.endsWith(".cboKind_Click()"));
}

QUORIN_BOTH_ENGINES(SelectObjectTest);

// Search and tick rules on rows made in memory.
TEST(SelectObjectRows, SearchFindsTheFirstRowHoldingTheText)
{
    RowSet rs;
    rs.appendField("No");
    rs.appendField("Name");
    rs.open();
    rs.appendLoadedRow({" 12 ", "Alpha"});
    rs.appendLoadedRow({"123", "beta"});
    rs.appendLoadedRow({QVariant(), "ALPHABET"});
    rs.finishLoad();
    EXPECT_EQ(clsSelectObject::findRow(rs, 0, "12"), 0);
    EXPECT_EQ(clsSelectObject::findRow(rs, 0, "23"), 1);
    EXPECT_EQ(clsSelectObject::findRow(rs, 1, "bet"), 1);
    EXPECT_EQ(clsSelectObject::findRow(rs, 1, "ABE"), 2);
    EXPECT_EQ(clsSelectObject::findRow(rs, 1, "  "), -1);
    EXPECT_EQ(clsSelectObject::findRow(rs, 1, "gamma"), -1);
    for (const auto &[value, ticked] : std::vector<std::pair<QVariant, bool>>{
             {0, false}, {1, true}, {-1, true}, {QVariant(), false}, {"0", false}, {"1", true}, {true, true},
             {false, false}, {"False", false}})
        EXPECT_EQ(clsSelectObject::isTicked(value), ticked) << value.toString().toStdString();
}

} // namespace
