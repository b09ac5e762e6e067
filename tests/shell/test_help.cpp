// The help pages installed with the program: the same pages in both scripts with links that lead
// somewhere, a page for every window whose toolbar offers 帮助F1, the page ShowHelp opens and the
// help window that shows it.
#include "AppContext.h"
#include "AppUtilities.h"
#include "CodePage.h"
#include "FormRegistry.h"
#include "Prompt.h"
#include "frmHelp.h"
#include "modLanguage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QString sourceFolder(const QString &script) { return QStringLiteral(QUORIN_HELP_SOURCE "/") + script; }

QStringList pages(const QString &script)
{
    return QDir(sourceFolder(script)).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

QString read(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The help installed in a program folder of its own; pages shown are recorded, not opened.
class ShowHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const QString &script : {QStringLiteral("zh_CN"), QStringLiteral("zh_TW")}) {
            const QString target = m_dir.filePath(QStringLiteral("Help/") + script);
            ASSERT_TRUE(QDir().mkpath(target));
            for (const QString &page : pages(script))
                ASSERT_TRUE(QFile::copy(sourceFolder(script) + QLatin1Char('/') + page, target + QLatin1Char('/') + page));
        }
        AppContext::setProgramFolder(m_dir.path());
        modLanguage::InitLanguage();
        modLanguage::InstallMessageSource();
        AppUtilities::setHelpViewer([this](const QUrl &page) {
            m_shown << page;
            return m_viewerShows;
        });
        AppUtilities::setUrlOpener([this](const QUrl &url) {
            m_opened << url;
            return m_desktopOpens;
        });
    }
    void TearDown() override
    {
        AppUtilities::setHelpViewer(nullptr);
        AppUtilities::setUrlOpener(nullptr);
        AppContext::setProgramFolder(QString());
    }
    QUrl installed(const QString &relative) const
    {
        return QUrl::fromLocalFile(QDir::cleanPath(m_dir.filePath(QStringLiteral("Help/") + relative)));
    }

    QTemporaryDir m_dir;
    QList<QUrl> m_shown;
    QList<QUrl> m_opened;
    bool m_viewerShows = true;
    bool m_desktopOpens = true;
};

} // namespace

TEST(HelpPages, BothScriptsHoldTheSamePagesAndEveryLinkLeadsToOne)
{
    const QStringList simplified = pages(QStringLiteral("zh_CN"));
    ASSERT_TRUE(simplified.contains(QStringLiteral("index.html")));
    EXPECT_EQ(pages(QStringLiteral("zh_TW")), simplified);
    static const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)\""));
    // Characters that only the Simplified script writes so: a Traditional page holding one of them
    // was not converted.
    static const QString simplifiedOnly = QStringLiteral("这题库们试数户组页");
    for (const QString &script : {QStringLiteral("zh_CN"), QStringLiteral("zh_TW")}) {
        for (const QString &page : pages(script)) {
            SCOPED_TRACE((script + QLatin1Char('/') + page).toStdString());
            const QString html = read(sourceFolder(script) + QLatin1Char('/') + page);
            EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
            EXPECT_FALSE(html.contains(QStringLiteral("<title></title>")));
            for (auto m = link.globalMatch(html); m.hasNext();) {
                const QString target = m.next().captured(1);
                EXPECT_TRUE(QFile::exists(sourceFolder(script) + QLatin1Char('/') + target)) << target.toStdString();
            }
            if (script == QLatin1String("zh_TW")) {
                for (const QChar c : simplifiedOnly)
                    EXPECT_FALSE(html.contains(c)) << QString(c).toStdString();
            }
        }
    }
}

// Every window with the standard toolbar (帮助F1) and every main window of the papers and the
// exchange has a page of its own.
TEST(HelpPages, EveryMainWindowHasItsPage)
{
    for (const char *window : {"frmQuestion", "frmQuestionLibrary", "frmQuestionType", "frmKnowledge", "frmAbility",
                               "frmPhrase", "frmUser", "frmUserGroup", "frmShowTestPaper", "frmNewTestPaper",
                               "frmEditTestPaper", "frmExport", "frmImport", "frmExportQuestion", "frmDataBR"})
        EXPECT_TRUE(pages(QStringLiteral("zh_CN")).contains(QString::fromLatin1(window) + QStringLiteral(".html")))
            << window;
}

