/*
 * Makes the COM objects a caller asks for: points, rectangles, rasters, symbols, criteria sets,
 * menus and queries. Nearly every method runs its work through make, which clears the output and
 * guards the body, while makers in NorvUtil and NorvDirectory build most of the objects. Methods
 * that need the city window first test a lifetime token and then reach the window through the
 * context, so a factory that outlives its window answers E_FAIL there and still makes plain
 * values. Picture bytes from files and from memory meet in one decoding helper, and symbol samples
 * are drawn on off-screen bitmaps.
 */
#include "shell/city/object_factory.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "api/device_values.h"
#include "api/map_point.h"
#include "api/raster_objects.h"
#include "directory/criteria_set.h"
#include "directory/html_view_cell.h"
#include "directory/view_context.h"
#include "mapview/objects/symbols.h"
#include "platform/com/bstr.h"
#include "platform/com/com_guard.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "platform/com/safearray.h"
#include "mapview/objects/raster_handles.h"
#include "mapview/objects/raster_ops.h"
#include "mapview/objects/raster_sets.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/image/picture.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_window_context.h"
#include "shell/city/city_services.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

// The static is built at first use, so a parser can be set even while other static objects are
// still being initialised.
CommandLineParser& command_line_parser() {
    static CommandLineParser parser;
    return parser;
}

// Pictures larger than this are not read from a file or from memory.
constexpr size_t kMaxPictureBytes = 64u << 20;

// The shared frame of the factory methods. A null out is refused before anything is written, and
// *out is null before body runs, so a body that returns early with an error leaves the caller a
// null pointer. Bodies set *out themselves and may throw, which is why they run inside
// com_guarded.
template <class T, class Fn>
HRESULT make(T** out, Fn&& body) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return com_guarded([&]() -> HRESULT { return body(); });
}

// The largest side of a symbol's sample.
constexpr int32_t kMaxSampleSize = 1024;

// A bitmap of w x h selected into a memory DC of its own, filled with one
// colour; both go when it does.
struct sample_canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;

    sample_canvas(int w, int h, COLORREF fill) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // With a negative height the first row in memory is the top one; a positive height would
        // store the picture upside down.
        info.bmiHeader.biHeight = -h;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        // When one of the two is missing, ok() tells the caller and the destructor still frees the
        // other.
        if (!bitmap || !dc) return;
        SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(dc, &all, brush);
        // FillRect is done with the brush, and it was not selected into the DC, so it can be
        // deleted at once.
        DeleteObject(brush);
    }
    ~sample_canvas() {
        // The DC goes first because GDI does not delete a bitmap that is still selected into one.
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
    }
    // A copy would delete the same DC and bitmap a second time.
    sample_canvas(const sample_canvas&) = delete;
    sample_canvas& operator=(const sample_canvas&) = delete;
    bool ok() const { return dc && bitmap; }
};

