// NorvBaseView: the standard view of a city frame: the criteria line at the
// top, the directory column (the directory pane with the main banner below
// it) at the left or the right, and the map pane filling the rest.
//
// Layout of a client area W x H: the criteria line at (1, 1) with its
// height h (hidden when h >= H - 2); the column as wide as the larger of the
// banner's picture and the directory pane's least width; the banner at the
// column's foot, centred; the directory pane above it; the map beside the
// column, hidden when narrower or lower than 150 pixels.  Everything is
// hidden when the column does not fit.
#pragma once

#include <memory>

#include "api/sdk/norv_core.h"
#include "platform/gdi/gdi.h"
#include "ui/banners/window_impl.h"

namespace NorvMap {
class MapView;
class MapObjectOwner;
}
namespace NorvDirectory {
class DirectoryCollection;
class NorvCriteriaView;
}  // namespace NorvDirectory
namespace NorvUI {
class MainBanner;
}

namespace NorvShell {

class CityWindowContext;

class NorvBaseView : public NorvUI::WindowImpl {
public:
    static constexpr const char16_t* kClassName = u"Norv_BaseView";
    // The smallest map pane shown, in each direction.
    static constexpr int kMinMapSize = 150;

    explicit NorvBaseView(CityWindowContext* context);
    ~NorvBaseView() override;

    // Creates the window and its parts (a child of the pane); false when
    // any of them is not made.
    bool Create(HWND parent, DWORD style);

    NorvMap::MapView* GetMapView() const { return map_.get(); }
    // The public object of the map window (made on the first call), one
    // reference for the caller; null without a map window.  It answers
    // E_FAIL once the map window is gone.
    NorvCore::IMap* GetMapObject();
    NorvDirectory::DirectoryCollection* GetDirectoryCollection() const { return directory_.get(); }
    NorvUI::MainBanner* GetBanner() const { return banner_.get(); }
    NorvDirectory::NorvCriteriaView* GetCriteriaView() const { return criteria_.get(); }

    // The view takes the rectangle (without redrawing) and lays its parts
    // out for its size.
    void LayoutTo(const RECT& rect);
    // Lays the parts out for a client area of width x height.
    void Layout(int width, int height);
    // Where the directory column stands: the option DirectoryLeft of the
    // window's options; left while the window has no options yet.
    bool IsDirectoryLeft() const;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    int on_create();
    void on_erase(HDC dc);

    CityWindowContext* context_;
    // Destroyed in the reverse order: criteria line, banner, directory, map.
    std::unique_ptr<NorvMap::MapView> map_;
    std::unique_ptr<NorvMap::MapObjectOwner> map_object_;  // goes before the map window
    std::unique_ptr<NorvDirectory::DirectoryCollection> directory_;
    std::unique_ptr<NorvUI::MainBanner> banner_;
    std::unique_ptr<NorvDirectory::NorvCriteriaView> criteria_;
};

}  // namespace NorvShell
