/*
 * Reads one question through a QuestionDetailSource and lays it out in the viewer's grid, from the
 * type title down to the answer. FillGrid opens the source, runs fill and closes the source again,
 * turning database errors into a message box. fill discards the old rows first, then writes title,
 * question and answer as rows of equal cells that mergeRow joins. The type and question numbers
 * have to be set before FillGrid is called.
 */
#include "clsShowQuestionDetail.h"

#include "AppContext.h"
#include "DbError.h"
#include "Prompt.h"
#include "QuestionDetailSource.h"
#include "QuestionGrid.h"
#include "TextHelpers.h"
#include "modLanguage.h"

#include <QApplication>
#include <QHash>
#include <QPalette>
#include <QPixmap>
#include <QTableWidget>
#include <cmath>

namespace {

QString detailText(const char *key)
{
    return modLanguage::GetMessageText(QStringLiteral("frmShowQuestionDetail"), QLatin1String(key));
}

using QuestionGrid::cell;
using QuestionGrid::FirstCell;
using QuestionGrid::LastCell;
using QuestionGrid::mergeRow;

int twipsToPixels(double twips)
{
    return TwipsToPixels(twips);
}

} // namespace

clsShowQuestionDetail::clsShowQuestionDetail(std::unique_ptr<QuestionDetailSource> source)
    : m_source(source ? std::move(source) : std::make_unique<DatabaseQuestionDetailSource>())
{
}

clsShowQuestionDetail::~clsShowQuestionDetail() = default;

int clsShowQuestionDetail::rowHeightTwipsForPicture(const QImage &picture)
{
    const double dpm = picture.dotsPerMeterY() > 0 ? picture.dotsPerMeterY() : 96 / 0.0254;
    const double h = std::round(picture.height() / dpm * 100000.0);   // hundredths of a millimetre
    return int(RoundHalfEven(h - h / 2));
}

QString clsShowQuestionDetail::scoreText(const QString &defaultScore)
{
    return QString::number(Val(defaultScore.trimmed()), 'g', 15);
}

// The cell's text is a single blank, so the name in PictureKeyRole decides whether neighbours
// merge. A picture that could not be read still leaves its name, and the row merges in the same
// way.
void clsShowQuestionDetail::placePicture(QTableWidget *grid, int row, int col, const QString &name, const QImage &picture)
{
    QTableWidgetItem *item = cell(grid, row, col);
    item->setText(QStringLiteral(" "));
    item->setData(QuestionGrid::PictureKeyRole, name);
    if (!picture.isNull())
        item->setData(Qt::DecorationRole, QPixmap::fromImage(picture));
}

bool clsShowQuestionDetail::FillGrid(QTableWidget *vsflxGrid)
{
    try {
        m_source->open();
        fill(vsflxGrid);
    } catch (const DbError &e) {
        Prompt::critical(e.description(), g_AppTitle + QStringLiteral("FillGrid"), vsflxGrid);
    }
    // Closing has its own try, so it also happens after a failed read, and its error is not shown
    // on top of the first.
    try {
        m_source->close();
    } catch (const DbError &) {
        // Closing after a lost connection has nothing left to do.
    }
    return false;
}

