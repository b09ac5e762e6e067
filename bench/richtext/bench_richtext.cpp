// Rich text: reading and writing an RTF of 500 parts with formulas and pictures (3.4 MB, most of it
// the pictures' hexadecimal digits; the labels give the size measured), against Qt's own HTML
// importer and exporter on the same content; drawing 1,000 part pictures from their RTF (read, laid
// out, drawn, cropped), against bare QTextDocument::drawContents of the same documents already read
// and laid out. Each time is the best of three runs. One line per measurement: our time, the
// floor's time measured in the same run, and their ratio (aim: 1.5 or less).
#include "Formula.h"
#include "PartPicture.h"
#include "RichTextObjects.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include "BestOf.h"
#include "SampleParts.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>
#include <functional>

using namespace richtext;

namespace {

// One part: a question with formatting, a formula and a picture, ending its paragraph.
void addPart(QTextCursor &c, int i)
{
    bench::insertSamplePart(c, i, QString(), i);
    c.insertBlock();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFormulaPainter();

    QTextDocument source;
    QTextCursor c(&source);
    for (int i = 0; i < 500; ++i)
        addPart(c, i);
    const QByteArray rtf = writeRtf(source);
    const QString html = source.toHtml();
    std::printf("RTF of 500 parts: %.2f MB; the same as HTML: %.2f MB\n", rtf.size() / 1048576.0,
                html.toUtf8().size() / 1048576.0);

    ReadOptions options;
    const double readOurs = bench::bestOf(3, [&] { QTextDocument d; readRtf(rtf, &d, options); });
    const double readFloor = bench::bestOf(3, [&] { QTextDocument d; d.setHtml(html); });
    const QByteArray size = QByteArray::number(rtf.size() / 1048576.0, 'f', 1);
    bench::report(("read " + size + " MB / 500 parts").constData(), readOurs, readFloor, 32);

    QTextDocument read;
    readRtf(rtf, &read);
    const double writeOurs = bench::bestOf(3, [&] { volatile qsizetype n = writeRtf(read).size(); (void)n; });
    const double writeFloor = bench::bestOf(3, [&] { volatile qsizetype n = read.toHtml().size(); (void)n; });
    bench::report(("write " + size + " MB / 500 parts").constData(), writeOurs, writeFloor, 32);

    // 1,000 part pictures: each part's RTF drawn and cropped, against drawing the same documents.
    QList<QByteArray> parts;
    for (int i = 0; i < 1000; ++i) {
        QTextDocument d;
        QTextCursor pc(&d);
        addPart(pc, i % 500);
        parts.append(writeRtf(d));
    }
    QList<std::shared_ptr<QTextDocument>> docs;
    for (const QByteArray &p : parts) {
        auto d = std::make_shared<QTextDocument>();
        readRtf(p, d.get());
        d->setDocumentMargin(0);
        d->setTextWidth(425 * 96 / 72.0);
        d->documentLayout()->documentSize();   // laid out here: the floor only draws
        docs.append(d);
    }
    const double renderOurs = bench::bestOf(3, [&] {
        for (const QByteArray &p : parts)
            renderPartPicture(p);
    });
    const double renderFloor = bench::bestOf(3, [&] {
        for (const auto &d : docs) {
            QImage image(577, qMax(1, int(d->size().height())), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            d->drawContents(&painter);
        }
    });
    bench::report("draw 1000 part pictures", renderOurs, renderFloor, 32);
    return 0;
}
