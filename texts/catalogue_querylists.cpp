// Query-builder lists: per window the fields offered (caption and column name), the comparisons
// and the connectives.
#include "Catalogue.h"

namespace modLanguage::catalogue {

// Lists for each window what the user reads and what a filter names: a translated caption first,
// an untranslated column name second. That is the reverse of the label and menu tables, where the
// key comes first. GetQueryFieldList picks the row and flattens it, so frmPhrase yields
// 片语编号|PhraseNo|片语名称|PhraseContent. Neither half may contain a |, because the flat list has no
// escaping.
const std::vector<QueryFieldEntry> &queryFieldEntries()
{
    // The column does not always follow from the caption: 片语名称 stands for PhraseContent, not for a
    // name column. Builder recurs in several windows under the captions 建立者, 建题者 and 建档者. The
    // script has no effect on column names, and they reach the caller letter for letter, so a
    // changed spelling here changes the filter.
    static const std::vector<QueryFieldEntry> table = {
        {u"frmShowTestPaper", {
            {{u"试卷编码", u"試卷編碼"}, u"TestPaperNo"},
            {{u"试卷名称", u"試卷名稱"}, u"TestPaperName"},
            {{u"有效时间", u"有效時間"}, u"ValidTime"},
            {{u"结束时间", u"結束時間"}, u"InValidTime"},
            {{u"试卷类型", u"試卷類型"}, u"TestPaperType"},
            {{u"总分",     u"總分"},     u"TatolScore"},
            {{u"通过分数", u"通過分數"}, u"PassScore"},
            {{u"建立日期", u"建立日期"}, u"BuildDate"},
            {{u"建立者",   u"建立者"},   u"Builder"}}},
        {u"frmPhrase", {
            {{u"片语编号", u"片語編號"}, u"PhraseNo"},
            {{u"片语名称", u"片語名稱"}, u"PhraseContent"}}},
        {u"frmQuestion", {
            {{u"试题编号", u"試題編號"}, u"QuestionNo"},
            {{u"试题内容", u"試題內容"}, u"QuestionText"},
            {{u"建题者",   u"建題者"},   u"Builder"},
            {{u"分数",     u"分數"},     u"Score"},
            {{u"知识点",   u"知識點"},   u"ContentKind"},
            {{u"建题日期", u"建題日期"}, u"BuildDate"}}},
        {u"frmQuestionLibrary", {
            {{u"题库编号", u"題庫編號"}, u"QuestionLibraryNo"},
            {{u"题库名称", u"題庫名稱"}, u"QuestionLibraryName"},
            {{u"建档者",   u"建檔者"},   u"Builder"},
            {{u"建档日期", u"建檔日期"}, u"BuildDate"},
            {{u"包含题型", u"包含題型"}, u"ContainQuestionType"}}},
        {u"frmQuestionType", {
            {{u"题型编号", u"題型編號"}, u"QuestionTypeNo"},
            {{u"题型名称", u"題型名稱"}, u"QuestionTypeName"},
            {{u"存放表名", u"存放表名"}, u"TableName"},
            {{u"默认分数", u"默認分數"}, u"DefaultScore"},
            {{u"类型",     u"類型"},     u"QuestionTypeKind"}}},
        {u"frmUser", {
            {{u"用户编号", u"用戶編號"}, u"UserNo"},
            {{u"用户名称", u"用戶名稱"}, u"UserName"},
            {{u"登录名称", u"登錄名稱"}, u"LoginName"}}},
        {u"frmUserGroup", {
            {{u"用户组编号", u"用戶組編號"}, u"GroupNo"},
            {{u"用户组名称", u"用戶組名稱"}, u"GroupName"}}},
        {u"frmKnowledge", {
            {{u"知识点编号", u"知識點編號"}, u"KnowledgeNo"},
            {{u"知识点名称", u"知識點名稱"}, u"KnowledgeName"}}},
        // The ability window offers its number and name like the knowledge-point window.
        {u"frmAbility", {
            {{u"能力编号", u"能力編號"}, u"AbilityNo"},
            {{u"能力名称", u"能力名稱"}, u"AbilityName"}}},
    };
    return table;
}

// Pairs each comparison offered with its operator text. The row order is the order of the list,
// which begins 大于|>|等于|=.
const std::vector<Pair> &compareOperators()
{
    // Like is the bare operator; no wildcard is added here, so pattern characters have to come
    // with the value compared.
    static const std::vector<Pair> table = {
        {{u"大于",   u"大於"},   u">"},
        {{u"等于",   u"等於"},   u"="},
        {{u"不等于", u"不等於"}, u"<>"},
        {{u"小于",   u"小於"},   u"<"},
        {{u"包含",   u"包含"},   u"Like"},
    };
    return table;
}

// In SQL And binds tighter than Or, so a Or b And Not c is read as a Or (b And Not c) unless
// parentheses say otherwise.
const std::vector<Pair> &logicOperators()
{
    // "非" joins the next condition negated; a filter accepts "And Not" between two conditions.
    static const std::vector<Pair> table = {
        {{u"与", u"與"}, u"And"},
        {{u"或", u"或"}, u"Or"},
        {{u"非", u"非"}, u"And Not"},
    };
    return table;
}

} // namespace modLanguage::catalogue
