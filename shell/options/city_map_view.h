// The map view of a city window as the shell drives it: the options set the
// engine's behaviour and colours through it, and the start-up commands
// select and show buildings with it.  The map window implements it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types/win32_types.h"

namespace NorvShell {

// Selection kinds of the map view: the default selection, transport
// ("tr") and the transport's sub-objects ("tr_sub").
constexpr int kSelectionDefault = 0;
constexpr int kSelectionTransport = 1;
constexpr int kSelectionTransportSub = 2;

// Options of the map engine set by the runtime options.
constexpr int kEngineIdentifyColor = 3;  // and 4: the colour of an identified object
constexpr int kEngineIdentifyColor2 = 4;
constexpr int kEngineWheelReversed = 9;     // 0/1
constexpr int kEngineZoomFromCorner = 10;   // 0/1: zoom about the corner, not the centre
constexpr int kEngineNoSmoothPan = 11;      // 0/1
constexpr int kEngineSmoothPosChange = 12;  // 0/1

class CityMapView {
public:
    virtual ~CityMapView() = default;

    // The engine view's SetOption(id, value).
    virtual void SetEngineOption(int id, uint32_t value) = 0;
    virtual void SetSelectionColor(int kind, COLORREF color) = 0;
    virtual void SetAntiAliasing(bool on) = 0;
    virtual void SetPseudo3D(bool on) = 0;
    virtual void ShowNavigationPanels(bool show) = 0;
    virtual void ShowToolPanels(bool show) = 0;

    // The map fits the current selection; scale limits 0 and 0 mean none.
    virtual void ShowSelection(int min_scale, int max_scale) = 0;
    // A selection of the default kind is built: started, objects added,
    // then ended (redrawn) or shown and focused.
    virtual void StartSelection() = 0;
    virtual void AddToSelection(int32_t layer_id, int32_t object_id) = 0;
    virtual void EndSelection() = 0;
    virtual void ShowSelectionAndFocus(int min_scale, int max_scale) = 0;

    // The id of the layer drawn from a map table, 0 when there is none.
    virtual int32_t GetLayerIdByTable(const std::string& table) = 0;
};

}  // namespace NorvShell
