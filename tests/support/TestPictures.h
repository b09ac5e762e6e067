#pragma once
// Pictures for the tests as the rich box and the picture store keep them: PNG bytes.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

inline QByteArray pngBytesOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A picture of one colour.
inline QByteArray solidPng(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return pngBytesOf(image);
}
