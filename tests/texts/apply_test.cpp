// Routines that write texts into windows: small synthetic windows named like the real ones.
#include "modLanguage.h"

#include "CodePage.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

using namespace modLanguage;

// Stands in for the button-tab header control: a widget whose caption is its "Caption" property.
class FakeButtonTab : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
public:
    using QWidget::QWidget;
    QString caption() const { return m_caption; }
    // The routines under test cannot know this class, so they can reach the caption only by its
    // property name through the meta-object.
    void setCaption(const QString &c) { m_caption = c; }
private:
    // Differs from each caption the tests expect, so a header that was not written can still be
    // recognised by this value.
    QString m_caption = "Placeholder";
};

namespace {

// Serves as the "untouched" marker: a control that still shows it after a routine ran was not
// written.
const QString kDesign = "Design";

// A window with labels, buttons or other controls carrying the design-time text "Design".
template <typename Control = QLabel>
std::unique_ptr<QWidget> window(const QString &name, const QStringList &controls)
{
    // Each control gets this widget as its parent, so the returned pointer owns the whole window
    // and the tests never delete controls themselves.
    auto w = std::make_unique<QWidget>();
    w->setObjectName(name);
    for (const QString &c : controls) {
        Control *control;
        // QComboBox has no constructor taking a text, so the choice must be made at compile time.
        // Combo boxes therefore start empty instead of showing the design text.
        if constexpr (std::is_same_v<Control, QComboBox>)
            control = new QComboBox(w.get());
        else
            control = new Control(kDesign, w.get());
        control->setObjectName(c);
    }
    return w;
}

// Searches at any depth, but only among controls of the given type. An absent control gives
// "<missing>", which equals neither the design text nor an expected one, so the check fails
// readably instead of dereferencing null.
template <typename Control = QLabel>
QString text(QWidget *w, const QString &name)
{
    auto *c = w->findChild<Control *>(name);
    return c ? c->text() : QString("<missing>");
}

// ---------------------------------------------------------------- main window

const QStringList kMenus[] = {
    {"mnuUserManage", "mnuUserManageUser", "mnuUserManageNewUser", "mnuUserManageModifyUser",
     "mnuUserManageDeleteUser", "mnuUserManageQueryUser", "mnuUserManageImportUser", "mnuUserManageExportUser",
     "mnuUserManageUserProperty", "mnuUserManageUserGroup", "mnuUserManageNewUserGroup",
     "mnuUserManageModifyUserGroup", "mnuUserManageDeleteUserGroup", "mnuUserManageQueryUserGroup",
     "mnuUserManageImportUserGroup", "mnuUserManageExportUserGroup", "mnuUserManageGroupProperty",
     "mnuUserManageRightManage", "mnuUserManageRefresh"},
    {"mnuLibraryManage", "mnuLibraryManageQuestionLibrary", "mnuLibraryManageNewQuestionLibrary",
     "mnuLibraryManageModifyQuestionLibrary", "mnuLibraryManageDeleteQuestionLibrary",
     "mnuLibraryManageQueryQuestionLibrary", "mnuLibraryManageImportQuestionLibrary",
     "mnuLibraryManageExportQuestionLibrary", "mnuLibraryManageQuestionLibraryProperty",
     "mnuLibraryManageQuestion", "mnuLibraryManageNewQuestion", "mnuLibraryManageModifyQuestion",
     "mnuLibraryManageDeleteQuestion", "mnuLibraryManageQueryQuestion", "mnuLibraryManageImportQuestion",
     "mnuLibraryManageExportQuestion", "mnuLibraryManageQuestionProperty", "mnuLibraryManageQuestionType",
     "mnuLibraryManageKnowledge", "mnuLibraryManageAbility", "mnuLibraryManageRefresh"},
    {"mnuTestPaper", "mnuTestPaperTestPaperManage", "mnuTestPaperNew", "mnuTestPaperModify", "mnuTestPaperDelete",
     "mnuTestPaperQuery", "mnuTestPaperImport", "mnuTestPaperExport", "mnuTestPaperTestPaperProperty",
     "mnuTestPaperNewHomework", "mnuTestPaperModifyHomework", "mnuTestPaperDeleteHomework",
     "mnuTestPaperQueryHomework", "mnuTestPaperImportHomework", "mnuTestPaperExportHomework",
     "mnuTestPaperHomeworkProperty", "mnuTestPaperNewExercise", "mnuTestPaperModifyExercise",
     "mnuTestPaperDeleteExercise", "mnuTestPaperQueryExercise", "mnuTestPaperImportExercise",
     "mnuTestPaperExportExercise", "mnuTestPaperExerciseProperty", "mnuTestPaperPrint", "mnuTestPaperPreview",
     "mnuTestPaperRefresh"},
    {"mnuExam", "mnuExamExamManage", "mnuExamNewExam", "mnuExamModifyExam", "mnuExamDeleteExam",
     "mnuExamQueryExam", "mnuExamImportExam", "mnuExamExportExam", "mnuExamExamProperty", "mnuExamWebExamine",
     "mnuExamExamMonitor", "mnuExamAnswerGrade", "mnuExamAnswerAnalyse", "mnuExamRefresh"},
    {"mnuSystem", "mnuSystemPhrase", "mnuSystemBackup", "mnuSystemExport", "mnuSystemImport",
     "mnuSystemDataSourceConfig"},
    {"mnuWindow", "mnuWindowTileHorizontal", "mnuWindowTileVertical", "mnuWindowCascade", "mnuWindowArrangeIcons"},
    {"mnuHelp", "mnuHelpManual", "mnuHelpAbout"},
};

// A main window with the menus, toolbar, button-tab headers and panel labels that the main window
// routines look up by object name. The QMainWindow owns all of them; the pointers kept beside it
// are only for reading the results back.
struct MainWindow {
    QMainWindow window;
    QList<QObject *> items;   // menus and their actions
    QToolBar *toolbar = nullptr;

