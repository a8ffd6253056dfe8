/*
 * Gives COM clients access to a city window: its getters reach through context_ to the frame, the
 * view and the services behind it, and its events go out to the sinks of one connection point.
 * Getters for interface pointers run through get; those with other out types make their checks
 * themselves. Each pointer handed out carries one reference for the caller, added here where the
 * source only lends it and passed on where the source has already counted it.
 */
#include "shell/city/base_view_com_object.h"

#include <stdexcept>

#include "api/directory.h"
#include "directory/directory_collection.h"
#include "platform/com/com_guard.h"
#include "shell/city/base_view.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_services.h"
#include "shell/city/city_window_context.h"
#include "shell/city/object_factory.h"
#include "shell/city/view_mode_switcher.h"

namespace NorvShell {
namespace {

constexpr LCID kUserDefaultLocale = 0x0400;  // LOCALE_USER_DEFAULT

// The common frame of the getters: a null out value is E_POINTER, the out
// value is cleared, an unlinked object answers E_FAIL, exceptions become
// E_FAIL.
template <class T, class Fn>
HRESULT get(T** out, BaseViewThreadContext* context, Fn&& body) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!context) return E_FAIL;
    return com_guarded([&]() -> HRESULT { return body(*context); });
}

}  // namespace

BaseViewThreadCOMObject::BaseViewThreadCOMObject(BaseViewThreadContext* context)
    : context_(context), points_(this) {
    // A null context is refused, so context_ can be null in the methods below only if it was
    // cleared later.
    if (!context) throw std::runtime_error("");
    // fire looks the sinks up under this same id; without the entry it would return without
    // calling one.
    points_.add(NorvCore::DIID__IBaseViewFrameEvents);
}

BaseViewThreadCOMObject::~BaseViewThreadCOMObject() = default;

// ---- IBaseViewThread

HRESULT BaseViewThreadCOMObject::get_BaseReference(NorvCore::IBaseReference** out) {
    return get(out, context_, [&](BaseViewThreadContext& c) -> HRESULT {
        NorvCore::IBaseReference* ref = c.GetBaseReference();
        if (!ref) return E_FAIL;
        ref->AddRef();
        *out = ref;
        return S_OK;
    });
}

HRESULT BaseViewThreadCOMObject::Activate(int32_t show_command) {
    if (!context_) return E_FAIL;
    return com_guarded([&] {
        context_->Activate(show_command);
        return S_OK;
    });
}

HRESULT BaseViewThreadCOMObject::ExecuteCommandLine(NorvCore::ICommandLine* command_line,
                                                    VARIANT* result) {
    if (!result) return E_POINTER;
    // Done before the remaining checks, so on every return but E_POINTER the caller holds a valid
    // VARIANT to clear. The incoming contents are neither read nor freed.
    VariantInit(result);
    if (!command_line) return E_INVALIDARG;
    if (!context_) return E_FAIL;
    return com_guarded([&]() -> HRESULT {
        // Detach moves the value to the caller without a copy. A command line that ran but gave no
        // value answers S_FALSE.
        _variant_t r = context_->ExecuteCommandLine(command_line);
        *result = r.Detach();
        return result->vt == VT_EMPTY || result->vt == VT_NULL ? S_FALSE : S_OK;
    });
}

HRESULT BaseViewThreadCOMObject::get_Factory(NorvCore::INorvObjectFactory** out) {
    return get(out, context_, [&](BaseViewThreadContext& c) -> HRESULT {
        // Made on the first call and kept, so all callers share one factory, each with a reference
        // of its own.
        if (!factory_) factory_ = CreateObjectFactory(&c);
        *out = factory_;
        factory_->AddRef();
        return S_OK;
    });
}

HRESULT BaseViewThreadCOMObject::get_PluginManager(NorvCore::IPluginManager** out) {
    return get(out, context_, [&](BaseViewThreadContext& c) -> HRESULT {
        NorvCore::IPluginManager* manager = c.GetPluginManager();
        // No plugin manager is an answer, not a failure: S_FALSE with a null pointer, where a
        // missing base reference gives E_FAIL. Callers that test with SUCCEEDED must still check
        // the pointer.
        if (!manager) return S_FALSE;
        manager->AddRef();
        *out = manager;
        return S_OK;
    });
}

HRESULT BaseViewThreadCOMObject::get_Database(NorvCore::IDatabase** out) {
    // GetDatabase returns a reference already counted for the caller, hence no AddRef; adding one
    // would leak the database.
    return get(out, context_, [&](BaseViewThreadContext& c) -> HRESULT {
        *out = c.GetDatabaseHolder()->GetDatabase();
        return *out ? S_OK : S_FALSE;
    });
}

HRESULT BaseViewThreadCOMObject::get_Frame(NorvCore::IBaseViewFrame** out) {
    return get(out, context_, [&](BaseViewThreadContext&) -> HRESULT {
        // This object is the frame as well, so it hands out itself.
        AddRef();
        *out = this;
        return S_OK;
    });
}

// ---- IBaseViewFrame

HRESULT BaseViewThreadCOMObject::get_HWindow(OLE_HANDLE* out) {
    // An integer out value doesn't match the T** of get, so the checks stand here.
    if (!out) return E_POINTER;
    *out = 0;
    if (!context_) return E_FAIL;
    NorvBaseViewFrame* frame = context_->GetFrame();
    if (!frame) return E_FAIL;
    *out = static_cast<OLE_HANDLE>(reinterpret_cast<std::uintptr_t>(frame->GetSafeHwnd()));
    return S_OK;
}

