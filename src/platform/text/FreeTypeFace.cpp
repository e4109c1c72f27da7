#include "platform/text/FreeTypeFace.h"

namespace platform {

namespace {

// One library for the whole process, shared by every game's fonts. It holds
// no state of a game, and it is never released: a face may be closed at any
// time up to the process's end (by whatever runtime or text field holds it
// last), and closing it still needs the library.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

}  // namespace

std::unique_ptr<FreeTypeFace> FreeTypeFace::checked(std::unique_ptr<FreeTypeFace> f) {
    // Our text is Unicode; a face that has neither outlines nor bitmaps
    // draws nothing.
    if (!FT_IS_SCALABLE(f->face_) && !FT_HAS_FIXED_SIZES(f->face_)) return nullptr;
    if (FT_Select_Charmap(f->face_, FT_ENCODING_UNICODE) != 0) return nullptr;
    return f;
}

std::unique_ptr<FreeTypeFace> FreeTypeFace::open(std::shared_ptr<const SharedBytes> bytes) {
    FT_Library lib = library();
    if (!lib || !bytes || bytes->empty()) return nullptr;
    std::unique_ptr<FreeTypeFace> f(new FreeTypeFace());
    f->bytes_ = std::move(bytes);
    if (FT_New_Memory_Face(lib, f->bytes_->data(), static_cast<FT_Long>(f->bytes_->size()), 0, &f->face_) != 0) {
        f->face_ = nullptr;
        return nullptr;
    }
    return checked(std::move(f));
}

std::unique_ptr<FreeTypeFace> FreeTypeFace::openFile(const std::string& path, int index) {
    FT_Library lib = library();
    if (!lib || path.empty() || index < 0) return nullptr;
    std::unique_ptr<FreeTypeFace> f(new FreeTypeFace());
    if (FT_New_Face(lib, path.c_str(), index, &f->face_) != 0) {
        f->face_ = nullptr;
        return nullptr;
    }
    return checked(std::move(f));
}

FreeTypeFace::~FreeTypeFace() {
    if (face_) FT_Done_Face(face_);
}

std::string FreeTypeFace::familyName() const { return face_ && face_->family_name ? face_->family_name : ""; }

bool FreeTypeFace::selectSize(int pixelSize) {
    if (pixelSize == selectedSize_) return true;
    if (FT_IS_SCALABLE(face_)) {
        if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
        scale_ = 1;
    } else {
        // The smallest strike at least as large as asked for scales down
        // cleanly; without one, the largest is scaled up.
        int best = -1;
        FT_Pos bestPpem = 0;
        const FT_Pos wanted = static_cast<FT_Pos>(pixelSize) << 6;
        for (int i = 0; i < face_->num_fixed_sizes; ++i) {
            FT_Pos ppem = face_->available_sizes[i].y_ppem;
            if (ppem <= 0) ppem = static_cast<FT_Pos>(face_->available_sizes[i].height) << 6;
            if (ppem <= 0) continue;
            const bool better = best < 0 || (ppem >= wanted ? (bestPpem < wanted || ppem < bestPpem) : ppem > bestPpem);
            if (better) {
                best = i;
                bestPpem = ppem;
            }
        }
        if (best < 0 || FT_Select_Size(face_, best) != 0) return false;
        scale_ = static_cast<double>(wanted) / static_cast<double>(bestPpem);
    }
    selectedSize_ = pixelSize;
    return true;
}

}  // namespace platform
