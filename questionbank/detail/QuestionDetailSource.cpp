/*
 * Looks up single values and pictures for showing a question's details. Callers bracket their
 * lookups with open() and close(), which work on the query object held for the source's whole
 * life. lookUp() checks table and column names before they reach a statement, while picture()
 * tries the cached file first and turns to a picture store made on demand.
 */
#include "QuestionDetailSource.h"

#include "DbError.h"
#include "PictureStore.h"
#include "TextHelpers.h"
#include "clsQueryDataAccess.h"

#include <QFileInfo>

namespace {

// The tables lookUp() accepts: the question types and ten question tables. A table not listed here
// is answered with NotFoundText.
const QStringList &questionTables()
{
    static const QStringList tables = {
        QStringLiteral("t_QuestionType"),           QStringLiteral("t_WebSingletonQuestion"),
        QStringLiteral("t_WebMultiQuestion"),       QStringLiteral("t_WebYesNoQuestion"),
        QStringLiteral("t_WebFillEmptyQuestion"),   QStringLiteral("t_WebReadQuestion"),
        QStringLiteral("t_WebAnswerQuestion"),      QStringLiteral("t_WebCompositionQuestion"),
        QStringLiteral("t_WebCalculateQuestion"),   QStringLiteral("t_WebLaboratorialQuestion"),
        QStringLiteral("t_WebConstructQuestion"),
    };
    return tables;
}

// Accepts ASCII letters, digits and underscores, in any position: "Level_2" passes, while an empty
// name, "a b" or an accented letter does not.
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
    return questionTables().contains(table.trimmed(), Qt::CaseInsensitive);
}

void DatabaseQuestionDetailSource::open()
{
    m_query->OpenConnection();
}

void DatabaseQuestionDetailSource::close()
{
    // Drops the picture store along with the connection; the next picture() call that needs one
    // makes a new one.
    m_pictures.reset();
    m_query->Disconnection();
}

QVariant DatabaseQuestionDetailSource::lookUp(const QString &table, const QString &keyColumn, const QString &keyValue,
                                              const QString &column)
{
    // Names cannot be bound as parameters and become part of the statement, hence the checks. The
    // key value is bound: column "SysID" gives the condition "SysID=?".
    if (!isKnownTable(table) || !isIdentifier(keyColumn) || !isIdentifier(column))
        return QVariant(NotFoundText);
    return m_query->QueryFieldValue(table.trimmed(), keyColumn + QStringLiteral("=?"), column, {keyValue});
}

QImage DatabaseQuestionDetailSource::picture(const QString &name)
{
    const QString path = clsAllPicture::cachePath(name);
    if (path.isEmpty())
        return QImage();
    if (QFileInfo::exists(path)) {
        QImage cached(path);
        // A cached file that does not decode is passed over, and the picture is fetched from the
        // store instead.
        if (!cached.isNull())
            return cached;
    }
    if (!m_pictures)
        m_pictures = std::make_unique<clsAllPicture>();
    try {
        return m_pictures->GetPicture(name);
    } catch (const DbError &) {
        // Stored bytes that are no picture: the cell stays without one.
        return QImage();
    }
}
