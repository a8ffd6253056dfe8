// The properties dialog of a folder, group, point, line or polygon: a
// modeless dialog over the editable copy, with the object's drawing tool on
// the map while it is open.  The name and the description (several lines),
// then the kind's style: a folder's or group's line, fill, label, icon and
// scale; a point's label and icon; a line's and polygon's line, fill and
// label; the colours in selectors ("Авто", 40 colours, "Другие цвета..."
// and the colour dialog), the label's font in the font dialog, the icon in
// the icon picker's window.  A point is placed either by its coordinates
// (typed, or clicked on the map with the tool) or by an address: the city,
// street and house drop-down lists are filled from the address lookup, and
// saving looks the building up on the map.  Style changes show on the map
// at once through the tool; "Сохранить" refuses a shape with too few points
// and writes the dialog into the copy, "Отменить", Esc or the host taking
// the tool away leave the copy as it was.
//
// The copy belongs to the caller and must live until the close callback.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/drop_list.h"
#include "platform/toolkit/edit_window.h"
#include "platform/toolkit/multiline_edit.h"
#include "platform/toolkit/tab_control.h"
#include "shell/dialogs/dialog_window.h"
#include "sketchlayer/plugin/sketch_map_tool.h"
#include "sketchlayer/sketch_font_dialog.h"
#include "sketchlayer/sketch_icon_dialog.h"
#include "sketchlayer/sketch_ui_coord_frame.h"
#include "sketchlayer/sketch_ui_icon_picker.h"
#include "sketchlayer/sketch_ui_proxy.h"
#include "sketchlayer/sketch_ui_source_frame.h"

class CXTPToolTipContext;

namespace sketch {

inline constexpr const char16_t* kTreePictureHint =
    u"Левая кнопка:   Загрузить иконку из коллекции\r\nПравая кнопка: Выбрать иконку";

class SketchPropertiesDialog : public NorvShell::DialogWindow {
public:
    enum : int {
        kNameGroup = 1101,
        kName,
        kStyleGroup,
        kLineColorLabel,
        kLineColor,
        kWidthLabel,
        kWidth,
        kFillColorLabel,
        kFillColor,
        kFillContour,
        kFillBoth,
        kFillArea,
        kCoordGroup,
        kLatitudeLabel,
        kLatitude,
        kLongitudeLabel,
        kLongitude,
        kSave,
        kCancel,
        kByCoords,
        kByAddress,
        kCityLabel,
        kCity,
        kStreetLabel,
        kStreet,
        kHouseLabel,
        kHouse,
        kDescriptionGroup,
        kDescriptionLabel,
        kDescription,
        kLabelColorLabel,
        kLabelColor,
        kFontButton,
        kFontSample,
        kLabelHidden,
        kIconLabel,
        kIconImage,
        kIconChoose,
        kFillTypeList,
        kShowAlways,
        kShowTypeList,
        kApplyToNested,
        kExtend,
        kInclusion,
        kSettingsGroup,
        kSettingsTabs,
        kTreePicture,
        kUpdFileGroup,
        kUpdFile,
        kUpdBrowse,
        kUpdMove,
        kUpdTimeGroup,
        kUpdTypeLabel,
        kUpdType,
        kUpdTimeLabel,
        kUpdHour,
        kUpdMinute,
        kUpdSecond,
        kUpdHourSpin,
        kUpdMinuteSpin,
        kUpdSecondSpin,
        kUpdHourUnit,
        kUpdMinuteUnit,
        kUpdSecondUnit,
    };
    // The tree picture's menu.
    enum : UINT { kMenuDefaultTreePicture = 1, kMenuTreeFromIcon = 2 };
    // The settings' pages, in the order of their tabs.
    enum : int { kDescriptionPage = 0, kStylePage, kCoordsPage, kUpdatePage };
    // The dialog's width, its height with the settings closed, and where the
    // settings stand when open (lower for a folder or group, whose "Скрыть
    // вложения" comes first).
    static constexpr int kDialogWidth = 394;
    static constexpr int kCollapsedHeight = 124;
    static constexpr int kSettingsTop = 90;
    static constexpr int kFolderSettingsTop = 120;
    static constexpr int kSettingsHeight = 266;
    static constexpr int kButtonsHeight = 42;
    // The description field's limit (a longer description is kept whole).
    static constexpr std::size_t kDescriptionLimit = 256 * 1024;