TEST_F(ShowHelpTest, AWindowGetsItsOwnPageInTheScriptOfTheCodePage)
{
    struct Case {
        int page;
        const char *window;
        const char *shown;
    } cases[] = {
        {936, "frmQuestion", "zh_CN/frmQuestion.html"},
        {950, "frmUser", "zh_TW/frmUser.html"},
        {1252, "frmUserGroup", "zh_CN/frmUserGroup.html"},
        {936, "", "zh_CN/index.html"},                    // the manual item and the tree's help node
        {936, "frmQueryForm", "zh_CN/index.html"},        // a window without a page of its own
        {950, "../zh_CN/start", "zh_TW/index.html"},      // never a path
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        CodePage::Pin pin(c.page);
        m_shown.clear();
        AppUtilities::ShowHelp(QString::fromLatin1(c.window));
        ASSERT_EQ(m_shown.size(), 1);
        EXPECT_EQ(m_shown.first(), installed(QString::fromLatin1(c.shown)));
    }
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(ShowHelpTest, TheHelpWindowShowsThePageAndFollowsEveryLink)
{
    CodePage::Pin pin(936);
    Prompt::Recorder prompts;
    AppUtilities::setHelpViewer(nullptr);   // the program's own help window
    AppUtilities::ShowHelp(QStringLiteral("frmQuestion"));
    auto *help = qobject_cast<frmHelp *>(FormRegistry::instance().form(QStringLiteral("frmHelp")));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("使用帮助"));
    EXPECT_EQ(help->page(), installed(QStringLiteral("zh_CN/frmQuestion.html")));
    EXPECT_FALSE(help->browser()->toPlainText().trimmed().isEmpty());
    // Every link of the contents page opens its page in the same window.
    AppUtilities::ShowHelp();
    ASSERT_EQ(help->page(), installed(QStringLiteral("zh_CN/index.html")));
    static const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)\""));
    const QString contents = read(help->page().toLocalFile());
    int followed = 0;
    for (auto m = link.globalMatch(contents); m.hasNext(); ++followed) {
        const QString target = m.next().captured(1);
        help->browser()->setSource(installed(QStringLiteral("zh_CN/index.html")));
        emit help->browser()->anchorClicked(QUrl(target));
        EXPECT_EQ(help->page(), installed(QStringLiteral("zh_CN/") + target)) << target.toStdString();
        EXPECT_FALSE(help->browser()->toPlainText().trimmed().isEmpty()) << target.toStdString();
    }
    EXPECT_GT(followed, 10);
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('|').toStdString();
    EXPECT_TRUE(m_opened.isEmpty());

    // A page that cannot be read is told, naming it, and the page shown stays.
    const QUrl before = help->page();
    ASSERT_TRUE(QFile::remove(m_dir.filePath(QStringLiteral("Help/zh_CN/frmUser.html"))));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("Help/zh_CN/frmUser.html"))));   // a folder, not a page
    AppUtilities::ShowHelp(QStringLiteral("frmUser"));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts().first().startsWith(QStringLiteral("帮助页"))) << prompts.texts().first().toStdString();
    EXPECT_TRUE(prompts.texts().first().contains(QStringLiteral("frmUser.html")));
    EXPECT_EQ(help->page(), before);
    FormRegistry::instance().unload(help);
}

TEST_F(ShowHelpTest, AMissingHelpFolderIsTold)
{
    CodePage::Pin pin(936);
    Prompt::Recorder prompts;
    // No help installed: the user hears where it should be, and nothing opens.
    prompts.clear();
    m_opened.clear();
    m_shown.clear();
    ASSERT_TRUE(QDir(m_dir.filePath(QStringLiteral("Help"))).removeRecursively());
    AppUtilities::ShowHelp(QStringLiteral("frmQuestion"));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts().first().contains(QStringLiteral("index.html")));
    EXPECT_TRUE(prompts.texts().first().startsWith(QStringLiteral("找不到帮助文件")));
    EXPECT_TRUE(m_shown.isEmpty());
    EXPECT_TRUE(m_opened.isEmpty());
}