    MainWindow()
    {
        window.setObjectName("MDIMainForm");
        // The first name of each row becomes the menu and the others its actions, so items keeps
        // the order in which the rows list them.
        for (const QStringList &menuNames : kMenus) {
            QMenu *menu = window.menuBar()->addMenu(kDesign);
            menu->setObjectName(menuNames.first());
            items << menu;
            for (int i = 1; i < menuNames.size(); ++i) {
                QAction *a = menu->addAction(kDesign);
                a->setObjectName(menuNames.at(i));
                items << a;
                // Puts an unnamed action among the named ones after the third action. The help
                // menu has only two actions and so gets no separator.
                if (i == 3)
                    menu->addSeparator();  // separators are left alone
            }
        }
        // Parented to the window without any layout; the routines need only the names, not a
        // visible arrangement.
        for (const char *name : {"ctrlNavigationTop", "ctrlHelpTop"})
            (new FakeButtonTab(&window))->setObjectName(name);
        for (const char *name : {"lblNavigationButton", "lblHelpButton", "lblToolbarButton", "lblExit"})
            (new QLabel(kDesign, &window))->setObjectName(name);
        toolbar = window.addToolBar("Toolbar");
        toolbar->setObjectName("Toolbar");
        // The order matters to the tests, which read buttons by position: index 4 is NewExam and
        // index 6 is Monitor.
        for (const char *key : {"NewUser", "NewUserGroup", "NewLibrary", "NewQuestion", "NewExam", "WebExamine",
                                "Monitor", "Config", "Help", "Quit"})
            toolbar->addAction(kDesign)->setObjectName(key);
    }

    // Accepts only what the constructor puts into items. Whatever is not a menu is taken to be an
    // action, and that second cast is not checked.
    static QString caption(QObject *o)
    {
        if (auto *m = qobject_cast<QMenu *>(o))
            return m->title();
        return qobject_cast<QAction *>(o)->text();
    }
    // Looks a caption up by object name in items, so it must not be used once one of the stored
    // objects has been deleted.
    QString caption(const QString &name) const
    {
        for (QObject *o : items)
            if (o->objectName() == name)
                return caption(o);
        return "<missing>";
    }

