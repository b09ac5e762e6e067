// Fixed drop-down lists. An item's position is the value the window reads, so the order matters.
#include "Catalogue.h"

namespace modLanguage::catalogue {

const std::vector<ComboEntry> &comboEntries()
{
    static const std::vector<ComboEntry> table = {
        {u"frmNewTestPaper", {
            {u"cboGetQuestionType", {{u"自动出卷", u"自動出卷"}, {u"手动出卷", u"手動出卷"}}},
            {u"cboTestPaperType",   {{u"考试", u"考試"}, {u"作业", u"作業"}, {u"练习", u"練習"}}}}},
        {u"frmEditTestPaper", {
            {u"cboTestPaperType",   {{u"考试", u"考試"}, {u"作业", u"作業"}, {u"练习", u"練習"}}}}},
        {u"frmImport", {
            {u"cboTestPaperType",   {{u"考试", u"考試"}, {u"作业", u"作業"}, {u"练习", u"練習"}}},
            {u"cboGetQuestionType", {{u"自动出卷", u"自動出卷"}, {u"手动出卷", u"手動出卷"}}}}},
        {u"frmExport", {
            {u"cboPaperType", {
                {u"A3纸两栏横排四选项", u"A3紙兩欄橫排四選項"},   // A3C2
                {u"A3纸一栏纵排四选项", u"A3紙一欄縱排四選項"},   // A3C1
                {u"A3纸两栏横排两选项", u"A3紙兩欄橫排兩選項"},   // A3C3
                {u"A4纸一栏纵排四选项", u"A4紙一欄縱排四選項"},   // A4
                {u"B4纸一栏纵排四选项", u"B4紙一欄縱排四選項"}}}}}, // B4
    };
    return table;
}

} // namespace modLanguage::catalogue
