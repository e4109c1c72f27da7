#pragma once
#include "platform/render/BitmapData.h"
#include "platform/render/Geom.h"
#include "platform/render/RenderTarget.h"

namespace platform {

class DisplayObject;
class Stage;

// Renders a display object and its children into the target. `base` maps the
// object's parent space to target space; `ct` is the inherited colour
// transform. Hidden objects are skipped.
void renderDisplayObject(const DisplayObject& object, RenderTarget& target, const Matrix& base,
                         const ColorTransform& ct = {});

// Renders a display object as the root of its own drawing: its own matrix,
// colour transform, blend mode and visibility are ignored, `m` and `ct` are
// used instead, and the whole is blended with `blend` (drawToBitmap).
void renderDisplayRoot(const DisplayObject& object, RenderTarget& target, const Matrix& m, const ColorTransform& ct,
                       BlendMode blend = BlendMode::NORMAL);

// Clears the target (its clip rectangles) to the stage's background colour
// and renders the stage.
void renderStage(const Stage& stage, RenderTarget& target);

// Renders a display object into a bitmap through a matrix and colour
// transform. The object is drawn as a root of its own: its own matrix, colour
// transform, blend mode and visibility are not applied, only the ones given.
// `clip` is in the bitmap's pixels. Pixels the drawing does not touch keep
// their exact values; an opaque bitmap stays opaque. Smoothing is a property
// of each bitmap in the tree, so `smoothing` has no further effect here.
void drawToBitmap(BitmapData& bitmap, const DisplayObject& source, const Matrix* matrix = nullptr,
                  const ColorTransform* ct = nullptr, BlendMode blend = BlendMode::NORMAL,
                  const Rectangle* clip = nullptr, bool smoothing = false);

}  // namespace platform
