#include "shell/city/object_factory.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "api/device_values.h"
#include "api/map_point.h"
#include "api/raster_objects.h"
#include "directory/criteria_set.h"
#include "platform/com/bstr.h"
#include "platform/com/com_guard.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "platform/com/safearray.h"
#include "mapview/objects/raster_sets.h"
#include "mapview/objects/symbols.h"
#include "platform/image/picture.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_window_context.h"
#include "shell/city/city_services.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

CommandLineParser& command_line_parser() {
    static CommandLineParser parser;
    return parser;
}

// Pictures larger than this are not read from a file or from memory.
constexpr size_t kMaxPictureBytes = 64u << 20;

template <class T, class Fn>
HRESULT make(T** out, Fn&& body) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return com_guarded([&]() -> HRESULT { return body(); });
}

template <class T>
HRESULT none(T** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return E_NOTIMPL;
}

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
    explicit NorvObjectFactory(BaseViewThreadContext* context)
        : context_(context), alive_(context ? context->Lifetime() : std::weak_ptr<void>()) {}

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
            const CommandLineParser& parse = command_line_parser();
            if (!parse) return E_NOTIMPL;
            *out = parse(text).Detach();
            return *out ? S_OK : E_FAIL;
        });
    }
    HRESULT CreateRasterFromFile(BSTR name, NorvCore::IRaster** out) override {
        return make(out, [&]() -> HRESULT {
            if (!name || SysStringLen(name) == 0) return E_INVALIDARG;
            std::ifstream in(unicore::to_utf8(std::u16string_view(name, SysStringLen(name))),
                             std::ios::binary);
            if (!in) return E_FAIL;
            in.seekg(0, std::ios::end);
            std::streamoff size = in.tellg();
            if (size < 0 || static_cast<uint64_t>(size) > kMaxPictureBytes) return E_FAIL;
            in.seekg(0);
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return E_FAIL;
            return raster_of_bytes(bytes.data(), bytes.size(), out);
        });
    }
    HRESULT CreateRasterFromMemory(SAFEARRAY* array, NorvCore::IRaster** out) override {
        return make(out, [&]() -> HRESULT {
            if (!array || SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1)
                return E_INVALIDARG;
            size_t size = array->rgsabound[0].cElements;
            if (size > kMaxPictureBytes) return E_FAIL;
            void* data = nullptr;
            if (FAILED(SafeArrayAccessData(array, &data))) return E_FAIL;
            HRESULT hr = raster_of_bytes(static_cast<const uint8_t*>(data), size, out);
            SafeArrayUnaccessData(array);
            return hr;
        });
    }
    HRESULT MakeHighlightedRaster(NorvCore::IRaster* raster, OLE_COLOR,
                                  NorvCore::IRaster** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return raster ? E_NOTIMPL : E_INVALIDARG;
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
            if (!(width >= 0 && width <= 40)) return E_INVALIDARG;
            NorvCore::ISimpleLineSymbolPtr symbol(
                NorvUtil::MakeSimpleLineSymbol(style, 0.1, COLORREF(colour)), false);
            if (!symbol) return E_FAIL;
            if (HRESULT hr = symbol->put_Width(width); FAILED(hr)) return hr;
            *out = symbol.Detach();
            return S_OK;
        });
    }
    HRESULT CreateSimpleFillSymbol(NorvCore::SimpleFillStyle style, OLE_COLOR foreground,
                                   OLE_COLOR background, NorvCore::ILineSymbol* border,
                                   NorvCore::ISimpleFillSymbol** out) override {
        return make(out, [&] {
            *out = NorvUtil::MakeSimpleFillSymbol(style, COLORREF(foreground),
                                                  COLORREF(background), border);
            return *out ? S_OK : E_FAIL;
        });
    }
    HRESULT CreateRasterMarkerSymbol(NorvCore::IRaster* raster, double scale,
                                     NorvCore::IRasterMarkerSymbol** out) override {
        return make(out, [&]() -> HRESULT {
            if (!raster) return E_INVALIDARG;
            *out = NorvUtil::MakeRasterMarkerSymbol(raster, scale);
            return *out ? S_OK : E_FAIL;
        });
    }
    HRESULT CreateTextSymbol(IFontDisp* font, OLE_COLOR, NorvCore::ITextSymbol** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return font ? E_NOTIMPL : E_INVALIDARG;
    }
    HRESULT get_DirectoryHTMLViewCellFactory(NorvCore::IDirectoryViewCellFactory** out) override {
        return none(out);
    }
    HRESULT CreateCriteriaSet(NorvCore::ICriteriaSet* source,
                              NorvCore::ICriteriaSet** out) override {
        return make(out, [&] {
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
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!size || !symbol) return E_INVALIDARG;
        return E_NOTIMPL;
    }

    // INorvObjectFactoryDeprecated
    HRESULT CreateQuery(BSTR type, NorvCore::IQuery** out) override {
        return make(out, [&]() -> HRESULT {
            if (!context_ || alive_.expired()) return E_FAIL;
            NorvCore::IDatabasePtr db(context_->GetDatabaseHolder()->GetDatabase(), false);
            if (!db) return E_FAIL;
            return db->CreateQuery(type, out);
        });
    }
    HRESULT CreateRasterFromHandle(OLE_HANDLE handle, NorvCore::IRaster** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return handle ? E_NOTIMPL : E_INVALIDARG;
    }
    HRESULT CreateRasterFromIcon(OLE_HANDLE handle, NorvCore::IRaster** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return handle ? E_NOTIMPL : E_INVALIDARG;
    }
    HRESULT CreateRasterFromImageList(OLE_HANDLE handle, int32_t,
                                      NorvCore::IRaster** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return handle ? E_NOTIMPL : E_INVALIDARG;
    }

private:
    module_lock module_;
    BaseViewThreadContext* context_;
    std::weak_ptr<void> alive_;
};

}  // namespace

void SetCommandLineParser(CommandLineParser parser) { command_line_parser() = std::move(parser); }

NorvCore::INorvObjectFactoryPtr CreateObjectFactory(BaseViewThreadContext* context) {
    return NorvCore::INorvObjectFactoryPtr(NorvObjectFactory::create(context), false);
}

}  // namespace NorvShell
