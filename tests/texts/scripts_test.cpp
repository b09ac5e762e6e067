// Each catalogue text is written in one script: a Simplified text holds no Traditional form of a
// character whose Simplified form differs, and a Traditional text no Simplified form. The lists
// hold the characters of this program's own vocabulary that have two forms.
#include "Catalogue.h"
#include "CatalogueWalk.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

using namespace modLanguage::catalogue;

const QString kTraditionalOnly = QStringLiteral(
    "丟並併來係個們備僅儲內兩冊別刪則剛創動務參員問啓啟單嗎嘗圍圖執壞夠夾學實寫將對導屆層屬師幫庫張後徑從復態應戶換損擇擊敗數斷於時暫書會條棄業構樣樹機橫檔檢欄權沒況減滾瀏為無爲狀獲現當疊發監確碼種稱筆節範簡籤紅紙級細組結絕絡給統經網緒編練縱總績繫繼續義習聯聲腦與舊蓋號術裏裝複規視覽計訊記設許註評詢試話該詳認語誤說説請證識護讀變資較載輯輸轉這連進運過達選還邊邏郵鈕鋪錄錯鎖鑰長閉開間閱關際隸雜難電響頁項須預頭頻題類顯餘驗體點齡");
const QString kSimplifiedOnly = QStringLiteral(
    "与业丢两个为义习书于仅从们会体余关内册写况减击则刚创删别务动单参发变叠号后吗启员响围图坏声备复够头夹学实对导将尝层届属师帮并库应开弃张当录径态总户执护择损换据数断无旧时显暂术机杂权条来构标栏树样档检横没浏滚点状现电监盖盘码确种称笔签简类红级纵纸线练组细经结给绝统继绩续编网联节范获装规视览计认记设证评识试话询该详语误说请读败资转载较辑输边达过运还这进连选逻邮里钥钮铺锁错长闭问间阅际隶难页项须预频题验龄");

QString foreign(QStringView text, const QString &forms)
{
    QString found;
    for (QChar c : text)
        if (forms.contains(c))
            found += c;
    return found;
}

TEST(CatalogueScripts, NoTextMixesTheScripts)
{
    int texts = 0;
    forEachText([&](const Text &t, const QString &where) {
        ++texts;
        EXPECT_EQ(foreign(t.simplified, kTraditionalOnly), QString())
            << "Traditional forms in the Simplified text of " << where.toStdString() << ": "
            << t.simplified.toString().toStdString();
        EXPECT_EQ(foreign(t.traditional, kSimplifiedOnly), QString())
            << "Simplified forms in the Traditional text of " << where.toStdString() << ": "
            << t.traditional.toString().toStdString();
    });
    EXPECT_GT(texts, 500);   // the walk reached the tables
}

// The check itself: the text this program once showed with a Traditional 庫 is caught.
TEST(CatalogueScripts, TheListsCatchAMixedText)
{
    EXPECT_EQ(foreign(u"与数据庫的连接已经中断", kTraditionalOnly), QStringLiteral("庫"));
    EXPECT_EQ(foreign(u"與資料库的連接已經中斷", kSimplifiedOnly), QStringLiteral("库"));
    EXPECT_EQ(foreign(u"与数据库的连接已经中断", kTraditionalOnly), QString());
}

} // namespace
