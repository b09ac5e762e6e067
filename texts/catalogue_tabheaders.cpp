// Captions of the button-tab headers ctrlButtonTabMenu_0 (list), _1 (detail), _2 (rights).
#include "Catalogue.h"

namespace modLanguage::catalogue {

// The position of a text is its header index: the first belongs to header 0, the second to 1, the
// third to 2. Only frmUser and frmUserGroup have a third, so code that reads index 2 has to check
// the length of the row.
const std::vector<IndexedEntry> &tabHeaderEntries()
{
    // Removing a text shifts those after it: without 用户明细表, 用户权限 would move from header 2 to
    // header 1.
    static const std::vector<IndexedEntry> table = {
        {{u"frmQuestionType"},    {{u"题型一览表",   u"題型一覽表"},   {u"题型明细表",   u"題型明細表"}}},
        {{u"frmQuestion"},        {{u"试题一览表",   u"試題一覽表"},   {u"试题明细表",   u"試題明細表"}}},
        {{u"frmQuestionLibrary"}, {{u"题库一览表",   u"題庫一覽表"},   {u"题库明细表",   u"題庫明細表"}}},
        {{u"frmUser"},            {{u"用户一览表",   u"用戶一覽表"},   {u"用户明细表",   u"用戶明細表"},
                                   {u"用户权限",     u"用戶許可權"}}},
        {{u"frmUserGroup"},       {{u"用户组一览表", u"用戶組一覽表"}, {u"用户组明细表", u"用戶組明細表"},
                                   {u"用户组权限",   u"用戶組許可權"}}},
        {{u"frmPhrase"},          {{u"片语一览表",   u"片語一覽表"},   {u"片语明细表",   u"片語明細表"}}},
        {{u"frmKnowledge"},       {{u"知识点一览表", u"知識點一覽表"}, {u"知识点明细表", u"知識點明細表"}}},
        {{u"frmAbility"},         {{u"能力一览表",   u"能力一覽表"},   {u"能力明细表",   u"能力明細表"}}},
    };
    return table;
}

} // namespace modLanguage::catalogue
