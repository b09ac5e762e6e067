#pragma once
// A new question opened in the question record, for the tests that save questions through it.
#include "TestPictures.h"
#include "clsQuestion.h"

#include <QByteArray>
#include <QString>

// Opens a new question of the type (index 0 to 9) in the library, its parts read from the buffers.
inline void startNewQuestion(clsQuestion &q, int typeIndex, const QString &library)
{
    q.g_QuestionType = typeIndex;
    q.AutoParentNode = library;
    q.setParentNode(library);
    q.DataSource(q.type().questionTable, QStringLiteral("*"), QString());
    q.g_blnNewRecord = true;
    q.ReadRecord();
}

// A rich part holding a picture of one colour, as the rich box writes it.
inline QString pictureRtf(const QString &words, QRgb colour, int width, int height)
{
    const QByteArray png = solidPng(width, height, colour);
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 %1 {\\pict\\pngblip\\picw%2\\pich%3 %4}\\par}")
        .arg(words)
        .arg(width)
        .arg(height)
        .arg(QString::fromLatin1(png.toHex()));
}
