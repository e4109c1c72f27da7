#include "platform/anim/AnimateLibrary.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <utility>

#include "platform/anim/AnimateClassTable.h"
#include "platform/anim/AnimateDataReader.h"
#include "platform/anim/AnimateFilters.h"
#include "platform/anim/AnimateMovieClip.h"
#include "platform/assets/AssetManifest.h"
#include "platform/assets/Assets.h"
#include "platform/core/FileBytes.h"
#include "platform/core/Runtime.h"

namespace platform {

namespace {

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// Whether a record of the sprite gives an instance more filters than are drawn.
bool cutsAFilterChain(const SpriteSymbol* sprite) {
    if (!sprite) return false;
    for (const AnimateFrame& frame : sprite->frames)
        for (const AnimateFrameObject& object : frame.objects) {
            bool cut = false;
            if (object.filters) bitmapFiltersOf(*object.filters, &cut);
            if (cut) return true;
        }
    return false;
}

bool cutsAFilterChain(const AnimateSymbol& symbol) {
    if (symbol.kind == AnimateSymbol::Kind::Sprite) return cutsAFilterChain(static_cast<const SpriteSymbol*>(&symbol));
    if (symbol.kind != AnimateSymbol::Kind::Button) return false;
    const auto& button = static_cast<const ButtonSymbol&>(symbol);
    for (const auto& state : {button.upState, button.overState, button.downState, button.hitState})
        if (cutsAFilterChain(state.get())) return true;
    return false;
}

}  // namespace

AnimateLibrary::AnimateLibrary(Key, const std::vector<std::string>& libraryArgs) {
    if (!libraryArgs.empty()) id = libraryArgs[0];
    instanceID = libraryArgs.size() > 1 ? libraryArgs[1] : id;
}

AnimateLibrary::~AnimateLibrary() {
    if (auto table = classTable_.lock())
        for (const auto& name : registeredClassNames_) table->remove(name, this);
}

std::shared_ptr<AnimateClassTable> AnimateLibrary::classTable() {
    if (auto table = classTable_.lock()) return table;
    auto table = Runtime::current().sharedService<AnimateClassTable>();
    classTable_ = table;
    return table;
}

void AnimateLibrary::registerType(Assets& assets) {
    assets.registerLibraryType(CLASS_NAME, [](const std::vector<std::string>& args) -> AssetLibraryPtr {
        return create(args);
    });
}

AnimateLibrary* AnimateLibrary::forClassName(const std::string& className) {
    return Runtime::current().service<AnimateClassTable>().find(className);
}

void AnimateLibrary::load(std::function<void(const std::optional<std::string>& error)> done) {
    if (isLoaded()) {
        done(std::nullopt);
        return;
    }
    if (id.empty()) {
        done(std::string("The animation library names no data file"));
        return;
    }
    preload[id] = true;
    preloading = true;
    auto fail = [&](const std::string& why) {
        preloading = false;
        done(why);
    };

    std::optional<std::string> text;
    if (exists(id, "TEXT")) {
        // An entry of the bundle that cannot be read says why in the failure.
        if (std::string why = takeFromBundle(id); !why.empty()) return fail(why);
        if (auto got = getText(id)) text = std::move(*got);
    } else {
        // Not in the bundle: the data file lies on disk, and so do the
        // pictures and sounds it uses; those with a known file are loaded
        // with the library so that its clips find them at once.
        for (const auto& [assetId, assetPath] : paths) preload[assetId] = true;
        std::string path;
        if (auto it = paths.find(id); it != paths.end()) {
            path = it->second;  // resolved under its manifest's folder
        } else {
            // A bundle's manifest names its data file freely: one outside
            // its folder (the game folder) is not read.
            if (!AssetManifest::staysInside(id))
                return fail("Cannot read the animation data " + inQuotes(id) + ": it lies outside the game folder");
            path = rootPath.empty() ? id : rootPath + "/" + id;
        }
        auto bytes = FileBytes::read(path, FileKind::Text);
        if (bytes)
            text = std::string(bytes->begin(), bytes->end());
        else if (!bytes.error().empty())
            return fail("Cannot read the animation data " + inQuotes(id) + ": " + inQuotes(path) +
                        " is not read: " + bytes.error());
    }
    if (!text) return fail("Cannot read the animation data " + inQuotes(id));
    cachedText[id] = *text;

    try {
        readData(*text);
    } catch (const AnimateDataError& e) {
        return fail("Cannot use the animation data " + inQuotes(id) + ": " + e.what());
    }
    for (const auto& [symbolId, symbol] : *symbols)
        if (symbol && cutsAFilterChain(*symbol)) {
            std::cerr << "The animation data " << inQuotes(id) << " gives an object more filters than are drawn (at most "
                      << kMaxFilters << ", blurring " << kMaxChainPasses
                      << " times over in all): the rest of its chain is left out" << std::endl;
            break;
        }

    AssetLibrary::load([this, done](const std::optional<std::string>& error) {
        preloading = false;
        done(error);
    });
}

void AnimateLibrary::readData(const std::string& text) {
    AnimateData data = AnimateDataReader::read(text);  // throws before anything changes
    // Class names go in the current runtime's table, taken before anything
    // changes too.
    std::shared_ptr<AnimateClassTable> table;
    for (const AnimateSymbolPtr& s : data.symbols) {
        if (s && s->className) {
            table = classTable();
            break;
        }
    }

    frameRate = data.frameRate;
    // The pictures of the movie's drawings are kept by its own time, the
    // loop's clock, rather than by the frames the stage manages to draw.
    if (Runtime* runtime = Runtime::installed(); runtime && frameRate > 0)
        pictureBudget_->setMovieClock(
            [handle = Runtime::Handle(*runtime)] {
                const Runtime* r = handle.get();
                return r ? r->now() : std::numeric_limits<double>::quiet_NaN();
            },
            1000.0 / frameRate);
    root.reset();
    symbols.emplace();
    symbolsByClassName.clear();
    bitmapSymbols.clear();
    bitmapClassNames.clear();
    alphaCheck.clear();
    drawings_.clear();
    for (std::size_t p = 0; p < data.symbols.size(); ++p) {
        const AnimateSymbolPtr& s = data.symbols[p];
        if (!s) continue;
        if (s->kind == AnimateSymbol::Kind::Bitmap) {
            auto bitmap = std::static_pointer_cast<BitmapSymbol>(s);
            bitmapSymbols.push_back(bitmap);
            if (bitmap->className) bitmapClassNames[*bitmap->className] = bitmap->path.value_or("");
        }
        if (s->kind == AnimateSymbol::Kind::Sprite && data.root >= 0 && p == static_cast<std::size_t>(data.root))
            root = std::static_pointer_cast<SpriteSymbol>(s);
        (*symbols)[s->id] = s;
        if (s->className) {
            symbolsByClassName[*s->className] = s;
            table->add(*s->className, this);
            registeredClassNames_.push_back(*s->className);
        }
    }
}

std::shared_ptr<MovieClip> AnimateLibrary::getMovieClip(const std::string& symbol) {
    if (!symbols || !isLoaded()) return nullptr;
    std::shared_ptr<SpriteSymbol> sprite;
    if (symbol.empty()) {
        sprite = root;
    } else if (auto it = symbolsByClassName.find(symbol); it != symbolsByClassName.end() &&
                                                           it->second->kind == AnimateSymbol::Kind::Sprite) {
        sprite = std::static_pointer_cast<SpriteSymbol>(it->second);
    }
    if (!sprite) return nullptr;
    return AnimateMovieClip::create(shared_from_this(), sprite.get());
}

const AnimateSymbol* AnimateLibrary::symbolById(int symbolId) const {
    if (!symbols) return nullptr;
    auto it = symbols->find(symbolId);
    return it == symbols->end() ? nullptr : it->second.get();
}

void AnimateLibrary::mergeAlpha(const std::string& imageId) {
    for (const auto& b : bitmapSymbols) {
        if (!b->alpha || b->path != imageId) continue;
        alphaCheck[imageId] = true;
        BitmapDataPtr colour = AssetLibrary::getImage(imageId);
        BitmapDataPtr mask = AssetLibrary::getImage(*b->alpha);
        if (!colour || !mask) return;
        // The mask's red channel (it is grey) becomes the picture's alpha
        // where the two overlap; elsewhere the picture keeps its own. A
        // picture that only the cache holds takes it in place (a decoded
        // picture can take 64 MiB); one that others hold, or that has no
        // alpha of its own, is merged into a new bitmap.
        const bool inPlace = colour->transparent() && colour.use_count() <= 2;
        const BitmapDataPtr merged =
            inPlace ? colour : std::make_shared<BitmapData>(colour->width(), colour->height(), true, 0);
        const std::uint32_t alwaysOpaque = colour->transparent() ? 0u : 0xFF000000u;
        const int width = colour->width(), height = colour->height();
        const int maskWidth = std::min(width, mask->width()), maskHeight = std::min(height, mask->height());
        const std::uint32_t* from = std::as_const(*colour).pixels();
        const std::uint32_t* alpha = std::as_const(*mask).pixels();
        std::uint32_t* to = merged->pixels();
        for (int y = 0; y < height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * width;
            const std::uint32_t* alphaRow = alpha + static_cast<std::size_t>(y) * mask->width();
            for (int x = 0; x < width; ++x) {
                std::uint32_t p = from[row + x] | alwaysOpaque;
                if (x < maskWidth && y < maskHeight) p = (p & 0x00FFFFFFu) | ((alphaRow[x] >> 16 & 0xFF) << 24);
                to[row + x] = p;
            }
        }
        cachedImages[imageId] = merged;
        cachedImages.erase(*b->alpha);
        return;
    }
}

BitmapDataPtr AnimateLibrary::getImage(const std::string& imageId) {
    if (!alphaCheck.count(imageId)) mergeAlpha(imageId);
    return AssetLibrary::getImage(imageId);
}

BitmapDataPtr AnimateLibrary::bitmapOf(const BitmapSymbol& symbol) {
    if (!symbol.path) return nullptr;
    return getImage(*symbol.path);
}

namespace {

// A shape's commands with every fill and pen plain and opaque: what it
// covers, as a mask sees it.
std::vector<ShapeCommand> outlineCommands(const std::vector<ShapeCommand>& commands) {
    std::vector<ShapeCommand> out = commands;
    for (ShapeCommand& c : out) {
        switch (c.op) {
            case ShapeCommand::Op::BeginFill:
            case ShapeCommand::Op::BeginGradientFill:
            case ShapeCommand::Op::BeginBitmapFill: {
                ShapeCommand plain;
                plain.op = ShapeCommand::Op::BeginFill;
                plain.color = 0;
                plain.alpha = 1;
                c = std::move(plain);
                break;
            }
            case ShapeCommand::Op::LineStyle: c.alpha = 1; break;
            default: break;
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<ShapeDrawing> AnimateLibrary::drawingOf(const AnimateSymbol& symbol) { return drawingOf(symbol, false); }

std::shared_ptr<ShapeDrawing> AnimateLibrary::outlineOf(const AnimateSymbol& symbol) { return drawingOf(symbol, true); }

std::shared_ptr<ShapeDrawing> AnimateLibrary::drawingOf(const AnimateSymbol& symbol, bool outline) {
    if (auto it = drawings_.find({&symbol, outline}); it != drawings_.end()) return it->second;
    std::shared_ptr<ShapeDrawing> drawing;
    if (symbol.kind == AnimateSymbol::Kind::Shape) {
        // The drawing keeps what it needs: it may outlive the library.
        const std::vector<ShapeCommand>& own = static_cast<const ShapeSymbol&>(symbol).commands;
        auto commands = std::make_shared<const std::vector<ShapeCommand>>(outline ? outlineCommands(own) : own);
        auto pictures = std::make_shared<std::map<int, BitmapDataPtr>>();
        for (const ShapeCommand& c : *commands) {
            if (c.op != ShapeCommand::Op::BeginBitmapFill || pictures->count(c.bitmapId)) continue;
            const AnimateSymbol* s = symbolById(c.bitmapId);
            BitmapDataPtr fill =
                s && s->kind == AnimateSymbol::Kind::Bitmap ? bitmapOf(static_cast<const BitmapSymbol&>(*s)) : nullptr;
            // The fill's pixels are made here, on the game's thread: the
            // threads that rasterise shapes (bands of a frame, pictures made
            // ahead) then only read them.
            if (fill) (void)std::as_const(*fill).pixels();
            (*pictures)[c.bitmapId] = std::move(fill);
        }
        drawing = std::make_shared<ShapeDrawing>(
            [commands](ShapeRenderer& r, const Matrix& m, const ShapeWarp* warp) { r.drawShape(*commands, m, warp); },
            [pictures](int id) -> BitmapDataPtr {
                auto it = pictures->find(id);
                return it == pictures->end() ? nullptr : it->second;
            },
            pictureBudget_);
    } else if (symbol.kind == AnimateSymbol::Kind::StaticText) {
        const auto& text = static_cast<const StaticTextSymbol&>(symbol);
        // Each glyph's outline and where it goes; glyph outlines are drawn on
        // an em square of 1024 units.
        struct Glyph {
            std::shared_ptr<const FontSymbol> font;
            int index;
            Matrix m;
            std::uint32_t rgb;
            double alpha;
        };
        auto glyphs = std::make_shared<std::vector<Glyph>>();
        const Matrix base = text.matrix.value_or(Matrix{});
        for (const StaticTextRecord& r : text.records) {
            if (!symbols) break;
            auto it = symbols->find(r.fontID);
            if (it == symbols->end() || it->second->kind != AnimateSymbol::Kind::Font) continue;
            auto font = std::static_pointer_cast<const FontSymbol>(it->second);
            const double scale = r.fontHeight / 1024.0;
            const double alpha = !outline && (r.color >> 24) ? (r.color >> 24) / 255.0 : 1.0;
            double penX = r.offsetX;
            for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
                const int g = r.glyphs[i];
                if (g >= 0 && static_cast<std::size_t>(g) < font->glyphs.size())
                    glyphs->push_back({font, g, Matrix{scale, 0, 0, scale, penX, r.offsetY}.concat(base),
                                       r.color & 0xFFFFFFu, alpha});
                if (i < r.advances.size()) penX += r.advances[i];
            }
        }
        // Texts are not bent by nine-slice scaling: they take its plain scale.
        drawing = std::make_shared<ShapeDrawing>(
            [glyphs](ShapeRenderer& r, const Matrix& m, const ShapeWarp* warp) {
                const Matrix through = warp ? warp->fill.concat(m) : m;
                for (const Glyph& g : *glyphs)
                    r.fillGlyph(g.font->glyphs[static_cast<std::size_t>(g.index)], g.m.concat(through), g.rgb,
                                g.alpha);
            },
            ShapeRenderer::ImageLookup{}, pictureBudget_);
    } else {
        return nullptr;
    }
    drawings_.emplace(std::make_pair(&symbol, outline), drawing);
    return drawing;
}

}  // namespace platform
