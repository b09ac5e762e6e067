#pragma once
#include "CodePage.h"
#include "modLanguage.h"

namespace bench {

// The program's texts and messages as on a Simplified Chinese system, for a benchmark of windows
// and records: code page 936 for as long as it lives, the text catalogue loaded and the message
// source installed.
class ChineseTexts {
public:
    ChineseTexts()
    {
        modLanguage::InitLanguage();
        modLanguage::InstallMessageSource();
    }

private:
    CodePage::Pin m_page{936};
};

} // namespace bench
