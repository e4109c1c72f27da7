#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/EventDispatcher.h"
#include "platform/core/Runtime.h"
#include "platform/render/BitmapData.h"
#include "platform/render/Geom.h"

namespace platform {

class DisplayObjectContainer;
class RenderTarget;
class Stage;

// A node of the display list. Its transform is a full matrix; x, y, scaleX
// and scaleY read and write that matrix.
//
// Every display object is made by its class's create() and owned through
// shared pointers: the constructors take a Key, which only display classes
// can make.
class DisplayObject : public EventDispatcher, public std::enable_shared_from_this<DisplayObject> {
protected:
    struct Key {
        explicit Key() = default;
    };

public:
    explicit DisplayObject(Key);
    ~DisplayObject() override;

    // Unique for the whole run, never reused: what the compositor knows an
    // object by from one frame to the next.
    std::uint64_t id() const { return id_; }

    std::string name;
    bool visible = true;
    BlendMode blendMode = BlendMode::NORMAL;
    bool cacheAsBitmap = false;

    double x() const { return matrix_.tx; }
    double y() const { return matrix_.ty; }
    void setX(double v) { matrix_.tx = v; }
    void setY(double v) { matrix_.ty = v; }
    double scaleX() const;
    double scaleY() const;
    void setScaleX(double v);
    void setScaleY(double v);
    const Matrix& matrix() const { return matrix_; }
    void setMatrix(const Matrix& m) { matrix_ = m; }

    // The alpha is the colour transform's alpha multiplier (one value, as
    // on every display-list platform); setting it clamps into 0..1.
    double alpha() const { return colorTransform_.alphaMultiplier; }
    void setAlpha(double a) { colorTransform_.alphaMultiplier = a < 0 ? 0 : (a > 1 ? 1 : a); }

    // Reading gives a copy; assigning applies it.
    ColorTransform colorTransform() const { return colorTransform_; }
    void setColorTransform(const ColorTransform& ct) { colorTransform_ = ct; }

    // Size in the parent's space (bounds through this object's matrix).
    double width() const;
    double height() const;
    virtual void setWidth(double w);
    virtual void setHeight(double h);

    // Bounds of this object's content in its own space.
    virtual Rectangle localBounds() const { return {}; }
    // Bounds in the space of `target` (null: this object's parent space).
    Rectangle getBounds(const DisplayObject* target) const;

    DisplayObjectContainer* parent() const { return parent_; }
    Stage* stage() const;
    Matrix concatenatedMatrix() const;  // to stage space
    Point globalToLocal(const Point& p) const;
    Point localToGlobal(const Point& p) const;

    // Events with bubbles travel from the target through its parents.
    bool dispatchEvent(Event& event) override;

    // Hit testing in stage coordinates. Returns the display object hit (the
    // deepest one), or null.
    virtual DisplayObject* hitTestPoint(double stageX, double stageY, bool forMouse);
    virtual bool isInteractive() const { return false; }

    // Movie clips advance here; the loop calls it on the stage's tree.
    virtual void advanceTime(int elapsedMs) {}
    // Whether a movie clip plays in this part of the tree, among the
    // objects that can be seen from here down (the parts that advance).
    virtual bool playsAClip() const { return false; }

    // For the compositor.
    virtual void renderContent(RenderTarget& target, const Matrix& m, const ColorTransform& ct) const {}

protected:
    friend class DisplayObjectContainer;
    DisplayObjectContainer* parent_ = nullptr;
    // Tells the loop whether this object now hears "enterFrame".
    void listenersChanged(const std::string& type) override;

private:
    const std::uint64_t id_;
    Matrix matrix_;
    ColorTransform colorTransform_;
    // The loop this object hears "enterFrame" from, while it listens.
    Runtime::Handle enterFrameRuntime_;
};

using DisplayObjectPtr = std::shared_ptr<DisplayObject>;

}  // namespace platform
