/*
 * Builds the list of question types once, on first use, and answers look-ups in it by index, by
 * type number or by table name. The list is kept in type-number order, so a number becomes an
 * index by subtracting one, and the index is checked before the list is touched. The pointers
 * handed out refer to one static list that does not change after it is built, so callers may keep
 * them.
 */
#include "QuestionTables.h"

#include <QStringList>

namespace QuestionTables {
namespace {

Part part(const char *text, const char *picture, Buffer buffer, const QString &stem)
{
    return {QString::fromLatin1(text), QString::fromLatin1(picture), buffer, stem};
}

// The order of the parts matters to callers: question text and explanation come first, then what
// the type adds in more, so parts.mid(2) gives the option or answer parts alone. The name Read
// yields t_WebReadQuestion and t_ReadQuestion.
TypeTables makeType(int no, const char *name, QList<Part> more, bool choices, const QString &stemPrefix)
{
    TypeTables t;
    t.typeNo = no;
    t.questionTable = QStringLiteral("t_Web%1Question").arg(QLatin1String(name));
    t.richTable = QStringLiteral("t_%1Question").arg(QLatin1String(name));
    t.parts << part("QuestionText", "QuestionPicture", Buffer::QuestionText, stemPrefix + QStringLiteral("_QestionText"))
            << part("ExplainText", "ExplainPicture", Buffer::ExplainText, stemPrefix + QStringLiteral("_ExplainText"));
    t.parts << more;
    t.hasChoices = choices;
    t.hasAnswerPart = no >= 4;
    return t;
}

Part answerPart(Buffer buffer, const char *stemPrefix)
{
    return part("Answer", "AnswerPicture", buffer, QLatin1String(stemPrefix) + QStringLiteral("_Answer"));
}

QList<TypeTables> build()
{
    QList<Part> single;
    const char *singleStems[] = {"SingleA", "SingleB", "Singlec", "SingleD", "SingleE"};
    for (int i = 0; i < 5; ++i) {
        // Letter, buffer and stem advance together with i, which relies on the enum listing
        // SingleA to SingleE without gaps: i = 3 gives ChoiceDText and Buffer::SingleD.
        const QChar letter(QLatin1Char(char('A' + i)));
        single << Part{QStringLiteral("Choice%1Text").arg(letter), QStringLiteral("Choice%1Picture").arg(letter),
                       Buffer(int(Buffer::SingleA) + i), QLatin1String(singleStems[i])};
    }
    QList<Part> multi;
    for (int i = 0; i < 6; ++i) {
        const QChar letter(QLatin1Char(char('A' + i)));
        multi << Part{QStringLiteral("Choice%1Text").arg(letter), QStringLiteral("Choice%1Picture").arg(letter),
                      Buffer(int(Buffer::MultiA) + i), QStringLiteral("Multi%1").arg(letter)};
    }
    // The entry for type n must stand at index n - 1, because byTypeNo finds it by position and
    // does not look at typeNo.
    return {
        makeType(1, "Singleton", single, true, QStringLiteral("Singleton")),
        makeType(2, "Multi", multi, true, QStringLiteral("Multi")),
        makeType(3, "YesNo", {}, false, QStringLiteral("YesNo")),
        makeType(4, "FillEmpty", {answerPart(Buffer::FillEmpty, "FillEmpty")}, false, QStringLiteral("FillEmpty")),
        makeType(5, "Read", {answerPart(Buffer::Read, "Read")}, false, QStringLiteral("Read")),
        makeType(6, "Answer", {answerPart(Buffer::Answer, "Answer")}, false, QStringLiteral("Answer")),
        makeType(7, "Composition", {answerPart(Buffer::Composition, "Composition")}, false, QStringLiteral("Composition")),
        makeType(8, "Calculate", {answerPart(Buffer::Answer, "Calculate")}, false, QStringLiteral("Calculate")),
        makeType(9, "Laboratorial", {answerPart(Buffer::Answer, "Laboratorial")}, false, QStringLiteral("Laboratorial")),
        makeType(10, "Construct", {answerPart(Buffer::Answer, "Construct")}, false, QStringLiteral("Construct")),
    };
}

const QList<TypeTables> &types()
{
    static const QList<TypeTables> all = build();
    return all;
}

} // namespace

const TypeTables *byIndex(int typeIndex)
{
    if (typeIndex < 0 || typeIndex >= TypeCount)
        return nullptr;
    return &types()[typeIndex];
}

const TypeTables *byTypeNo(int typeNo)
{
    return byIndex(typeNo - 1);
}

// Surrounding blanks are dropped and leading zeros accepted, so " 07 " finds type 7, while an
// empty text, "7a" or "-7" gives nullptr.
const TypeTables *byTypeNo(const QString &typeNo)
{
    bool ok = false;
    const QString t = typeNo.trimmed();
    const int n = t.toInt(&ok);
    // Plain digits only: "+1" or " 1x" name no type.
    if (!ok || t.isEmpty() || !t.front().isDigit())
        return nullptr;
    return byTypeNo(n);
}

const TypeTables *byTableName(const QString &table)
{
    for (const TypeTables &t : types()) {
        if (t.questionTable.compare(table, Qt::CaseInsensitive) == 0 || t.richTable.compare(table, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

QStringList allTableNames()
{
    QStringList names;
    for (const TypeTables &t : types())
        names << t.questionTable;
    for (const TypeTables &t : types())
        names << t.richTable;
    return names;
}

} // namespace QuestionTables
