// Texts of the main window: menu items, status-bar panels, tool-bar buttons, side-panel headers.
#include "Catalogue.h"

namespace modLanguage::catalogue {

// Menu titles and their items lie in one flat list, and the hierarchy shows only in the key
// prefixes. Prefixes overlap, as mnuExam begins mnuExamNewExam and mnuUserManage begins
// mnuUserManageUser, so a key has to be matched as a whole; a prefix match could put a menu
// title's text on one of its items. Captions cannot replace the keys either: 刷新 appears under four
// of them, and 考试管理 is both an item and, with its access key added, the title of the menu holding
// it.
const std::vector<KeyText> &mainMenuItems()
{
    // The menu titles carry the access letters U, L, E, T, S, W and H, no two alike, and the
    // Traditional text keeps the letter of the Simplified one, so the same keystroke fits both
    // scripts. A new title needs a letter not yet taken; the items carry none. Some Traditional
    // entries use another word and not just other characters: 打印 becomes 列印, 服务器 becomes 伺服器 and
    // 窗体 becomes 表單, so both halves have to be edited by hand.
    static const std::vector<KeyText> table = {
        // User menu
        {u"mnuUserManage",                          {u"用户管理(&U)",   u"用戶管理(&U)"}},
        {u"mnuUserManageUser",                      {u"用户管理",       u"用戶管理"}},
        {u"mnuUserManageNewUser",                   {u"新增用户",       u"新增用戶"}},
        {u"mnuUserManageModifyUser",                {u"修改用户",       u"修改用戶"}},
        {u"mnuUserManageDeleteUser",                {u"删除用户",       u"刪除用戶"}},
        {u"mnuUserManageQueryUser",                 {u"查询用户",       u"查詢用戶"}},
        {u"mnuUserManageImportUser",                {u"导入用户",       u"導入用戶"}},
        {u"mnuUserManageExportUser",                {u"导出用户",       u"導出用戶"}},
        {u"mnuUserManageUserProperty",              {u"用户属性",       u"用戶屬性"}},
        {u"mnuUserManageUserGroup",                 {u"用户组管理",     u"用戶組管理"}},
        {u"mnuUserManageNewUserGroup",              {u"新增用户组",     u"新增用戶組"}},
        {u"mnuUserManageModifyUserGroup",           {u"修改用户组",     u"修改用戶組"}},
        {u"mnuUserManageDeleteUserGroup",           {u"删除用户组",     u"刪除用戶組"}},
        {u"mnuUserManageQueryUserGroup",            {u"查询用户组",     u"查詢用戶組"}},
        {u"mnuUserManageImportUserGroup",           {u"导入用户组",     u"導入用戶組"}},
        {u"mnuUserManageExportUserGroup",           {u"导出用户组",     u"導出用戶組"}},
        {u"mnuUserManageGroupProperty",             {u"用户组属性",     u"用戶組屬性"}},
        {u"mnuUserManageRightManage",               {u"权限管理",       u"許可權管理"}},
        {u"mnuUserManageRefresh",                   {u"刷新",           u"刷新"}},
        // Library menu
        {u"mnuLibraryManage",                       {u"题库管理(&L)",   u"題庫管理(&L)"}},
        {u"mnuLibraryManageQuestionLibrary",        {u"题库管理",       u"題庫管理"}},
        {u"mnuLibraryManageNewQuestionLibrary",     {u"新增题库",       u"新增題庫"}},
        {u"mnuLibraryManageModifyQuestionLibrary",  {u"修改题库",       u"修改題庫"}},
        {u"mnuLibraryManageDeleteQuestionLibrary",  {u"删除题库",       u"刪除題庫"}},
        {u"mnuLibraryManageQueryQuestionLibrary",   {u"查询题库",       u"查詢題庫"}},
        {u"mnuLibraryManageImportQuestionLibrary",  {u"导入题库",       u"導入題庫"}},
        {u"mnuLibraryManageExportQuestionLibrary",  {u"导出题库",       u"導出題庫"}},
        {u"mnuLibraryManageQuestionLibraryProperty",{u"题库属性",       u"題庫屬性"}},
        {u"mnuLibraryManageQuestion",               {u"试题管理",       u"試題管理"}},
        {u"mnuLibraryManageNewQuestion",            {u"新增试题",       u"新增試題"}},
        {u"mnuLibraryManageModifyQuestion",         {u"修改试题",       u"修改試題"}},
        {u"mnuLibraryManageDeleteQuestion",         {u"删除试题",       u"刪除試題"}},
        {u"mnuLibraryManageQueryQuestion",          {u"查询试题",       u"查詢試題"}},
        {u"mnuLibraryManageImportQuestion",         {u"导入试题",       u"導入試題"}},
        {u"mnuLibraryManageExportQuestion",         {u"导出试题",       u"導出試題"}},
        {u"mnuLibraryManageQuestionProperty",       {u"试题属性",       u"試題屬性"}},
        {u"mnuLibraryManageQuestionType",           {u"题型管理",       u"題型管理"}},
        {u"mnuLibraryManageKnowledge",              {u"知识点管理",     u"知識點管理"}},
        {u"mnuLibraryManageAbility",                {u"能力管理",       u"能力管理"}},
        {u"mnuLibraryManageRefresh",                {u"刷新",           u"刷新"}},
        // Test-paper menu
        {u"mnuTestPaper",                           {u"试卷管理(&E)",   u"試卷管理(&E)"}},
        {u"mnuTestPaperTestPaperManage",            {u"试卷管理",       u"試卷管理"}},
        {u"mnuTestPaperNew",                        {u"新建试卷",       u"新建試卷"}},
        {u"mnuTestPaperModify",                     {u"编辑试卷",       u"編輯試卷"}},
        {u"mnuTestPaperDelete",                     {u"删除试卷",       u"刪除試卷"}},
        {u"mnuTestPaperQuery",                      {u"查询试卷",       u"查詢試卷"}},
        {u"mnuTestPaperImport",                     {u"导入试卷",       u"導入試卷"}},
        {u"mnuTestPaperExport",                     {u"导出试卷",       u"導出試卷"}},
        {u"mnuTestPaperTestPaperProperty",          {u"试卷属性",       u"試卷屬性"}},
        {u"mnuTestPaperNewHomework",                {u"新增作业",       u"新增作業"}},
        {u"mnuTestPaperModifyHomework",             {u"修改作业",       u"修改作業"}},
        {u"mnuTestPaperDeleteHomework",             {u"删除作业",       u"刪除作業"}},
        {u"mnuTestPaperQueryHomework",              {u"查询作业",       u"查詢作業"}},
        {u"mnuTestPaperImportHomework",             {u"导入作业",       u"導入作業"}},
        {u"mnuTestPaperExportHomework",             {u"导出作业",       u"導出作業"}},
        {u"mnuTestPaperHomeworkProperty",           {u"作业属性",       u"作業屬性"}},
        {u"mnuTestPaperNewExercise",                {u"新增练习",       u"新增練習"}},
        {u"mnuTestPaperModifyExercise",             {u"修改练习",       u"修改練習"}},
        {u"mnuTestPaperDeleteExercise",             {u"删除练习",       u"刪除練習"}},
        {u"mnuTestPaperQueryExercise",              {u"查询练习",       u"查詢練習"}},
        {u"mnuTestPaperImportExercise",             {u"导入练习",       u"導入練習"}},
        {u"mnuTestPaperExportExercise",             {u"导出练习",       u"導出練習"}},
        {u"mnuTestPaperExerciseProperty",           {u"练习属性",       u"練習屬性"}},
        {u"mnuTestPaperPrint",                      {u"打印",           u"列印"}},
        {u"mnuTestPaperPreview",                    {u"打印预览",       u"列印預覽"}},
        {u"mnuTestPaperRefresh",                    {u"刷新",           u"刷新"}},
        // Exam menu
        {u"mnuExam",                                {u"考试管理(&T)",   u"考試管理(&T)"}},
        {u"mnuExamExamManage",                      {u"考试管理",       u"考試管理"}},
        {u"mnuExamNewExam",                         {u"新增考试",       u"新增考試"}},
        {u"mnuExamModifyExam",                      {u"修改考试",       u"修改考試"}},
        {u"mnuExamDeleteExam",                      {u"删除考试",       u"刪除考試"}},
        {u"mnuExamQueryExam",                       {u"查询考试",       u"查詢考試"}},
        {u"mnuExamImportExam",                      {u"导入考试",       u"導入考試"}},
        {u"mnuExamExportExam",                      {u"导出考试",       u"導出考試"}},
        {u"mnuExamExamProperty",                    {u"考试属性",       u"考試屬性"}},
        {u"mnuExamWebExamine",                      {u"Web考试",        u"Web考試"}},
        {u"mnuExamExamMonitor",                     {u"考试监控器",     u"考試監控器"}},
        {u"mnuExamAnswerGrade",                     {u"考试评分",       u"考試評分"}},
        {u"mnuExamAnswerAnalyse",                   {u"考试分析",       u"考試分析"}},
        {u"mnuExamRefresh",                         {u"刷新",           u"刷新"}},
        // System menu
        {u"mnuSystem",                              {u"系统管理(&S)",   u"系統管理(&S)"}},
        {u"mnuSystemPhrase",                        {u"片语资料",       u"片語資料"}},
        {u"mnuSystemBackup",                        {u"数据备份与还原", u"資料備份與還原"}},
        {u"mnuSystemExport",                        {u"导出",           u"導出"}},
        {u"mnuSystemImport",                        {u"导入",           u"導入"}},
        {u"mnuSystemDataSourceConfig",              {u"服务器设置",     u"伺服器設置"}},
        // Window menu
        {u"mnuWindow",                              {u"窗体(&W)",       u"表單(&W)"}},
        {u"mnuWindowTileHorizontal",                {u"水平平铺",       u"水平平鋪"}},
        {u"mnuWindowTileVertical",                  {u"垂直平铺",       u"垂直平鋪"}},
        {u"mnuWindowCascade",                       {u"层叠",           u"層疊"}},
        {u"mnuWindowArrangeIcons",                  {u"排列图标",       u"排列圖示"}},
        // Help menu
        {u"mnuHelp",                                {u"帮助(&H)",       u"幫助(&H)"}},
        {u"mnuHelpManual",                          {u"使用手册",       u"使用手冊"}},
        {u"mnuHelpAbout",                           {u"关于...",        u"關於..."}},
    };
    // Callers get the rows in the order written, menu by menu, but nothing in the returned vector
    // marks where one menu ends and the next begins; only the keys tell.
    return table;
}

// Only the Company text is a template. Its %1 has to be replaced before display, for instance with
// QString::arg, or the panel would show the marker itself. Operator has no placeholder, and
// calling arg on it would leave the text as it is and log a warning.
const std::vector<KeyText> &statusBarPanels()
{
    // The copyright notice; %1 is the current year.
    static const std::vector<KeyText> table = {
        {u"Company",  {u"© %1 墨棱题库管理系统", u"© %1 墨棱題庫管理系統"}},
        {u"Operator", {u"操作员：",              u"操作員："}},
    };
    // Both halves of the Company text need the %1; a translation that drops it would lose the year
    // in that script alone.
    return table;
}

// Groups the buttons by tool bar, because one button key has different captions in different sets:
// NewExam is 出卷 in MDIMainForm but 新增试卷 in XToolbar1, and Help is 帮助F1, 帮助 or 使用帮助 depending on
// the set. The set has to be settled before the button key is looked up. The sets differ in
// content as well: Homepage, ModifyPwd and ReLogin exist only in XToolbar1, WebExamine and Monitor
// only in MDIMainForm, so a key found in one set may have no row in another.
const std::vector<ToolbarSet> &toolbarSets()
{
    // The first set writes the shortcut into the caption, as in 新增F5 or 退出Esc. This is display
    // text only: editing it binds no key, so it has to stay in step with whatever handles the key
    // press. No shortcut appears on two buttons. The spelling of the keys counts too: the first
    // two sets use Quit and XToolbar1 uses quit, which an exact comparison keeps apart and a
    // case-ignoring one does not.
    static const std::vector<ToolbarSet> table = {
        {u"", {   // the standard tool bar of the data windows
            {u"New",     {u"新增F5",  u"新增F5"}},
            {u"Modify",  {u"修改F6",  u"修改F6"}},
            {u"Delete",  {u"删除F7",  u"刪除F7"}},
            {u"Save",    {u"保存F2",  u"保存F2"}},
            {u"Query",   {u"查询F3",  u"查詢F3"}},
            {u"Refresh", {u"刷新F4",  u"刷新F4"}},
            {u"Print",   {u"打印F8",  u"列印F8"}},
            {u"Preview", {u"预览F9",  u"預覽F9"}},
            {u"Help",    {u"帮助F1",  u"幫助F1"}},
            {u"Quit",    {u"退出Esc", u"退出Esc"}},
        }},
        {u"MDIMainForm", {   // the main window's tool bar
            {u"NewUser",      {u"新增用户",   u"新增用戶"}},
            {u"NewUserGroup", {u"新增用户组", u"新增用戶組"}},
            {u"NewLibrary",   {u"新增题库",   u"新增題庫"}},
            {u"NewQuestion",  {u"新增试题",   u"新增試題"}},
            {u"NewExam",      {u"出卷",       u"出卷"}},
            {u"WebExamine",   {u"Web考试",    u"Web考試"}},
            {u"Monitor",      {u"监视器",     u"監視器"}},
            {u"Config",       {u"配置",       u"配置"}},
            {u"Help",         {u"帮助",       u"幫助"}},
            {u"Quit",         {u"退出",       u"退出"}},
        }},
        {u"XToolbar1", {   // the main window's visible tool bar
            {u"Homepage",     {u"我的主页",   u"我的主頁"}},
            {u"ModifyPwd",    {u"修改密码",   u"修改密碼"}},
            {u"ReLogin",      {u"重新登录",   u"重新登錄"}},
            {u"NewUser",      {u"新增用户",   u"新增用戶"}},
            {u"NewUserGroup", {u"新增用户组", u"新增用戶組"}},
            {u"NewQuestion",  {u"新增试题",   u"新增試題"}},
            {u"NewLibrary",   {u"新增题库",   u"新增題庫"}},
            {u"NewExam",      {u"新增试卷",   u"新增試卷"}},
            {u"Config",       {u"系统选项",   u"系統選項"}},
            {u"Help",         {u"使用帮助",   u"使用幫助"}},
            {u"quit",         {u"退出系统",   u"退出系統"}},
        }},
    };
    // The data holds no link from one set to another, so a button missing from its set does not
    // inherit a caption from the others.
    return table;
}

// Gives two keys the same wording. They are separate rows, so a new wording has to be entered in
// both, or the two controls will disagree.
const std::vector<KeyText> &navigationPanelTexts()
{
    // The blanks between the characters are part of the text and widen the caption; a comparison
    // with 导航条 written without them fails.
    static const std::vector<KeyText> table = {
        {u"ctrlNavigationTop",   {u"导 航 条", u"導 航 條"}},
        {u"lblNavigationButton", {u"导 航 条", u"導 航 條"}},
    };
    return table;
}

// Pairs two keys with one wording in the same manner as the navigation texts, here without blanks
// between the characters.
const std::vector<KeyText> &helpPanelTexts()
{
    // The two scripts differ in a single character, 说 against 說, which is easily overlooked when
    // one half is copied over the other.
    static const std::vector<KeyText> table = {
        {u"ctrlHelpTop",   {u"使用说明", u"使用說明"}},
        {u"lblHelpButton", {u"使用说明", u"使用說明"}},
    };
    return table;
}

// Holds a single row, since this panel has no second key ending in Top as the navigation and help
// panels do. It is still a vector of KeyText, so a loop written for those tables fits this one
// unchanged.
const std::vector<KeyText> &toolbarPanelTexts()
{
    // Spaced out like the navigation caption, and in both scripts, so the width stays alike when
    // the script changes.
    static const std::vector<KeyText> table = {
        {u"lblToolbarButton", {u"工 具 条", u"工 具 條"}},
    };
    return table;
}

// Keeps the exit caption under a key of its own. XToolbar1 has the same wording, 退出系统, under quit,
// but the two are separate literals: rewording one leaves the other as it was.
const std::vector<KeyText> &exitTexts()
{
    static const std::vector<KeyText> table = {
        {u"lblExit", {u"退出系统", u"退出系統"}},
    };
    return table;
}

} // namespace modLanguage::catalogue
