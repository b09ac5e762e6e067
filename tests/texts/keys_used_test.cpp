// Every message key that the program's own code asks the catalogue for with a literal key answers
// a text in both scripts. The scanner reads the call forms GetMessageText(window, key),
// MessageSource::text(window, key) and MessageSource::sharedText(key), the window written out or
// named by a constant of the same file (const QString kWindow = QStringLiteral("frmX")), and a
// file's own one-argument helpers that hand their key to one of those calls (text("Key") in a file
// where QString text(const char *key) asks GetMessageText(kWindow, ...)). The sources are read
// from the source folder the build was made from.
#include "modLanguage.h"

#include "CatalogueWalk.h"

#include "CodePage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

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

// The file's constants that name a window: const QString kWindow = QStringLiteral("frmX");
QHash<QString, QString> windowConstants(const QString &text)
{
    static const QRegularExpression constant(QString::fromLatin1(
        R"re(\b(\w+)\s*(?:=\s*|\{\s*)(?:QStringLiteral\s*\(\s*|QLatin1String\s*\(\s*|u)?"(\w*)")re"));
    QHash<QString, QString> names;
    for (auto it = constant.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        names.insert(m.captured(1), m.captured(2));
    }
    return names;
}

// A window argument: written out, QString() / {}, or a constant of the file; none when unknown.
std::optional<QString> windowOf(const QRegularExpressionMatch &m, int literalGroup, int identifierGroup,
                                const QHash<QString, QString> &constants)
{
    if (m.capturedStart(identifierGroup) >= 0) {
        const auto found = constants.constFind(m.captured(identifierGroup));
        return found == constants.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    return literalValue(m, literalGroup);
}

// The (window, key) pairs asked for with a literal key in one source text.
QList<KeyUse> scan(const QString &text, const QString &file)
{
    const QString window = QString::fromLatin1(R"re((?:)re") + kLiteral + QString::fromLatin1(R"re(|(\w+)))re");
    // groups: 1-3 window literal, 4 window identifier, 5-7 key literal
    static const QRegularExpression twoArguments(
        QString::fromLatin1(R"re(\b(?:GetMessageText|MessageSource::text)\s*\(\s*)re") + window
        + QString::fromLatin1(R"re(\s*,\s*)re") + kLiteral + QString::fromLatin1(R"re(\s*[,)])re"));
    static const QRegularExpression shared(
        QString::fromLatin1(R"re(\bMessageSource::sharedText\s*\(\s*)re") + kLiteral
        + QString::fromLatin1(R"re(\s*[,)])re"));
    // A one-argument helper of the file: QString name(const char *key) { ... look-up ... }
    static const QRegularExpression helperDefinition(QString::fromLatin1(
        R"re(QString\s+(?:\w+::)?(\w+)\s*\(\s*const\s+(?:char\s*\*|QString\s*&)\s*\w+\s*\)\s*(?:const\s*)?\{([^{}]*)\})re"));
    static const QRegularExpression helperBody(
        QString::fromLatin1(R"re(\b(?:GetMessageText|MessageSource::text)\s*\(\s*)re") + window
        + QString::fromLatin1(R"re(\s*,)re"));
    static const QRegularExpression helperShared(QString::fromLatin1(R"re(\bsharedText\s*\()re"));
    auto where = [&](qsizetype offset) {
        return QStringLiteral("%1:%2").arg(file).arg(text.left(offset).count(QLatin1Char('\n')) + 1);
    };
    const QHash<QString, QString> constants = windowConstants(text);
    QList<KeyUse> uses;
    for (auto it = twoArguments.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (const std::optional<QString> w = windowOf(m, 1, 4, constants))
            uses.append({*w, literalValue(m, 5), where(m.capturedStart())});
    }
    for (auto it = shared.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        uses.append({QString(), literalValue(m, 1), where(m.capturedStart())});
    }
    for (auto it = helperDefinition.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch d = it.next();
        std::optional<QString> w;
        const QRegularExpressionMatch body = helperBody.match(d.captured(2));
        if (body.hasMatch())
            w = windowOf(body, 1, 4, constants);
        else if (helperShared.match(d.captured(2)).hasMatch())
            w = QString();
        if (!w)
            continue;
        const QRegularExpression call(QString::fromLatin1(R"re((?<![\w:.>])(?:this->)?)re")
                                      + QRegularExpression::escape(d.captured(1))
                                      + QString::fromLatin1(R"re(\s*\(\s*)re") + kLiteral
                                      + QString::fromLatin1(R"re(\s*\))re"));
        for (auto c = call.globalMatch(text); c.hasNext();) {
            const QRegularExpressionMatch m = c.next();
            const QString key = literalValue(m, 1);
            if (!key.isEmpty())
                uses.append({*w, key, where(m.capturedStart())});
        }
    }
    return uses;
}

// The program's own sources, folder-relative with their text: every .cpp and .h under the source
// folder, tests and build folders left out (tests ask for missing keys on purpose).
QList<QPair<QString, QString>> sourceFiles()
{
    const QDir root(QStringLiteral(QUORIN_SOURCE_DIR));
    QList<QPair<QString, QString>> files;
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
        if (file.open(QIODevice::ReadOnly))
            files.append({relative, QString::fromUtf8(file.readAll())});
    }
    return files;
}

