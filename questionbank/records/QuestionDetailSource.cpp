#include "QuestionDetailSource.h"

#include "DbError.h"
#include "PictureStore.h"
#include "QuestionTables.h"
#include "TextHelpers.h"
#include "clsQueryDataAccess.h"


namespace {

bool isIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    return true;
}

} // namespace

template <class Column>
QuestionDetail QuestionDetailSource::detailOf(const QString &table, const QString &typeName, Column column)
{
    QuestionDetail d;
    d.typeFound = true;
    d.typeName = typeName;
    if (table.compare(QLatin1String("t_WebSingletonQuestion"), Qt::CaseInsensitive) == 0)
        d.kind = QuestionDetail::Kind::SingleChoice;
    else if (table.compare(QLatin1String("t_WebMultiQuestion"), Qt::CaseInsensitive) == 0)
        d.kind = QuestionDetail::Kind::MultiChoice;
    else if (table.compare(QLatin1String("t_WebYesNoQuestion"), Qt::CaseInsensitive) == 0)
        d.kind = QuestionDetail::Kind::YesNo;
    d.defaultScore = column(QStringLiteral("DefaultScore"));
    d.questionPicture = column(QStringLiteral("QuestionPicture"));
    if (d.questionPicture.isEmpty())
        d.questionText = column(QStringLiteral("QuestionText"));
    const int choices = d.kind == QuestionDetail::Kind::MultiChoice ? 6 : d.kind == QuestionDetail::Kind::SingleChoice ? 5 : 0;
    for (int i = 0; i < choices; ++i) {
        const QString letter(QChar(u'A' + i));
        const QString picture = column(QStringLiteral("Choice%1Picture").arg(letter));
        d.choicePictures << picture;
        d.choiceTexts << (picture.isEmpty() ? column(QStringLiteral("Choice%1Text").arg(letter)) : QString());
    }
    d.answer = column(QStringLiteral("Answer"));
    if (!d.isChoice() && d.kind != QuestionDetail::Kind::YesNo && d.answer.isEmpty())
        d.answerPicture = column(QStringLiteral("AnswerPicture"));
    return d;
}

QuestionDetail QuestionDetailSource::read(const QString &questionTypeNo, const QString &questionNo)
{
    const QString typeTable = QStringLiteral("t_QuestionType");
    const QString table = NzText(lookUp(typeTable, QStringLiteral("QuestionTypeNo"), questionTypeNo, QStringLiteral("TableName")));
    if (table.isEmpty())
        return {};
    const QString typeName =
        NzText(lookUp(typeTable, QStringLiteral("QuestionTypeNo"), questionTypeNo, QStringLiteral("QuestionTypeName")));
    return detailOf(table, typeName, [&](const QString &column) {
        return NzText(lookUp(table, QStringLiteral("QuestionNo"), questionNo, column));
    });
}

DatabaseQuestionDetailSource::DatabaseQuestionDetailSource() : m_query(std::make_unique<clsQueryDataAccess>()) {}

DatabaseQuestionDetailSource::~DatabaseQuestionDetailSource() = default;

bool DatabaseQuestionDetailSource::isKnownTable(const QString &table)
{
    const QString name = table.trimmed();
    if (name.compare(QStringLiteral("t_QuestionType"), Qt::CaseInsensitive) == 0)
        return true;
    const QuestionTables::TypeTables *t = QuestionTables::byTableName(name);
    return t && t->questionTable.compare(name, Qt::CaseInsensitive) == 0;
}

void DatabaseQuestionDetailSource::open()
{
    m_query->OpenConnection();
}

void DatabaseQuestionDetailSource::close()
{
    m_pictures.reset();
    m_query->Disconnection();
}

QVariant DatabaseQuestionDetailSource::lookUp(const QString &table, const QString &keyColumn, const QString &keyValue,
                                              const QString &column)
{
    if (!isKnownTable(table) || !isIdentifier(keyColumn) || !isIdentifier(column))
        return QVariant(NotFoundText);
    return m_query->QueryFieldValue(table.trimmed(), keyColumn + QStringLiteral("=?"), column, {keyValue});
}

QuestionDetail DatabaseQuestionDetailSource::read(const QString &questionTypeNo, const QString &questionNo)
{
    QString table = NotFoundText;
    QString typeName = table;
    if (m_query->RecordIsExistRsEx(QStringLiteral("select TableName, QuestionTypeName from t_QuestionType where QuestionTypeNo=?"),
                                   {questionTypeNo})) {
        table = NzText(m_query->GetFieldValueByName(QStringLiteral("TableName")));
        typeName = NzText(m_query->GetFieldValueByName(QStringLiteral("QuestionTypeName")));
    }
    if (table.isEmpty())
        return {};
    if (!isKnownTable(table) || table.trimmed().compare(QLatin1String("t_QuestionType"), Qt::CaseInsensitive) == 0)
        return detailOf(table, typeName, [](const QString &) { return QString(NotFoundText); });
    // The question's row, once; a question gone shows "Not Found" as a column look-up would.
    const bool found = m_query->RecordIsExistRsEx(QStringLiteral("select * from %1 where QuestionNo=?").arg(table.trimmed()), {questionNo});
    return detailOf(table, typeName, [&](const QString &column) {
        if (!found)
            return QString(NotFoundText);
        const int f = m_query->rowSet()->fieldIndex(column);
        return f < 0 ? QString() : NzText(m_query->rowSet()->value(f));
    });
}

QImage DatabaseQuestionDetailSource::picture(const QString &name)
{
    if (clsAllPicture::cachePath(name).isEmpty())
        return QImage();
    if (!m_pictures)
        m_pictures = std::make_unique<clsAllPicture>();
    try {
        // The cache file only when it holds exactly the stored picture.
        return m_pictures->LoadCachedPicture(name);
    } catch (const DbError &) {
        // Stored bytes that are no picture: the cell stays without one.
        return QImage();
    }
}
