/*
 * Turns a paper's question rows into display rows, taking question bodies, types and pictures from
 * a replaceable source. DataSource() has to load the rows before PreviewTestPaper(), which lays
 * out what m_rows holds; PreviewQuestion() sends rows from a caller down the same path. render()
 * opens the source for the pass, keeps types and pictures in local hashes and appends the finished
 * rows to m_layout, where the window reads them. The database source runs its statements on the
 * shared g_Connection and puts a table name into one only after matching it to a known question
 * table.
 */
#include "clsTestPaperPreview.h"

#include "AppContext.h"
#include "DbError.h"
#include "DisconnectGuard.h"
#include "MessageSource.h"
#include "PictureStore.h"
#include "Prompt.h"
#include "LibraryTypes.h"
#include "QuestionTables.h"
#include "TextHelpers.h"
#include "clsConnection.h"
#include "clsQueryDataAccess.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace {

// Has to equal the number of cells PaperPreviewRow creates: the loops below index cells 1 to
// kColumns - 1 directly, so a larger value would run past the vector.
constexpr int kColumns = 14;

// The row of a question in a table the caller checked, by lower-case column name; empty when the
// question is not there.
QHash<QString, QString> questionRow(const QString &table, const QString &questionNo)
{
    // A table name cannot be bound as a parameter, so it is written into the statement and the
    // caller must have checked it; the question number is bound.
    QHash<QString, QString> values;
    QSqlQuery q = g_Connection->exec(QStringLiteral("SELECT * FROM %1 WHERE QuestionNo = ?").arg(table),
                                     {questionNo.trimmed()}, QStringLiteral("clsTestPaperPreview"));
    if (q.next()) {
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i)
            values.insert(record.fieldName(i).toLower(), NzText(q.value(i)));
    }
    return values;
}

} // namespace

// ---------------------------------------------------------------- the database source

DatabasePaperPreviewSource::DatabasePaperPreviewSource() : m_query(std::make_unique<clsQueryDataAccess>()) {}
// Defined here because the header only forward-declares clsQueryDataAccess, and the unique_ptr
// needs the complete type to delete it.
DatabasePaperPreviewSource::~DatabasePaperPreviewSource() = default;

void DatabasePaperPreviewSource::open()
{
    m_query->OpenConnection();
}

void DatabasePaperPreviewSource::close()
{
    m_query->Disconnection();
}

PaperPreviewSource::QuestionType DatabasePaperPreviewSource::questionType(const QString &typeNo)
{
    // An unknown type number leaves both names empty, which render() treats like a type with an
    // unknown table.
    const QString key = typeNo.trimmed();
    QuestionType type;
    QSqlQuery q = g_Connection->exec(
        QStringLiteral("SELECT TableName, QuestionTypeName FROM t_QuestionType WHERE QuestionTypeNo = ?"), {key},
        QStringLiteral("clsTestPaperPreview"));
    if (q.next()) {
        type.tableName = NzText(q.value(0));
        type.typeName = NzText(q.value(1));
    }
    return type;
}

QHash<QString, QString> DatabasePaperPreviewSource::question(const QString &table, const QString &questionNo)
{
    // Only a question table of the ten types reaches the statement, by the name the program knows.
    const QString known = clsTestPaperPreview::knownQuestionTable(table);
    // An unknown table gives the same empty result as a question that is not there, without a
    // statement being run.
    return known.isEmpty() ? QHash<QString, QString>() : questionRow(known, questionNo);
}

QHash<QString, QString> DatabasePaperPreviewSource::richParts(const QString &table, const QString &questionNo)
{
    // The rich-part table of one of the ten question tables, by the name the program knows.
    const QuestionTables::TypeTables *tables = QuestionTables::byTableName(table);
    // The name must be that of the question table itself, apart from case and outer blanks; the
    // name of a rich-part table gives an empty result even if the lookup finds an entry for it.
    if (!tables || tables->questionTable.compare(table.trimmed(), Qt::CaseInsensitive) != 0)
        return {};
    return questionRow(tables->richTable, questionNo);
}