// The symbol's sample drawn over black and over white: a pixel the symbol
// covers has the same colour on both and is opaque; any other pixel is
// transparent.  The colours are those drawn over white.  Null when a canvas
// cannot be made or the symbol fails to draw.
std::shared_ptr<imaging::picture> sample_of_symbol(NorvCore::ISymbol* symbol, int w, int h) {
    // Both canvases have the same size, so one index names the same pixel in both pictures below.
    sample_canvas black(w, h, RGB(0, 0, 0)), white(w, h, RGB(255, 255, 255));
    if (!black.ok() || !white.ok()) return nullptr;
    NorvCore::IDevRectPtr rect(NorvUtil::DevRectFromXY(0, 0, w, h), false);
    // The symbol must draw the same thing twice; any difference between the two calls would show
    // up as transparency.
    if (FAILED(symbol->DrawSample(black.dc, rect)) || FAILED(symbol->DrawSample(white.dc, rect)))
        return nullptr;
    imaging::picture over_black = gdi::picture_from_bitmap(black.bitmap);
    auto sample = std::make_shared<imaging::picture>(gdi::picture_from_bitmap(white.bitmap));
    sample->bits_per_pixel = 32;
    // Cleared here and set again in the loop at the first uncovered pixel, so a symbol that fills
    // the whole sample is marked as having no alpha.
    sample->has_alpha = false;
    for (size_t i = 0; i < sample->pixels.size(); ++i) {
        // GDI drawing does not keep a meaningful alpha in the top byte, so it is masked off before
        // the colours are compared.
        uint32_t colour = sample->pixels[i] & 0xFFFFFFu;
        // An untouched pixel reads 0x000000 over black and 0xFFFFFF over white, so it ends as
        // 0x00FFFFFF, fully transparent. A solid 0x336699 is equal on both and ends as 0xFF336699.
        // A half-transparent edge pixel also differs, so it becomes transparent too: the sample
        // has hard edges and no values between.
        bool covered = colour == (over_black.pixels[i] & 0xFFFFFFu);
        sample->pixels[i] = colour | (covered ? 0xFF000000u : 0u);
        if (!covered) sample->has_alpha = true;
    }
    return sample;
}

// The city window as the HTML cells handed to plug-ins see it: the window
// while it lives, found anew on every use; once it has gone every part
// answers null and the cells do without it.  The cells keep this object, so
// a cell kept longer than the window touches nothing freed.
class PluginCellContext final : public NorvDirectory::DirectoryViewContext {
public:
    PluginCellContext(BaseViewThreadContext* context, std::weak_ptr<void> alive)
        : context_(context), alive_(std::move(alive)) {}

    message_pump* GetMessageLoop() override {
        auto* w = window();
        return w ? w->GetMessageLoop() : nullptr;
    }
    NorvPaintManager* GetWindowTheme() override {
        auto* w = window();
        return w ? w->GetWindowTheme() : nullptr;
    }
    NorvCore::IContextBase* GetExecContext(bool create) override {
        auto* w = window();
        return w ? w->GetExecContext(create) : nullptr;
    }
    NorvCore::IPopupMenu* CreatePopupMenu() override {
        auto* w = window();
        return w ? w->CreatePopupMenu() : nullptr;
    }
    NorvShell::IOptionValueT<bool>* GetAnimationOption() override {
        auto* w = window();
        return w ? w->GetAnimationOption() : nullptr;
    }
    void SetBusy(bool busy) override {
        if (auto* w = window()) w->SetBusy(busy);
    }
    std::u16string GetCurrentSearchDescription() override {
        auto* w = window();
        return w ? w->GetCurrentSearchDescription() : std::u16string();
    }

private:
    // Goes from the context to the frame to the window on each call and keeps none of these
    // pointers. The token is tested before context_ is touched, and a frame without a window also
    // gives null, so callers have one null case to handle.
    NorvDirectory::DirectoryViewContext* window() {
        if (alive_.expired() || !context_) return nullptr;
        NorvBaseViewFrame* frame = context_->GetFrame();
        return frame ? frame->GetCityWindowContext() : nullptr;
    }

    BaseViewThreadContext* context_;
    std::weak_ptr<void> alive_;
};

// Writes *out on success alone and relies on make having cleared it. The bytes are needed just for
// the call, since the raster is built from the decoded picture, so callers may free or unlock them
// afterwards.
HRESULT raster_of_bytes(const uint8_t* data, size_t size, NorvCore::IRaster** out) {
    auto picture = std::make_shared<imaging::picture>();
    if (!imaging::decode(data, size, *picture)) return E_FAIL;
    *out = NorvUtil::MakePictureRaster(std::move(picture));
    return S_OK;
}

