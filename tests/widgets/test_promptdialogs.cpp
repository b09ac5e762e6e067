// The real message boxes behind the prompt service.
#include "AppContext.h"
#include "CodePage.h"
#include "PromptDialogs.h"
#include "modLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

// A short text must not make the box so narrow that the window frame cuts its title ("系…息").
TEST(MessageBoxes, AreWideEnoughForTheirTitle)
{
    struct Case {
        const char16_t *title;
        const char16_t *text;
    } cases[] = {
        {u"系统信息", u"保存成功!"},
        {u"试题管理 - 系统信息", u"保存数据吗?"},
        {u"系统警告", u"用户名称或密码错误,登录失败!用户名称或密码错误,登录失败!用户名称或密码错误,登录失败!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.title).toStdString());
        Prompt::Request r;
        r.kind = Prompt::Request::Message;
        r.title = QString::fromUtf16(c.title);
        r.text = QString::fromUtf16(c.text);
        r.icon = Prompt::Icon::Information;
        r.buttons = QMessageBox::Ok;
        std::unique_ptr<QMessageBox> box = PromptDialogs::messageBox(r);
        box->show();
        QTest::qWait(10);
        EXPECT_EQ(box->windowTitle(), r.title);
        EXPECT_EQ(box->text(), r.text);
        // The title, in a title bar's slightly larger font, and room for the frame's buttons.
        QFont titleFont = QApplication::font();
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
        EXPECT_GE(box->width(), QFontMetrics(titleFont).horizontalAdvance(r.title) + 60) << box->width();
        box->close();
    }
}

// The file dialogs' words the toolkit's translation leaves in English come in the program's script.
TEST(FileDialogs, TheTypeColumnSaysFolderInTheScriptOfTheCodePage)
{
    modLanguage::InitLanguage();
    PromptDialogs::installToolkitTexts();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        int page;
        const char16_t *folder;
    } cases[] = {{936, u"文件夹"}, {950, u"資料夾"}};
    for (const auto &c : cases) {
        CodePage::Pin pin(c.page);
        EXPECT_EQ(QFileIconProvider().type(QFileInfo(dir.path())), QString::fromUtf16(c.folder));
    }
    // Words it translates itself are left to it.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Something else"), "Something else");
}

// A file dialog starts in the folder the user last chose something in, kept for the next start.
TEST(FileDialogs, StartInTheLastFolderUsed)
{
    QTemporaryDir program, chosen;
    ASSERT_TRUE(program.isValid() && chosen.isValid());
    AppContext::setProgramFolder(program.path());
    Prompt::Request open;
    open.kind = Prompt::Request::OpenFile;
    open.defaultValue = program.path();
    Prompt::Request save;
    save.kind = Prompt::Request::SaveFile;
    save.defaultValue = QDir::home().filePath(u"初二数学.docx"_qs);
    Prompt::Request folder;
    folder.kind = Prompt::Request::Folder;
    // Nothing chosen yet: where the request proposes.
    EXPECT_EQ(PromptDialogs::startFor(open), program.path());
    EXPECT_EQ(PromptDialogs::startFor(save), save.defaultValue);
    // A file chosen in another folder: every dialog starts there, a proposed name kept.
    PromptDialogs::rememberChoice(open, QDir(chosen.path()).filePath("paper.doc"));
    EXPECT_EQ(PromptDialogs::startFor(open), QDir::toNativeSeparators(chosen.path()));
    EXPECT_EQ(PromptDialogs::startFor(save), QDir(chosen.path()).filePath(u"初二数学.docx"_qs));
    EXPECT_EQ(PromptDialogs::startFor(folder), QDir::toNativeSeparators(chosen.path()));
    // A cancelled dialog changes nothing; a folder that is gone is not offered.
    PromptDialogs::rememberChoice(save, QString());
    EXPECT_EQ(PromptDialogs::startFor(open), QDir::toNativeSeparators(chosen.path()));
    ASSERT_TRUE(chosen.remove());
    EXPECT_EQ(PromptDialogs::startFor(open), program.path());
    AppContext::setProgramFolder(QString());
}