QImage DatabasePaperPreviewSource::picture(const QString &name)
{
    QImage image;
    // A name that fails the check never reaches the store and gives a null image, just as an
    // unreadable picture does.
    if (clsAllPicture::isValidName(name)) {
        try {
            clsAllPicture store;
            image = store.LoadCachedPicture(name);
        } catch (const DbError &e) {
            // Stored bytes that are no picture: the cell shows the placeholder. A lost connection
            // ends the preview.
            if (e.number() == DbError::ConnectionLost)
                throw;
            image = QImage();
        }
    }
    return image;
}

// ---------------------------------------------------------------- the layout

clsTestPaperPreview::clsTestPaperPreview(QObject *parent)
    : QObject(parent), m_source(std::make_unique<DatabasePaperPreviewSource>())
{
}

clsTestPaperPreview::~clsTestPaperPreview() = default;

void clsTestPaperPreview::setSource(std::unique_ptr<PaperPreviewSource> source)
{
    // The previous source is destroyed here. render() holds a reference to it for the whole pass,
    // so this must not be called from a progress callback.
    m_source = std::move(source);
}

void clsTestPaperPreview::setFilter(const QString &condition)
{
    m_filter = condition;
    if (m_rows.DataSource()->isOpen())
        m_rows.Filter(condition);
}

void clsTestPaperPreview::DataSource()
{
    m_rows.OpenConnection();
    // Made after the connection is open and before the query, so that it also covers a query that
    // throws.
    DisconnectGuard close(m_rows);
    // The order matters to render(), which compares a heading only with the one before it:
    // questions of one type have to be neighbours to share a heading.
    m_rows.DataSourceEx(QStringLiteral("SELECT TestPaperNo, Degree, QuestionNo, QuestionTypeNo, ParentNode, ParentClass, "
                                       "QuestionLibraryNo, Score FROM t_TestPaperDetail WHERE TestPaperNo = ? "
                                       "ORDER BY OrderIndex, QuestionNo"),
                        {m_testPaperNo.trimmed()});
}

bool clsTestPaperPreview::PreviewTestPaper(const Progress &progress)
{
    // This only fetches the row set already held by m_rows; it reads nothing for a paper number
    // set since the last DataSource().
    return render(m_rows.DataSource(), progress);
}

bool clsTestPaperPreview::PreviewQuestion(clsPersistentDataAccess &rows, const Progress &progress)
{
    // The pass moves the caller's current row and does not put it back.
    return render(rows.DataSource(), progress);
}

QString clsTestPaperPreview::knownQuestionTable(const QString &table)
{
    return LibraryTypes::knownTable(table);
}

QString clsTestPaperPreview::scoreText(const QVariant &score)
{
    // Numeric values skip the detour through text. Fifteen significant digits hide binary
    // rounding: 2.0 is written as 2, 2.5 as 2.5, and a sum of 0.1 and 0.2 as 0.3.
    const double value = score.typeId() == QMetaType::Double || score.typeId() == QMetaType::Int
                                 || score.typeId() == QMetaType::LongLong
                             ? score.toDouble()
                             : Val(NzText(score));
    return QString::number(value, 'g', 15);
}

int clsTestPaperPreview::pictureRowHeight(const QImage &picture)
{
    // Height in hundredths of a millimetre, at the picture's own resolution (96 dpi when it has none).
    const double dotsPerMeter = picture.dotsPerMeterY() > 0 ? picture.dotsPerMeterY() : 96 / 0.0254;
    // A picture 96 pixels high at 96 dpi measures 0.0254 m, which is 2540 hundredths of a
    // millimetre and gives a row height of 1270.
    const double himetric = std::round(picture.height() / dotsPerMeter * 100000.0);
    return int(RoundHalfEven(himetric - himetric / 2));
}