    // Whether a position lies on the map (null: every position does), and
    // the longitude of the map's east edge (for the longitude's degree
    // digits); set before Edit.
    std::function<bool(GeoPoint)> on_map;
    double map_east_longitude = 0;
    // The address lookup's lists (unset members: empty lists) and the
    // centre of the building at an address (null or none: the map has no
    // such building); set before Edit.
    AddressSource address;
    // The user's icon folder (the icon picker's; empty: the built-in icons
    // only), and the resource folder of the object's layers, where an icon
    // the object has is looked for when the icon folder has none of that
    // name (icons the layers brought with them); set before Edit.
    std::string icon_folder;
    std::string resource_folder;
    std::function<std::optional<GeoPoint>(const std::string& city, const std::string& street,
                                          const std::string& house)>
        find_building;

    ~SketchPropertiesDialog() override;

    // Shows the dialog over the owner for the copy; a map object gets its
    // drawing tool on the host's map when a host is given.  parent names the
    // folder a new object goes into (for its proposed name).  False when the
    // window cannot be made.
    bool Edit(HWND owner, TUIProxy& proxy, const TUIFolder* parent,
              std::shared_ptr<sketch_plugin::ToolHost> host, std::function<void(bool accepted)> closed);

    SketchMapTool* tool() const { return tool_.get(); }
    // A building the user clicked on the map: in address mode, while the
    // position's page is the current one, its address fills the city,
    // street and house lists (otherwise nothing changes).
    void ReadAddress(const std::u16string& city, const std::u16string& street, const std::u16string& house);
    CXTPEditWindow& name_edit() { return name_; }
    CXTPMultiLineEdit& description_edit() { return description_; }
    CXTPEditWindow& width_edit() { return width_; }
    CXTPEditWindow& latitude_edit() { return latitude_; }
    CXTPEditWindow& longitude_edit() { return longitude_; }
    CXTPDropList& city_list() { return city_; }
    CXTPDropList& street_list() { return street_; }
    CXTPDropList& house_list() { return house_; }
    CXTPDropList& fill_type_list() { return fill_type_; }
    CXTPDropList& show_type_list() { return show_type_; }
    const SketchCoordFrame* coord_frame() const { return coords_.get(); }
    // The update page of a group: its source field, its type list and its
    // time fields (hours, minutes, seconds), and what they show.
    CXTPEditWindow& source_edit() { return upd_file_; }
    CXTPDropList& update_type_list() { return upd_type_; }
    CXTPEditWindow& time_edit(int field) { return upd_time_[field < 0 ? 0 : field > 2 ? 2 : field]; }
    const SketchSourceFrame& source_frame() const { return source_; }
    // The icon picker's window while it is open (null otherwise); the icon
    // the dialog shows for a point.
    SketchIconDialog* icon_dialog() const { return icon_dialog_ && icon_dialog_->IsRunning() ? icon_dialog_.get() : nullptr; }
    const IconValues& icon() const { return icon_; }
    // The font dialog while it is open (null otherwise).
    SketchFontDialog* font_dialog() const {
        return font_dialog_ && font_dialog_->IsRunning() ? font_dialog_.get() : nullptr;
    }
    const imaging::picture& icon_picture() const { return icon_picture_; }
    bool accepted() const { return accepted_; }
    // The settings' page control; whether "Расширенные настройки" is on; the
    // settings opened on a page (as a user opens them and picks its tab).
    CXTPTabControl& settings_tabs() { return tabs_; }
    bool extended() const;
    void ShowPage(int page);
    // The dialog's height with the settings open.
    int ExtendedHeight() const;
    // The tree picture the dialog shows (null before the window is made),
    // the default index or -1 and the picture's file chosen so far.
    const imaging::picture* TreePictureShown() const;
    // The tree picture's hint ("Левая кнопка: ... Правая кнопка: ...").
    const CXTPToolTipContext* tree_picture_tips() const;
    int tree_index() const { return tree_index_; }
    const std::string& tree_file() const { return tree_file_; }

protected:
    std::u16string Caption() const override;
    SIZE InitialSize() const override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    bool is_shape() const;
    // Opens or closes the settings: the dialog's height, the settings' and
    // "Скрыть вложения"'s windows, the buttons' place.
    void set_extended(bool on);
    static std::vector<HWND> children_of(HWND h);
    int fill_kind() const;
    // The style controls into the tool, and the map repainted.
    void preview();
    void save();
    void close(bool accepted);
    // The coordinates page asks the map and the user through the dialog.
    class CoordHost : public CoordFrameHost {
    public:
        explicit CoordHost(SketchPropertiesDialog& d) : d_(d) {}
        std::optional<GeoPoint> FindBuilding(const std::string& city, const std::string& street,
                                             const std::string& house) override {
            if (!d_.find_building) return std::nullopt;
            return d_.find_building(city, street, house);
        }
        bool OnMap(GeoPoint p) override { return !d_.on_map || d_.on_map(p); }
        bool Ask(const std::string& question) override;
        void FormatError(const std::string& message) override;

