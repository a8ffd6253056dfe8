// The city's map window as the shell drives it: the operations of
// CityMapView over a NorvMap::MapView (the engine options through its map
// project, the selection of the default kind, the panels, the anti-aliasing
// and the pseudo-3D buildings).  The frame's standard view hands one out
// with its map window.
#pragma once

#include "mapview/map_view.h"
#include "shell/options/city_map_view.h"

namespace NorvShell {

class MapViewAdapter final : public CityMapView {
public:
    explicit MapViewAdapter(NorvMap::MapView& view) : view_(view) {}

    void SetEngineOption(int id, uint32_t value) override;
    void SetSelectionColor(int kind, COLORREF color) override {
        view_.SetSelectionColor(kind, color);
    }
    void SetAntiAliasing(bool on) override { view_.SetAntiAliasing(on); }
    void SetPseudo3D(bool on) override { view_.SetPseudo3D(on); }
    void ShowNavigationPanels(bool show) override { view_.ShowNavigationPanels(show); }
    void ShowToolPanels(bool show) override { view_.ShowToolPanels(show); }
    void ShowSelection(int min_scale, int max_scale) override {
        view_.ShowSelection(min_scale, max_scale);
    }
    void StartSelection() override { view_.StartSelection(kSelectionDefault); }
    void AddToSelection(int32_t layer_id, int32_t object_id) override {
        view_.AddToSelection(layer_id, object_id);
    }
    void EndSelection() override { view_.EndSelection(); }
    void ShowSelectionAndFocus(int min_scale, int max_scale) override {
        view_.ShowSelectionAndFocus(min_scale, max_scale);
    }
    int32_t GetLayerIdByTable(const std::string& table) override {
        return view_.GetLayerIdByTable(table);
    }

    NorvMap::MapView& View() const { return view_; }

private:
    NorvMap::MapView& view_;
};

}  // namespace NorvShell
