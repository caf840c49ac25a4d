/*
 * Encodes text into a grid of QR modules with libqrencode and paints it in whole device pixels,
 * into an image or as a QML item. Setting an item's text encodes it once and stores the matrix; a
 * repaint only draws that matrix at the current size and pixel ratio. Both routes end in
 * QrPainter::paint, so rounding and centring are the same in each.
 */
#include "qr_code.h"

#include <QPainter>
#include <QQuickWindow>

#include <qrencode.h>

#include <cmath>
#include <memory>

QrMatrix QrMatrix::encode(const QString &text)
{
    QrMatrix out;
    if (text.isEmpty())
        return out;
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library choose the smallest version that fits. The unique_ptr frees the
    // code on each way out.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_H),
        QRcode_free);
    if (!code)
        return out;
    out.size = code->width;
    out.dark.resize(qsizetype(out.size) * out.size);
    // Bit 0 of a libqrencode byte is the colour; the higher bits describe the module's role and
    // are masked off.
    for (int i = 0; i < out.size * out.size; ++i)
        out.dark[i] = code->data[i] & 1;
    return out;
}

int QrPainter::moduleSize(int modules, int pixels) { return modules > 0 ? std::max(1, pixels / modules) : 0; }

void QrPainter::paint(QPainter &painter, const QrMatrix &matrix, int pixels)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(0, 0, pixels, pixels), Qt::white);
    if (matrix.isEmpty())
        return;
    const int module = moduleSize(matrix.size, pixels);
    // The remainder is split between the sides: 29 modules in 300 pixels give squares of 10 and an
    // offset of 5.
    const int offset = std::max(0, (pixels - module * matrix.size) / 2);
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            // Runs of dark modules as one rectangle.
            if (!matrix.at(x, y))
                continue;
            int end = x;
            while (end + 1 < matrix.size && matrix.at(end + 1, y))
                ++end;
            painter.fillRect(QRect(offset + x * module, offset + y * module, (end - x + 1) * module, module),
                             Qt::black);
            // The loop's own ++x then moves past the run just drawn.
            x = end;
        }
    }
}

QImage QrPainter::render(const QrMatrix &matrix, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_RGB32);
    QPainter painter(&image);
    paint(painter, matrix, pixels);
    return image;
}

QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    setAntialiasing(false);
    // Nearest filtering: the texture is drawn pixel for pixel.
    setSmooth(false);
    setFillColor(Qt::white);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_matrix = QrMatrix::encode(text);
    emit textChanged();
    update();
}

void QrCodeItem::paint(QPainter *painter)
{
    // The painter is scaled by the device pixel ratio: draw in device pixels.
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // An item of 100 by 120 at ratio 1.5 draws a square of 150 device pixels. The scale by 1/dpr
    // below cancels the painter's own scaling.
    const int pixels = int(std::floor(std::min(width(), height()) * dpr));
    painter->save();
    painter->scale(1 / dpr, 1 / dpr);
    QrPainter::paint(*painter, m_matrix, pixels);
    painter->restore();
}
