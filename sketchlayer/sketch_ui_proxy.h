// The properties dialog's editable copy of a layer object (TUIProxy), what
// the dialog proposes and checks without a window of its own (captions,
// default names, the shape checks, the notes-folder and pin rules), and the
// colour selectors' choices ("Авто", 40 colours, "Другие цвета...").
//
// The proxy never holds the object it edits: the panel keeps its id and
// hands the object (resolved again) to Apply, so an object that went while
// the dialog was open is never written to.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sketchlayer/layer_document.h"

namespace sketch {

class TUIProxy {
public:
    UIKind kind = UIKind::Folder;
    std::string tree_picture_file;
    int tree_image_index = -1;
    std::string name, description;
    // folder values
    bool open = false, hide_nested = false, show_always = false;
    int show_type = 0;
    LabelValues label;  // font "Arial", size 10, hidden
    IconValues icon;
    int line_width = 1;
    std::uint32_t line_color = kDefaultLineColor;
    int fill_type = 1;
    std::uint32_t fill_color = kDefaultFillColor;
    // map-object values
    bool address_mode = false;
    double latitude = 0, longitude = 0;
    std::string city, street, house;
    std::vector<GeoPoint> points;
    // group values
    std::string source;
    bool move_to_objects = false;
    int update_type = 1;
    std::int64_t period_ms = 0;
    // the rest
    bool is_new = true;
    bool apply_to_nested = false;
    bool visible = true;
    bool special = false;

    // A new object of the kind under parent, with the parent's style; a new
    // point starts at the map centre when it is given.
    static TUIProxy CreateNew(UIKind kind, const TUIFolder& parent,
                              std::optional<GeoPoint> map_centre = std::nullopt);
    // A copy of an existing object's values (its address-pending flag is
    // cleared, as the dialog shows the address as it is).
    static TUIProxy CreateFrom(TUIObject& object);

    // Writes the copy into the document: a new object is made under parent
    // (appended to it), an existing one is edited (object).  Null when there
    // is nothing to write to (no parent, or an object of another kind).
    // Showing the object on the map again is the caller's.
    TUIObject* Apply(TUIDocument& document, TUIObject* object, TUIFolder* parent) const;
};

// The dialog's caption for the kind.
std::string PropertiesCaption(UIKind kind);
// The name proposed for a new object with an empty name: in a notes folder
// (special) "Новая заметка " and the next number.
std::string DefaultObjectName(UIKind kind, const TUIFolder& parent);
// The check of "Сохранить" on the tool's points: the message that keeps the
// dialog open, none when the shape may be saved.
std::optional<std::string> CheckShapePoints(UIKind kind, std::size_t points);
inline constexpr const char* kPropErrorCaption = "Ошибка";

// The folder frame's rule for a new folder named like a notes folder (the
// word "заметки" in any letter case): special, tree picture 6, the note
// icon.  True when it applied.
inline constexpr const char* kNoteIconFile = "defnote.png";
inline constexpr const char* kPinIconFile = "defpin.png";
bool ApplyNotesFolderRule(TUIProxy& proxy);
// The icon's hot spot: (0, 1) for the pin picture, else the chosen one.
IconValues IconWithHotSpot(const std::string& file, double hot_x, double hot_y);
// Lower case of Latin and Cyrillic letters in UTF-8 text.
std::string LowerCase(const std::string& text);

// ---- colour selectors ---------------------------------------------------------------

inline constexpr const char* kAutoColorText = "Авто";
inline constexpr const char* kMoreColorsText = "Другие цвета...";
inline constexpr int kColorEntries = 42;  // "Авто", 40 colours, "Другие цвета..."
// The 40 colours (COLORREF, red in the low byte), five rows of eight.
const std::vector<std::uint32_t>& SelectorColors();

class ColorSelector {
public:
    // auto_color is what "Авто" stands for.
    explicit ColorSelector(std::uint32_t auto_color) : auto_color_(auto_color) {}
    // Shows a colour: the entry of one of the 40, else "Авто" for the auto
    // colour, else a colour of its own (no entry of the list).
    void SetColor(std::uint32_t color);
    std::uint32_t color() const { return color_; }
    // The selected entry: 0 "Авто", 1..40 the colours, -1 a colour of its own.
    int selected() const { return selected_; }
    // Chooses an entry; the last one asks the colour dialog (started from
    // the current colour; none when cancelled, which changes nothing).
    // False for an entry that is not in the list.
    bool Choose(int entry,
                const std::function<std::optional<std::uint32_t>(std::uint32_t)>& color_dialog);
    static std::string EntryText(int entry);

private:
    std::uint32_t auto_color_;
    std::uint32_t color_ = 0;
    int selected_ = 0;
};

}  // namespace sketch