bool clsTestPaperPreview::render(RowSet *rows, const Progress &progress)
{
    // Checked before the old layout is cleared, so a call without rows leaves the last preview
    // intact.
    if (!rows || !rows->isOpen() || rows->recordCount() == 0)
        return false;
    m_layout.clear();
    // Closes the source on each way out, the early return for an unknown type and exceptions
    // included.
    PaperPreviewSourceSession session(*m_source);

    const QString answerLabel = MessageSource::text(QStringLiteral("frmTestPaperPreview"), QStringLiteral("AnswerLabel"));
    const QString missingPicture = MessageSource::text(QStringLiteral("frmTestPaperPreview"), QStringLiteral("PictureMissing"));
    const QString unreadableAnswer = MessageSource::text(QStringLiteral("frmTestPaperPreview"), QStringLiteral("AnswerUnreadable"));
    const QString trueText = MessageSource::text(QStringLiteral("frmTestPaperPreview"), QStringLiteral("AnswerTrue"));
    const QString falseText = MessageSource::text(QStringLiteral("frmTestPaperPreview"), QStringLiteral("AnswerFalse"));

    // Each type and each picture is read once per preview.
    QHash<QString, PaperPreviewSource::QuestionType> types;
    QHash<QString, QImage> pictures;
    auto pictureOf = [&](const QString &name) {
        // Names that differ only in case or outer blanks share one entry. Null images are kept
        // too, so a picture that was not found is not looked up again for the next cell.
        const QString key = name.trimmed().toLower();
        auto found = pictures.constFind(key);
        if (found == pictures.constEnd())
            found = pictures.insert(key, m_source->picture(name));
        return *found;
    };
    // A picture into a cell; a name that gives no picture leaves the placeholder.
    auto placePicture = [&](PaperPreviewCell &cell, const QString &name) {
        const QImage image = pictureOf(name);
        if (image.isNull())
            cell.text = missingPicture;
        else
            cell.picture = image;
        // Returned so that the caller can size the row; a null image means the row keeps the
        // grid's own height.
        return image;
    };

    // A picture across columns 1 to 13, the row as high as the picture needs.
    auto pictureAcross = [&](PaperPreviewRow &row, const QString &name) {
        QImage image;
        for (int c = 1; c < kColumns; ++c) {
            // Set first, because placePicture() overwrites it with the placeholder when there is
            // no picture. All 13 cells end up equal, which lets the merged row show them as one.
            row.cells[c].text = QStringLiteral(" ");
            image = placePicture(row.cells[c], name);
        }
        if (!image.isNull())
            row.heightTwips = pictureRowHeight(image);
    };

    const int total = rows->recordCount();
    QString lastHeading;   // column 1 of the last heading row written (row 0 before the first)
    int number = 0;
    rows->moveFirst();
    for (int i = 0; i < total; ++i, rows->moveNext()) {
        // With three questions the calls are (0, 3), (1, 3) and (2, 3); the maximum itself is
        // never reported.
        if (progress)
            progress(i, total);
        const QString questionNo = NzText(rows->value(QStringLiteral("QuestionNo")));
        const QString typeNo = NzText(rows->value(QStringLiteral("QuestionTypeNo")));
        const QString parentNode = NzText(rows->value(QStringLiteral("ParentNode")));
        const QVariant score = rows->value(QStringLiteral("Score"));

        auto knownType = types.constFind(typeNo);
        if (knownType == types.constEnd())
            knownType = types.insert(typeNo, m_source->questionType(typeNo));
        const PaperPreviewSource::QuestionType type = *knownType;
        // Nothing of this question has been appended yet, so a layout that stops here ends with a
        // complete question.
        if (knownQuestionTable(type.tableName).isEmpty()) {
            Prompt::message(MessageSource::text(QStringLiteral("frmTestPaperPreview"), QStringLiteral("SystemInfodeleted")), g_AppTitle,
                            Prompt::Icon::Critical);
            return false;
        }
        const QString table = type.tableName.trimmed().toLower();
        const bool single = table == QLatin1String("t_websingletonquestion");
        const bool multi = table == QLatin1String("t_webmultiquestion");
        const bool yesNo = table == QLatin1String("t_webyesnoquestion");
        const bool choices = single || multi;

        // One statement for the whole question.
        const QHash<QString, QString> q = m_source->question(type.tableName, questionNo);
        // For a question that was not found q is empty and each field reads as "", so its rows are
        // still written and the numbering goes on.
        auto field = [&](const char *name) { return q.value(QString::fromLatin1(name).toLower()); };

        // Heading.
        PaperPreviewRow heading;
        heading.kind = PaperPreviewRow::Heading;
        heading.merged = true;
        // A repeated type name still gets a heading row, but an empty one: types A, A, B give the
        // headings A, blank, B. The comparison is by name, so two type numbers with the same name
        // share a heading.
        if (type.typeName != lastHeading) {
            for (int c = 1; c < kColumns; ++c)
                heading.cells[c].text = type.typeName;
            heading.bold = true;
            heading.fontSize = 10;
            lastHeading = type.typeName;
        }
        m_layout << heading;

        // Question line.
        PaperPreviewRow line;
        line.kind = PaperPreviewRow::QuestionLine;
        line.merged = true;
        line.windowBackground = true;
        // Runs on through the whole paper and does not restart at a new heading.
        line.cells[0].text = QString::number(++number);
        line.rowData = parentNode + QLatin1Char('|') + typeNo + QLatin1Char('|') + questionNo;
        const QString questionPicture = field("QuestionPicture");
        // A question picture replaces both the text and the score note, even when only the
        // placeholder can be shown.
        if (!questionPicture.isEmpty()) {
            pictureAcross(line, questionPicture);
        } else {
            line.bold = true;
            const QString text = field("QuestionText")
                + MessageSource::text(QStringLiteral("frmTestPaperPreview"), QStringLiteral("ScoreNote")).arg(scoreText(score));
            for (int c = 1; c < kColumns; ++c)
                line.cells[c].text = text;
        }
        m_layout << line;

        // Choices.
        if (choices) {
            PaperPreviewRow row;
            row.kind = PaperPreviewRow::Choices;
            // Letters go into the even columns from 2 and contents into the odd ones from 3:
            // choice C (k = 2) takes columns 6 and 7. A sixth choice ends in column 13, the last
            // one, so a seventh would not fit.
            const int count = multi ? 6 : 5;
            for (int k = 0; k < count; ++k) {
                const QChar letter(QLatin1Char(char('A' + k)));
                row.cells[2 + 2 * k].text = letter;
                PaperPreviewCell &cell = row.cells[3 + 2 * k];
                const QString picture = q.value(QStringLiteral("choice%1picture").arg(letter.toLower()));
                if (!picture.isEmpty()) {
                    const QImage image = placePicture(cell, picture);
                    if (!image.isNull())
                        row.heightTwips = pictureRowHeight(image);
                } else {
                    cell.text = q.value(QStringLiteral("choice%1text").arg(letter.toLower()));
                }
            }
            m_layout << row;
        }

        // Answer label and answer.
        PaperPreviewRow label;
        label.kind = PaperPreviewRow::AnswerLabel;
        label.merged = true;
        for (int c = 1; c < kColumns; ++c)
            label.cells[c].text = answerLabel;
        m_layout << label;

        PaperPreviewRow answer;
        answer.kind = PaperPreviewRow::Answer;
        answer.merged = true;
        const QString answerText = field("Answer");
        // Unlike the question line, the answer prefers its text: the picture is used only when the
        // text is empty, and not at all for choice and yes/no questions.
        const QString answerPicture = !choices && !yesNo && answerText.isEmpty() ? field("AnswerPicture") : QString();
        if (!answerPicture.isEmpty()) {
            pictureAcross(answer, answerPicture);
        } else {
            QString shown = answerText;
            if (yesNo) {
                bool ok = false;
                const bool truth = CBool(answerText, &ok);
                // ok separates a stored "false" from a text that cannot be read as either value,
                // which gets the placeholder.
                shown = !ok ? unreadableAnswer : truth ? trueText : falseText;
            }
            // Starts at column 2, so column 1 stays empty beside a text answer; a picture answer
            // fills it.
            for (int c = 2; c < kColumns; ++c)
                answer.cells[c].text = shown;
        }
        m_layout << answer;
    }
    return true;
}
