#include "platform/display/Bitmap.h"

#include "platform/render/RenderTarget.h"

namespace platform {

Rectangle Bitmap::localBounds() const {
    if (!bitmapData) return {};
    return {0, 0, double(bitmapData->width()), double(bitmapData->height())};
}

void Bitmap::renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const {
    if (!bitmapData) return;
    // In a mask a bitmap is its rectangle, whatever its pixels.
    if (target.coverageOnly())
        target.coverRectangle(bitmapData->width(), bitmapData->height(), m);
    else
        target.drawBitmap(*bitmapData, m, ct, BlendMode::NORMAL, smoothing);
}

}  // namespace platform
