// Window titles, in the order they are tested.
#include "Catalogue.h"

namespace modLanguage::catalogue {

// Pairs each window name with its title in both scripts, for Text::in() to choose from. An entry
// here names a single window, unlike the control tables, so windows with related content still
// need a row each.
const std::vector<CaptionEntry> &formCaptions()
{
    // The MDIMainForm title in Simplified is the same text as AppTitle in Catalogue.h, so change
    // the two together. Some Traditional titles use another word and not just other characters, as
    // 查詢表單 for 查询窗体.
    static const std::vector<CaptionEntry> table = {
        // window                    Simplified           Traditional
        {u"MDIMainForm",           {u"墨棱题库管理系统", u"墨棱題庫管理系統"}},
        {u"frmUser",               {u"用户管理",         u"用戶管理"}},
        {u"frmQuestionType",       {u"题型管理",         u"題型管理"}},
        {u"frmQuestionLibrary",    {u"题库管理",         u"題庫管理"}},
        {u"frmQuestion",           {u"试题管理",         u"試題管理"}},
        {u"frmUserGroup",          {u"用户组管理",       u"用戶組管理"}},
        {u"frmPhrase",             {u"片语资料",         u"片語資料"}},
        {u"frmEditTestPaper",      {u"编辑试卷",         u"編輯試卷"}},
        {u"frmNewTestPaper",       {u"新建试卷",         u"新建試卷"}},
        {u"frmShowQuestionDetail", {u"试题明细",         u"試題明細"}},
        {u"frmShowTestPaper",      {u"试卷浏览",         u"試卷瀏覽"}},
        {u"frmTestPaperPreview",   {u"试卷预览",         u"試卷預覽"}},
        {u"frmImport",             {u"试卷导入",         u"試卷導入"}},
        {u"frmImportQuestion",     {u"试题导入",         u"試題導入"}},
        {u"frmQueryForm",          {u"查询窗体",         u"查詢表單"}},
        {u"frmExport",             {u"导出试卷",         u"導出試卷"}},
        {u"frmExportQuestion",     {u"导出试题",         u"導出試題"}},
        {u"frmHelp",               {u"使用帮助",         u"使用幫助"}},
        {u"frmExportUser",         {u"导出用户",         u"導出用戶"}},
        {u"frmImportUser",         {u"导入用户",         u"導入用戶"}},
        {u"frmLogin",              {u"登录系统",         u"登錄系統"}},
        {u"frmEditPW",             {u"修改密码",         u"修改密碼"}},
        {u"frmDataBR",             {u"数据备份与还原",   u"資料備份與還原"}},
        {u"frmKnowledge",          {u"知识点管理",       u"知識點管理"}},
        {u"frmAbility",            {u"能力管理",         u"能力管理"}},
    };
    // Built once on the first call; the reference stays valid until the program ends.
    return table;
}

} // namespace modLanguage::catalogue
