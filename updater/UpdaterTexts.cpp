/*
 * Looks up the updater's wording in a fixed table whose rows pair one key with the same message in
 * two scripts. The script is chosen from the code page on each lookup, so nothing is cached here
 * and a later page change affects later calls only. Placeholders such as %1 and the & that marks a
 * button's shortcut letter come back untouched, so filling them in is left to the caller.
 */
#include "UpdaterTexts.h"
#include "CodePage.h"

#include <cstring>

namespace {

// One row of the table. The pointers refer to string literals, which live as long as the program,
// so no row owns or frees anything. The bytes must be UTF-8, because text() decodes them that way.
struct Entry {
    const char *key;
    const char *simplified;
    // Keeps the same %1 and %2 as the simplified text, so that a caller can fill either one in the
    // same way, whichever script was picked.
    const char *traditional;
};

// clang-format off
const Entry kTexts[] = {
    {"Caption",         "墨棱自动更新",                 "墨稜自動更新"},
    {"ListHeading",     "以下为更新文件列表",           "以下為更新檔案列表"},
    {"DescHeading",     "详细描述",                     "詳細描述"},
    {"Ready",           "点击“下一步”开始下载更新文件", "點擊「下一步」開始下載更新檔案"},
    {"OpenAfter",       "更新后自动打开系统",           "更新後自動開啟系統"},
    {"Next",            "下一步(&N)",                   "下一步(&N)"},
    {"Cancel",          "取消(&C)",                     "取消(&C)"},
    {"ColumnComponent", "组件",                         "組件"},
    {"ColumnVersion",   "版本",                         "版本"},
    {"ColumnProgress",  "进度",                         "進度"},
    {"Downloading",     "正在下载文件：",               "正在下載檔案："},
    {"Downloaded",      "成功下载文件：",               "成功下載檔案："},
    {"DownloadFailed",  "下载失败!",                    "下載失敗!"},
    {"CheckNetwork",    "请检查网络状态后重试!",        "請檢查網路狀態後重試!"},
    {"Verifying",       "正在验证更新包：",             "正在驗證更新套件："},
    {"Updating",        "正在更新：",                   "正在更新："},
    {"NoConfig",        "未检测到新版本程序或网络问题!", "未檢測到新版本程式或網路問題!"},
    {"NoNewVersion",    "未检测到新版本!",              "未檢測到新版本!"},
    {"ConfigError",     "配置文件格式错误!",            "設定檔格式錯誤!"},
    {"NothingTicked",   "请选择更新组件!",              "請選擇更新組件!"},
    {"SignatureFailed", "组件“%1”的更新包未通过签名验证,已删除,没有更新任何文件!",
                        "組件「%1」的更新套件未通過簽章驗證,已刪除,沒有更新任何檔案!"},
    {"Confirm",         "程序将强制关闭墨棱软件,请保存相关数据后点击'确定'按钮进行更新!",
                        "程式將強制關閉墨稜軟體,請儲存相關資料後點擊'確定'按鈕進行更新!"},
    {"ListFormat",      "文件格式有问题,更新失败!",     "檔案格式有問題,更新失敗!"},
    {"PackageBad",      "更新包有问题,更新失败!",       "更新套件有問題,更新失敗!"},
    {"UpdateFailed",    "下载更新失败!",                "下載更新失敗!"},
    {"RolledBack",      "已恢复更新前的文件。",         "已恢復更新前的檔案。"},
    {"Success",         "恭喜,成功更新!",               "恭喜,成功更新!"},
    {"TitleError",      "错误",                         "錯誤"},
    {"TitleInfo",       "系统信息",                     "系統資訊"},
    {"TitleWarning",    "系统警告",                     "系統警告"},
    {"TitleConfirm",    "警告",                         "警告"},
    // descriptions of failures, shown under the step number
    {"NullDest",        "文件列表第 %1 条记录没有目标文件夹。",       "檔案列表第 %1 筆記錄沒有目標資料夾。"},
    {"UnsafeDest",      "目标文件夹“%1”不允许：不能使用绝对路径、“..”或未知的@文件夹。",
                        "目標資料夾「%1」不允許：不能使用絕對路徑、「..」或未知的@資料夾。"},
    {"UnsafeName",      "文件名“%1”不允许：只能是文件夹内的文件名。", "檔案名稱「%1」不允許：只能是資料夾內的檔案名稱。"},
    {"ProtectedFile",   "更新包不能覆盖配置文件“%1”。",               "更新套件不能覆蓋設定檔「%1」。"},
    {"CreateFolder",    "无法创建文件夹“%1”。",                       "無法建立資料夾「%1」。"},
    {"WriteFile",       "无法写入文件“%1”：%2",                       "無法寫入檔案「%1」：%2"},
    {"StartProgram",    "无法启动程序“%1”：%2",                       "無法啟動程式「%1」：%2"},
    {"DeleteFile",      "无法删除文件“%1”。",                         "無法刪除檔案「%1」。"},
    {"TempFolder",      "无法创建下载文件夹“%1”。",                   "無法建立下載資料夾「%1」。"},
    {"UnsafePackage",   "配置文件中的更新包名“%1”不允许。",           "設定檔中的更新套件名稱「%1」不允許。"},
};
// clang-format on

} // namespace

namespace UpdaterTexts {

// Walks the table from the top and returns the first row whose key matches exactly, including
// case: "Next" is found, "next" is not and comes back as "next". The key must not be null, since
// strcmp reads it.
QString text(const char *key)
{
    const bool traditional = CodePage::current() == CodePage::Traditional;
    for (const Entry &e : kTexts)
        if (std::strcmp(e.key, key) == 0)
            return QString::fromUtf8(traditional ? e.traditional : e.simplified);
    // Reached only after every row has failed to match.
    return QString::fromLatin1(key);
}

} // namespace UpdaterTexts
