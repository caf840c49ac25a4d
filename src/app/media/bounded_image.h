#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Decodes pictures from outside at the size they are shown, never larger:
// the picture's own size is read first, a picture too large to decode
// within the bounds is refused (a null image), and the decoded image is at
// most `box` (itself capped) whatever the picture's own proportions.
namespace BoundedImage {

enum class Mode {
    Fit,   // the whole picture inside the box, its proportions kept
    Fill,  // the box filled, the picture's middle part kept (what a crop shows)
};

// Largest side of a picture to decode, and the most pixels: one a decoder
// reads at the reduced size itself, or one decoded whole first.
inline constexpr int kMaxSide = 20000;
inline constexpr qint64 kMaxScaledPixels = 100'000'000;
inline constexpr qint64 kMaxWholePixels = 4'000'000;
// Largest box; with an empty box, the picture at its own size within it.
inline constexpr QSize kMaxBox{2048, 2048};

QImage decode(const QByteArray &bytes, QSize box, Mode mode);

}  // namespace BoundedImage