bool clsShowQuestionDetail::fill(QTableWidget *grid)
{
    const QuestionDetail detail = m_source->read(m_questionTypeNo, m_questionNo);
    // Spans and the rows below row 0 go before anything else, so no merged cell, picture or text
    // of the question shown before is left behind.
    grid->clearSpans();
    grid->setRowCount(1);
    if (!detail.typeFound) {
        Prompt::message(modLanguage::GetMessageText(QStringLiteral("frmTestPaperPreview"), QStringLiteral("SystemInfodeleted")),
                        g_AppTitle, Prompt::Icon::Critical, Prompt::Ok, grid);
        return false;
    }
    const bool choice = detail.isChoice();
    const QString score = scoreText(detail.defaultScore);
    const QString &typeName = detail.typeName;
    const QString &questionPicture = detail.questionPicture;
    const QString &questionText = detail.questionText;
    const QStringList &choicePictures = detail.choicePictures;
    const QStringList &choiceTexts = detail.choiceTexts;
    const int choiceCount = int(choicePictures.size());
    QString answer = detail.answer;
    // A yes/no answer is shown as a word from the catalogue; a value that CBool cannot read is
    // shown as an empty answer.
    if (detail.kind == QuestionDetail::Kind::YesNo) {
        bool ok = false;
        const bool truth = CBool(detail.answer, &ok);
        answer = ok ? detailText(truth ? "AnswerTrue" : "AnswerFalse") : QString();
    }
    const QString &answerPicture = detail.answerPicture;

    // Pictures of this filling, each fetched once.
    QHash<QString, QImage> pictures;
    auto pictureOf = [&](const QString &name) {
        auto it = pictures.constFind(name);
        if (it != pictures.constEnd())
            return *it;
        const QImage image = m_source->picture(name);
        pictures.insert(name, image);
        return image;
    };
    auto setHeightFrom = [&](int row, const QImage &image) {
        // A missing picture leaves the row as it was.
        if (!image.isNull())
            grid->setRowHeight(row, qMax(1, twipsToPixels(rowHeightTwipsForPicture(image))));
    };

    // Row 0 stays as it is, then come title, question, the choices if the type has them, answer
    // label and answer; the choices are what needs the sixth row.
    grid->setRowCount(choice ? 6 : 5);

    // Type title
    QFont titleFont = grid->font();
    titleFont.setPointSizeF(10);
    titleFont.setBold(true);
    for (int col = FirstCell; col <= LastCell; ++col) {
        QTableWidgetItem *item = cell(grid, 1, col);
        item->setText(typeName);
        item->setFont(titleFont);
    }
    mergeRow(grid, 1);

    // Question
    cell(grid, 2, 0)->setText(QStringLiteral("1"));
    cell(grid, 2, 0)->setData(Qt::UserRole, m_questionNo);
    const QColor window = QApplication::palette().color(QPalette::Base);
    for (int col = FirstCell; col <= LastCell; ++col)
        cell(grid, 2, col)->setBackground(window);
    if (questionPicture.isEmpty()) {
        QFont bold = grid->font();
        bold.setBold(true);
        const QString line = questionText + detailText("ScoreNote").arg(score);
        for (int col = FirstCell; col <= LastCell; ++col) {
            cell(grid, 2, col)->setFont(bold);
            cell(grid, 2, col)->setText(line);
        }
        mergeRow(grid, 2);
    } else {
        const QImage image = pictureOf(questionPicture);
        for (int col = FirstCell; col <= LastCell; ++col)
            placePicture(grid, 2, col, questionPicture, image);
        mergeRow(grid, 2);
        setHeightFrom(2, image);
    }

    // Choices
    if (choice) {
        for (int i = 0; i < choiceCount; ++i) {
            // A choice takes two columns, letter and content: A uses cells 2 and 3, and a sixth
            // choice F uses cells 12 and 13, which is LastCell.
            const int letterCol = 2 + 2 * i;
            cell(grid, 3, letterCol)->setText(QString(QChar(u'A' + i)));
            grid->setColumnWidth(letterCol, twipsToPixels(400));
            grid->setColumnWidth(letterCol + 1, twipsToPixels(2000));
            if (!choicePictures[i].isEmpty()) {
                const QImage image = pictureOf(choicePictures[i]);
                placePicture(grid, 3, letterCol + 1, choicePictures[i], image);
                setHeightFrom(3, image);
            } else {
                cell(grid, 3, letterCol + 1)->setText(choiceTexts[i]);
            }
        }
    }

    // Answer label and answer
    const int labelRow = grid->rowCount() - 2;
    // Both rows are counted from the bottom: label and answer are rows 4 and 5 for a choice
    // question, rows 3 and 4 otherwise.
    const int answerRow = grid->rowCount() - 1;
    for (int col = FirstCell; col <= LastCell; ++col)
        cell(grid, labelRow, col)->setText(detailText("AnswerLabel"));
    mergeRow(grid, labelRow);
    if (!answerPicture.isEmpty()) {
        const QImage image = pictureOf(answerPicture);
        for (int col = FirstCell; col <= LastCell; ++col)
            placePicture(grid, answerRow, col, answerPicture, image);
        mergeRow(grid, answerRow);
        setHeightFrom(answerRow, image);
    } else {
        // The text starts one cell in, so cell 1 keeps a different key and stays outside the span,
        // unless the answer is empty and the whole row is joined.
        for (int col = FirstCell + 1; col <= LastCell; ++col) {
            QTableWidgetItem *item = cell(grid, answerRow, col);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            item->setText(answer);
        }
        mergeRow(grid, answerRow);
    }
    return false;
}
