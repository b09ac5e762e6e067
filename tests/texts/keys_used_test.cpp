// Every message key that the program's own code asks the catalogue for with literal arguments
// (GetMessageText(window, key), MessageSource::text(window, key, ...),
// MessageSource::sharedText(key, ...), and in a file that includes MessageSource.h its local
// message(key, fallback) helper) answers a text in both scripts. The sources are read from
// the source folder the build was made from.
#include "modLanguage.h"

#include "CodePage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#ifndef QUORIN_SOURCE_DIR
#error "QUORIN_SOURCE_DIR must name the source folder"
#endif

namespace {

struct KeyUse {
    QString window;
    QString key;
    QString where;   // file:line
};

// A string argument written out: "x", u"x", QStringLiteral("x"), QLatin1String("x"), QString("x"),
// "x"_s / "x"_L1; the empty window also as QString() or {}.
const QString kLiteral = QString::fromLatin1(
    R"re((?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString(?:::fromUtf8|::fromLatin1)?)\s*\(\s*(?:u8?)?"([^"\\]*)"\s*\))re"
    R"re(|(?:u8?)?"([^"\\]*)"(?:_s|_L1)?)re"
    R"re(|(QString\s*\(\s*\)|\{\s*\})))re");

QString literalValue(const QRegularExpressionMatch &m, int first)
{
    for (int i = first; i < first + 2; ++i) {
        if (m.capturedStart(i) >= 0)
            return m.captured(i);
    }
    return QString();   // QString() or {}
}

// The (window, key) pairs asked for with literal arguments in one source text.
QList<KeyUse> scan(const QString &text, const QString &file)
{
    static const QRegularExpression twoArguments(
        QString::fromLatin1(R"re(\b(?:GetMessageText|MessageSource::text)\s*\(\s*)re") + kLiteral
        + QString::fromLatin1(R"re(\s*,\s*)re") + kLiteral + QString::fromLatin1(R"re(\s*[,)])re"));
    static const QRegularExpression shared(
        QString::fromLatin1(R"re(\bMessageSource::sharedText\s*\(\s*)re") + kLiteral
        + QString::fromLatin1(R"re(\s*[,)])re"));
    // A file of the foundation hands its shared keys on through a helper message(key, fallback).
    static const QRegularExpression helper(
        QString::fromLatin1(R"re((?<![\w:.>])message\s*\(\s*)re") + kLiteral
        + QString::fromLatin1(R"re(\s*,\s*(?:QStringLiteral\s*\(\s*)?u?")re"));
    auto where = [&](qsizetype offset) {
        return QStringLiteral("%1:%2").arg(file).arg(text.left(offset).count(QLatin1Char('\n')) + 1);
    };
    QList<KeyUse> uses;
    for (auto it = twoArguments.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        uses.append({literalValue(m, 1), literalValue(m, 4), where(m.capturedStart())});
    }
    for (auto it = shared.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        uses.append({QString(), literalValue(m, 1), where(m.capturedStart())});
    }
    if (text.contains(QLatin1String("#include \"MessageSource.h\""))) {
        for (auto it = helper.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            uses.append({QString(), literalValue(m, 1), where(m.capturedStart())});
        }
    }
    return uses;
}

// The program's own sources: every .cpp and .h under the source folder, tests and build folders
// left out (tests ask for missing keys on purpose).
QList<KeyUse> scanSources()
{
    const QDir root(QStringLiteral(QUORIN_SOURCE_DIR));
    QList<KeyUse> uses;
    QDirIterator it(root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        const QString top = relative.section(QLatin1Char('/'), 0, 0);
        if (!relative.contains(QLatin1Char('/')) || top == QLatin1String("tests")
            || top.startsWith(QLatin1String("build")) || top.startsWith(QLatin1Char('.')))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        uses += scan(QString::fromUtf8(file.readAll()), relative);
    }
    return uses;
}

TEST(KeysUsed, TheScannerReadsTheCallForms)
{
    const QString helperCall =
        QStringLiteral("throw DbError(DbError::Overflow, source, message(\"KeyF\", QStringLiteral(\"编号超出范围!\")));\n");
    const QString sample = QStringLiteral(
        "#include \"MessageSource.h\"\n"
        "Prompt::message(modLanguage::GetMessageText(QStringLiteral(\"frmA\"), QStringLiteral(\"KeyA\")),\n"
        "    GetMessageText(QString(), u\"KeyB\"));\n"
        "x = GetMessageText( \"frmC\" ,QLatin1String(\"KeyC\") );\n"
        "y = MessageSource::text({}, \"KeyD\", QStringLiteral(\"缺省\"));\n"
        "z = MessageSource::sharedText(QStringLiteral(\"KeyE\"), fallback);\n"
        "GetMessageText(windowName, key); MessageSource::sharedText(QLatin1String(key), f);\n"
        "Prompt::message(text, title);\n") + helperCall;
    const QStringList expected = {"frmA/KeyA@2", "/KeyB@3", "frmC/KeyC@4", "/KeyD@5", "/KeyE@6", "/KeyF@9"};
    QStringList found;
    for (const KeyUse &u : scan(sample, QStringLiteral("sample.cpp")))
        found << u.window + "/" + u.key + "@" + u.where.section(':', 1);
    EXPECT_EQ(found, expected);
    // Without MessageSource.h a message(...) call is no look-up.
    EXPECT_TRUE(scan(helperCall, QStringLiteral("other.cpp")).isEmpty());
}

TEST(KeysUsed, EveryLiteralKeyAnswersInBothScripts)
{
    const QList<KeyUse> uses = scanSources();
    // The scan reaches the sources: the log-in window's failure message is one of its finds.
    const bool loginFound = std::any_of(uses.begin(), uses.end(), [](const KeyUse &u) {
        return u.window == QLatin1String("frmLogin") && u.key == QLatin1String("LoginIsFail");
    });
    ASSERT_TRUE(loginFound) << "no call found under " << QUORIN_SOURCE_DIR;
    for (const KeyUse &use : uses) {
        for (int page : {CodePage::Simplified, CodePage::Traditional}) {
            CodePage::Pin pin(page);
            EXPECT_FALSE(modLanguage::GetMessageText(use.window, use.key).isEmpty())
                << "no text for window \"" << use.window.toStdString() << "\" key \"" << use.key.toStdString()
                << "\" on code page " << page << " (" << use.where.toStdString() << ")";
        }
    }
}

} // namespace
