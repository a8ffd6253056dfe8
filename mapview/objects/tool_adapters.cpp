/*
 * Carries calls between engine tools and COM tool objects, in both directions. MapToolWrapper
 * holds a plug-in's ITool and passes mouse, key, cursor and paint calls on to it; without a tool
 * it answers 0 and draws nothing. BaseToolObject goes the other way: it answers COM property calls
 * from a bare pointer to an engine tool. That pointer is not owned, so DetachBaseToolObject has to
 * run before the engine tool is destroyed, while outside references may keep the object itself
 * alive longer.
 */
#include "mapview/objects/tool_adapters.h"

#include <atomic>

#include "map/view/map_view.h"
#include "mapview/objects/geo_values.h"
#include "mapview/objects/map_device.h"
#include "mapview/tools/radius_tool.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/win32/input.h"
#include "platform/win32/window_constants.h"
#include "util/exception.h"

namespace NorvMap {
namespace {

using namespace NorvCore;

// Ids of adapters until the engine gives theirs.
std::atomic<int> next_tool_id{200};

// Needs both a successful HRESULT and a true answer: E_FAIL with VARIANT_TRUE still gives 0.
int handled(HRESULT hr, VARIANT_BOOL answer) { return SUCCEEDED(hr) && answer != VARIANT_FALSE; }

// Lets DetachBaseToolObject recognise a BaseToolObject behind a plain IToolBase pointer; being in
// the unnamed namespace, the type can be named in this file only.
struct IBaseToolInternal : IUnknown {
    static constexpr IID iid = make_guid("{7A179514-A509-4CBD-B7E3-109F554E1B99}");
    using base = IUnknown;
    virtual void Detach() = 0;
};

// The object of an engine tool; the radius tool's also answers
// INorvToolRadius with its circle.
class BaseToolObject final
    : public com_object<BaseToolObject, INorvToolRadius, IBaseToolInternal> {
public:
    // The cast gives null for a tool of another kind. radius_ is computed from circle_, so circle_
    // must stay declared before it.
    explicit BaseToolObject(IVLTool* tool)
        : tool_(tool), circle_(dynamic_cast<VLToolDrawCircle*>(tool)), radius_(circle_ != nullptr) {}
    // Only forgets the pointers; the object lives on until its last reference is released, and a
    // second call changes nothing.
    void Detach() override {
        tool_ = nullptr;
        circle_ = nullptr;
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        // The class derives from INorvToolRadius for every tool, so the interface has to be
        // refused here when the tool is no circle. The test uses radius_ and not circle_, so the
        // answer for an object stays the same after Detach.
        if (iid == INorvToolRadius::iid && !radius_) {
            if (out) *out = nullptr;
            return E_NOINTERFACE;
        }
        return com_object::QueryInterface(iid, out);
    }
    HRESULT get_Tag(BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!tool_) return E_FAIL;
        const char16_t* name = tool_->GetName();
        *out = SysAllocString(name ? name : u"");
        // A tool without a name gives an empty string, so a null here means that the allocation
        // failed.
        return *out ? S_OK : E_FAIL;
    }
    HRESULT get_Radius(double* out) override {
        if (!out) return E_POINTER;
        *out = 0;
        VLToolDrawCircle* circle = this->circle();
        // Tells two cases apart: E_NOINTERFACE for a live tool that is no circle, E_FAIL once
        // detached.
        if (!circle) return tool_ ? E_NOINTERFACE : E_FAIL;
        *out = circle->Radius();
        return S_OK;
    }
    HRESULT get_CenterPoint(IMapPoint** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        VLToolDrawCircle* circle = this->circle();
        if (!circle) return tool_ ? E_NOINTERFACE : E_FAIL;
        // A C++ exception must not cross the COM boundary, so it becomes E_FAIL with *out still
        // null.
        try {
            *out = NorvUtil::MapPointFromGeoPoint(circle->Centre());
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    VLToolDrawCircle* circle() const { return circle_; }

    IVLTool* tool_;
    VLToolDrawCircle* circle_;
    // Set once and left alone by Detach, unlike circle_.
    bool radius_;
};

}  // namespace

// The first wrapper takes id 200, the next 201; the atomic counter keeps them distinct across
// threads. The tag is copied into name_, so the pointer from GetName stays good as long as the
// wrapper lives. A null tool is accepted and its tag is not read.
MapToolWrapper::MapToolWrapper(ITool* tool, IVLMapView* view)
    : tool_(tool), view_(view), id_(next_tool_id++) {
    _bstr_t tag;
    if (tool) tool->get_Tag(tag.GetAddress());
    name_ = std::u16string(tag.view());
}

MapToolWrapper::~MapToolWrapper() = default;

int MapToolWrapper::Activate(bool active) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    return tool_ && handled(tool_->Activate(active ? VARIANT_TRUE : VARIANT_FALSE, &ok), ok);
}

// The repeat count, the unnamed second argument, is dropped: the plug-in gets the key and the
// flags only.
int MapToolWrapper::OnKeyDown(UINT key, UINT, UINT flags) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    return tool_ && handled(tool_->OnKeyDown(int32_t(key), int32_t(flags), &ok), ok);
}

