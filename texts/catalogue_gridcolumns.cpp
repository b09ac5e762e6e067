// Column headings of the list grids, column 0 first. Windows are tested in this order; the grid
// test depends on the window (any grid, the grid's name exactly, or the grid's name lowered).
#include "Catalogue.h"

namespace modLanguage::catalogue {

// Lists the column headings of each grid, chosen by window name and by a test on the grid name.
// AnyGrid entries leave the grid name empty, since the window alone decides. Exact entries need
// the name letter for letter, so tdbgQuestion does not match tdbgquestion. IgnoringCase entries
// fit sameIgnoringCase(), which lowers both sides, so TDBGrid and tdbgrid count as equal. No
// window mixes AnyGrid with named entries; keep it so, because an AnyGrid row fits every grid of
// its window and would compete with the named ones.
const std::vector<GridEntry> &gridEntries()
{
    using enum GridMatch;
    // A heading's place in its list is its column number, so lists that look alike are not
    // interchangeable. In frmEditTestPaper, 选择 is column 0 of tdbgQuestion but column 3 of
    // tdbgNewQuestion. The paper and examination rights grids have no 添加 and so nine headings
    // where the group grid has ten, which puts 修改 in column 2 and not 3. Several lists are
    // repeated by hand: the five rights grids stand under both frmUser and frmUserGroup, and
    // tdbgScore under three windows. A change to one copy has to be made in the others too.
    static const std::vector<GridEntry> table = {
        {u"frmQuestionType", AnyGrid, u"", {
            {u"题型编号", u"題型編號"}, {u"题型名称", u"題型名稱"}, {u"存放表名", u"存放表名"},
            {u"默认分数", u"默認分數"}, {u"题型类别", u"題型類別"}, {u"备注", u"備註"}}},
        {u"frmQuestion", AnyGrid, u"", {
            {u"试题编号", u"試題編號"}, {u"文本内容", u"文本內容"}, {u"图片内容", u"圖片內容"},
            {u"知识点", u"知識點"}, {u"难度", u"難度"}, {u"能力", u"能力"}, {u"默认分数", u"默認分數"},
            {u"演变题", u"演變題"}, {u"建题者", u"建題者"}, {u"建题日期", u"建題日期"}, {u"备注", u"備註"},
            {u"解析图片", u"解析圖片"}, {u"音频", u"音頻"}, {u"视频", u"視頻"}}},
        {u"frmQuestionLibrary", AnyGrid, u"", {
            {u"题库编号", u"題庫編號"}, {u"题库名称", u"題庫名稱"}, {u"建立者", u"建立者"},
            {u"建立日期", u"建立日期"}, {u"备注", u"備注"}}},
        {u"frmEditTestPaper", Exact, u"tdbgQuestion", {
            {u"选择", u"選擇"}, {u"主科目", u"主科目"}, {u"章节", u"章節"}, {u"题目类型", u"題目類型"},
            {u"题目内容", u"題目內容"}, {u"分数", u"分數"}, {u"备注", u"備注"}}},
        {u"frmEditTestPaper", Exact, u"tdbgNewQuestion", {
            {u"主科目", u"主科目"}, {u"章节", u"章節"}, {u"题目类型", u"題目類型"}, {u"选择", u"選擇"},
            {u"题目内容", u"題目內容"}, {u"分数", u"分數"}}},
        {u"frmEditTestPaper", Exact, u"tdbgScore", {
            {u"题目类型", u"題目類型"}, {u"分数", u"分數"}}},
        {u"frmNewTestPaper", Exact, u"tdbgAutoSelect", {
            {u"主科目", u"主科目"}, {u"章节", u"章節"}, {u"题目类型", u"題目類型"}, {u"可选数量", u"可選數量"},
            {u"选择数量", u"選擇數量"}, {u"选择百分比", u"選擇百分比"}, {u"分数", u"分數"}}},
        {u"frmNewTestPaper", Exact, u"tdbgCheckSelect", {
            {u"主科目", u"主科目"}, {u"章节", u"章節"}, {u"题目类型", u"題目類型"}, {u"选择", u"選擇"},
            {u"题目内容", u"題目內容"}, {u"分数", u"分數"}}},
        {u"frmNewTestPaper", Exact, u"tdbgScore", {
            {u"题目类型", u"題目類型"}, {u"分数", u"分數"}}},
        {u"frmShowTestPaper", AnyGrid, u"", {
            {u"试卷编号", u"試卷編號"}, {u"试卷名称", u"試卷名稱"}, {u"有效时间", u"開考時間"},
            {u"无效时间", u"結束時間"}, {u"试卷类型", u"試卷類型"}, {u"总分", u"總分"},
            {u"通过分数", u"通過分數"}, {u"建立日期", u"建立日期"}, {u"建立者", u"建立者"}, {u"备注", u"備註"}}},

        // The user window: its list grid, then the five rights grids.
        {u"frmUser", IgnoringCase, u"tdbgrid", {
            {u"用户编号", u"用戶編號"}, {u"用户名称", u"用戶名稱"}, {u"登录名称", u"登錄名稱"}, {u"备注", u"備注"}}},
        {u"frmUser", IgnoringCase, u"tdbggroup", {
            {u"用户组名称", u"用戶組名稱"}, {u"浏览", u"瀏覽"}, {u"添加", u"添加"}, {u"修改", u"修改"},
            {u"删除", u"刪除"}, {u"查询", u"查詢"}, {u"导入", u"導入"}, {u"导出", u"導出"},
            {u"打印", u"列印"}, {u"预览", u"預覽"}}},
        {u"frmUser", IgnoringCase, u"tdbgtestpaper", {
            {u"试卷名称", u"試卷名稱"}, {u"浏览", u"瀏覽"}, {u"修改", u"修改"},
            {u"删除", u"刪除"}, {u"查询", u"查詢"}, {u"导入", u"導入"}, {u"导出", u"導出"},
            {u"打印", u"列印"}, {u"预览", u"預覽"}}},
        {u"frmUser", IgnoringCase, u"tdbgexamine", {
            {u"考试名称", u"考試名稱"}, {u"浏览", u"瀏覽"}, {u"修改", u"修改"},
            {u"删除", u"刪除"}, {u"查询", u"查詢"}, {u"导入", u"導入"}, {u"导出", u"導出"},
            {u"打印", u"列印"}, {u"预览", u"預覽"}}},
        {u"frmUser", IgnoringCase, u"tdbglibrary", {
            {u"题库位置", u"題庫位置"}, {u"浏览", u"瀏覽"}, {u"添加", u"添加"}, {u"修改", u"修改"},
            {u"删除", u"刪除"}, {u"查询", u"查詢"}, {u"导入", u"導入"}, {u"导出", u"導出"},
            {u"打印", u"列印"}, {u"预览", u"預覽"}}},
        {u"frmUser", IgnoringCase, u"tdbgform", {
            {u"功能名称", u"功能名稱"}, {u"浏览", u"瀏覽"}, {u"添加", u"添加"}, {u"修改", u"修改"},
            {u"删除", u"刪除"}, {u"查询", u"查詢"}, {u"导入", u"導入"}, {u"导出", u"導出"},
            {u"打印", u"列印"}, {u"预览", u"預覽"}}},

        // The user-group window: its list grid, then the same five rights grids.
        {u"frmUserGroup", IgnoringCase, u"tdbgrid", {
            {u"用户组编号", u"用戶組編號"}, {u"用户组名称", u"用戶組名稱"}, {u"备注", u"備註"}}},
        {u"frmUserGroup", IgnoringCase, u"tdbggroup", {
            {u"用户组名称", u"用戶組名稱"}, {u"浏览", u"瀏覽"}, {u"添加", u"添加"}, {u"修改", u"修改"},
            {u"删除", u"刪除"}, {u"查询", u"查詢"}, {u"导入", u"導入"}, {u"导出", u"導出"},
            {u"打印", u"列印"}, {u"预览", u"預覽"}}},
        {u"frmUserGroup", IgnoringCase, u"tdbgtestpaper", {
            {u"试卷名称", u"試卷名稱"}, {u"浏览", u"瀏覽"}, {u"修改", u"修改"},
            {u"删除", u"刪除"}, {u"查询", u"查詢"}, {u"导入", u"導入"}, {u"导出", u"導出"},
            {u"打印", u"列印"}, {u"预览", u"預覽"}}},
        {u"frmUserGroup", IgnoringCase, u"tdbgexamine", {
            {u"考试名称", u"考試名稱"}, {u"浏览", u"瀏覽"}, {u"修改", u"修改"},
            {u"删除", u"刪除"}, {u"查询", u"查詢"}, {u"导入", u"導入"}, {u"导出", u"導出"},
            {u"打印", u"列印"}, {u"预览", u"預覽"}}},
        {u"frmUserGroup", IgnoringCase, u"tdbglibrary", {
            {u"题库位置", u"題庫位置"}, {u"浏览", u"瀏覽"}, {u"添加", u"添加"}, {u"修改", u"修改"},
            {u"删除", u"刪除"}, {u"查询", u"查詢"}, {u"导入", u"導入"}, {u"导出", u"導出"},
            {u"打印", u"列印"}, {u"预览", u"預覽"}}},
        {u"frmUserGroup", IgnoringCase, u"tdbgform", {
            {u"功能名称", u"功能名稱"}, {u"浏览", u"瀏覽"}, {u"添加", u"添加"}, {u"修改", u"修改"},
            {u"删除", u"刪除"}, {u"查询", u"查詢"}, {u"导入", u"導入"}, {u"导出", u"導出"},
            {u"打印", u"列印"}, {u"预览", u"預覽"}}},

        {u"frmKnowledge", AnyGrid, u"", {
            {u"知识点编号", u"知識點編號"}, {u"知识点名称", u"知識點名稱"}, {u"类别", u"類別"}}},
        {u"frmAbility", AnyGrid, u"", {
            {u"能力编号", u"能力編號"}, {u"能力名称", u"能力名稱"}, {u"类别", u"類別"}}},
        {u"frmPhrase", AnyGrid, u"", {
            {u"片语编号", u"片語編號"}, {u"片语名称", u"片語名稱"}}},
        {u"frmQueryForm", AnyGrid, u"", {
            {u"查询字段", u"查詢欄位"}, {u"算术条件", u"算術條件"}, {u"查询值", u"查詢值"}, {u"逻辑条件", u"邏輯條件"}}},
        // The lookup dialog, one entry per lookup it shows.
        {u"frmSelectObject", Exact, u"Users", {
            {u"用户编号", u"用戶編號"}, {u"登录名称", u"登錄名稱"}}},
        {u"frmSelectObject", Exact, u"Grades", {
            {u"组编号", u"組編號"}, {u"年级", u"年級"}}},
        {u"frmSelectObject", Exact, u"Knowledge", {
            {u"知识点编号", u"知識點編號"}, {u"知识点名称", u"知識點名稱"}, {u"类别", u"類別"}}},
        {u"frmSelectObject", Exact, u"Ability", {
            {u"能力编号", u"能力編號"}, {u"能力名称", u"能力名稱"}, {u"类别", u"類別"}}},
        {u"frmImport", Exact, u"tdbgScore", {
            {u"题目类型", u"題目類型"}, {u"分数", u"分數"}}},
    };
    // The first call builds the table and its nested lists, and later calls hand out the same
    // object, so a reference to an entry stays good for the whole run. It is constant, so a caller
    // that wants other headings has to work on its own copy. The short match names such as AnyGrid
    // are usable only inside this function, because the using enum line stands in its body;
    // elsewhere they need the GridMatch prefix. For frmSelectObject the grid field holds the name
    // of a lookup, such as Users, so a new lookup needs its own row here.
    return table;
}

} // namespace modLanguage::catalogue
