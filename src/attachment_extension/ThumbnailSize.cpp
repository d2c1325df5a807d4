/*
 * Fits a picture's size to the fixed thumbnail width and the pixel cap.
 */
#include "ThumbnailSize.h"

#include <algorithm>
#include <cmath>

QSize boundedThumbnailSize(const QSizeF& source) {
    // Written as a negation so that NaN sides also give an empty size.
    if (!(source.width() > 0 && source.height() > 0)) {
        return {};
    }
    double width = kThumbnailWidth;
    double height = kThumbnailWidth * source.height() / source.width();
    // A 100 x 1000 source gives 400 x 4000, twice the cap of 800000; shrink is about 0.707 and the
    // result 282 x 2828.
    if (width * height > kMaxThumbnailPixels) {
        const double shrink = std::sqrt(kMaxThumbnailPixels / (width * height));
        width *= shrink;
        height *= shrink;
    }
    // Rounded down, so that the cap holds.
    return {std::max(1, int(width)), std::max(1, int(std::min(height, double(kMaxThumbnailPixels))))};
}
