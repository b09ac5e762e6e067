// Tab texts of tabbed containers, true-or-false options, frames and question-grid header cells.
#include "Catalogue.h"

namespace modLanguage::catalogue {

// Holds the texts of tabs, options, frames and question-grid headers in four separate constant
// tables. Options and frames are found by control name, while tabs and header cells go by
// position, so there the order of the texts carries the meaning.
const std::vector<IndexedEntry> &ssTabEntries()
{
    // Inserting a text shifts all those after it: 考试 is fifth for frmUser and so belongs to tab
    // index 4.
    static const std::vector<IndexedEntry> table = {
        {{u"frmUser", u"frmUserGroup"}, {
            {u"用户组", u"用戶組"}, {u"试卷", u"試卷"}, {u"题库", u"題庫"}, {u"其它功能", u"其他功能"},
            {u"考试", u"考試"}}},
        {{u"frmEditTestPaper"}, {
            {u"试卷基本资料", u"試卷基本資料"}, {u"试卷题目明细", u"試卷題目明細"},
            {u"新增题目到试卷", u"新增題目到試卷"}}},
    };
    return table;
}

const std::vector<ControlsEntry> &optionEntries()
{
    // The suffix tells the two answers apart: optYesNo_0 is 正确 and optYesNo_1 is 错误.
    static const std::vector<ControlsEntry> table = {
        {{u"frmQuestion"}, {
            {u"optYesNo_0", {u"正确", u"正確"}},
            {u"optYesNo_1", {u"错误", u"錯誤"}}}},
        {{u"frmUserGroup"}, {
            {u"optGrade",   {u"年级/届",   u"年級/屆"}},
            {u"optClass",   {u"班级",      u"班級"}},
            {u"optTeacher", {u"教师组",    u"教師組"}},
            {u"optSystem",  {u"系统管理组", u"系統管理組"}}}},
    };
    return table;
}

const std::vector<ControlsEntry> &frameEntries()
{
    // Three windows share the fraBaseData entry, so a new wording shows in all of them.
    static const std::vector<ControlsEntry> table = {
        {{u"frmEditTestPaper", u"frmNewTestPaper", u"frmImport"}, {
            {u"fraBaseData", {u"试卷基本信息", u"試卷基本資訊"}}}},
        {{u"frmKnowledge", u"frmAbility"}, {
            {u"fraKind", {u"类别：", u"類別："}}}},
        {{u"frmExport"}, {
            {u"fraExportConfig", {u"导出设置", u"導出設置"}}}},
        {{u"frmUserGroup"}, {
            {u"fraClassProperty", {u"班级资料", u"班級資料"}}}},
        {{u"frmDataBR"}, {
            {u"Frame1", {u"备份数据", u"備份資料"}},
            {u"Frame2", {u"还原数据", u"還原資料"}}}},
    };
    return table;
}

const std::vector<IndexedEntry> &questionGridEntries()
{
    // Counted from 0, 分数 is the heading of cell 3.
    static const std::vector<IndexedEntry> table = {
        {{u"frmNewTestPaper"}, {
            {u"题目类型", u"題目類型"}, {u"题目编码", u"題目編碼"}, {u"题目内容", u"題目內容"},
            {u"分数", u"分數"}, {u"备注", u"備注"}}},
    };
    return table;
}

} // namespace modLanguage::catalogue
