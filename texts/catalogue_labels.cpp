// Label captions per window, in the order the windows are tested and the labels are set.
#include "Catalogue.h"

namespace modLanguage::catalogue {

// Gives each listed window one row and, under it, the captions of its controls, keyed by control
// name. The control name alone does not identify a text: lblBuilder reads 命题老师 in frmExport, 建档人
// in frmNewTestPaper, 出卷人 in frmImport and 建题者 in frmQuestion, and Label3 is a long note in
// frmNewTestPaper but 所有学生 in frmUserGroup. The window therefore has to be settled before the
// control. Keys such as optUserType_1, chkState, Frame2 and cmdOK take their captions the same way
// as the labels. A trailing number is part of the key, not a position: optUserType_0 stands after
// _1 and _2.
const std::vector<ControlsEntry> &labelEntries()
{
    // Position decides the script, Simplified first and Traditional second, so both halves are
    // written out even where they are identical, as with 科目：. Swapping characters does not give
    // the Traditional half: 数据 becomes 資料 in frmDataBR, 字段 becomes 欄位 in frmQueryForm and 信息
    // becomes 資訊 in frmImportUser. In Label6 of frmUserGroup each half consists of two adjacent
    // literals that the compiler joins; the comma after the second literal is what separates the
    // scripts, and a further comma would split one text in two. An & before a letter, as in (&U),
    // marks the access key and has to survive translation.
    static const std::vector<ControlsEntry> table = {
        {{u"frmExport"}, {
            {u"lblTestPaperName",    {u"试卷名称：",   u"試卷名稱："}},
            {u"lblBuilder",          {u"命题老师：",   u"命題老師："}},
            {u"lblSubject",          {u"科目：",       u"科目："}},
            {u"lblPaperType",        {u"纸张类型：",   u"紙張類型："}}}},
        {{u"frmEditTestPaper"}, {
            {u"lblTestPaperName",    {u"试卷名称：",   u"試卷名稱："}},
            {u"lblDegree",           {u"难度级别：",   u"難度級別："}},
            {u"lblValidateTime",     {u"有效时间：",   u"有效時間："}},
            {u"lblTatolScore",       {u"总分：",       u"總分："}},
            {u"lblPassScore",        {u"通过分数：",   u"通過分數："}},
            {u"lblRemark",           {u"备注：",       u"備註："}},
            {u"lblQuestionCount",    {u"题目数量：",   u"題目數量："}},
            {u"lblDeleteCount",      {u"删除数量：",   u"刪除數量："}},
            {u"lblScore",            {u"试卷分数：",   u"試卷分數："}},
            {u"lblInvalidTime",      {u"无效时间：",   u"無效時間："}},
            {u"lblTestPaperType",    {u"试卷类型：",   u"試卷類型："}},
            {u"lblQuestionTypeSort", {u"在试卷中题型排序方式：", u"在試卷中題型排序方式："}}}},
        {{u"frmNewTestPaper"}, {
            {u"lblTestPaperType",    {u"试卷类型：",   u"試卷類型："}},
            {u"lblTestPaperName",    {u"试卷名称：",   u"試卷名稱："}},
            {u"lblGetQuestionType",  {u"选题方式：",   u"選題方式："}},
            {u"lblDegree",           {u"难度级别：",   u"難度級別："}},
            {u"lblValidateTime",     {u"有效期限：",   u"有效期限："}},
            {u"lblTatolScore",       {u"总分：",       u"總分："}},
            {u"lblPassScore",        {u"通过分数：",   u"通過分數："}},
            {u"lblRemark",           {u"备注：",       u"備註："}},
            {u"lblQuestionCount",    {u"题目数量：",   u"題目數量："}},
            {u"lblInvalidTime",      {u"无效时间：",   u"無效時間："}},
            {u"lblQuestionTypeSort", {u"在试卷中题型排序方式：", u"在試卷中題型排序方式："}},
            {u"lblBuilder",          {u"建档人：",     u"建檔人："}},
            {u"lblScoreTotal",       {u"总分数：",     u"總分數："}},
            {u"optSelectQuestionMethod_0", {u"章节比率", u"章節比率"}},
            {u"optSelectQuestionMethod_1", {u"难度比率", u"難度比率"}},
            {u"optSelectQuestionMethod_2", {u"知识点比率", u"知識點比率"}},
            {u"optSelectQuestionMethod_3", {u"知识点与能力", u"知識點與能力"}},
            {u"Label3",              {u"注：1.请在左上角树状管理器选择题库章节;2.在左下角有三个红色的选项按钮,单击它确定选题方式(如为手动出卷无此步);3.单击\"添加到试卷\"按钮,在左上角的网格输入选择百分比;5.单击窗体下方的\"完成\"按钮保存试卷;",
                                      u"注：1.請在左上角樹狀管理器選擇題庫章節;2.在左下角有三個紅色的選項按鈕,單擊它確定選題方式(如爲手動出卷無此步);3.單擊\"添加到試卷\"按鈕,在左上角的網格輸入選擇百分比;5.單擊窗體下方的\"完成\"按鈕保存試卷;"}}}},
        {{u"frmImport"}, {
            {u"lblTestPaperType",    {u"试卷类型：",   u"試卷類型："}},
            {u"lblTestPaperName",    {u"试卷名称：",   u"試卷名稱："}},
            {u"lblDegree",           {u"难度级别：",   u"難度級別："}},
            {u"lblValidateTime",     {u"有效期限：",   u"有效期限："}},
            {u"lblTatolScore",       {u"总分：",       u"總分："}},
            {u"lblPassScore",        {u"通过分数：",   u"通過分數："}},
            {u"lblRemark",           {u"备注：",       u"備註："}},
            {u"lblQuestionLibrary",  {u"请选择题库：", u"請選擇題庫："}},
            {u"lblWord",             {u"请选择试卷存放的Word文件：", u"請選擇試卷存放的Word文件："}},
            {u"lblImportPB",         {u"导入进度：",   u"導入進度："}},
            {u"lblGetQuestionType",  {u"选题方式：",   u"選題方式："}},
            {u"lblQuestionTypeSort", {u"在试卷中题型排序方式：", u"在試卷中題型排序方式："}},
            {u"lblInvalidTime",      {u"无效时间：",   u"無效時間："}},
            {u"lblBuilder",          {u"出卷人：",     u"出卷人："}}}},
        {{u"frmDataBR"}, {
            {u"Label1_11",           {u"请单击右边的按钮选择数据要存放的路径：", u"請單擊右邊的按鈕選擇資料要存放的路徑："}},
            {u"Label1_0",            {u"请单击右边的按钮选择备份存放的路径：",   u"請單擊右邊的按鈕選擇備份存放的路徑："}}}},
        {{u"frmPhrase"}, {
            {u"lblPhraseNo",         {u"片语编号：",   u"片語編號："}},
            {u"lblPhraseName",       {u"片语名称：",   u"片語名稱："}}}},
        {{u"frmQuestion"}, {
            {u"lblLibraryNo",        {u"所属题库：",   u"所屬題庫："}},
            {u"lblQuestionType",     {u"题目类型：",   u"題目類型："}},
            {u"lblQuestionNo",       {u"题目编号：",   u"題目編號："}},
            {u"lblQuestionText",     {u"题目内容：",   u"題目內容："}},
            {u"lblContentKind",      {u"知识点：",     u"知識點："}},
            {u"lblScore",            {u"分数：",       u"分數："}},
            {u"lblDegree",           {u"难度级别：",   u"難度級別："}},
            {u"lblBuilder",          {u"建题者：",     u"建題者："}},
            {u"lblRemark",           {u"备注：",       u"備註："}},
            {u"lblParentClass",      {u"来源题号：",   u"來源題號："}},
            {u"lblAudioName",        {u"音频文件：",   u"音頻文件："}},
            {u"lblParentNode",       {u"所属题库：",   u"所屬題庫："}},
            {u"lblVideoName",        {u"视频文件：",   u"視頻文件："}},
            {u"lblExplainText",      {u"题目解析：",   u"題目解析："}}}},
        {{u"frmQuestionLibrary"}, {
            {u"lblLibraryNo",        {u"题库编码：",   u"題庫編碼："}},
            {u"lblLibraryName",      {u"题库名称：",   u"題庫名稱："}},
            {u"lblBuilder",          {u"建题者：",     u"建題者："}},
            {u"lblBuildDate",        {u"建题日期：",   u"建題日期："}},
            {u"lblQuestionType",     {u"包含题型：",   u"包含題型："}},
            {u"lblParentNode",       {u"所属题库：",   u"所屬題庫："}},
            {u"lblLevel",            {u"题库级别：",   u"題庫級別："}},
            {u"lblRootNode",         {u"根题库：",     u"根題庫："}},
            {u"lblRemark",           {u"备注：",       u"備註："}}}},
        {{u"frmShowTestPaper"}, {
            {u"lblQuestionCount",    {u"试卷份数：",   u"試卷份數："}}}},
        {{u"frmUser"}, {
            {u"lblUserNo",           {u"用户编号：",   u"用戶編號："}},
            {u"lblUserName",         {u"用户名称：",   u"用戶名稱："}},
            {u"lblLoginName",        {u"登录名称：",   u"登錄名稱："}},
            {u"lblPassWord",         {u"密码：",       u"密碼："}},
            {u"lblRepeatPassWord",   {u"重复密码：",   u"重復密碼："}},
            {u"lblRemark",           {u"备注：",       u"備註："}},
            {u"Frame2",              {u"用户类型",     u"用戶類型"}},
            {u"optUserType_1",       {u"系统管理员",   u"系統管理員"}},
            {u"optUserType_2",       {u"教师",         u"教師"}},
            {u"optUserType_0",       {u"学生",         u"學生"}},
            {u"chkState",            {u"有效",         u"有效"}},
            {u"fraAppendData",       {u"附加资料",     u"附加資料"}},
            {u"lblSchoolNo",         {u"在校编号：",   u"在校編號："}},
            {u"lblSex",              {u"性别：",       u"性別："}},
            {u"lblAge",              {u"年龄：",       u"年齡："}},
            {u"lblContact",          {u"联系人：",     u"聯繫人："}},
            {u"lblAddress",          {u"地址：",       u"地址："}},
            {u"lblPostcode",         {u"邮编：",       u"郵編："}},
            {u"lblTelephone",        {u"电话：",       u"電話："}},
            {u"lblEMail",            {u"E-Mail：",     u"E-Mail："}}}},
        {{u"frmImportUser"}, {
            {u"lblImportFile",       {u"导入文件：",     u"導入檔案："}},
            {u"lblRemark",           {u"注：年级不包含学生信息,所以只能选择班级,如果有权限可选择教师组或系统管理组",
                                      u"註：年級不包含學生資訊,所以只能選擇班級,如果有許可權可選擇教師組或系統管理組"}}}},
        {{u"frmEditPW"}, {
            {u"lblUserNo",           {u"用户名(&U):",    u"用戶名(&U):"}},
            {u"lblOldPassword",      {u"旧密码(&O):",    u"舊密碼(&O):"}},
            {u"lblPassword1",        {u"新密码(&P):",    u"新密碼(&P):"}},
            {u"lblPassword2",        {u"确认新密码(&R):", u"確認新密碼(&R):"}},
            {u"cmdOK",               {u"确定",           u"確定"}},
            {u"cmdCancel",           {u"取消",           u"取消"}}}},
        {{u"frmUserGroup"}, {
            {u"lblUserGroupNo",      {u"用户组编码：", u"用戶組編碼："}},
            {u"lblUserGroupName",    {u"用户组名称：", u"用戶組名稱："}},
            {u"lblRemark",           {u"备注：",       u"備註："}},
            {u"Label4",              {u"组类型：",     u"組類型："}},
            {u"Label5",              {u"所属年级：",   u"所屬年級："}},
            {u"Label3",              {u"所有学生：",   u"所有學生："}},
            {u"Label1",              {u"包含学生：",   u"包含學生："}},
            {u"Label6",              {u"注：1.年级无需设置包含那些学生;2.教师组和系统管理组是系统默认的,不提供新建操作;"
                                      u"3.每个学生仅能隶属于一个组;4.年级名称不能有重复,班级名称可重复;",
                                      u"註：1.年級無需設置包含那些學生;2.教師組和系統管理組是系統默認的,不提供新建操作;"
                                      u"3.每個學生僅能隸屬於一個組;4.年級名稱不能有重複,班級名稱可重複;"}}}},
        {{u"frmQuestionType"}, {
            {u"lblQuestionTypeNo",   {u"题型编码：",   u"題型編碼："}},
            {u"lblQuestionTypeName", {u"题型名称：",   u"題型名稱："}},
            {u"lblTableName",        {u"存放表名：",   u"存放表名："}},
            {u"lblDefaultScore",     {u"默认分数：",   u"默認分數："}},
            {u"lblQuestionTypeKind", {u"题型类别：",   u"題型類別："}},
            {u"lblRemark",           {u"备注",         u"備註"}}}},
        // The login window keeps its own label texts.
        {{u"frmLogin"}, {
            {u"lblTitle",    {u"墨棱题库管理系统",   u"墨棱題庫管理系統"}},
            {u"lblSlogan_0", {u"题库 · 组卷 · 考试", u"題庫 · 組卷 · 考試"}},
            {u"lblSlogan_1", {u"教学好帮手",         u"教學好幫手"}},
            {u"lblLabels_0", {u"用户名称(&U):",      u"用戶名稱(&U):"}},
            {u"lblLabels_1", {u"用户密码(&P):",      u"用戶密碼(&P):"}},
        }},
        {{u"frmQueryForm"}, {
            {u"lblQueryField",          {u"查询字段", u"查詢欄位"}},
            {u"lblArithmeticCondition", {u"算术条件", u"算術條件"}},
            {u"lblQueryValue",          {u"查询值",   u"查詢值"}},
            {u"lblLogicCondition",      {u"逻辑条件", u"邏輯條件"}}}},
        {{u"frmKnowledge"}, {
            {u"lblKnowledgeNo",      {u"知识点编号：", u"知識點編號："}},
            {u"lblKnowledgeName",    {u"知识点名称：", u"知識點名稱："}}}},
        {{u"frmAbility"}, {
            {u"lblAbilityNo",        {u"能力编号：",   u"能力編號："}},
            {u"lblAbilityName",      {u"能力名称：",   u"能力名稱："}}}},
    };
    // The table is a function-local static, built on the first call and kept until the program
    // ends, so the reference stays valid and later calls return the same table without rebuilding
    // it. It is const: callers share it, and a caption changes only by editing its row. The menu,
    // tool-bar, query and tab tables are built and returned the same way.
    return table;
}

} // namespace modLanguage::catalogue
