#include "platform/text/FreeTypeFace.h"

namespace platform {

namespace {

// One library for the whole process. It is never released: faces held by
// static caches are closed during exit and still need it.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

}  // namespace

std::unique_ptr<FreeTypeFace> FreeTypeFace::open(std::vector<std::uint8_t> bytes) {
    FT_Library lib = library();
    if (!lib || bytes.empty()) return nullptr;
    std::unique_ptr<FreeTypeFace> f(new FreeTypeFace());
    f->bytes_ = std::move(bytes);
    if (FT_New_Memory_Face(lib, f->bytes_.data(), static_cast<FT_Long>(f->bytes_.size()), 0, &f->face_) != 0) {
        f->face_ = nullptr;
        return nullptr;
    }
    // Only scalable fonts with a Unicode map serve our text.
    if (!FT_IS_SCALABLE(f->face_) || FT_Select_Charmap(f->face_, FT_ENCODING_UNICODE) != 0) return nullptr;
    return f;
}

FreeTypeFace::~FreeTypeFace() {
    if (face_) FT_Done_Face(face_);
}

std::string FreeTypeFace::familyName() const { return face_ && face_->family_name ? face_->family_name : ""; }

bool FreeTypeFace::selectSize(int pixelSize) {
    if (pixelSize == selectedSize_) return true;
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
    selectedSize_ = pixelSize;
    return true;
}

}  // namespace platform