class NorvObjectFactory
    : public com_object<NorvObjectFactory, NorvCore::INorvObjectFactory,
                        NorvCore::INorvObjectFactoryDeprecated> {
public:
    // A null context is allowed. It leaves alive_ empty, and an empty weak_ptr counts as expired,
    // so the methods bound to a window return E_FAIL while points, symbols and rasters can still
    // be made.
    explicit NorvObjectFactory(BaseViewThreadContext* context)
        : context_(context), alive_(context ? context->Lifetime() : std::weak_ptr<void>()) {}

    // The maker's pointer comes with one reference, which passes to the caller through *out. The
    // other small makers below work the same way.
    HRESULT CreateDevPoint(int32_t x, int32_t y, NorvCore::IDevPoint** out) override {
        return make(out, [&] {
            *out = NorvUtil::DevPointFromXY(x, y);
            return S_OK;
        });
    }
    HRESULT CreateDevRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          NorvCore::IDevRect** out) override {
        return make(out, [&] {
            *out = NorvUtil::DevRectFromXY(x0, y0, x1, y1);
            return S_OK;
        });
    }
    HRESULT CreateDevSize(int32_t w, int32_t h, NorvCore::IDevSize** out) override {
        return make(out, [&] {
            *out = NorvUtil::DevSizeFromXY(w, h);
            return S_OK;
        });
    }
    HRESULT CreateMapPoint(double x, double y, NorvCore::IMapPoint** out) override {
        return make(out, [&] {
            *out = NorvUtil::MapPointFromXY(x, y);
            return S_OK;
        });
    }
    HRESULT CreateMapRect(double x0, double y0, double x1, double y1,
                          NorvCore::IMapRect** out) override {
        return make(out, [&] {
            *out = NorvUtil::MapRectFromXY(x0, y0, x1, y1);
            return S_OK;
        });
    }
    // A menu of the city window, shown over it; E_FAIL once the window went.
    HRESULT CreatePopupMenu(NorvCore::IPopupMenu** out) override {
        return make(out, [&]() -> HRESULT {
            // The token is tested before context_ is used, as the context may be gone along with
            // its window.
            if (alive_.expired() || !context_) return E_FAIL;
            NorvBaseViewFrame* frame = context_->GetFrame();
            CityWindowContext* window = frame ? frame->GetCityWindowContext() : nullptr;
            if (!window) return E_FAIL;
            *out = window->CreatePopupMenu();
            return *out ? S_OK : E_FAIL;
        });
    }
    HRESULT ParseCommandLine(BSTR text, NorvCore::ICommandLine** out) override {
        return make(out, [&]() -> HRESULT {
            if (!text) return E_INVALIDARG;
            // The parser is looked up on each call, so one set after this factory was made is used
            // too. While none is set the answer is E_NOTIMPL, and a parser that returns null gives
            // E_FAIL.
            const CommandLineParser& parse = command_line_parser();
            if (!parse) return E_NOTIMPL;
            *out = parse(text).Detach();
            return *out ? S_OK : E_FAIL;
        });
    }
    HRESULT CreateRasterFromFile(BSTR name, NorvCore::IRaster** out) override {
        return make(out, [&]() -> HRESULT {
            // A null BSTR and one of length zero mean the same empty name, so both are refused.
            if (!name || SysStringLen(name) == 0) return E_INVALIDARG;
            std::ifstream in(unicore::to_utf8(std::u16string_view(name, SysStringLen(name))),
                             std::ios::binary);
            if (!in) return E_FAIL;
            in.seekg(0, std::ios::end);
            std::streamoff size = in.tellg();
            // tellg answers -1 on failure, so the sign is tested before the cast to an unsigned
            // type. The limit is 67,108,864 bytes, and a file of exactly that size is still read.
            if (size < 0 || static_cast<uint64_t>(size) > kMaxPictureBytes) return E_FAIL;
            in.seekg(0);
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            // A short read sets the stream's fail state, so a file that shrank after it was
            // measured gives E_FAIL instead of a half-filled buffer. An empty file gets through
            // here and is left to the decoder.
            if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return E_FAIL;
            return raster_of_bytes(bytes.data(), bytes.size(), out);
        });
    }
    HRESULT CreateRasterFromMemory(SAFEARRAY* array, NorvCore::IRaster** out) override {
        return make(out, [&]() -> HRESULT {
            // Just a flat array of single bytes is taken; an array of 16-bit or wider elements is
            // E_INVALIDARG, even if its memory holds a picture.
            if (!array || SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1)
                return E_INVALIDARG;
            // With one dimension of one-byte elements the element count is the byte count,
            // whatever the array's lower bound is.
            size_t size = array->rgsabound[0].cElements;
            if (size > kMaxPictureBytes) return E_FAIL;
            void* data = nullptr;
            if (FAILED(SafeArrayAccessData(array, &data))) return E_FAIL;
            HRESULT hr = raster_of_bytes(static_cast<const uint8_t*>(data), size, out);
            SafeArrayUnaccessData(array);
            return hr;
        });
    }
    // The raster's clone with the colour added to its pixels; rasters whose
    // clone is not one of the program's own have no pixels to change.
    HRESULT MakeHighlightedRaster(NorvCore::IRaster* raster, OLE_COLOR colour,
                                  NorvCore::IRaster** out) override {
        return make(out, [&]() -> HRESULT {
            if (!raster) return E_INVALIDARG;
            NorvCore::IRaster* made = nullptr;
            if (FAILED(raster->Clone(&made))) return E_FAIL;
            // Takes over the reference Clone returned, so the clone is released on every way out,
            // including an exception.
            NorvCore::IRasterPtr clone(made, false);
            // Building this pointer from another interface runs QueryInterface; it stays null when
            // the clone does not have the internal interface.
            NorvUtil::Private::IRasterInternalPtr own(clone.GetInterfacePtr());
            if (!own) return E_INVALIDARG;
            // An empty raster has nothing to highlight (HighlightPicture throws).
            std::shared_ptr<const imaging::picture> picture = own->GetPicture();
            *out = NorvUtil::MakePictureRaster(NorvUtil::HighlightPicture(
                picture ? *picture : imaging::picture{}, COLORREF(colour & 0xFFFFFFu)));
            return S_OK;
        });
    }
    HRESULT CreateRasterSet(NorvCore::IRasterSetEdit** out) override {
        return make(out, [&] {
            *out = NorvUtil::MakeRasterSet();
            return S_OK;
        });
    }
    HRESULT CreateRasterBag(NorvCore::IRasterBag** out) override {
        return make(out, [&] {
            *out = NorvUtil::MakeRasterBag();
            return S_OK;
        });
    }
    HRESULT CreateSymbol(NorvCore::SymbolType type, NorvCore::ISymbol** out) override {
        return make(out, [&]() -> HRESULT {
            // Success with a null *out, so callers must test the pointer as well as the result.
            // This comes before the range check because the range includes this type.
            if (type == NorvCore::SymbolTypeSimpleText) return S_OK;  // no text symbol by type
            if (type < NorvCore::SymbolTypeRasterMarker || type > NorvCore::SymbolTypeSimpleText)
                return E_INVALIDARG;
            *out = NorvUtil::MakeSymbol(type);
            return *out ? S_OK : E_FAIL;
        });
    }
    // Widths are millimetres, 0 to 40.
    HRESULT CreateSimpleLineSymbol(NorvCore::SimpleLineStyle style, double width, OLE_COLOR colour,
                                   NorvCore::ISimpleLineSymbol** out) override {
        return make(out, [&]() -> HRESULT {
            // Written as a negated range so that NaN is refused too: comparisons with NaN are
            // false, whereas width < 0 || width > 40 would let it through.
            if (!(width >= 0 && width <= 40)) return E_INVALIDARG;
            if (style < NorvCore::SimpleLineStyleNull || style > NorvCore::SimpleLineStyleDashDotDot)
                return E_INVALIDARG;
            // The 0.1 is just a starting width. The asked width is set through put_Width below, so
            // the symbol can refuse it with its own error code.
            NorvCore::ISimpleLineSymbolPtr symbol(
                NorvUtil::MakeSimpleLineSymbol(style, 0.1, COLORREF(colour)), false);
            if (!symbol) return E_FAIL;
            // On failure the smart pointer releases the half-made symbol and *out stays null.
            if (HRESULT hr = symbol->put_Width(width); FAILED(hr)) return hr;
            *out = symbol.Detach();
            return S_OK;
        });
    }
    HRESULT CreateSimpleFillSymbol(NorvCore::SimpleFillStyle style, OLE_COLOR foreground,
                                   OLE_COLOR background, NorvCore::ILineSymbol* border,
                                   NorvCore::ISimpleFillSymbol** out) override {
        // The border is passed on unchecked, null included; a null result from the maker becomes
        // E_FAIL.
        return make(out, [&] {
            *out = NorvUtil::MakeSimpleFillSymbol(style, COLORREF(foreground),
                                                  COLORREF(background), border);
            return *out ? S_OK : E_FAIL;
        });
    }
    HRESULT CreateRasterMarkerSymbol(NorvCore::IRaster* raster, double scale,
                                     NorvCore::IRasterMarkerSymbol** out) override {
        return make(out, [&]() -> HRESULT {
            // The negated range refuses NaN as well. A scale of 0 is refused, 100 is accepted.
            if (!raster || !(scale > 0 && scale <= 100)) return E_INVALIDARG;
            *out = NorvUtil::MakeRasterMarkerSymbol(raster, scale);
            return *out ? S_OK : E_FAIL;
        });
    }
    HRESULT CreateTextSymbol(IFontDisp* font, OLE_COLOR colour, NorvCore::ITextSymbol** out) override {
        // The output is cleared before the font is tested, so a null font also leaves the caller a
        // null pointer; make repeats both steps harmlessly.
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!font) return E_INVALIDARG;
        return make(out, [&] {
            *out = NorvUtil::MakeTextSymbol(font, COLORREF(colour));
            return S_OK;
        });
    }
    // The standard HTML cells of the directory for the plug-in's own views
    // in the city window; E_FAIL once the window went.
    HRESULT get_DirectoryHTMLViewCellFactory(NorvCore::IDirectoryViewCellFactory** out) override {
        return make(out, [&]() -> HRESULT {
            if (alive_.expired() || !context_) return E_FAIL;
            NorvBaseViewFrame* frame = context_->GetFrame();
            // The window is tested just so that the call can fail early. The cells are not given
            // this pointer but a PluginCellContext, which looks the window up again whenever it is
            // used.
            if (!frame || !frame->GetCityWindowContext()) return E_FAIL;
            *out = NorvDirectory::DirectoryHTMLViewCellFactoryCOMObject::Create(
                std::make_shared<PluginCellContext>(context_, alive_));
            return S_OK;
        });
    }
    HRESULT CreateCriteriaSet(NorvCore::ICriteriaSet* source,
                              NorvCore::ICriteriaSet** out) override {
        return make(out, [&] {
            // A null source asks for a new set. Otherwise the source is cloned, and the clone call
            // is told whether the source is locked.
            NorvCore::ICriteriaSetPtr set =
                source ? NorvUtil::CloneCriteriaSet(source, NorvUtil::IsCriteriaSetLocked(source))
                       : NorvUtil::CreateCriteriaSet();
            *out = set.Detach();
            return *out ? S_OK : E_FAIL;
        });
    }
    HRESULT CreateDirectoryCriteriaHelper(NorvCore::ICriteriaSet* set,
                                          NorvCore::IDirectoryCriteriaHelper** out) override {
        return make(out, [&]() -> HRESULT {
            if (!set) return E_INVALIDARG;
            *out = NorvUtil::CreateDirectoryCriteriaHelper(set).Detach();
            return *out ? S_OK : E_FAIL;
        });
    }
    HRESULT CreateRasterSampleOfSymbol(NorvCore::IDevSize* size, NorvCore::ISymbol* symbol,
                                       NorvCore::IRaster** out) override {
        return make(out, [&]() -> HRESULT {
            if (!size || !symbol) return E_INVALIDARG;
            int32_t w = 0, h = 0;
            if (FAILED(size->get_Width(&w)) || FAILED(size->get_Height(&h))) return E_FAIL;
            // A side of 1024 passes, while 0 and 1025 fail. The limit bounds the memory used: at
            // four bytes a pixel the largest canvas takes 4 MiB, and two are drawn for each
            // sample.
            if (w < 1 || w > kMaxSampleSize || h < 1 || h > kMaxSampleSize) return E_FAIL;
            auto picture = sample_of_symbol(symbol, w, h);
            if (!picture) return E_FAIL;
            *out = NorvUtil::MakePictureRaster(std::move(picture));
            return S_OK;
        });
    }

    // INorvObjectFactoryDeprecated
    HRESULT CreateQuery(BSTR type, NorvCore::IQuery** out) override {
        return make(out, [&]() -> HRESULT {
            if (!context_ || alive_.expired()) return E_FAIL;
            // Attached without AddRef, so the reference from GetDatabase is released when the
            // lambda ends.
            NorvCore::IDatabasePtr db(context_->GetDatabaseHolder()->GetDatabase(), false);
            if (!db) return E_FAIL;
            // The database's own result goes back unchanged, so its error codes reach the caller.
            return db->CreateQuery(type, out);
        });
    }
    // Handles of the window system as automation interfaces carry them: a
    // bitmap's number (gdi::bitmap_number), an icon's or an image list's
    // handle.  Null is E_INVALIDARG; a number that names no bitmap or icon
    // fails as the raster cannot be made (E_FAIL).
    HRESULT CreateRasterFromHandle(OLE_HANDLE handle, NorvCore::IRaster** out) override {
        return make(out, [&]() -> HRESULT {
            if (!handle) return E_INVALIDARG;
            *out = NorvUtil::MakeRasterFromBitmap(gdi::bitmap_of_number(handle));
            return S_OK;
        });
    }
    HRESULT CreateRasterFromIcon(OLE_HANDLE handle, NorvCore::IRaster** out) override {
        return make(out, [&]() -> HRESULT {
            // OLE_HANDLE is an unsigned 32-bit number; the step through uintptr_t widens it to the
            // size of a pointer before the cast to a handle.
            if (!handle) return E_INVALIDARG;
            *out = NorvUtil::MakeRasterFromIcon(reinterpret_cast<HICON>(uintptr_t(handle)));
            return S_OK;
        });
    }
    // An unknown list or an index the list has no image for gives no raster:
    // E_INVALIDARG rather than success without one.
    HRESULT CreateRasterFromImageList(OLE_HANDLE handle, int32_t index,
                                      NorvCore::IRaster** out) override {
        return make(out, [&]() -> HRESULT {
            if (!handle) return E_INVALIDARG;
            *out = NorvUtil::MakeRasterFromImageList(
                reinterpret_cast<HIMAGELIST>(uintptr_t(handle)), index);
            return *out ? S_OK : E_INVALIDARG;
        });
    }

private:
    module_lock module_;
    // Not owned. Methods test alive_ before they follow this pointer, and new ones must do the
    // same.
    BaseViewThreadContext* context_;
    std::weak_ptr<void> alive_;
};

}  // namespace

// Replaces the one parser that the process's factories share. No lock guards it, so it must be set
// before other threads may be parsing.
void SetCommandLineParser(CommandLineParser parser) { command_line_parser() = std::move(parser); }

// The false takes over the new object's first reference without adding one, so the factory goes
// when the caller's last pointer does.
NorvCore::INorvObjectFactoryPtr CreateObjectFactory(BaseViewThreadContext* context) {
    return NorvCore::INorvObjectFactoryPtr(NorvObjectFactory::create(context), false);
}

}  // namespace NorvShell
