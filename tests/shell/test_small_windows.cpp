// The pane bar's drag and its limits, the About box's texts, link and system-information key, and
// the media window's end of playback and unplayable files.
#include "AppContext.h"
#include "AppUtilities.h"
#include "CodePage.h"
#include "IniFile.h"
#include "Prompt.h"
#include "clsFormSplliter.h"
#include "frmAbout.h"
#include "frmPlay.h"
#include "modLanguage.h"
#include "modPublic.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVideoWidget>
#include <gtest/gtest.h>

namespace {

// Sends one hand-made mouse event straight to the widget. The x is in the widget's own
// coordinates, so once a bar has moved, the same x stands for another place in its container. The
// y stays at 5 throughout.
void mouse(QWidget *w, QEvent::Type type, int x, Qt::MouseButton button)
{
    const QPointF local(x, 5);
    // Follows Qt's convention: a release no longer lists its button as held, and a move names no
    // button of its own but reports the held ones. A move given Qt::NoButton is therefore a plain
    // hover.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, w->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A container 400 pixels wide with a bar at 100 between two panes.
struct Panes {
    // Declared first so that it is destroyed last: the splitter goes while its bar still exists,
    // and the container then deletes the bar as its child.
    QWidget container;
    QFrame *bar = new QFrame(&container);
    clsFormSplliter splitter;
    Panes()
    {
        container.resize(400, 200);
        bar->setFrameShape(QFrame::Box);
        // The width of 20 does not last, as Attach narrows the bar to BarWidth(). The limits in
        // the tests are worked out from the narrow width.
        bar->setGeometry(100, 0, 20, 200);
        splitter.Attach(bar);
    }
};

} // namespace

TEST(PaneBar, AttachMakesAThinFramelessBar)
{
    QWidget container;
    auto *bar = new QFrame(&container);
    bar->setFrameShape(QFrame::Box);
    clsFormSplliter splitter;
    // The spy must exist before Attach, because the signal is sent during that call.
    QSignalSpy init(&splitter, &clsFormSplliter::Initialize);
    splitter.Attach(bar);
    ASSERT_EQ(init.size(), 1);
    EXPECT_EQ(init.at(0).at(0).value<QWidget *>(), bar);
    EXPECT_EQ(bar->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(bar->width(), clsFormSplliter::BarWidth());
    // At 96 dots per inch a pixel is 15 twips, so 50 / 15 = 3.33, which comes to 3 whole pixels.
    EXPECT_EQ(clsFormSplliter::BarWidth(), 3);   // 50 twips
}

// Walks one drag through both limits. Each accepted move puts the bar's left edge at its current x
// plus the pointer's local x, so every step starts from where the last accepted one ended. With a
// container of 400 and a bar of 3, the allowed range is 0 to 397.
TEST(PaneBar, DragMovesUnderThePointerAndSkipsMovesPastTheEdges)
{
    Panes p;
    const int w = clsFormSplliter::BarWidth();
    QSignalSpy resized(&p.splitter, &clsFormSplliter::Resize);
    // Taken before the press, so the release can be checked to bring back exactly this colour.
    const QColor rest = p.bar->palette().color(QPalette::Window);

    mouse(p.bar, QEvent::MouseButtonPress, 1, Qt::LeftButton);
    EXPECT_TRUE(p.splitter.isDragging());
    EXPECT_NE(p.bar->palette().color(QPalette::Window), rest);
    mouse(p.bar, QEvent::MouseMove, 50, Qt::LeftButton);
    // 100 + 50 = 150: the press position of 1 is not subtracted.
    EXPECT_EQ(p.bar->x(), 150);
    // Past the right edge: the move is skipped, not cut short.
    mouse(p.bar, QEvent::MouseMove, 400 - 150 - w + 1, Qt::LeftButton);
    // The pointer was at 400 - 150 - 3 + 1 = 248, asking for 150 + 248 = 398, one past the limit.
    EXPECT_EQ(p.bar->x(), 150);
    // A smaller move still works, up to the edge itself.
    mouse(p.bar, QEvent::MouseMove, 400 - 150 - w, Qt::LeftButton);
    // One pixel less, 150 + 247 = 397, puts the bar's right edge exactly on the container's.
    EXPECT_EQ(p.bar->x(), 400 - w);
    // 397 - 398 = -1 is just past the left edge, so the bar stays at 397. The next move asks for
    // exactly 0 and is taken.
    mouse(p.bar, QEvent::MouseMove, -(400 - w) - 1, Qt::LeftButton);
    EXPECT_EQ(p.bar->x(), 400 - w);
    mouse(p.bar, QEvent::MouseMove, -(400 - w), Qt::LeftButton);
    EXPECT_EQ(p.bar->x(), 0);
    mouse(p.bar, QEvent::MouseMove, 60, Qt::LeftButton);
    // The bar has moved several times by now, yet listeners hear nothing until the button is
    // released.
    EXPECT_TRUE(resized.isEmpty());

    mouse(p.bar, QEvent::MouseButtonRelease, 60, Qt::LeftButton);
    EXPECT_FALSE(p.splitter.isDragging());
    EXPECT_EQ(p.bar->palette().color(QPalette::Window), rest);
    ASSERT_EQ(resized.size(), 1);
    // The signal's second and third arguments are the bar's left and right edges, here 60 and 60 +
    // 3 = 63.
    EXPECT_EQ(resized.at(0).at(1).toInt(), 60);
    EXPECT_EQ(resized.at(0).at(2).toInt(), 60 + w);
    // Moving without a button held does nothing.
    mouse(p.bar, QEvent::MouseMove, 30, Qt::NoButton);
    EXPECT_EQ(p.bar->x(), 60);
}

// The three steps of a drag are sent in full each time, so neither the press, the move nor the
// release may have an effect on its own.
TEST(PaneBar, OtherButtonsAndADetachedBarDoNotMove)
{
    Panes p;
    QSignalSpy resized(&p.splitter, &clsFormSplliter::Resize);
    mouse(p.bar, QEvent::MouseButtonPress, 1, Qt::RightButton);
    mouse(p.bar, QEvent::MouseMove, 50, Qt::RightButton);
    mouse(p.bar, QEvent::MouseButtonRelease, 50, Qt::RightButton);
    EXPECT_EQ(p.bar->x(), 100);
    EXPECT_TRUE(resized.isEmpty());

    // Moving by code works without a drag and sends no Resize, as the empty spy at the end
    // confirms.
    p.splitter.Move(80);
    EXPECT_EQ(p.bar->x(), 80);
    p.splitter.Detach();
    mouse(p.bar, QEvent::MouseButtonPress, 1, Qt::LeftButton);
    mouse(p.bar, QEvent::MouseMove, 50, Qt::LeftButton);
    mouse(p.bar, QEvent::MouseButtonRelease, 50, Qt::LeftButton);
    EXPECT_EQ(p.bar->x(), 80);
    EXPECT_TRUE(resized.isEmpty());
}

// Gives each test a temporary program folder with its own Config.ini, and replaces the starting of
// links and programs by lists the test can read. Nothing outside the test is opened or run.
class AboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AppContext::setProgramFolder(dir.path());
        modLanguage::InitLanguage();
        AppUtilities::setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        modPublic::setProgramStarter([this](const QString &program) {
            started << program;
            return true;
        });
        // No system-information program on the search path.
        path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()));
    }
    void TearDown() override
    {
        // The search path and the hooks belong to the whole process. The hooks also hold this
        // fixture's address, so they must be cleared before it is destroyed.
        qputenv("PATH", path);
        modPublic::setProgramStarter(nullptr);
        AppUtilities::setUrlOpener(nullptr);
        AppContext::setProgramFolder({});
    }
    // Writes one key of the About section. Contact texts have to be written before the frmAbout
    // that shows them is built. A failed ASSERT leaves only this helper, and the test runs on.
    void about(const char *key, const QString &value)
    {
        ASSERT_TRUE(IniFile::write(AppContext::path("Config.ini"), "About", key, value));
    }
    template <typename T>
    static QString text(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QLatin1String(name));
        // A label that does not exist gives a text no test expects, so the comparison fails
        // instead of a null pointer being followed. It also keeps a missing label apart from an
        // empty one.
        return c ? c->text() : QStringLiteral("<missing>");
    }

    QTemporaryDir dir;
    QByteArray path;
    CodePage::Pin page{CodePage::Simplified};
    Prompt::Recorder prompts;
    QList<QUrl> opened;
    QStringList started;
};

