// Look-ups that return texts: window titles, messages, query-builder lists, the application title
// and the error hook, across code pages 936, 950 and others.
#include "modLanguage.h"

#include "AppContext.h"
#include "CodePage.h"
#include "MessageSource.h"
#include "Numbering.h"
#include "Prompt.h"
#include "clsConnection.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace modLanguage;

namespace {

// Builds the label that gtest prints with a failed check inside a table loop. For window frmUser,
// key DeleteRecord and page 950 it reads "frmUser/DeleteRecord @950". Tables without a key pass an
// empty second text, which leaves "frmUser/ @950".
std::string trace(const char16_t *a, const char16_t *b, int page)
{
    // The UTF-16 texts go through QString to UTF-8, because SCOPED_TRACE takes a std::string and
    // the labels may hold Chinese.
    return QString::fromUtf16(a).toStdString() + "/" + QString::fromUtf16(b).toStdString() + " @"
        + std::to_string(page);
}

// One row of the caption table: the window name asked for, the code page pinned during the
// look-up, and the exact caption wanted. An empty expected text means that the name must find
// nothing.
struct TitleCase {
    const char16_t *window;
    int page;
    const char16_t *expected;
};

// Captions are found by the whole window name with case ignored, so FRMUSER and frmuser both
// answer. Blanks are not trimmed: "frmUser " with a trailing blank finds nothing, and neither does
// an unlisted or empty name. Page 950 gives the Traditional caption, while 1252 gives the same
// Simplified one as 936.
TEST(FormCaption, ByNameIgnoringCaseInBothScripts)
{
    const TitleCase cases[] = {
        {u"MDIMainForm", 936, u"墨棱题库管理系统"},
        {u"MDIMainForm", 950, u"墨棱題庫管理系統"},
        {u"MDIMainForm", 1252, u"墨棱题库管理系统"},
        {u"FRMUSER", 936, u"用户管理"},
        {u"frmuser", 950, u"用戶管理"},
        {u"frmUser", 1252, u"用户管理"},
        {u"frmUserGroup", 936, u"用户组管理"},
        {u"frmQueryForm", 936, u"查询窗体"},
        {u"frmQueryForm", 950, u"查詢表單"},
        {u"frmExport", 950, u"導出試卷"},
        {u"frmExportQuestion", 950, u"導出試題"},
        {u"frmAbility", 936, u"能力管理"},
        {u"frmAbility", 950, u"能力管理"},
        {u"frmImportQuestion", 936, u"试题导入"},
        {u"frmImportQuestion", 950, u"試題導入"},
        {u"frmExportUser", 950, u"導出用戶"},
        {u"frmShowTestPaper", 950, u"試卷瀏覽"},
        {u"frmAbout", 936, u""},
        {u"", 936, u""},
        {u"frmUser ", 936, u""},
    };
    for (const TitleCase &c : cases) {
        SCOPED_TRACE(trace(c.window, u"", c.page));
        // GetFormCaption takes no page argument, so the page has to be pinned before the call. The
        // pin is made anew for each row because neighbouring rows differ in page.
        CodePage::Pin pin(c.page);
        EXPECT_EQ(GetFormCaption(QString::fromUtf16(c.window)), QString::fromUtf16(c.expected));
    }
}

// One row of the message table. Window and key are kept apart because they follow different case
// rules, and an empty expected text again means that no message may be found.
struct MessageCase {
    const char16_t *window;
    const char16_t *key;
    int page;
    const char16_t *expected;
};

// Rows with an empty expected text guard the borders between windows as much as the others guard
// the wording. LoginIsFail answers under frmLogin but must stay empty under the empty window name,
// and CriticalFormCaption the other way round. A change that falls back from one window's texts to
// another's would therefore fail here, even if every caption and message kept its text.
TEST(MessageText, WindowExactKeyIgnoringCaseSharedConfirmationsFirst)
{
    const MessageCase cases[] = {
        // the two shared confirmations answer under every window name, whatever the key's case
        {u"frmPhrase", u"DataIsChanged", 936, u"资料已经更改过，是否要保存？"},
        {u"", u"dataischanged", 936, u"资料已经更改过，是否要保存？"},
        {u"frmAbout", u"DATAISCHANGED", 936, u"资料已经更改过，是否要保存？"},
        {u"frmNewTestPaper", u"dataischanged", 936, u"资料已经更改过，是否要保存？"},
        {u"frmUserGroup", u"DeleteRecord", 936, u"是否真的要删除该笔数据以及相关数据?"},
        {u"frmUser", u"deleterecord", 936, u"是否真的要删除该笔数据以及相关数据?"},
        {u"frmUser", u"DeleteRecord", 950, u"是否真的要刪除該筆資料以及相關資料?"},
        {u"frmPhrase", u"DataIsChanged", 950, u"資料已經更改過，是否要保存？"},
        // keys ignore case, window names do not
        {u"frmUser", u"PasswordNotMatching", 936, u"密码输入不一致！"},
        {u"frmuser", u"UserNoIsEmpty", 936, u""},
        {u"frmUserGroup", u"UserInAnotherGroup", 936, u"该用户已经映射到其它的组中，是否要删除该用户!"},
        {u"frmUserGroup", u"userinanothergroup", 950, u"該用戶已經映射到其他的組中，是否要刪除該用戶!"},
        // the composing window's keys count case; the editor and import share a group that does not
        {u"frmNewTestPaper", u"savesuccess", 936, u""},
        {u"frmNewTestPaper", u"SaveSuccess", 936, u"保存成功"},
        {u"frmEditTestPaper", u"savesuccess", 936, u"保存成功"},
        {u"frmImport", u"SAVESUCCESS", 936, u"保存成功"},
        {u"frmNewTestPaper", u"RateIsNotNumeric", 936, u"请正确输入百分比"},
        {u"frmEditTestPaper", u"RateIsNotNumeric", 936, u""},
        {u"frmNewTestPaper", u"InputMarkIsTestPaperTotalMark", 950,
         u"兩者的分數不一致，是否將輸入分數作爲試卷總分數,並把通過分數設置爲總分數的60%？"},
        {u"frmEditTestPaper", u"InvalidTimeMustGreatValidTime", 936, u"停用时间不能小于或等于启用时间！"},
        {u"frmEditTestPaper", u"InvalidTimeMustGreatValidTime", 950, u"停用時間不能小於或等於啓用時間！"},
        {u"frmImport", u"NotNumericDegree", 950, u"試卷的難度只能選擇或輸入數位"},
        // one key, different texts per window
        {u"frmUserGroup", u"NoRightModify", 936, u"你没有权限修改该组!"},
        {u"frmUser", u"NoRightModify", 936, u"你没有对该用户进行修改的权限!"},
        {u"frmUser", u"NoRightModify", 950, u"你沒有對該用戶進行修改的許可權!"},
        {u"frmUserGroup", u"GroupNameIsExist", 950, u"用戶組名稱已經存在"},
        {u"frmUserGroup", u"NoRightDelete", 950, u"系統管理員組不可刪除!"},
        // shared keys only under the empty window name
        {u"frmQuestionLibrary", u"CriticalFormCaption", 936, u""},
        {u"", u"CriticalFormCaption", 936, u"系统警告"},
        {u"", u"CriticalFormCaption", 950, u"系統警告"},
        {u"", u"InformationFormCaption", 936, u"系统信息"},
        {u"", u"InformationFormCaption", 950, u"系統資訊"},
        {u"", u"datastatenew", 950, u"新增狀態"},
        {u"", u"DataStateModify", 936, u"修改状态"},
        {u"", u"QueryFieldNameError", 950, u"查詢欄位名稱必須是下拉清單框中的某一個!"},
        {u"", u"ExportError", 950, u"導出錯誤,可能資料有問題,請校正後重試或聯繫管理員!"},
        {u"", u"LoginIsFail", 936, u""},
        // two sentences joined by CR LF
        {u"frmShowTestPaper", u"TestPaperIsExamine", 936,
         u"这张试卷已经考过试,想删除该试卷吗?\r\n注意：这样会将该试卷的所有相关资料都删除掉!"},
        {u"frmQuestion", u"QuestionLibraryHasNotTheQuestionType", 950,
         u"該題庫不包含這種題型,想添加該題型嗎?\r\n選擇是則添加該新題型,選擇否則無法保存!"},
        // texts whose Traditional wording differs
        {u"frmQuestion", u"SaveIsSuccessful", 936, u"保存成功!"},
        {u"frmQuestion", u"SaveIsSuccessful", 950, u"保存成功!"},
        {u"frmQuestion", u"DegreeIsNotNumeric", 950, u"難度係數必須是數位!"},
        {u"frmQuestion", u"IsSaveData", 950, u"保存資料嗎?"},
        {u"frmLogin", u"LoginIsFail", 936, u"用户名称或密码错误,登录失败!"},
        {u"frmLogin", u"LoginIsFail", 950, u"登錄失敗!"},
        {u"frmTestPaperPreview", u"SystemInfodeleted", 950, u"獲取系統資料時發生錯誤，可能資訊已經被刪除！"},
        {u"frmExportQuestion", u"NotTableInDocument", 950, u"沒有可導出資料!"},
        // Traditional texts that the whole program needs under 950 as well
        {u"frmAbility", u"AbilityNoIsEmpty", 936, u"能力编号不能为空!"},
        {u"frmAbility", u"AbilityNameIsExist", 950, u"能力名稱已經存在!"},
        {u"frmExportQuestion", u"ConstructQuestionTableHeader", 936, u"10作图题|AN|DG|EP|EA|EV|PC|CK|DS"},
        {u"frmExportQuestion", u"ConstructQuestionTableHeader", 950, u"10作圖題|AN|DG|EP|EA|EV|PC|CK|DS"},
        {u"frmExportQuestion", u"CalculateQuestionTableHeader", 950, u"8計算題|AN|DG|EP|EA|EV|PC|CK|DS"},
        {u"frmExportQuestion", u"LaboratorialQuestionTableHeader", 950, u"9實驗題|AN|DG|EP|EA|EV|PC|CK|DS"},
        {u"frmExportQuestion", u"MultiQuestionTableHeader", 936,
         u"5多选题|A|B|C|D|E|F|G|CC|AN|DG|EP|EA|EV|PC|CK|DS"},
        {u"frmExportUser", u"TotalUserCount", 950, u"總用戶數："},
        {u"frmExportUser", u"NotTableInDocument", 950, u"沒有可導出資料!"},
        {u"frmExportUser", u"TotalQuestionCount", 936, u""},
        // other code pages: the Simplified texts, so no box comes up empty
        {u"frmAbout", u"DataIsChanged", 1252, u"资料已经更改过，是否要保存？"},
        {u"", u"CriticalFormCaption", 1252, u"系统警告"},
        {u"", u"InformationFormCaption", 437, u"系统信息"},
        {u"frmUser", u"UserNoIsExist", 1252, u"该用户编号已经存在"},
        {u"frmNewTestPaper", u"savesuccess", 1252, u""},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(trace(c.window, c.key, c.page));
        CodePage::Pin pin(c.page);
        // The comparison covers the whole text, including punctuation, %-free line ends such as CR
        // LF, and the half-width or full-width form of each mark. Changing a single comma in the
        // catalogue means changing the row as well.
        EXPECT_EQ(GetMessageText(QString::fromUtf16(c.window), QString::fromUtf16(c.key)),
                  QString::fromUtf16(c.expected));
    }
}

// The foundation's own messages live under shared keys and reach it once the catalogue is
// installed as its message source.
TEST(MessageText, FoundationMessagesInBothScripts)
{
    // Each row holds both scripts for one key, so a key cannot be listed with only one of its
    // texts. The %1 in some texts is a placeholder that the look-up must hand back unfilled.
    struct Case { const char16_t *key, *simplified, *traditional; };
    const Case cases[] = {
        {u"LockRecordFail", u"其他用户正在保存该表的数据,请稍后再试!", u"其他用戶正在保存該表的資料,請稍後再試!"},
        {u"NumberRecordUnreadable", u"不能读取编号记录,请稍后再试!", u"不能讀取編號記錄,請稍後再試!"},
        {u"NumberAtMaximum", u"编号已经达到最大值,不能再增加!", u"編號已經達到最大值,不能再增加!"},
        {u"NumberAtMinimum", u"编号已经是最小值,不能再减少!", u"編號已經是最小值,不能再減少!"},
        {u"NumberOutOfRange", u"编号超出范围!", u"編號超出範圍!"},
        {u"NumberRecordNotFound", u"没有找到表 %1 的编号记录。", u"沒有找到表 %1 的編號記錄。"},
        {u"NumberRecordNotFoundCannotNumber", u"没有找到表 %1 的编号记录,无法编号!",
         u"沒有找到表 %1 的編號記錄,無法編號!"},
        {u"NumberRecordNotLocked", u"没有锁定编号记录。", u"沒有鎖定編號記錄。"},
        {u"NumberRecordDeleted", u"编号记录已被删除。", u"編號記錄已被刪除。"},
        {u"NumberLockNeedsTransaction", u"没有开始事务,不能锁定编号记录。", u"沒有開始事務,不能鎖定編號記錄。"},
        {u"ConnectionNotOpen", u"与数据库的连接没有打开。", u"與資料庫的連接沒有打開。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.key).toStdString());
        CodePage::Pin simplified(936);
        EXPECT_EQ(GetMessageText("", QString::fromUtf16(c.key)), QString::fromUtf16(c.simplified));
        // Unlike DataIsChanged and DeleteRecord, which answer under every window name tried above,
        // these keys must find nothing when a real window name is given.
        EXPECT_EQ(GetMessageText("frmUser", QString::fromUtf16(c.key)), QString());   // shared keys only
        // This pin is made while the 936 pin is still alive, and the look-up after it must answer
        // in Traditional, so the latest pin counts. At the end of the pass C++ destroys the two in
        // reverse order, this one first.
        CodePage::Pin traditional(950);
        EXPECT_EQ(GetMessageText("", QString::fromUtf16(c.key)), QString::fromUtf16(c.traditional));
    }

    // The destructor installs the catalogue as message source again whichever way the test is
    // left, including the early return of a failed ASSERT.
    struct Restore { ~Restore() { InstallMessageSource(); } } restore;
    InstallMessageSource();
    {
        // The block ends this pin before the 936 one below is made. The source is installed only
        // once, yet the two calls must give different scripts, which shows that the text is chosen
        // at the time of the call and not fixed at installation.
        CodePage::Pin pin(950);
        EXPECT_EQ(Numbering::lockRecordFailText(), QStringLiteral("其他用戶正在保存該表的資料,請稍後再試!"));
    }
    CodePage::Pin pin(936);
    EXPECT_EQ(Numbering::lockRecordFailText(), QStringLiteral("其他用户正在保存该表的数据,请稍后再试!"));
}

// The connection's own failures reach the user in the workstation's script once the catalogue is
// its message source: an opening refused, a value refused before it is sent.
TEST(MessageText, ConnectionFailuresInTheWorkstationsScript)
{
    // Declared first and so destroyed last, after the temporary folder and the recorder, which
    // leaves the catalogue installed as message source when the test ends.
    struct Restore { ~Restore() { InstallMessageSource(); } } restore;
    InstallMessageSource();
    QTemporaryDir dir;
    // The program folder is pointed at the temporary folder before any connection is opened, since
    // the connection strings below give only a catalogue name and no path.
    AppContext::setProgramFolder(dir.path());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Data")));
    // A file of zero bytes named after the catalogue "Empty" gives the first connection something
    // to refuse. It is closed before the loop, so the test holds no handle on it while the
    // connection tries to open it.
    QFile empty(dir.filePath("Data/Empty.db"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    Prompt::Recorder prompts;

    for (const int page : {950, 936}) {
        SCOPED_TRACE(page);
        CodePage::Pin pin(page);
        const bool traditional = page == 950;
        clsConnection refused;
        refused.setConnectionString("Data Source=.;Initial Catalog=Empty;");
        // OpenConnection reports failure through its returned text and not by an exception. Only
        // the opening words are compared, which is enough to tell the script apart and leaves the
        // rest of the message free to change.
        EXPECT_TRUE(refused.OpenConnection().startsWith(traditional ? QStringLiteral("資料庫檔案") : QStringLiteral("数据库文件")));

        clsConnection c;
        c.setConnectionString("Data Source=.;Initial Catalog=Texts;");
        // An empty answer means that the connection is open. The test writes no file for "Texts",
        // so a missing file is accepted where the zero-byte one is refused. The ASSERT stops here
        // on failure, because the checks below need an open connection.
        ASSERT_EQ(c.OpenConnection(), "");
        try {
            // The U+0000 is appended as a QChar so that it really is part of the string, whose
            // length is 2. The value must be refused with a DbError; if exec returns normally, the
            // next line records the failure.
            c.exec("Select ?", {QStringLiteral("a") + QChar(u'\0')});
            ADD_FAILURE() << "a text holding U+0000 was sent";
        } catch (const DbError &e) {
            EXPECT_EQ(e.description(), traditional ? QStringLiteral("文字中含有空字元(U+0000),無法儲存。")
                                                   : QStringLiteral("文字中含有空字符(U+0000),无法保存。"));
        }
        try {
            // No transaction was begun on this connection, so the commit must throw. It also shows
            // that the refused exec just before it left the connection usable and no transaction
            // running.
            c.CommitTransaction();
            ADD_FAILURE() << "a commit without a transaction passed";
        } catch (const DbError &e) {
            EXPECT_EQ(e.description(), traditional ? QStringLiteral("沒有進行中的事務。") : QStringLiteral("没有进行中的事务。"));
        }
        c.releasePhysical();
    }
}

// Checks the column count and two positions of the user export header in both scripts. Items are
// counted from 0, so at(7) is the eighth heading, which differs by script, and at(11) the twelfth,
// which reads E-Mail in both.
TEST(MessageText, UserExportHeaderHasThirteenItems)
{
    for (int page : {936, 950}) {
        CodePage::Pin pin(page);
        const QStringList items = GetMessageText("frmExportUser", "UserTableHeader").split('|');
        // The ASSERT has to come before the at() calls, which need a valid index. A header with
        // fewer items ends the test here and names the page.
        ASSERT_EQ(items.size(), 13) << page;
        EXPECT_EQ(items.at(7), page == 936 ? QString("联系人") : QString("聯繫人"));
        EXPECT_EQ(items.at(11), "E-Mail");
    }
}

// One row of the list table. The routine is held as a function pointer, so look-ups by window and
// lists that need no window can share one loop.
struct ListCase {
    QString (*routine)(const QString &);
    const char16_t *window;
    int page;
    const char16_t *expected;
};

// GetCompareOperatorList takes no window, so this wrapper accepts one and ignores it to fit the
// pointer type in ListCase. logicList does the same for the logic operators.
QString compareList(const QString &) { return GetCompareOperatorList(); }
QString logicList(const QString &) { return GetLogicOperatorList(); }

// Window names count case here, unlike in the captions: frmshowtestpaper gives an empty list,
// while frmShowTestPaper gives 18 items in the next test. Only the captions change with the
// script; field names and operators such as KnowledgeNo or And Not stay the same. GetDefaultFilter
// must answer an empty text in each of its rows.
TEST(QueryLists, FieldsByExactWindowNameAndOperatorLists)
{
    const ListCase cases[] = {
        {GetQueryFieldList, u"frmKnowledge", 936, u"知识点编号|KnowledgeNo|知识点名称|KnowledgeName"},
        {GetQueryFieldList, u"frmKnowledge", 950, u"知識點編號|KnowledgeNo|知識點名稱|KnowledgeName"},
        {GetQueryFieldList, u"frmUser", 936, u"用户编号|UserNo|用户名称|UserName|登录名称|LoginName"},
        {GetQueryFieldList, u"frmAbility", 936, u"能力编号|AbilityNo|能力名称|AbilityName"},
        {GetQueryFieldList, u"frmAbility", 950, u"能力編號|AbilityNo|能力名稱|AbilityName"},
        {GetQueryFieldList, u"frmQuestion", 950,
         u"試題編號|QuestionNo|試題內容|QuestionText|建題者|Builder|分數|Score|知識點|ContentKind|建題日期|BuildDate"},
        {GetQueryFieldList, u"frmQuestionType", 950,
         u"題型編號|QuestionTypeNo|題型名稱|QuestionTypeName|存放表名|TableName|默認分數|DefaultScore|類型|QuestionTypeKind"},
        {GetQueryFieldList, u"frmshowtestpaper", 936, u""},
        {GetQueryFieldList, u"frmAbout", 936, u""},
        {GetQueryFieldList, u"frmUser", 1252, u"用户编号|UserNo|用户名称|UserName|登录名称|LoginName"},
        {compareList, u"", 936, u"大于|>|等于|=|不等于|<>|小于|<|包含|Like"},
        {compareList, u"", 950, u"大於|>|等於|=|不等於|<>|小於|<|包含|Like"},
        {compareList, u"", 1252, u"大于|>|等于|=|不等于|<>|小于|<|包含|Like"},
        {logicList, u"", 936, u"与|And|或|Or|非|And Not"},
        {logicList, u"", 950, u"與|And|或|Or|非|And Not"},
        {logicList, u"", 1252, u"与|And|或|Or|非|And Not"},
        {GetDefaultFilter, u"frmQuestionType", 936, u""},
        {GetDefaultFilter, u"frmPhrase", 950, u""},
        {GetDefaultFilter, u"", 1252, u""},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(trace(c.window, u"", c.page));
        CodePage::Pin pin(c.page);
        EXPECT_EQ(c.routine(QString::fromUtf16(c.window)), QString::fromUtf16(c.expected));
    }
}

TEST(QueryLists, PaperListFields)
{
    CodePage::Pin pin(936);
    const QString list = GetQueryFieldList("frmShowTestPaper");
    const QStringList items = list.split('|');
    // Eighteen items are nine pairs of caption and field name. Captions sit at even positions and
    // their fields right after them, so items 10 and 11 form the sixth pair. The size is asserted
    // first because at() needs a valid index.
    ASSERT_EQ(items.size(), 18);
    EXPECT_EQ(items.at(10), "总分");
    // The field name is compared letter for letter, so its spelling has to stay in step with the
    // list.
    EXPECT_EQ(items.at(11), "TatolScore");
    EXPECT_TRUE(list.endsWith("建立者|Builder"));
    EXPECT_TRUE(GetQueryFieldList("frmQuestion").contains("知识点|ContentKind"));
}

// The query builder finds a picked text by walking the items from the start: captions must be
// distinct and must not equal a value that comes before them, and items carry no blanks around them.
TEST(QueryLists, EveryListKeepsThePairGrammar)
{
    const char *windows[] = {"frmShowTestPaper", "frmPhrase", "frmQuestion", "frmQuestionLibrary",
                             "frmQuestionType", "frmUser", "frmUserGroup", "frmKnowledge", "frmAbility"};
    for (int page : {936, 950}) {
        CodePage::Pin pin(page);
        QStringList lists{GetCompareOperatorList(), GetLogicOperatorList()};
        for (const char *w : windows)
            lists << GetQueryFieldList(w);
        for (const QString &list : lists) {
            SCOPED_TRACE(list.toStdString());
            // Splitting an empty text still gives one empty item, so an absent list is caught
            // here, before the odd count below would report it less clearly.
            ASSERT_FALSE(list.isEmpty());
            const QStringList items = list.split('|');
            // An even count makes items[i + 1] valid in the loop. The list 与|And|或|Or|非|And Not,
            // for example, splits into 6 items and so into 3 pairs.
            ASSERT_EQ(items.size() % 2, 0);
            QSet<QString> captions, valuesSoFar;
            for (int i = 0; i < items.size(); i += 2) {
                EXPECT_EQ(items[i], items[i].trimmed());
                EXPECT_EQ(items[i + 1], items[i + 1].trimmed());
                EXPECT_FALSE(captions.contains(items[i]));
                // The order matters: a caption is checked against the values of earlier pairs
                // before its own value is added. A pair X|X would pass, because a walk from the
                // start meets the caption first, but A|X followed by X|B would fail, because the
                // walk would stop at the value X.
                EXPECT_FALSE(valuesSoFar.contains(items[i]));
                captions << items[i];
                valuesSoFar << items[i + 1];
            }
        }
        // Position 3 is the value of the second pair, the equals operator, and must stay there in
        // both scripts.
        EXPECT_EQ(GetCompareOperatorList().split('|').at(3), "=");
    }
}

// The application title is the same Simplified text on every page tried, 950 included, although
// GetFormCaption answers the main window's title in Traditional there.
TEST(AppTitle, SetOnEveryCodePage)
{
    for (int page : {936, 950, 1252}) {
        SCOPED_TRACE(page);
        CodePage::Pin pin(page);
        // Cleared so that the title left by the previous page cannot satisfy the check when
        // InitLanguage sets nothing.
        g_AppTitle.clear();
        InitLanguage();
        EXPECT_EQ(g_AppTitle, "墨棱题库管理系统");
        // The second call starts from a title already set and must leave the same text, so calling
        // InitLanguage again is harmless to the title.
        InitLanguage();
        EXPECT_EQ(g_AppTitle, "墨棱题库管理系统");
    }
}

// ShowErrorMessage raises one box per call and returns an empty text. The recorder collects the
// request, so its text, title and icon can be compared.
TEST(ErrorHook, ShowsTheErrorTitledWithTheApplicationTitle)
{
    CodePage::Pin pin(1252);
    Prompt::Recorder recorder;
    // The title is set directly, so this test does not depend on InitLanguage having run in an
    // earlier one.
    g_AppTitle = "墨棱题库管理系统";
    EXPECT_EQ(ShowErrorMessage("clsUser", "clsUser.CheckLogin", "连接已断开", 1007), "");
    ASSERT_EQ(recorder.requests().size(), 1);
    // With a description given, the box shows exactly that text: the module, the routine name and
    // the number 1007 are not added to it.
    EXPECT_EQ(recorder.requests().at(0).text, "连接已断开");
    EXPECT_EQ(recorder.requests().at(0).title, "墨棱题库管理系统");
    EXPECT_EQ(recorder.requests().at(0).icon, Prompt::Icon::Critical);

    // Before the title is set, and with no description, the box is still titled and says something.
    g_AppTitle.clear();
    // Empties the recorder so that the count of 1 below refers to the second call alone.
    recorder.clear();
    ShowErrorMessage("MDIMainForm", "", "", 91);
    ASSERT_EQ(recorder.requests().size(), 1);
    EXPECT_EQ(recorder.requests().at(0).title, "墨棱题库管理系统");
    // With no description the error number must appear in the text. Only the number is checked, so
    // the wording around it may change.
    EXPECT_TRUE(recorder.requests().at(0).text.contains("91"));
}

} // namespace