    // Runs the main window routines one after another. An ElementNotFound thrown by one of them
    // skips the rest. The status bar is not part of this window and has its own test.
    void applyAll()
    {
        ApplyMainMenuTexts(&window);
        ApplyNavigationPanelText(&window);
        ApplyHelpPanelText(&window);
        ApplyToolbarTexts(toolbar, "MDIMainForm");
        ApplyToolbarPanelText(&window);
        ApplyExitText(&window);
    }
};

TEST(MainWindowTexts, EveryMenuItemAndPanelInBothScripts)
{
    for (int page : {936, 950}) {
        SCOPED_TRACE(page);
        // The pin holds the code page for one pass of the loop, so each script gets a fresh window
        // that carries nothing over from the previous pass.
        CodePage::Pin pin(page);
        MainWindow mw;
        // The seven rows of kMenus hold 19 + 21 + 26 + 14 + 6 + 5 + 3 = 94 names. A name added
        // there changes this number.
        ASSERT_EQ(mw.items.size(), 94);
        mw.applyAll();
        // This loop proves that each item was written at all; the exact wording is then compared
        // for a selection of them.
        for (QObject *o : mw.items)
            EXPECT_NE(MainWindow::caption(o), kDesign) << o->objectName().toStdString();
        for (QAction *a : mw.toolbar->actions())
            EXPECT_NE(a->text(), kDesign) << a->objectName().toStdString();
        const bool s = page == 936;
        EXPECT_EQ(mw.caption("mnuUserManage"), s ? "用户管理(&U)" : "用戶管理(&U)");
        // The scripts can differ in wording and not just in characters, as 权限 against 許可權 or 打印
        // against 列印 show. Converting the Simplified texts character by character would not pass.
        EXPECT_EQ(mw.caption("mnuUserManageRightManage"), s ? "权限管理" : "許可權管理");
        EXPECT_EQ(mw.caption("mnuLibraryManageAbility"), "能力管理");
        EXPECT_EQ(mw.caption("mnuTestPaperPreview"), s ? "打印预览" : "列印預覽");
        EXPECT_EQ(mw.caption("mnuSystemBackup"), s ? "数据备份与还原" : "資料備份與還原");
        EXPECT_EQ(mw.caption("mnuSystemDataSourceConfig"), s ? "服务器设置" : "伺服器設置");
        EXPECT_EQ(mw.caption("mnuWindow"), s ? "窗体(&W)" : "表單(&W)");
        EXPECT_EQ(mw.caption("mnuWindowArrangeIcons"), s ? "排列图标" : "排列圖示");
        EXPECT_EQ(mw.caption("mnuExamWebExamine"), s ? "Web考试" : "Web考試");
        EXPECT_EQ(mw.caption("mnuHelpAbout"), s ? "关于..." : "關於...");
        EXPECT_EQ(mw.window.findChild<FakeButtonTab *>("ctrlNavigationTop")->caption(), s ? "导 航 条" : "導 航 條");
        EXPECT_EQ(mw.window.findChild<FakeButtonTab *>("ctrlHelpTop")->caption(), s ? "使用说明" : "使用說明");
        EXPECT_EQ(text(&mw.window, "lblNavigationButton"), s ? "导 航 条" : "導 航 條");
        EXPECT_EQ(text(&mw.window, "lblToolbarButton"), s ? "工 具 条" : "工 具 條");
        EXPECT_EQ(text(&mw.window, "lblExit"), s ? "退出系统" : "退出系統");
        // This text is the same in both scripts, so it needs no choice by page.
        EXPECT_EQ(mw.toolbar->actions().at(4)->text(), "出卷");
        EXPECT_EQ(mw.toolbar->actions().at(6)->text(), s ? "监视器" : "監視器");
    }
}

// Outside the Chinese code pages the whole interface shows the Simplified texts, so no window
// keeps design names or empty captions.
TEST(MainWindowTexts, OtherCodePageShowsSimplified)
{
    QStringList simplified;
    {
        // The block ends this pin and destroys its window before the western pass starts, so only
        // the collected captions outlive it.
        CodePage::Pin pin(936);
        MainWindow mw;
        mw.applyAll();
        for (QObject *o : mw.items)
            simplified << MainWindow::caption(o);
    }
    CodePage::Pin pin(1252);
    MainWindow mw;
    mw.applyAll();
    QStringList western;
    for (QObject *o : mw.items)
        western << MainWindow::caption(o);
    // Both windows are built from kMenus in the same order, so comparing the lists compares the
    // captions item by item.
    EXPECT_EQ(western, simplified);
    // Equality alone would also hold if neither pass had written anything; this rules that out.
    EXPECT_FALSE(western.contains(kDesign));
    EXPECT_EQ(mw.window.findChild<FakeButtonTab *>("ctrlNavigationTop")->caption(), "导 航 条");
    EXPECT_EQ(text(&mw.window, "lblExit"), "退出系统");
}

TEST(MainWindowTexts, MissingMenuItemStopsTheRoutineAfterTheItemsBeforeIt)
{
    CodePage::Pin pin(936);
    MainWindow mw;
    // Deleting the action removes it from its menu but leaves a dangling pointer in mw.items. The
    // checks below therefore search the window and do not use items or caption().
    delete mw.window.findChild<QAction *>("mnuUserManageRightManage");
    // A plain try block is used because the fields of the exception are checked as well as its
    // type.
    try {
        ApplyMainMenuTexts(&mw.window);
        FAIL() << "no error for a missing item";
    } catch (const ElementNotFound &e) {
        EXPECT_EQ(e.element(), "mnuUserManageRightManage");
        EXPECT_EQ(e.number(), ElementNotFound::Number);
        EXPECT_FALSE(e.description().isEmpty());
    }
    // The property item stands just before the deleted one and keeps its new text. The refresh
    // item just after it and the next menu still show the design text, so nothing is rolled back
    // and nothing later is reached.
    EXPECT_EQ(mw.window.findChild<QAction *>("mnuUserManageGroupProperty")->text(), "用户组属性");
    EXPECT_EQ(mw.window.findChild<QAction *>("mnuUserManageRefresh")->text(), kDesign);
    EXPECT_EQ(mw.window.findChild<QMenu *>("mnuLibraryManage")->title(), kDesign);
}

TEST(StatusBarTexts, CompanyNoticeAndOperatorFollowTheScript)
{
    for (int page : {936, 950}) {
        CodePage::Pin pin(page);
        QStatusBar bar;
        // Three panels are created, but only Company and Operator are expected to change; Time
        // must keep what it showed.
        for (const char *key : {"Company", "Operator", "Time"}) {
            auto *panel = new QLabel(kDesign, &bar);
            panel->setObjectName(key);
            bar.addWidget(panel);
        }
        ApplyStatusBarTexts(&bar);
        const QString company = text(&bar, "Company");
        EXPECT_TRUE(company.contains(page == 936 ? "墨棱题库管理系统" : "墨棱題庫管理系統")) << company.toStdString();
        // The notice contains the current year, so it cannot be compared with a fixed string. Its
        // product name, year and leading sign are checked separately.
        EXPECT_TRUE(company.contains(QString::number(QDate::currentDate().year())));
        EXPECT_TRUE(company.startsWith("©"));
        EXPECT_EQ(text(&bar, "Operator"), page == 936 ? "操作员：" : "操作員：");
        EXPECT_EQ(text(&bar, "Time"), kDesign);
    }
    CodePage::Pin pin(1252);
    // This bar has no Time panel and its labels are only children, not added with addWidget. The
    // routine has to work without either.
    QStatusBar bar;
    for (const char *key : {"Company", "Operator"})
        (new QLabel(kDesign, &bar))->setObjectName(key);
    ApplyStatusBarTexts(&bar);
    EXPECT_EQ(text(&bar, "Operator"), "操作员：");
}

// Builds ten keyed buttons behind one without a key, so the button for the key at position i in
// the list is action i + 1.
std::unique_ptr<QToolBar> standardToolbar()
{
    auto bar = std::make_unique<QToolBar>();
    bar->addAction(kDesign);  // the first button carries no key
    for (const char *key : {"new", "Modify", "Delete", "Save", "Query", "Refresh", "Print", "Preview", "Help", "Quit"})
        bar->addAction(kDesign)->setObjectName(key);
    return bar;
}

TEST(ToolbarTexts, SetNameComparedExactlyKeysNot)
{
    // The first two names have no button set of their own, so the bar must stay as designed and no
    // error may be raised.
    for (const char *setName : {"mdimainform", "frmUser", "MDIMainForm"}) {
        CodePage::Pin pin(936);
        auto bar = standardToolbar();
        if (QString(setName) == "MDIMainForm") {
            // Here the exception is the proof of a match: the set was found under its exact name,
            // and this bar lacks buttons that it lists. The wrongly cased name above changes
            // nothing and throws nothing.
            EXPECT_THROW(ApplyToolbarTexts(bar.get(), setName), ElementNotFound);  // keys it lacks
            continue;
        }
        ApplyToolbarTexts(bar.get(), setName);
        for (QAction *a : bar->actions())
            EXPECT_EQ(a->text(), kDesign) << setName;
    }
    const char *expected936[] = {"新增F5", "修改F6", "删除F7", "保存F2", "查询F3", "刷新F4", "打印F8", "预览F9",
                                 "帮助F1", "退出Esc"};
    const char *expected950[] = {"新增F5", "修改F6", "刪除F7", "保存F2", "查詢F3", "刷新F4", "列印F8", "預覽F9",
                                 "幫助F1", "退出Esc"};
    for (int page : {936, 950}) {
        CodePage::Pin pin(page);
        auto bar = standardToolbar();
        ApplyToolbarTexts(bar.get(), "");
        // The button without a key is skipped and does not stop the routine, although it comes
        // first.
        EXPECT_EQ(bar->actions().at(0)->text(), kDesign);
        // Skips the button without a key: i = 0 reads action 1, which must show 新增F5.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(bar->actions().at(i + 1)->text(), page == 936 ? expected936[i] : expected950[i]);
    }
}

// ---------------------------------------------------------------- tab headers

TEST(TabHeaderTexts, ByWindowNameIgnoringCase)
{
    struct Case {
        const char *window;
        int page;
        QStringList expected;   // "Placeholder" = left as designed
    };
    // FRMPHRASE shows that case is ignored. The phrase and ability windows have two headers, so
    // the third keeps its placeholder, and frmNewTestPaper changes none. Page 1252 gives the
    // Simplified texts.
    const Case cases[] = {
        {"frmUser", 936, {"用户一览表", "用户明细表", "用户权限"}},
        {"frmUser", 950, {"用戶一覽表", "用戶明細表", "用戶許可權"}},
        {"frmUserGroup", 950, {"用戶組一覽表", "用戶組明細表", "用戶組許可權"}},
        {"FRMPHRASE", 936, {"片语一览表", "片语明细表", "Placeholder"}},
        {"frmAbility", 950, {"能力一覽表", "能力明細表", "Placeholder"}},
        {"frmNewTestPaper", 936, {"Placeholder", "Placeholder", "Placeholder"}},
        {"frmUser", 1252, {"用户一览表", "用户明细表", "用户权限"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.window) + " @" + std::to_string(c.page));
        CodePage::Pin pin(c.page);
        QWidget w;
        w.setObjectName(c.window);
        // Always creates three headers named with the suffixes _0 to _2, more than some windows
        // have texts for; the surplus ones must stay untouched.
        for (int i = 0; i < 3; ++i)
            (new FakeButtonTab(&w))->setObjectName(QString("ctrlButtonTabMenu_%1").arg(i));
        ApplyTabHeaderTexts(&w);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(w.findChild<FakeButtonTab *>(QString("ctrlButtonTabMenu_%1").arg(i))->caption(), c.expected[i]);
    }
}

// ---------------------------------------------------------------- grid columns

std::unique_ptr<QTableWidget> grid(const QString &name, int columns)
{
    // No rows are needed, because only the column headings are under test.
    auto g = std::make_unique<QTableWidget>(0, columns);
    g->setObjectName(name);
    QStringList headings;
    for (int i = 0; i < columns; ++i)
        headings << kDesign;
    // This also creates the header items. Without it horizontalHeaderItem() returns null for a
    // column, and headings() dereferences that pointer.
    g->setHorizontalHeaderLabels(headings);
    return g;
}

// Reads the headings back in column order; each column must have a header item, which grid() sees
// to.
QStringList headings(QTableWidget *g)
{
    QStringList h;
    for (int i = 0; i < g->columnCount(); ++i)
        h << g->horizontalHeaderItem(i)->text();
    return h;
}

TEST(GridColumnTexts, WindowExactGridByTheWindowsOwnRule)
{
    // A short name keeps the table of cases readable; it marks a heading that must stay as
    // designed.
    const QString D = kDesign;
    struct Case {
        const char *window;
        const char *grid;
        int columns;
        int page;
        QStringList expected;
    };
    // The window name must match exactly, so frmuser changes nothing. The grid name follows a rule
    // per window: frmQuestionType takes any name, while frmEditTestPaper takes tdbgScore but not
    // TDBGScore. A grid may have more columns than texts: frmUser has nine for tdbgTestPaper, so
    // the tenth column keeps its design heading.
    const Case cases[] = {
        {"frmQuestionType", "AnyNameAtAll", 6, 936, {"题型编号", "题型名称", "存放表名", "默认分数", "题型类别", "备注"}},
        {"frmQuestionType", "TDBGrid", 6, 950, {"題型編號", "題型名稱", "存放表名", "默認分數", "題型類別", "備註"}},
        {"frmUser", "TDBGrid", 4, 936, {"用户编号", "用户名称", "登录名称", "备注"}},
        {"frmuser", "TDBGrid", 4, 936, {D, D, D, D}},
        {"frmEditTestPaper", "tdbgScore", 2, 936, {"题目类型", "分数"}},
        {"frmEditTestPaper", "TDBGScore", 2, 936, {D, D}},
        {"frmNewTestPaper", "TDBGridRate", 3, 936, {D, D, D}},
        {"frmImport", "tdbgScore", 2, 950, {"題目類型", "分數"}},
        {"frmUser", "tdbgTestPaper", 10, 936,
         {"试卷名称", "浏览", "修改", "删除", "查询", "导入", "导出", "打印", "预览", D}},
        {"frmUserGroup", "TDBGGROUP", 10, 950,
         {"用戶組名稱", "瀏覽", "添加", "修改", "刪除", "查詢", "導入", "導出", "列印", "預覽"}},
        {"frmUserGroup", "TDBGrid", 3, 950, {"用戶組編號", "用戶組名稱", "備註"}},
        {"frmUserGroup", "tdbgOther", 3, 936, {D, D, D}},
        {"frmShowTestPaper", "tdbGrid", 10, 950,
         {"試卷編號", "試卷名稱", "開考時間", "結束時間", "試卷類型", "總分", "通過分數", "建立日期", "建立者", "備註"}},
        {"frmQueryForm", "TDBGrid", 4, 950, {"查詢欄位", "算術條件", "查詢值", "邏輯條件"}},
        {"frmQuestion", "TDBGrid", 14, 936,
         {"试题编号", "文本内容", "图片内容", "知识点", "难度", "能力", "默认分数", "演变题", "建题者", "建题日期", "备注", "解析图片", "音频", "视频"}},
        {"frmQuestionType", "TDBGrid", 6, 1252, {"题型编号", "题型名称", "存放表名", "默认分数", "题型类别", "备注"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.window) + "/" + c.grid + " @" + std::to_string(c.page));
        CodePage::Pin pin(c.page);
        auto g = grid(c.grid, c.columns);
        // The window is given by name, so the grid can be tested without being placed in one.
        ApplyGridColumnTexts(c.window, g.get());
        EXPECT_EQ(headings(g.get()), c.expected);
    }
}

TEST(GridColumnTexts, ModelBackedViewAndTooFewColumns)
{
    CodePage::Pin pin(936);
    // Declared before the view so that it is destroyed after it; setModel() does not take
    // ownership.
    QStandardItemModel model(0, 5);
    QTableView view;
    view.setObjectName("TDBGrid");
    view.setModel(&model);
    ApplyGridColumnTexts("frmQuestionLibrary", &view);
    // The headings are read from the model, since a plain QTableView has no header items of its
    // own. Checking columns 0 and 4 covers both ends of the five.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "题库编号");
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "备注");

