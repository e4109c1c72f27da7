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

// Letters of the scripts text is most often written in: any font that maps
// one of them draws it with ink.
constexpr char32_t kSampleLetters[] = {U'A', U'H', U'a', U'e', U'\u00E9', U'\u03A9', U'\u0416', U'\u05D0',
                                       U'\u0628', U'\u0915', U'\u0E01', U'\u3042', U'\u30A2', U'\u6C38',
                                       U'\u6625', U'\uD55C'};

// Whether every sampled letter the face maps loads and has ink where it
// moves the pen. Outlines are read unscaled (no size is needed); a font of
// bitmaps alone is read at its first strike.
bool drawsSampledLetters(FT_Face face) {
    const bool outlines = FT_IS_SCALABLE(face);
    if (!outlines && FT_Select_Size(face, 0) != 0) return false;
    const FT_Int32 flags = outlines ? FT_LOAD_NO_SCALE : FT_LOAD_DEFAULT;
    for (char32_t letter : kSampleLetters) {
        const FT_UInt index = FT_Get_Char_Index(face, letter);
        if (index == 0) continue;
        if (FT_Load_Glyph(face, index, flags) != 0) return false;
        const FT_GlyphSlot slot = face->glyph;
        bool empty = false;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) empty = slot->outline.n_points == 0;
        if (slot->format == FT_GLYPH_FORMAT_BITMAP)
            empty = slot->bitmap.width == 0 || slot->bitmap.rows == 0 || !slot->bitmap.buffer;
        if (empty && slot->advance.x != 0) return false;
    }
    return true;
}

// FreeType's reads of a face's file: `count` bytes at `offset`, or with
// `count` 0 a seek, which gives 0 when it succeeds. A read that comes up
// short (the file was cut short while open) is an error FreeType reports.
unsigned long readStream(FT_Stream stream, unsigned long offset, unsigned char* into, unsigned long count) {
    const auto* bytes = static_cast<const SharedBytes*>(stream->descriptor.pointer);
    if (count == 0) return offset <= bytes->size() ? 0 : 1;
    return bytes->readAt(offset, into, count);
}
void closeStream(FT_Stream) {}

}  // namespace

FreeTypeFace::Opened FreeTypeFace::checked(std::unique_ptr<FreeTypeFace> f) {
    // Our text is Unicode; a face that has neither outlines nor bitmaps
    // draws nothing.
    if (!FT_IS_SCALABLE(f->face_) && !FT_HAS_FIXED_SIZES(f->face_)) return Unexpected{"holds no glyphs"};
    if (FT_Select_Charmap(f->face_, FT_ENCODING_UNICODE) != 0) return Unexpected{"maps no Unicode characters"};
    if (!drawsSampledLetters(f->face_)) return Unexpected{"draws no letters: its glyphs are empty or damaged"};
    return f;
}

FreeTypeFace::Opened FreeTypeFace::open(std::shared_ptr<const SharedBytes> bytes) {
    FT_Library lib = library();
    if (!bytes || bytes->empty()) return Unexpected{"is empty"};
    if (!lib) return Unexpected{"cannot be read: FreeType did not start"};
    std::unique_ptr<FreeTypeFace> f(new FreeTypeFace());
    f->bytes_ = std::move(bytes);
    if (!f->openFace(lib, 0)) return Unexpected{"is no font"};
    return checked(std::move(f));
}

bool FreeTypeFace::openFace(FT_Library lib, int index) {
    FT_Error error;
    if (const std::uint8_t* held = bytes_->data()) {
        error = FT_New_Memory_Face(lib, held, static_cast<FT_Long>(bytes_->size()), index, &face_);
    } else {
        // A file is read through the bytes' own reads, never mapped.
        stream_ = std::make_unique<FT_StreamRec>();
        stream_->size = static_cast<unsigned long>(bytes_->size());
        stream_->descriptor.pointer = const_cast<SharedBytes*>(bytes_.get());
        stream_->read = readStream;
        stream_->close = closeStream;
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = stream_.get();
        error = FT_Open_Face(lib, &args, index, &face_);
    }
    if (error != 0) face_ = nullptr;
    return face_ != nullptr;
}

FreeTypeFace::Opened FreeTypeFace::openFile(const std::string& path, int index) {
    FT_Library lib = library();
    if (!lib) return Unexpected{"cannot be read: FreeType did not start"};
    if (path.empty() || index < 0) return Unexpected{"is no font"};
    // The system's fonts are FreeType's to read: it keeps no descriptor open,
    // so a process may try every font of the machine.
    std::unique_ptr<FreeTypeFace> f(new FreeTypeFace());
    if (FT_New_Face(lib, path.c_str(), index, &f->face_) != 0) {
        f->face_ = nullptr;
        return Unexpected{"cannot be read as a font"};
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