TEST_F(AboutTest, ShowsTheTitleVersionAndTheInstallationsContactTexts)
{
    about("EMail", "office@school.example");
    about("Telephone", "010-12345678");
    about("Community", "教师交流群：12345");
    about("Notice1", "本软件供学校内部使用。");
    frmAbout box;
    EXPECT_EQ(box.windowTitle(), "关于");
    EXPECT_EQ(text<QLabel>(&box, "lblTitle"), "墨棱题库管理系统");
    EXPECT_EQ(text<QLabel>(&box, "lblEMailCaption"), "联系邮箱：");
    EXPECT_EQ(text<QLabel>(&box, "lblEMail"), "office@school.example");
    EXPECT_EQ(text<QLabel>(&box, "lblTelephone"), "联系电话：010-12345678");
    EXPECT_EQ(text<QLabel>(&box, "lblCommunity"), "教师交流群：12345");
    EXPECT_EQ(text<QLabel>(&box, "lblVersion"), "系统版本： 3.31.1001");
    EXPECT_EQ(text<QLabel>(&box, "lblNotice1"), "本软件供学校内部使用。");
    // Notice2 was never written to Config.ini: its label is still there, but empty.
    EXPECT_EQ(text<QLabel>(&box, "lblNotice2"), "");
    EXPECT_EQ(text<QPushButton>(&box, "cmdOK"), "确 定(&C)");
    EXPECT_EQ(text<QPushButton>(&box, "cmdSysInfo"), "系统信息(&S)...");
    EXPECT_FALSE(box.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(box.windowFlags() & Qt::WindowMaximizeButtonHint);

    // Pinned over the fixture's Simplified page for the rest of the test. A second box is built
    // under it, since the first was made with the Simplified texts.
    CodePage::Pin traditional(CodePage::Traditional);
    frmAbout box950;
    EXPECT_EQ(box950.windowTitle(), "關於");
    EXPECT_EQ(text<QLabel>(&box950, "lblVersion"), "系統版本： 3.31.1001");
}

TEST_F(AboutTest, TheLinkLightsUpUnderThePointerAndOpensAMessage)
{
    about("EMail", "office@school.example");
    frmAbout box;
    EXPECT_EQ(box.linkColour(), QColor(Qt::blue));
    QEvent enter(QEvent::Enter);
    // Hovering is sent to tdbcEMail, while the clicks below go to lblEMail: the link is made of
    // two widgets.
    QApplication::sendEvent(box.tdbcEMail(), &enter);
    EXPECT_EQ(box.linkColour(), QColor(Qt::red));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box.tdbcEMail(), &leave);
    EXPECT_EQ(box.linkColour(), QColor(Qt::blue));
    QTest::mouseClick(box.lblEMail(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("mailto:office@school.example")});

    // An address that would carry further mail fields is not opened.
    about("EMail", "office@school.example?body=x");
    frmAbout other;
    QTest::mouseClick(other.lblEMail(), Qt::LeftButton);
    // Still the one entry from the first box. In a mailto link, whatever follows a question mark
    // is read as mail fields, here a body.
    EXPECT_EQ(opened.size(), 1);
}

