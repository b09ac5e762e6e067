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