HRESULT BaseViewThreadCOMObject::get_Map(NorvCore::IMap** out) {
    return get(out, context_, [&](BaseViewThreadContext& c) -> HRESULT {
        // Called for its exception alone, which get turns into E_FAIL. The pointer itself comes
        // from the frame's view and arrives with a reference for the caller.
        c.GetMapView();  // "view is absent" without one
        NorvBaseViewFrame* frame = c.GetFrame();
        NorvBaseView* view = frame ? frame->GetBaseView() : nullptr;
        *out = view ? view->GetMapObject() : nullptr;
        return *out ? S_OK : E_FAIL;
    });
}

HRESULT BaseViewThreadCOMObject::get_AcceleratorTable(NorvCore::IAcceleratorTable** out) {
    return get(out, context_, [&](BaseViewThreadContext& c) -> HRESULT {
        NorvCore::IAcceleratorTable* table = c.GetAcceleratorTable();
        if (!table) return E_FAIL;
        table->AddRef();
        *out = table;
        return S_OK;
    });
}

HRESULT BaseViewThreadCOMObject::get_MainRibbonBar(NorvCore::IRibbonBar** out) {
    // No ribbon in this window yet.
    return get(out, context_, [](BaseViewThreadContext&) { return E_FAIL; });
}

namespace {

// The directory pane's object, as I; E_FAIL without a pane.
template <class I>
HRESULT directory_object(BaseViewThreadContext& c, I** out) {
    NorvBaseViewFrame* frame = c.GetFrame();
    CityWindowContext* window = frame ? frame->GetCityWindowContext() : nullptr;
    NorvDirectory::DirectoryCollection* pane = window ? window->GetDirectoryCollection() : nullptr;
    if (!pane) return E_FAIL;
    NorvCore::IDirectoryCollectionPtr object = pane->GetCOMObject();
    if (!object) return E_FAIL;
    return object->QueryInterface(uuid_of<I>(), reinterpret_cast<void**>(out));
}

}  // namespace

HRESULT BaseViewThreadCOMObject::get_CustomPageCollection(NorvCore::ICustomPageCollection** out) {
    return get(out, context_,
               [&](BaseViewThreadContext& c) -> HRESULT { return directory_object(c, out); });
}

HRESULT BaseViewThreadCOMObject::get_DirectoryCollection(NorvCore::IDirectoryCollection** out) {
    return get(out, context_,
               [&](BaseViewThreadContext& c) -> HRESULT { return directory_object(c, out); });
}

HRESULT BaseViewThreadCOMObject::get_ExecContext(NorvCore::IContextBase** out) {
    return get(out, context_, [&](BaseViewThreadContext& c) -> HRESULT {
        NorvCore::IContextBase* exec = c.GetActionContainer()->GetExecContext(true);
        if (!exec) return E_FAIL;
        exec->AddRef();
        *out = exec;
        return S_OK;
    });
}

HRESULT BaseViewThreadCOMObject::get_ViewMode(NorvCore::BaseFrameViewMode* out) {
    if (!out) return E_POINTER;
    *out = NorvCore::BaseFrameViewMode{};  // cleared: no mode
    if (!context_) return E_FAIL;
    // If the switcher throws, out keeps the cleared value, as it is written only after GetMode
    // returns.
    return com_guarded([&] {
        *out = static_cast<NorvCore::BaseFrameViewMode>(context_->GetViewModeSwitcher()->GetMode());
        return S_OK;
    });
}

// ---- IConnectionPointContainer

HRESULT BaseViewThreadCOMObject::EnumConnectionPoints(IEnumConnectionPoints** points) {
    return points_.EnumConnectionPoints(points);
}

HRESULT BaseViewThreadCOMObject::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    return points_.FindConnectionPoint(riid, point);
}

// ---- events

void BaseViewThreadCOMObject::fire(DISPID id, const VARIANT* argument) {
    connection_point* point = points_.get(NorvCore::DIID__IBaseViewFrameEvents);
    if (!point) return;
    // The object stays while its sinks run, whatever they release.
    _com_ptr_t<IUnknown> self(static_cast<NorvCore::IBaseViewThread*>(this));
    point->fire<IDispatch>([&](IDispatch* sink) {
        // Each sink gets its own copy of the argument, so a sink that changes it can't affect the
        // next; VariantClear frees that copy afterwards.
        VARIANT arg;
        VariantInit(&arg);
        if (argument) VariantCopy(&arg, argument);
        DISPPARAMS params{argument ? &arg : nullptr, nullptr, argument ? 1u : 0u, 0};
        // The HRESULT is dropped, so a sink that returns a failure doesn't keep the others from
        // being called.
        sink->Invoke(id, GUID_NULL, kUserDefaultLocale, DISPATCH_METHOD, &params, nullptr, nullptr,
                     nullptr);
        VariantClear(&arg);
    });
}

void BaseViewThreadCOMObject::FireOnActivate() {
    fire(NorvCore::DISPID_OnActivate, nullptr);
}

void BaseViewThreadCOMObject::FireOnDeactivate() {
    fire(NorvCore::DISPID_OnDeactivate, nullptr);
}

void BaseViewThreadCOMObject::FireOnBeforeViewModeChange(int32_t mode) {
    // This needs no VariantInit or VariantClear: a VT_I4 uses just the two fields set here and
    // owns no memory.
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = mode;
    fire(NorvCore::DISPID_OnBeforeViewModeChange, &v);
}

void BaseViewThreadCOMObject::FireOnAfterViewModeChange(int32_t mode) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = mode;
    fire(NorvCore::DISPID_OnAfterViewModeChange, &v);
}

}  // namespace NorvShell
