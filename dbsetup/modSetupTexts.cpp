/*
 * Holds the installer's captions and messages in two scripts and puts them on screen. Each text is
 * a Simplified and Traditional pair, and the code page is asked at the moment a text is needed,
 * not when the tables are built. ApplySetupTexts walks the caption table and looks up each control
 * by object name, while the message functions share one lookup by key.
 */
#include "modSetupTexts.h"

#include "CodePage.h"
#include "Prompt.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace modPublic {
namespace {

bool inTraditional() { return CodePage::current() == CodePage::Traditional; }

// Both pointers refer to string literals, so the tables own nothing and need no clean-up.
struct Text {
    const char16_t *simplified;
    const char16_t *traditional;
    QString now() const { return QString::fromUtf16(inTraditional() ? traditional : simplified); }
};

struct ControlText {
    const char *control;   // "" for the window's caption
    Text text;
};

// Each name must equal the objectName given in the window's constructor. An entry without a
// matching control is passed over silently.
const ControlText kControls[] = {
    {"", {u"数据库安装", u"資料庫安裝"}},
    {"fraConnection_0", {u"连接选项", u"連接選項"}},
    {"lblStep3_6", {u"服务器(&S)", u"伺服器(&S)"}},
    {"optWindows", {u"操作系统用户登录(服务器本机,PostgreSQL的peer认证)",
                    u"作業系統用戶登錄(伺服器本機,PostgreSQL的peer認證)"}},
    {"optSQLServer", {u"PostgreSQL用户名和密码登录", u"PostgreSQL用戶名和密碼登錄"}},
    {"fraUserInfo", {u"PostgreSQL用户名和密码", u"PostgreSQL用戶名和密碼"}},
    {"lblUserName_0", {u"PostgreSQL用户名(&U)", u"PostgreSQL用戶名(&U)"}},
    {"lblPassword", {u"密码(&P)", u"密碼(&P)"}},
    {"cmdSetup", {u"开始安装(&S)", u"開始安裝(&S)"}},
    {"cmdExit", {u"退出(&E)", u"退出(&E)"}},
    {"lblProgress", {u"请稍后数据安装中...", u"請稍後資料安裝中..."}},
    {"lblInformation", {u"安装前建议关闭与服务器有联接的所有程序!", u"安裝前建議關閉與伺服器有聯接的所有程式!"}},
};

struct MessageText {
    const char *key;
    Prompt::Icon icon;
    int buttons;
    Text text;
};

// The buttons column also decides what ShowSetupMessage returns: an entry with Ok alone yields 0,
// any other is treated as a Yes/No question.
const MessageText kMessages[] = {
    {"ServerNameIsWrong", Prompt::Icon::Critical, Prompt::Ok,
     {u"服务器名称不能为空!", u"伺服器名稱不能爲空!"}},
    {"UserNameIsWrong", Prompt::Icon::Critical, Prompt::Ok,
     {u"用户名称不能为空!", u"用戶名稱不能爲空!"}},
    {"SetupIsSuccess", Prompt::Icon::Information, Prompt::Ok,
     {u"数据库安装成功!", u"資料庫安裝成功!"}},
    {"SetupIsFail", Prompt::Icon::Information, Prompt::Ok,
     {u"数据库安装失败!请检查连接选项是否有输入正确!", u"資料庫安裝失敗!請檢查連接選項是否有輸入正確!"}},
    {"DatabaseIsExist", Prompt::Icon::Critical, Prompt::Yes | Prompt::No,
     {u"数据库已经存在!如果选择是那么将覆盖掉现有数据,选择否将不进行该操作!",
      u"資料庫已經存在!如果選擇是那麽將覆蓋掉現有資料,選擇否將不進行該操作!"}},
    {"DatabasePathIsNotExist", Prompt::Icon::Information, Prompt::Ok,
     {u"请确认是否有正确安装程序!", u"請確認是否有正確安裝程式!"}},
    {"DatabaseIsUseing", Prompt::Icon::Information, Prompt::Ok,
     {u"数据库正在使用中,请关闭使用的软件后再重试一次!", u"資料庫正在使用中,請關閉使用的軟體後再重試一次!"}},
    // What else can go wrong, each told as what it is.
    {"ServerIsUnreachable", Prompt::Icon::Information, Prompt::Ok,
     {u"数据库安装失败!无法连接到服务器,请检查服务器名称是否正确、服务器是否已经启动!",
      u"資料庫安裝失敗!無法連接到伺服器,請檢查伺服器名稱是否正確、伺服器是否已經啓動!"}},
    {"LoginIsWrong", Prompt::Icon::Information, Prompt::Ok,
     {u"数据库安装失败!服务器拒绝了登录,请检查用户名和密码是否正确!",
      u"資料庫安裝失敗!伺服器拒絕了登錄,請檢查用戶名和密碼是否正確!"}},
    {"SetupError", Prompt::Icon::Information, Prompt::Ok,
     {u"数据库安装失败!", u"資料庫安裝失敗!"}},
};

// The result points into the static table, so it stays valid and must not be deleted; it is null
// for an unknown key.
const MessageText *findMessage(const QString &key)
{
    for (const MessageText &m : kMessages)
        if (key.compare(QLatin1String(m.key), Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

void setCaption(QObject *control, const QString &text)
{
    // Group boxes, labels and buttons are widgets too, so the test for a missing parent keeps them
    // out of the window branch. A control of any other kind is left as it is.
    if (auto *w = qobject_cast<QWidget *>(control); w && !control->parent())
        w->setWindowTitle(text);
    else if (auto *g = qobject_cast<QGroupBox *>(control))
        g->setTitle(text);
    else if (auto *l = qobject_cast<QLabel *>(control))
        l->setText(text);
    else if (auto *b = qobject_cast<QAbstractButton *>(control))
        b->setText(text);
}

} // namespace

void ApplySetupTexts(QWidget *window)
{
    if (!window)
        return;
    for (const ControlText &c : kControls) {
        if (!*c.control) {
            window->setWindowTitle(c.text.now());
            continue;
        }
        // findChild searches the whole tree below the window, so controls nested inside the group
        // boxes are found as well.
        if (QObject *control = window->findChild<QObject *>(QLatin1String(c.control)))
            setCaption(control, c.text.now());
    }
}

QString SetupMessageText(const QString &key)
{
    const MessageText *m = findMessage(key);
    return m ? m->text.now() : QString();
}

int ShowSetupMessage(const QString &key, const QString &detail)
{
    const MessageText *m = findMessage(key);
    if (!m)
        return 0;
    const QString title = inTraditional() ? QStringLiteral("系統資訊") : QStringLiteral("系统信息");
    // A detail goes on a line of its own below the message; one made only of spaces counts as none
    // and adds no empty line.
    const QString text = detail.trimmed().isEmpty() ? m->text.now() : m->text.now() + "\n" + detail.trimmed();
    const int answer = Prompt::message(text, title, m->icon, m->buttons);
    if (m->buttons == Prompt::Ok)
        return 0;
    // Any answer other than Yes counts as No, so data is replaced only on an explicit Yes.
    return answer == Prompt::Yes ? 6 : 7;
}

} // namespace modPublic