QList<KeyUse> scanSources()
{
    QList<KeyUse> uses;
    for (const auto &[relative, text] : sourceFiles())
        uses += scan(text, relative);
    return uses;
}

// Chinese texts written out in a source text (comment lines left out), with their lines.
QList<QPair<int, QString>> chineseLiterals(const QString &text)
{
    static const QRegularExpression literal(QString::fromLatin1(R"re("((?:[^"\\\n]|\\.)*)")re"));
    static const QRegularExpression chinese(QStringLiteral("[\u4e00-\u9fff]"));
    QList<QPair<int, QString>> found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().startsWith(QLatin1String("//")))
            continue;
        for (auto it = literal.globalMatch(lines.at(i)); it.hasNext();) {
            const QString t = it.next().captured(1);
            if (t.contains(chinese))
                found.append({i + 1, t});
        }
    }
    return found;
}

TEST(KeysUsed, TheScannerReadsTheCallForms)
{
    const QString sample = QStringLiteral(
        "const QString kWindow = QStringLiteral(\"frmW\");\n"
        "QString text(const char *key)\n"
        "{\n"
        "    return modLanguage::GetMessageText(kWindow, QLatin1String(key));\n"
        "}\n"
        "QString shared(const QString &key) { return MessageSource::sharedText(key); }\n"
        "Prompt::message(modLanguage::GetMessageText(QStringLiteral(\"frmA\"), QStringLiteral(\"KeyA\")),\n"
        "    GetMessageText(QString(), u\"KeyB\"));\n"
        "x = GetMessageText( \"frmC\" ,QLatin1String(\"KeyC\") );\n"
        "y = MessageSource::text(kWindow, \"KeyD\");\n"
        "z = MessageSource::sharedText(QStringLiteral(\"KeyE\"));\n"
        "GetMessageText(windowName, key); MessageSource::sharedText(QLatin1String(key));\n"
        "a = text(\"KeyF\") + shared(QStringLiteral(\"KeyG\")) + label->text() + w.text(\"no\");\n"
        "MessageSource::text(unknownWindow, \"KeyH\");\n");
    const QStringList expected = {"frmA/KeyA@7", "/KeyB@8", "frmC/KeyC@9", "frmW/KeyD@10", "/KeyE@11",
                                  "frmW/KeyF@13", "/KeyG@13"};
    QStringList found;
    for (const KeyUse &u : scan(sample, QStringLiteral("sample.cpp")))
        found << u.window + "/" + u.key + "@" + u.where.section(':', 1);
    found.sort();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(found, sorted);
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

// A text the catalogue holds, written out again in the code, is a second copy that drifts: the
// code asks the catalogue for it. Left out are the folders with their own small text files (the
// updater, the installer), seed rows of the schema files (data stored in the database), and the
// few files named below with the reason each is still there.
TEST(KeysUsed, NoLiteralRepeatsACatalogueText)
{
    QSet<QString> catalogue;
    modLanguage::catalogue::forEachText([&](const modLanguage::catalogue::Text &t, const QString &) {
        for (QStringView v : {t.simplified, t.traditional}) {
            if (v.size() >= 2)
                catalogue.insert(v.toString());
        }
    });
    const QStringList ownTexts = {QStringLiteral("updater"), QStringLiteral("dbsetup"), QStringLiteral("texts"),
                                  QStringLiteral("bench")};
    const QStringList stillThere = {
        // the answer words a stored answer is recognised by, in both scripts
        QStringLiteral("clsTestPaperExport.cpp"),
        // its messages move into the catalogue with the store objects of each engine
        QStringLiteral("DatabaseMaintenance.cpp"),
        // the rate grids' field names double as their headings (to be named in English, with
        // catalogue headings)
        QStringLiteral("clsNewTestPaperRates.cpp"), QStringLiteral("frmNewTestPaper.cpp")};
    int files = 0;
    for (const auto &[relative, text] : sourceFiles()) {
        const QString name = relative.section(QLatin1Char('/'), -1);
        if (ownTexts.contains(relative.section(QLatin1Char('/'), 0, 0)) || name.endsWith(QLatin1String("Schema.cpp"))
            || stillThere.contains(name))
            continue;
        ++files;
        for (const auto &[line, literal] : chineseLiterals(text))
            EXPECT_FALSE(catalogue.contains(literal))
                << relative.toStdString() << ":" << line << " repeats the catalogue text \"" << literal.toStdString()
                << "\": ask the catalogue for it";
    }
    EXPECT_GT(files, 100);
}

TEST(KeysUsed, TheRepeatCheckFindsLiteralsOutsideComments)
{
    const QString sample = QStringLiteral("// \"保存成功\" in a comment\n"
                                          "label->setText(QStringLiteral(\"保存成功\"));\n"
                                          "x = \"plain\" + u\"中\";\n");
    const QList<QPair<int, QString>> found = chineseLiterals(sample);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0), qMakePair(2, QStringLiteral("保存成功")));
    EXPECT_EQ(found.at(1), qMakePair(3, QStringLiteral("中")));
}

} // namespace
