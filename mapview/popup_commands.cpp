/*
 * Implements the commands of the map's popup menu as COM command objects. State queries and
 * OnCommand first check that the map view and its engine view exist, then call the Available,
 * Enabled or Run override of the command, and turn exceptions into E_FAIL. State is not cached but
 * read from the engine view on each query. The tool commands check the current tool id again when
 * run, because it may have changed since the menu asked. CreateMapPopupCommands builds the whole
 * set around one MapView pointer that the commands don't own.
 */
#include "mapview/popup_commands.h"

#include <stdexcept>

#include "map/layers/map_layer.h"
#include "map/layers/map_project.h"
#include "map/view/map_view.h"
#include "mapview/map_view.h"
#include "ui/commands/command_base.h"

namespace NorvMap {

namespace {

// The base of the popup commands: the map view and the guarded state and
// action answers of the menu.
class MapPopupCommand : public NorvUtil::VisibleStateCommandBase {
public:
    MapPopupCommand(MapView* view, const char16_t* code, const char16_t* tag, uint32_t caption)
        : VisibleStateCommandBase(code, tag, caption, 0, nullptr, 0), view_(view) {}

    HRESULT get_Available(VARIANT_BOOL* out) override {
        return answer(out, [this](IVLMapView& v) { return Available(v); });
    }
    HRESULT get_Enabled(VARIANT_BOOL* out) override {
        return answer(out, [this](IVLMapView& v) { return Enabled(v); });
    }
    // Without a view or engine view the command does nothing and still reports S_OK; only an
    // exception gives E_FAIL.
    HRESULT OnCommand() override {
        try {
            if (view_ && view_->GetEngineView()) Run(*view_, *view_->GetEngineView());
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

protected:
    // By default a command is available and enabled; subclasses override just the state that
    // depends on the map.
    virtual bool Available(IVLMapView&) { return true; }
    virtual bool Enabled(IVLMapView&) { return true; }
    // Called with both views already checked, so an override may use the references directly.
    virtual void Run(MapView& map, IVLMapView& view) = 0;
    MapView* view_;

private:
    template <class F>
    HRESULT answer(VARIANT_BOOL* out, F get) {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        // A missing view is no error: the answer is S_OK with VARIANT_FALSE.
        if (!view_ || !view_->GetEngineView()) return S_OK;
        // *out is already VARIANT_FALSE, so a caller that ignores the E_FAIL of a throwing query
        // still reads false.
        try {
            *out = get(*view_->GetEngineView()) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
};

class MapCmdPMIdentifyTool : public MapPopupCommand {
public:
    explicit MapCmdPMIdentifyTool(MapView* v)
        : MapPopupCommand(v, u"1100NorvMapTool:1000Identify", u"Norv.PMIdentifyTool", 156) {}

protected:
    // Not offered while tool 20 is current, since Run would only select it again.
    bool Available(IVLMapView& v) override { return v.GetCurrentToolId() != 20; }
    void Run(MapView&, IVLMapView& v) override { v.SetTool(20); }
};

// Show the whole map: a command without state.
class MapCmdPMShowWhole : public NorvUtil::VisibleCommandBase {
public:
    explicit MapCmdPMShowWhole(MapView* v)
        : VisibleCommandBase(u"1500NorvMapShow:0500", u"Norv.PMShowWhole", 157, 0, nullptr, 0),
          view_(v) {}
    // Repeats the checks and the exception guard of MapPopupCommand, because this class derives
    // straight from VisibleCommandBase.
    HRESULT OnCommand() override {
        try {
            if (view_ && view_->GetEngineView()) view_->ShowWholeMap();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    MapView* view_;
};

// Either selected objects or a highlight will do. GetHighlight needs somewhere to write its two
// ids, but only its result matters here.
bool has_selection(IVLMapView& v) {
    int32_t layer = 0, oid = 0;
    return v.GetSelectedCount() > 0 || v.GetHighlight(&layer, &oid);
}

class MapCmdPMShowSelection : public MapPopupCommand {
public:
    explicit MapCmdPMShowSelection(MapView* v)
        : MapPopupCommand(v, u"1500NorvMapShow:0800", u"Norv.PMShowSelection", 158) {}

protected:
    // Overrides Enabled and not Available, so without a selection the command still counts as
    // available but is disabled.
    bool Enabled(IVLMapView& v) override { return has_selection(v); }
    void Run(MapView& map, IVLMapView&) override { map.ShowSelection(0, 0); }
};

class MapCmdPMClearSelection : public MapPopupCommand {
public:
    explicit MapCmdPMClearSelection(MapView* v)
        : MapPopupCommand(v, u"5500NorvMapInfo:0200", u"Norv.PMClearSelection", 159) {}

protected:
    bool Enabled(IVLMapView& v) override { return has_selection(v); }
    void Run(MapView& map, IVLMapView&) override { map.ClearSelection(); }
};

class MapCmdPMHideLogo : public MapPopupCommand {
public:
    explicit MapCmdPMHideLogo(MapView* v)
        : MapPopupCommand(v, u"5500NorvMapInfo:0400", u"Norv.PMHideLogo", 160) {}

protected:
    // view_ can be used unchecked, since answer has tested it before calling this.
    bool Enabled(IVLMapView&) override { return view_->IsLogoVisible(); }
    void Run(MapView& map, IVLMapView&) override {
        map.HideLogo();
        map.Redraw();
    }
};

// The cast of a null pointer gives null, so a null graphic simply counts as no callout.
bool is_callout(IVLGraphic* g) {
    return dynamic_cast<IVLCallout*>(g) != nullptr;
}

class MapCmdPMHideCallout : public MapPopupCommand {
public:
    explicit MapCmdPMHideCallout(MapView* v)
        : MapPopupCommand(v, u"5500NorvMapInfo:0800", u"Norv.PMHideCallout", 162) {}

protected:
    bool Enabled(IVLMapView& v) override {
        // Stops at the first callout; Run then removes all it finds, not just one.
        for (int i = 0; i < v.GetGraphicCount(); ++i)
            if (is_callout(v.GetGraphic(i))) return true;
        return false;
    }
    void Run(MapView&, IVLMapView& v) override {
        // From the last graphic down: a removal leaves the lower indexes.
        for (int i = v.GetGraphicCount() - 1; i >= 0; --i) {
            // Guards against a removal that takes more than one graphic off the list: if removing
            // index 4 of 5 left only 2, indexes 3 and 2 would be skipped instead of being read
            // past the end.
            if (i >= v.GetGraphicCount()) continue;
            IVLGraphic* g = v.GetGraphic(i);
            if (is_callout(g)) v.RemoveGraphic(g);
        }
        // One repaint request after the loop serves all the removals.
        v.Invalidate();
    }
};

// Looks at the current tool only and throws if there is none or it lacks the interface. Callers
// compare the tool id first and run inside the guards of answer or OnCommand, so the throw
// surfaces as E_FAIL. The reference belongs to the tool and should not be kept.
IRadiusToolQuery& radius_tool(IVLMapView& v) {
    auto* q = dynamic_cast<IRadiusToolQuery*>(v.GetTool(v.GetCurrentToolId()));
    if (!q) throw std::runtime_error("Ошибка - не найден инстумент выделения радиусом");
    return *q;
}

// The counterpart of radius_tool for the measuring tool, with the same rules for callers.
IMeasureToolQuery& measure_tool(IVLMapView& v) {
    auto* q = dynamic_cast<IMeasureToolQuery*>(v.GetTool(v.GetCurrentToolId()));
    if (!q) throw std::runtime_error("Ошибка - не найден инстумент измерения расстояния");
    return *q;
}

class MapCmdPMClearRadius : public MapPopupCommand {
public:
    explicit MapCmdPMClearRadius(MapView* v)
        : MapPopupCommand(v, u"0100NorvMapTools:0100", u"Norv.PMClearRadius", 504) {}

protected:
    bool Available(IVLMapView& v) override {
        // The id test must come first: with another tool current radius_tool would throw, and the
        // menu would get E_FAIL instead of a plain false.
        return v.GetCurrentToolId() == 11 && radius_tool(v).HasCircle();
    }
    void Run(MapView&, IVLMapView& v) override {
        // If another tool has become current since the menu asked, nothing happens and the command
        // still succeeds.
        if (v.GetCurrentToolId() == 11) radius_tool(v).Reset();
    }
};

class MapCmdPMDeleteLastMeasureSegment : public MapPopupCommand {
public:
    explicit MapCmdPMDeleteLastMeasureSegment(MapView* v)
        : MapPopupCommand(v, u"0100NorvMapTools:0200", u"Norv.PMDeleteLastSegment", 509) {}

protected:
    bool Available(IVLMapView& v) override {
        // As with the radius command, the id is tested before the cast. A measurement without
        // points has nothing to delete, so the command is then unavailable.
        return v.GetCurrentToolId() == 5 && measure_tool(v).GetPointCount() > 0;
    }
    void Run(MapView&, IVLMapView& v) override {
        if (v.GetCurrentToolId() == 5) measure_tool(v).DeleteLastPoint();
    }
};

class MapCmdPMClearMeasure : public MapPopupCommand {
public:
    explicit MapCmdPMClearMeasure(MapView* v)
        : MapPopupCommand(v, u"0100NorvMapTools:0300", u"Norv.PMClearMeasure", 510) {}

protected:
    bool Available(IVLMapView& v) override {
        // Same condition as for deleting the last segment, so the two commands appear and
        // disappear together.
        return v.GetCurrentToolId() == 5 && measure_tool(v).GetPointCount() > 0;
    }
    void Run(MapView&, IVLMapView& v) override {
        if (v.GetCurrentToolId() == 5) measure_tool(v).Reset();
    }
};

template <class T>
NorvCore::ICommandActionPtr make(MapView* view) {
    T* made = NorvUtil::MakeCommand<T>(view);
    NorvCore::ICommandActionPtr ptr(static_cast<NorvCore::ICommandAction*>(made));
    // Gives up the reference that came with the new object, leaving ptr as its owner. This must
    // follow the construction of ptr, or the object could be destroyed before ptr holds it.
    made->Release();
    return ptr;
}

}  // namespace

// Each call makes new command objects. They store the bare view pointer, so the view must outlive
// them; with a null view they can still be created, but running them does nothing. The order of
// the list does not follow the code strings: the tool commands, whose codes start with 0100, come
// last.
std::vector<NorvCore::ICommandActionPtr> CreateMapPopupCommands(MapView* view) {
    return {make<MapCmdPMIdentifyTool>(view),  make<MapCmdPMShowWhole>(view),
            make<MapCmdPMShowSelection>(view), make<MapCmdPMClearSelection>(view),
            make<MapCmdPMHideLogo>(view),      make<MapCmdPMHideCallout>(view),
            make<MapCmdPMClearRadius>(view),   make<MapCmdPMDeleteLastMeasureSegment>(view),
            make<MapCmdPMClearMeasure>(view)};
}

}  // namespace NorvMap
