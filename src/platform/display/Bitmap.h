/*
 * A display object that draws one shared bitmap data at its own pixel size and passes its
 * smoothing flag on to the render target.
 */
#pragma once
#include <memory>

#include "platform/display/DisplayObject.h"
#include "platform/render/BitmapData.h"

namespace platform {

// Shows one bitmap data at its own pixel size.
class Bitmap : public DisplayObject {
public:
    explicit Bitmap(Key key, BitmapDataPtr data = nullptr) : DisplayObject(key), bitmapData(std::move(data)) {}
    static std::shared_ptr<Bitmap> create(BitmapDataPtr data = nullptr) {
        return std::make_shared<Bitmap>(Key{}, std::move(data));
    }
    // May be null, in which case the bitmap has empty bounds and draws nothing.
    BitmapDataPtr bitmapData;
    bool smoothing = false;
    Rectangle localBounds() const override;
    void renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const override;
};

}  // namespace platform