    private:
        SketchPropertiesDialog& d_;
    };
    // The fields' texts from the page, and back.
    void show_coords();
    // The mode buttons, the fields' and lists' states and the lists' items,
    // texts and selections as the page has them.
    void show_address();
    // The user chose a mode: a point placed by its address has no tool on
    // the map, one placed by coordinates gets it back.
    void set_address_mode(bool address);
    void make_tool();
    // Tab and Enter on the coordinates page: the next control the page
    // names, when it is enabled.
    void move_focus(CoordControl from);
    HWND coord_window(CoordControl c) const;
    // The point's icon into the image and the tool.
    void show_icon();
    // The icon picker for the point's or folder's icon, or for the tree
    // picture.
    void choose_icon(bool for_tree);
    // The tree picture: "По умолчанию" is the kind's (a note's in the notes
    // folder), "Дублировать пиктограмму" the point's icon.
    int default_tree_index() const;
    void set_tree_picture(int index, const std::string& file, imaging::picture picture);
    void tree_picture_menu(POINT screen);
    // The update page: made for groups; the model's values into the
    // controls; a step of an up-down; Tab and Enter as the page says.
    void make_update_page(int top);
    void show_source();
    void step_time(int field, int delta);
    void move_source_focus(SourceControl from);
    HWND source_window(SourceControl c) const;
    void choose_font();
    // The icon's picture for its file: a built-in icon, else the file in the
    // icon folder or the resource folder; none when it cannot be read.
    imaging::picture picture_of(const std::string& file) const;

    TUIProxy* proxy_ = nullptr;
    const TUIFolder* parent_ = nullptr;
    std::shared_ptr<sketch_plugin::ToolHost> host_;
    std::function<void(bool)> closed_;
    std::shared_ptr<SketchMapTool> tool_;
    CXTPEditWindow name_, width_, latitude_, longitude_;
    CXTPDropList city_, street_, house_;
    CXTPMultiLineEdit description_;
    CXTPDropList fill_type_, show_type_;
    CXTPTabControl tabs_;
    bool apply_to_nested_ = false;
    IconValues icon_;
    imaging::picture icon_picture_;
    std::unique_ptr<IconPicker> picker_;
    std::unique_ptr<SketchIconDialog> icon_dialog_;
    std::unique_ptr<SketchFontDialog> font_dialog_;
    std::string label_font_ = "Arial";
    int label_size_ = 10;
    CoordHost coord_host_{*this};
    std::unique_ptr<SketchCoordFrame> coords_;
    bool accepted_ = false;
    bool closing_ = false;
    int tree_index_ = 0;
    std::string tree_file_;
    SketchSourceFrame source_;
    CXTPEditWindow upd_file_;
    CXTPDropList upd_type_;
    CXTPEditWindow upd_time_[3];
};

}  // namespace sketch