int MapToolWrapper::OnKeyUp(UINT key, UINT, UINT flags) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    return tool_ && handled(tool_->OnKeyUp(int32_t(key), int32_t(flags), &ok), ok);
}

// The engine has one method per button, ITool one per action, so the button travels as an
// argument.
int MapToolWrapper::OnRButtonDown(POINT p, WPARAM keys) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    return tool_ && handled(tool_->OnMouseDown(MouseButtonRight, int32_t(keys), p.x, p.y, &ok), ok);
}

int MapToolWrapper::OnLButtonDown(POINT p, WPARAM keys) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    return tool_ && handled(tool_->OnMouseDown(MouseButtonLeft, int32_t(keys), p.x, p.y, &ok), ok);
}

int MapToolWrapper::OnLButtonDblClk(POINT p, WPARAM keys) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    return tool_ && handled(tool_->OnMouseDblClk(MouseButtonLeft, int32_t(keys), p.x, p.y, &ok), ok);
}

int MapToolWrapper::OnLButtonUp(POINT p, WPARAM keys) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    return tool_ && handled(tool_->OnMouseUp(MouseButtonLeft, int32_t(keys), p.x, p.y, &ok), ok);
}

int MapToolWrapper::OnMouseMove(POINT p, WPARAM keys) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    return tool_ && handled(tool_->OnMouseMove(int32_t(keys), p.x, p.y, &ok), ok);
}

void MapToolWrapper::Draw(const VLPaintContext& ctx) {
    // The map device is built on the view's screen, so without one there is nothing to draw on.
    if (!tool_ || !view_ || !view_->GetScreen()) return;
    try {
        // The device is good for this paint only.
        NorvUtil::MapDeviceScope device(view_->GetScreen(), DeviceTypeWindow, ctx.dc);
        tool_->OnDraw(device.get());
    } catch (...) {
    }
}

int MapToolWrapper::OnSetCursor(UINT, UINT) {
    if (!tool_) return 0;
    OLE_HANDLE handle = 0;
    // Returning 0 here leaves the cursor unset by this tool.
    if (FAILED(tool_->get_Cursor(&handle))) return 0;
    // A zero handle means the tool has no cursor of its own and gets the system arrow, which is
    // shared and must not be destroyed.
    HCURSOR cursor = handle ? reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(handle))
                            : LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    SetCursor(cursor);
    return 1;
}

IToolBase* MakeBaseToolObject(IVLTool* tool) {
    if (!tool) throw unicore::exception("");
    return BaseToolObject::create(tool);
}

// Accepts null and objects of other classes: the latter fail the query and are left as they are.
// The reference gained by the query is released here, so the caller still has to release its own.
void DetachBaseToolObject(IToolBase* object) {
    IBaseToolInternal* own = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(IBaseToolInternal::iid,
                                                   reinterpret_cast<void**>(&own))) && own) {
        own->Detach();
        own->Release();
    }
}

}  // namespace NorvMap
