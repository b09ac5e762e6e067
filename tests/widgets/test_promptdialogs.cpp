// The real message boxes behind the prompt service.
#include "PromptDialogs.h"

#include <QApplication>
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
