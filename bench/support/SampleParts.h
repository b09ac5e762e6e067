#pragma once
#include "Formula.h"
#include "RichTextObjects.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

// The question parts the rich-text benchmarks work on: formatted text, a formula and a picture, as
// teachers write them.
namespace bench {

// A small diagram-like picture: flat colours and a few lines, as question figures are. Each i
// draws a slightly different one.
inline QByteArray picturePng(int i)
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(QColor((i * 37) % 256, 60, 160), 2));
    p.drawRect(10, 10, 100, 60);
    p.drawLine(10, 70, 60 + i % 50, 10);
    p.drawEllipse(QPoint(80, 40), 15 + i % 10, 15);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// One part at the cursor: the lead and the number i + 1, a sentence in plain and bold, a formula
// varied by i, and picturePng(picture).
inline void insertSamplePart(QTextCursor &c, int i, const QString &lead, int picture)
{
    QTextCharFormat plain, bold;
    plain.setFontFamilies({QStringLiteral("宋体")});
    plain.setFontPointSize(10.5);
    bold = plain;
    bold.setFontWeight(QFont::Bold);
    c.insertText(lead + QStringLiteral("%1. 已知函数 f(x) 在区间上单调递增，").arg(i + 1), plain);
    c.insertText(QStringLiteral("求实数 a 的取值范围"), bold);
    c.insertText(QStringLiteral("：设 "), plain);
    richtext::insertFormula(c, QStringLiteral("f(x)=\\frac{a x^{%1}+1}{\\sqrt{x^2+%2}}").arg(i % 9 + 2).arg(i));
    c.insertText(QStringLiteral("，如图所示 "), plain);
    richtext::insertPicture(c, picturePng(picture));
}

} // namespace bench