// The count of messages tells the cases apart: 1 with no tool, 2 with a configured path that does
// not exist, still 2 when the tool starts, and 3 when starting it fails. The same box serves
// throughout, so the configured program is looked up at each click.
TEST_F(AboutTest, SystemInformationStartsTheToolOrSaysItIsUnavailable)
{
    frmAbout box;
    QTest::mouseClick(box.findChild<QPushButton *>("cmdSysInfo"), Qt::LeftButton);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, "此时系统信息不可用");
    EXPECT_EQ(prompts.requests().at(0).buttons, Prompt::Ok);
    EXPECT_TRUE(started.isEmpty());

    // A configured tool that is not there is no tool.
    about("SysInfoProgram", dir.filePath("sysinfo"));
    QTest::mouseClick(box.findChild<QPushButton *>("cmdSysInfo"), Qt::LeftButton);
    EXPECT_EQ(prompts.requests().size(), 2);

    QFile tool(dir.filePath("sysinfo"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\n");
    tool.close();
    // The file becomes an executable program for its owner. It is never run, because the starter
    // set by the fixture only notes its path.
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTest::mouseClick(box.findChild<QPushButton *>("cmdSysInfo"), Qt::LeftButton);
    EXPECT_EQ(started, QStringList{dir.filePath("sysinfo")});
    EXPECT_EQ(prompts.requests().size(), 2);

    // The tool would not start: the same message.
    modPublic::setProgramStarter([](const QString &) { return false; });
    QTest::mouseClick(box.findChild<QPushButton *>("cmdSysInfo"), Qt::LeftButton);
    EXPECT_EQ(prompts.requests().size(), 3);
}

TEST_F(AboutTest, OKClosesTheBox)
{
    frmAbout box;
    box.show();
    QTest::mouseClick(box.findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

// Adds nothing of its own: the media tests need the same temporary folder and recorder, under
// their own suite name.
class MediaTest : public AboutTest {};

TEST_F(MediaTest, AtTheEndNoKeepsTheWindowAndYesClosesIt)
{
    frmPlay window;
    EXPECT_EQ(window.windowTitle(), "Play....");
    window.show();
    // The answer has to be waiting beforehand, because the question is asked inside
    // mediaStatusChanged. Calling that method directly spares the test a real recording.
    prompts.answer(Prompt::No);
    window.mediaStatusChanged(QMediaPlayer::EndOfMedia);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, "播放已经完成，是否要关闭？");
    EXPECT_EQ(prompts.requests().at(0).title, g_AppTitle);
    EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Question);
    EXPECT_EQ(prompts.requests().at(0).buttons, Prompt::Yes | Prompt::No);
    EXPECT_TRUE(window.isVisible());

    prompts.answer(Prompt::Yes);
    window.mediaStatusChanged(QMediaPlayer::EndOfMedia);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MediaTest, TheVideoFillsTheWindow)
{
    frmPlay window;
    window.resize(500, 400);
    window.show();
    // The geometry is read only after the window is on screen, when its layout has been applied.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.videoWidget()->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(window.videoWidget()->width(), 500);
    // Only a lower bound: of the 400 pixels, up to 99 may go to something other than the picture.
    EXPECT_GT(window.videoWidget()->height(), 300);
}

TEST_F(MediaTest, AFileThatCannotBePlayedGetsAClearMessage)
{
    {
        frmPlay window;
        window.setMedia(dir.filePath("missing.mp3"));
        window.play();
        // A missing file is reported by the time play() returns, so no waiting is needed here.
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_TRUE(prompts.requests().at(0).text.startsWith("找不到要播放的文件。"));
        EXPECT_TRUE(prompts.requests().at(0).text.contains("missing.mp3"));
    }
    QFile bad(dir.filePath("question.wav"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file exists but has no RIFF header, so only its name says it is a WAV.
    bad.write(QByteArray(4096, '\x5a'));
    bad.close();
    frmPlay window;
    window.setMedia(bad.fileName());
    window.play();
    (void)QTest::qWaitFor([&] { return prompts.requests().size() >= 2; }, 30000);
    // The wait ends as soon as the second message arrives. Its result is ignored because this line
    // fails if the time ran out, and also if more than one message came.
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_TRUE(prompts.requests().at(1).text.startsWith("无法播放这个文件"));
    EXPECT_TRUE(prompts.requests().at(1).text.contains("question.wav"));
}
