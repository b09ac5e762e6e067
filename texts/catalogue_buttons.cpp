// Command-button captions per window, in the order the windows are tested and the buttons are set.
#include "Catalogue.h"

namespace modLanguage::catalogue {

// Supplies the captions of command buttons as one constant table, grouped by window and then by
// control name. Windows with the same buttons share an entry, as frmKnowledge and frmAbility do,
// so a change there reaches both. Every caption holds a Simplified and a Traditional text, and
// Text::in() picks one of them when a caption is needed. Only Script::Traditional selects the
// second text; Simplified and None both give the first. The rows are plain data, and the order of
// windows and buttons is part of that data, so add new rows with the order in mind.
const std::vector<ControlsEntry> &buttonEntries()
{
    // A control name means something only within its entry: cmdExit reads 关闭 in frmImport, 关闭(&Q)
    // in frmSelectLibrary and 取消[&X] in frmSelectObject, so changing one leaves the others as they
    // are. In Qt button text the & marks the shortcut letter, so (&N) answers to Alt+N; keep the
    // letters different within a window and the same in both scripts. Fill in both texts even when
    // they are equal, as for 下移, because a missing second one would be an empty caption in
    // Traditional. The Traditional text can use other words, such as 伺服器 for 服务器, so it cannot be
    // derived character by character.
    static const std::vector<ControlsEntry> table = {
        {{u"frmEditTestPaper"}, {
            {u"cmdMoveNext",      {u"下移",       u"下移"}},
            {u"cmdMovePrevious",  {u"上移",       u"上移"}},
            {u"cmdNew",           {u"添加题目",   u"添加題目"}},
            {u"cmdSaveTestPaper", {u"保存试卷",   u"保存試卷"}},
            {u"cmdSaveQuestion",  {u"保存题目",   u"保存題目"}},
            {u"cmdModify",        {u"修改题目",   u"修改題目"}},
            {u"cmdDelete",        {u"删除题目",   u"刪除題目"}},
            {u"cmdDetail",        {u"题目明细",   u"題目明細"}},
            {u"cmdExit",          {u"关闭",       u"關閉"}},
            {u"cmdSetScore",      {u"配分",       u"配分"}},
            {u"cmdGetQuestion",   {u"添加到试卷", u"添加到試卷"}}}},
        {{u"frmNewTestPaper"}, {
            {u"cmdMoveNext",      {u"下移",       u"下移"}},
            {u"cmdMovePrevious",  {u"上移",       u"上移"}},
            {u"cmdPrevious",      {u"上一步",     u"上一步"}},
            {u"cmdNext",          {u"下一步",     u"下一步"}},
            {u"cmdDone",          {u"完成",       u"完成"}},
            {u"cmdAnalysis",      {u"试卷分析",   u"試卷分析"}},
            {u"cmdExit",          {u"关闭",       u"關閉"}},
            {u"cmdExport",        {u"导出",       u"導出"}},
            {u"cmdPreview",       {u"预览",       u"預覽"}},
            {u"cmdNew",           {u"新建试卷",   u"新建試卷"}},
            {u"cmdSetScore",      {u"配分",       u"配分"}},
            {u"cmdGetQuestion",   {u"添加到试卷", u"添加到試卷"}}}},
        {{u"frmKnowledge", u"frmAbility"}, {
            {u"cmdNewKind",       {u"新增类别(&N)", u"新增類別(&N)"}},
            {u"cmdDeleteKind",    {u"删除类别(&D)", u"刪除類別(&D)"}},
            {u"cmdModifyKind",    {u"修改类别(&M)", u"修改類別(&M)"}}}},
        {{u"frmImport"}, {
            {u"cmdPrevious",      {u"上一步",     u"上一步"}},
            {u"cmdNext",          {u"下一步",     u"下一步"}},
            {u"cmdExit",          {u"关闭",       u"關閉"}},
            {u"cmdImport",        {u"开始导入",   u"開始導入"}},
            {u"cmdMoveNext",      {u"下移",       u"下移"}},
            {u"cmdMovePrevious",  {u"上移",       u"上移"}}}},
        {{u"frmQuestion"}, {
            {u"cmdPlayAudio",           {u"播放", u"播放"}},
            {u"cmdPlayVideo",           {u"播放", u"播放"}},
            {u"cmdQuestionZoomOut",     {u"放大", u"放大"}},
            {u"cmdExplainZoomOut",      {u"放大", u"放大"}},
            {u"cmdSingleAZoomOut",      {u"放大", u"放大"}},
            {u"cmdSingleBZoomOut",      {u"放大", u"放大"}},
            {u"cmdSingleCZoomOut",      {u"放大", u"放大"}},
            {u"cmdSingleDZoomOut",      {u"放大", u"放大"}},
            {u"cmdSingleEZoomOut",      {u"放大", u"放大"}},
            {u"cmdMultiAZoomOut",       {u"放大", u"放大"}},
            {u"cmdMultiBZoomOut",       {u"放大", u"放大"}},
            {u"cmdMultiCZoomOut",       {u"放大", u"放大"}},
            {u"cmdMultiDZoomOut",       {u"放大", u"放大"}},
            {u"cmdMultiEZoomOut",       {u"放大", u"放大"}},
            {u"cmdMultiFZoomOut",       {u"放大", u"放大"}},
            {u"cmdFillEmptyZoomOut",    {u"放大", u"放大"}},
            {u"cmdReadZoomOut",         {u"放大", u"放大"}},
            {u"cmdAnswerZoomOut",       {u"放大", u"放大"}},
            {u"cmdCompositionZoomOut",  {u"放大", u"放大"}},
            {u"cmdCalculateZoomOut",    {u"放大", u"放大"}},
            {u"cmdLaboratorialZoomOut", {u"放大", u"放大"}},
            {u"cmdConstructZoomOut",    {u"放大", u"放大"}}}},
        {{u"frmExportQuestion", u"frmExportUser"}, {
            {u"cmdExport",        {u"导出",       u"導出"}},
            {u"cmdClose",         {u"关闭",       u"關閉"}}}},
        {{u"frmImportUser"}, {
            {u"cmdImport",        {u"(&I)导入",   u"(&I)導入"}},
            {u"cmdClose",         {u"(&Q)关闭",   u"(&Q)關閉"}},
            {u"cmdImportFile",    {u"...",        u"..."}}}},
        {{u"frmShowQuestionDetail"}, {
            {u"cmdExit",          {u"关闭",       u"關閉"}}}},
        {{u"frmShowTestPaper"}, {
            {u"cmdPreview",       {u"预览",       u"預覽"}},
            {u"cmdImport",        {u"导入",       u"導入"}},
            {u"cmdExport",        {u"导出",       u"導出"}},
            {u"cmdDelete",        {u"删除",       u"刪除"}},
            {u"cmdModify",        {u"修改",       u"修改"}},
            {u"cmdNew",           {u"新建",       u"新建"}},
            {u"cmdRefresh",       {u"刷新",       u"刷新"}},
            {u"cmdQuery",         {u"查询",       u"查詢"}},
            {u"cmdExit",          {u"关闭",       u"關閉"}}}},
        {{u"frmTestPaperPreview"}, {
            {u"cmdNext",          {u"下一条",     u"下一條"}},
            {u"cmdPrevious",      {u"上一条",     u"上一條"}},
            {u"cmdExit",          {u"关闭",       u"關閉"}}}},
        {{u"frmUser"}, {
            {u"cmdQueryGroup",    {u"定位",       u"定位"}}}},
        {{u"frmLogin"}, {
            {u"cmdLogin",         {u"登录",       u"登錄"}},
            {u"cmdClose",         {u"退出",       u"退出"}},
            {u"cmdConfig",        {u"服务器设置...", u"伺服器設置..."}}}},
        {{u"frmDataBR"}, {
            {u"cmdBackup",        {u"开始备份",   u"開始備份"}},
            {u"cmdsource",        {u"修改数据源", u"修改資料源"}},
            {u"cmdCreateDB",      {u"创建数据库", u"創建資料庫"}},
            {u"cmdRestore",       {u"开始还原",   u"開始還原"}},
            {u"cmdStart",         {u"加载数据库", u"載入資料庫"}}}},
        {{u"frmExport"}, {
            {u"cmdOK",            {u"确定",       u"確定"}},
            {u"cmdCancel",        {u"取消",       u"取消"}}}},
        {{u"frmSelectLibrary"}, {
            {u"cmdSelect",        {u"选择(&S)",   u"選擇(&S)"}},
            {u"cmdExit",          {u"关闭(&Q)",   u"關閉(&Q)"}}}},
        {{u"frmSelectObject"}, {
            {u"cmdSelect",        {u"选择[&S]",   u"選擇[&S]"}},
            {u"cmdExit",          {u"取消[&X]",   u"取消[&X]"}}}},
    };
    // The table is built on the first call and then stays until the program ends, so the reference
    // remains valid and later calls cost no rebuilding. Being a local static, it is also ready for
    // a caller that runs while other static objects are still being set up. The rows hold views,
    // not copies, which works because string literals live as long as the program; a view of a
    // temporary QString put in here would point at freed memory.
    return table;
}

} // namespace modLanguage::catalogue
