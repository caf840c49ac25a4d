#include "bounded_image.h"

#include <QBuffer>
#include <QImageReader>

namespace BoundedImage {
namespace {
qint64 pixels(QSize s) { return qint64(s.width()) * s.height(); }

QSize atLeastOne(QSize s) { return s.expandedTo(QSize(1, 1)); }

// `own` in `box` with its proportions kept, in whole pixels.
QSize fitted(QSize own, QSize box) { return atLeastOne(own.scaled(box, Qt::KeepAspectRatio)); }

QSize cappedBox(QSize box)
{
    return box.width() <= kMaxBox.width() && box.height() <= kMaxBox.height() ? box : fitted(box, kMaxBox);
}

QImage readFitted(QImageReader &reader, QSize own, QSize box, bool scalesItself)
{
    const QSize target = fitted(own, box);
    if (scalesItself) {
        reader.setScaledSize(target);
        QImage image = reader.read();
        return image.isNull() || image.size() == target
                   ? image
                   : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (pixels(own) > kMaxWholePixels)
        return {};
    QImage image = reader.read();
    return image.isNull() ? image : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
}  // namespace

QImage decode(const QByteArray &bytes, QSize box, Mode mode)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    const QSize own = reader.size();
    if (!own.isValid() || own.isEmpty() || own.width() > kMaxSide || own.height() > kMaxSide)
        return {};
    const bool scalesItself = reader.supportsOption(QImageIOHandler::ScaledSize);
    if (pixels(own) > (scalesItself ? kMaxScaledPixels : kMaxWholePixels))
        return {};
    // With no box, the picture at its own size (capped), never enlarged.
    if (!box.isValid() || box.isEmpty()) {
        box = own;
        mode = Mode::Fit;
    }
    box = cappedBox(box);
    if (mode == Mode::Fit)
        return readFitted(reader, own, box, scalesItself);

    // The middle part of the picture in the box's proportions.
    const QSize part = atLeastOne(box.scaled(own, Qt::KeepAspectRatio));
    const QRect middle(QPoint((own.width() - part.width()) / 2, (own.height() - part.height()) / 2), part);
    const double scale = double(box.width()) / part.width();
    const QSize whole = atLeastOne(QSize(qRound(own.width() * scale), qRound(own.height() * scale)));
    if (scale <= 1 && scalesItself && pixels(whole) <= kMaxWholePixels) {
        // Reduced by the decoder, then the box cut from the middle.
        reader.setScaledSize(whole);
        QImage image = reader.read();
        if (image.isNull())
            return image;
        const QRect cut(QPoint((image.width() - box.width()) / 2, (image.height() - box.height()) / 2), box);
        return image.copy(cut.intersected(image.rect()));
    }
    if (pixels(own) <= kMaxWholePixels) {
        QImage image = reader.read();
        return image.isNull() ? image : image.copy(middle).scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Too large to cut at full size: the whole picture, fitted.
    return readFitted(reader, own, box, scalesItself);
}

}  // namespace BoundedImage