    // A grid that lacks a column fails there; the columns before it keep their new headings.
    auto g = grid("TDBGrid", 3);
    // The model above took five headings for this window, so a grid of three columns runs out at
    // the fourth, after the first three have been set.
    EXPECT_THROW(ApplyGridColumnTexts("frmQuestionLibrary", g.get()), ElementNotFound);
    EXPECT_EQ(headings(g.get()), QStringList({"题库编号", "题库名称", "建立者"}));
}

// ---------------------------------------------------------------- tabs, options, frames, question grid

TEST(SSTabTexts, ByExactWindowName)
{
    struct Case {
        const char *window;
        int tabs;
        int page;
        QStringList expected;
    };
    const QString D = kDesign;
    // Unlike the button-tab headers, these tabs need the window name in its exact case, so frmuser
    // leaves all five as designed. Windows without an entry also pass without an error. The
    // wording can differ by script, as in 其它功能 and 其他功能.
    const Case cases[] = {
        {"frmUser", 5, 936, {"用户组", "试卷", "题库", "其它功能", "考试"}},
        {"frmUserGroup", 5, 950, {"用戶組", "試卷", "題庫", "其他功能", "考試"}},
        {"frmEditTestPaper", 3, 950, {"試卷基本資料", "試卷題目明細", "新增題目到試卷"}},
        {"frmuser", 5, 936, {D, D, D, D, D}},
        {"frmNewTestPaper", 3, 936, {D, D, D}},
        {"frmImport", 2, 936, {D, D}},
        {"frmUser", 5, 1252, {"用户组", "试卷", "题库", "其它功能", "考试"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.window) + " @" + std::to_string(c.page));
        CodePage::Pin pin(c.page);
        QTabWidget tabs;
        // The tab widget takes ownership of each page, so the bare new leaks nothing.
        for (int i = 0; i < c.tabs; ++i)
            tabs.addTab(new QWidget, kDesign);
        ApplySSTabTexts(c.window, &tabs);
        QStringList got;
        for (int i = 0; i < tabs.count(); ++i)
            got << tabs.tabText(i);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(OptionAndFrameTexts, ByExactWindowName)
{
    for (int page : {936, 950}) {
        CodePage::Pin pin(page);
        // The suffix _0 or _1 stands for the position in a control array; each button is looked up
        // under its full name.
        auto question = window<QRadioButton>("frmQuestion", {"optYesNo_0", "optYesNo_1"});
        ApplyOptionTexts(question.get());
        EXPECT_EQ(text<QRadioButton>(question.get(), "optYesNo_0"), page == 936 ? "正确" : "正確");
        EXPECT_EQ(text<QRadioButton>(question.get(), "optYesNo_1"), page == 936 ? "错误" : "錯誤");

        // These three windows must show the same frame title, so one expectation serves them all.
        for (const char *name : {"frmEditTestPaper", "frmNewTestPaper", "frmImport"}) {
            auto w = window<QGroupBox>(name, {"fraBaseData"});
            ApplyFrameTexts(w.get());
            // A group box has a title and no text(), so the text() helper cannot be used here.
            EXPECT_EQ(w->findChild<QGroupBox *>("fraBaseData")->title(), page == 936 ? "试卷基本信息" : "試卷基本資訊");
        }
        auto exportWindow = window<QGroupBox>("frmExport", {"fraExportConfig"});
        ApplyFrameTexts(exportWindow.get());
        // The window has a single group box, so searching by type alone finds the right one.
        EXPECT_EQ(exportWindow->findChild<QGroupBox *>()->title(), page == 936 ? "导出设置" : "導出設置");
    }
    CodePage::Pin pin(936);
    // frmImport has a frame text but no option texts, so its buttons must stay as designed even
    // though their names match those of frmQuestion.
    auto import = window<QRadioButton>("frmImport", {"optYesNo_0", "optYesNo_1"});
    ApplyOptionTexts(import.get());
    EXPECT_EQ(text<QRadioButton>(import.get(), "optYesNo_0"), kDesign);
    // The same buttons under a wrongly cased window name must not be written either.
    auto lower = window<QRadioButton>("frmquestion", {"optYesNo_0", "optYesNo_1"});
    ApplyOptionTexts(lower.get());
    EXPECT_EQ(text<QRadioButton>(lower.get(), "optYesNo_0"), kDesign);
}

TEST(QuestionGridTexts, OnlyTheComposingWindowsEntry)
{
    CodePage::Pin pin(950);
    // A new table widget has no cell items, so item() returns null until something creates one.
    // The null checks below use this to show which cells were written.
    QTableWidget g(2, 6);
    ApplyQuestionGridTexts("frmShowQuestionDetail", &g);
    EXPECT_EQ(g.item(0, 0), nullptr);
    // These texts go into the cells of row 0, not into the header, and the routine has to create
    // the items itself.
    ApplyQuestionGridTexts("frmNewTestPaper", &g);
    const QStringList expected{"題目類型", "題目編碼", "題目內容", "分數", "備注"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(g.item(0, c)->text(), expected[c]);
    // Five texts meet six columns and two rows; the sixth cell and the second row must stay
    // without items.
    EXPECT_EQ(g.item(0, 5), nullptr);
    EXPECT_EQ(g.item(1, 0), nullptr);
}

// ---------------------------------------------------------------- labels and buttons

const QStringList kUserLabels{"lblUserNo", "lblUserName", "lblLoginName", "lblPassWord", "lblRepeatPassWord",
                              "lblRemark", "Frame2", "optUserType_1", "optUserType_2", "optUserType_0", "chkState",
                              "fraAppendData", "lblSchoolNo", "lblSex", "lblAge", "lblContact", "lblAddress",
                              "lblPostcode", "lblTelephone", "lblEMail", "chkAddPaper", "chkAddGroup", "chkAddExamine"};

TEST(LabelAndButtonTexts, LabelsIgnoreCaseOfTheWindowNameButtonsDoNot)
{
    for (int page : {936, 950}) {
        SCOPED_TRACE(page);
        CodePage::Pin pin(page);
        for (const char *name : {"frmUser", "frmuser"}) {
            // Creates each name as a QLabel, even those that look like check boxes or frames. The
            // list is longer than the checks need because a label that the routine looks up and
            // cannot find ends it with ElementNotFound.
            auto w = window(name, kUserLabels);
            (new QPushButton(kDesign, w.get()))->setObjectName("cmdQueryGroup");
            ApplyLabelTexts(w.get());
            ApplyButtonTexts(w.get());
            EXPECT_EQ(text(w.get(), "lblUserNo"), page == 936 ? "用户编号：" : "用戶編號：");
            EXPECT_EQ(text(w.get(), "lblRepeatPassWord"), page == 936 ? "重复密码：" : "重復密碼：");
            EXPECT_EQ(text(w.get(), "lblRemark"), page == 936 ? "备注：" : "備註：");
            // Under frmuser the labels are written but the button keeps its design text, so the
            // two routines compare the same window name differently.
            EXPECT_EQ(text<QPushButton>(w.get(), "cmdQueryGroup"), QString(name) == "frmUser" ? "定位" : kDesign);
        }
    }
}

TEST(LabelAndButtonTexts, SpecialEntries)
{
    CodePage::Pin pin(936);
    // the login window's title, slogans and field labels follow the script, and its three buttons
    auto login = window("frmLogin", {"lblTitle", "lblSlogan_0", "lblSlogan_1", "lblLabels_0", "lblLabels_1"});
    for (const char *b : {"cmdLogin", "cmdClose", "cmdConfig"})
        (new QPushButton(kDesign, login.get()))->setObjectName(b);
    ApplyLabelTexts(login.get());
    ApplyButtonTexts(login.get());
    EXPECT_EQ(text(login.get(), "lblLabels_0"), "用户名称(&U):");
    {
        // Pins may be nested. This one lasts until the end of the block, and the checks after it
        // expect Simplified texts again.
        CodePage::Pin traditional(950);
        // Runs on a window that already has Simplified texts, which shows that labels are found by
        // name and not by what they display.
        ApplyLabelTexts(login.get());
        EXPECT_EQ(text(login.get(), "lblSlogan_1"), "教學好幫手");
        EXPECT_EQ(text(login.get(), "lblLabels_1"), "用戶密碼(&P):");
    }
    // The buttons were written before the inner pin and were not written again under it, so they
    // still show Simplified texts.
    EXPECT_EQ(text<QPushButton>(login.get(), "cmdConfig"), "服务器设置...");
    EXPECT_EQ(text<QPushButton>(login.get(), "cmdClose"), "退出");

    // cmdOk answers to cmdOK
    auto exportWindow = window<QPushButton>("frmExport", {"cmdOk", "cmdCancel"});
    ApplyButtonTexts(exportWindow.get());
    EXPECT_EQ(text<QPushButton>(exportWindow.get(), "cmdOk"), "确定");

    // the question-type remark has no colon
    auto type = window("frmQuestionType", {"lblQuestionTypeNo", "lblQuestionTypeName", "lblTableName",
                                           "lblDefaultScore", "lblQuestionTypeKind", "lblRemark"});
    ApplyLabelTexts(type.get());
    EXPECT_EQ(text(type.get(), "lblRemark"), "备注");
    EXPECT_EQ(text(type.get(), "lblQuestionTypeNo"), "题型编码：");

    // The label name occurs in other windows, but frmAbout has no entry of its own. Both routines
    // must return without an error and leave the label alone.
    auto about = window("frmAbout", {"lblRemark"});
    ApplyLabelTexts(about.get());
    ApplyButtonTexts(about.get());
    EXPECT_EQ(text(about.get(), "lblRemark"), kDesign);

    auto select = window<QPushButton>("frmSelectLibrary", {"cmdSelect", "cmdExit"});
    ApplyButtonTexts(select.get());
    // The access key is part of the text, so the ampersand and its letter are compared too.
    EXPECT_EQ(text<QPushButton>(select.get(), "cmdSelect"), "选择(&S)");
    EXPECT_EQ(text<QPushButton>(select.get(), "cmdExit"), "关闭(&Q)");
}

TEST(LabelAndButtonTexts, APartOfAnotherControlNamedLikeALabelIsPassedOver)
{
    // A button-tab header holds a caption layer named "Label1"; the group window's own Label1 and
    // every label after it still get their texts.
    CodePage::Pin pin(950);
    // Holds the labels that the routine looks up for this window, so the only difficulty left is
    // the second object named Label1.
    auto w = window("frmUserGroup", {"lblUserGroupNo", "lblUserGroupName", "lblRemark", "Label4", "Label5", "Label3",
                                     "Label1", "chkAddPaper", "chkAddGroup", "chkAddExamine", "Label6"});
    // The inner widget has the same name as a real label but is a plain QWidget without a text. A
    // depth-first search would meet it before the window's own Label1.
    auto *header = new QWidget(w.get());
    (new QWidget(header))->setObjectName("Label1");
    header->lower();   // first among the window's children
    ApplyLabelTexts(w.get());
    // The helper searches for a QLabel, so it reads the window's own label and never the inner
    // widget.
    EXPECT_EQ(text(w.get(), "Label1"), "包含學生：");
    EXPECT_EQ(text(w.get(), "chkAddGroup"), "允許添加用戶組");
    // Only the start of this longer note is compared, so its remaining words may change without
    // breaking the test.
    EXPECT_TRUE(text(w.get(), "Label6").startsWith("註："));
}

TEST(LabelAndButtonTexts, TraditionalCarriesEveryWindow)
{
    CodePage::Pin pin(950);
    QStringList zoom{"cmdPlayAudio", "cmdPlayVideo"};
    // Builds the button names from their middle part: "SingleA" becomes cmdSingleAZoomOut.
    for (const char *z : {"Question", "Explain", "SingleA", "SingleB", "SingleC", "SingleD", "SingleE", "MultiA",
                          "MultiB", "MultiC", "MultiD", "MultiE", "MultiF", "FillEmpty", "Read", "Answer",
                          "Composition", "Calculate", "Laboratorial", "Construct"})
        zoom << QString("cmd%1ZoomOut").arg(z);
    // Two play buttons and twenty zoom buttons make 22. The check catches a name dropped from the
    // list before a missing button makes the routine throw.
    ASSERT_EQ(zoom.size(), 22);
    auto question = window<QPushButton>("frmQuestion", zoom);
    ApplyButtonTexts(question.get());
    EXPECT_EQ(text<QPushButton>(question.get(), "cmdPlayVideo"), "播放");
    EXPECT_EQ(text<QPushButton>(question.get(), "cmdConstructZoomOut"), "放大");

    auto exportUser = window<QPushButton>("frmExportUser", {"cmdExport", "cmdClose"});
    ApplyButtonTexts(exportUser.get());
    EXPECT_EQ(text<QPushButton>(exportUser.get(), "cmdExport"), "導出");
    // The text belongs to the window as well as to the control: cmdClose means "close" here but
    // reads 退出, "exit", in the login window.
    EXPECT_EQ(text<QPushButton>(exportUser.get(), "cmdClose"), "關閉");

    auto ability = window("frmAbility", {"lblAbilityNo", "lblAbilityName"});
    ApplyLabelTexts(ability.get());
    EXPECT_EQ(text(ability.get(), "lblAbilityNo"), "能力編號：");

    auto query = window("frmQueryForm", {"lblQueryField", "lblArithmeticCondition", "lblQueryValue",
                                         "lblLogicCondition"});
    ApplyLabelTexts(query.get());
    // The labels of the query window use the same words as its grid headings; 查詢欄位 is also the
    // first heading expected in the grid cases.
    EXPECT_EQ(text(query.get(), "lblQueryField"), "查詢欄位");
    EXPECT_EQ(text(query.get(), "lblLogicCondition"), "邏輯條件");
}

TEST(LabelAndButtonTexts, MissingControlStopsThereAndKeepsWhatWasSet)
{
    CodePage::Pin pin(936);
    // lblUserName is missing: lblUserNo is set, the labels after the gap are not reached
    auto w = window("frmUser", {"lblUserNo", "lblLoginName", "lblPassWord", "lblRepeatPassWord", "lblRemark"});
    try {
        ApplyLabelTexts(w.get());
        FAIL() << "no error for a missing label";
    } catch (const ElementNotFound &e) {
        // The error names both the window and the control, so a failure can be traced without a
        // debugger.
        EXPECT_EQ(e.window(), "frmUser");
        EXPECT_EQ(e.element(), "lblUserName");
    }
    EXPECT_EQ(text(w.get(), "lblUserNo"), "用户编号：");
    // This label exists, yet it keeps its design text because it comes after the missing one. The
    // routine neither skips the gap nor undoes lblUserNo.
    EXPECT_EQ(text(w.get(), "lblLoginName"), kDesign);
    EXPECT_EQ(text(w.get(), "lblRemark"), kDesign);

    // other code pages look up the Simplified texts, with the same errors
    CodePage::Pin other(1252);
    EXPECT_THROW(ApplyLabelTexts(w.get()), ElementNotFound);
}

// ---------------------------------------------------------------- combo lists

QStringList items(QComboBox *c)
{
    // Copies the list in display order, so a comparison also catches items that are doubled or out
    // of order.
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

TEST(ComboTexts, ListsReplacedAndFirstItemSelected)
{
    CodePage::Pin pin(936);
    auto w = window<QComboBox>("frmNewTestPaper", {"cboGetQuestionType", "cboTestPaperType"});
    auto *kind = w->findChild<QComboBox *>("cboTestPaperType");
    // Old items and a selection other than the first are set up so that both the replacement and
    // the reset to position 0 can be seen.
    kind->addItems({"Exam", "HomeWork"});
    kind->setCurrentIndex(1);
    // Attached after the selection was set, so it records only the changes that filling the list
    // causes.
    QSignalSpy changed(kind, &QComboBox::currentIndexChanged);
    FillComboTexts(w.get());
    FillComboTexts(w.get());  // twice: the same items, not doubled
    EXPECT_EQ(items(kind), QStringList({"考试", "作业", "练习"}));
    EXPECT_EQ(kind->currentIndex(), 0);
    // Must stop the test when nothing was recorded, since last() on an empty list is not allowed.
    ASSERT_FALSE(changed.isEmpty());
    // Clearing and refilling can emit more than one change, so only the last index is fixed.
    EXPECT_EQ(changed.last().at(0).toInt(), 0);  // the window's handler saw position 0 last
    auto *way = w->findChild<QComboBox *>("cboGetQuestionType");
    EXPECT_EQ(items(way), QStringList({"自动出卷", "手动出卷"}));
    // This combo box was empty before, so the first item must end up selected without any earlier
    // selection to reset.
    EXPECT_EQ(way->currentText(), "自动出卷");

    auto exportWindow = window<QComboBox>("frmExport", {"cboPaperType"});
    FillComboTexts(exportWindow.get());
    auto *layout = exportWindow->findChild<QComboBox *>();
    EXPECT_EQ(items(layout), QStringList({"A3纸两栏横排四选项", "A3纸一栏纵排四选项", "A3纸两栏横排两选项",
                                          "A4纸一栏纵排四选项", "B4纸一栏纵排四选项"}));
    EXPECT_EQ(layout->currentIndex(), 0);
    // The position matters as well as the text: the A4 single-column layout is the fourth item and
    // so has index 3.
    EXPECT_EQ(layout->findText("A4纸一栏纵排四选项"), 3);
}

TEST(ComboTexts, TraditionalOtherPagesAndNameCase)
{
    {
        CodePage::Pin pin(950);
        auto w = window<QComboBox>("frmImport", {"cboTestPaperType", "cboGetQuestionType"});
        FillComboTexts(w.get());
        EXPECT_EQ(items(w->findChild<QComboBox *>("cboTestPaperType")), QStringList({"考試", "作業", "練習"}));
        EXPECT_EQ(w->findChild<QComboBox *>("cboGetQuestionType")->currentText(), "自動出卷");
        auto e = window<QComboBox>("frmExport", {"cboPaperType"});
        FillComboTexts(e.get());
        EXPECT_EQ(e->findChild<QComboBox *>()->itemText(2), "A3紙兩欄橫排兩選項");
    }
    {
        CodePage::Pin pin(936);
        auto e = window<QComboBox>("frmexport", {"cboPaperType"});
        FillComboTexts(e.get());
        // The combo box starts empty and the wrongly cased window name matches no entry, so it
        // must still have no items.
        EXPECT_EQ(e->findChild<QComboBox *>()->count(), 0);
    }
    CodePage::Pin pin(1252);
    auto e = window<QComboBox>("frmExport", {"cboPaperType"});
    FillComboTexts(e.get());
    // Finding the Simplified text at index 3 shows that page 1252 gets the same list in the same
    // order as page 936.
    EXPECT_EQ(e->findChild<QComboBox *>()->findText("A4纸一栏纵排四选项"), 3);
}

} // namespace

#include "apply_test.moc"
