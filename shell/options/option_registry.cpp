// The options' registry side: reading values with their defaults, writing
// the changed ones.
#include <exception>

#include "shell/options/option_classes.h"
#include "storage/base_file.h"
#include "util/registry.h"

namespace NorvShell {
namespace {

// A null reader gives the default at once, so option constructors can pass on whatever try_open
// returned. A value that is present wins over def, even when the two are equal.
DWORD read_or(const NorvCommon::RegistryRead* reader, const std::u16string& name, DWORD def) {
    if (!reader) return def;
    try {
        return reader->read_dword_or_default(name, def);
    } catch (const std::exception&) {
        return def;  // an unreadable value counts as missing
    }
}

// A reader of the key, or none when it cannot be opened (a missing key).
template <class Open>
std::shared_ptr<NorvCommon::RegistryRead> try_open(Open open) {
    // Only exceptions derived from std::exception turn into a null reader; anything else passes to
    // the caller.
    try {
        return open();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Writes every changed option; the key is opened (and made) at the first
// changed one.  Any failure ends the save: what was not written stays
// marked changed for the next save.
template <class List, class OpenWrite>
void save_changed(const List& options, OpenWrite open_write) {
    // Stays null until a changed option turns up, so a save with nothing to write opens no key at
    // all.
    std::shared_ptr<NorvCommon::RegistryWrite> key;
    try {
        for (const auto& option : options) {
            if (!option->changed) continue;
            if (!key) key = open_write();
            // Save throws when the write fails and drops the mark only after success. If the third
            // of five changed options fails, the first two are unmarked, while the third, fourth
            // and fifth keep their marks and are tried again.
            option->Save(*key);
        }
    } catch (const std::exception&) {
    }
}

}  // namespace

// A flag is stored as a DWORD, so the default goes in as 1 or 0 and any non-zero number comes back
// as true; a stored 2 reads as true. value_ is assigned directly instead of through Set, so
// loading does not count as a change by the user.
RuntimeOptions::Impl::OptionBool::OptionBool(bool def, std::u16string name,
                                             const NorvCommon::RegistryRead* reader)
    : OptionValT<bool>(def), name_(std::move(name)) {
    value_ = read_or(reader, name_, def ? 1 : 0) != 0;
}

void RuntimeOptions::Impl::OptionBool::Save(NorvCommon::RegistryWrite& key) {
    if (key.write_dword(name_, value_ ? 1 : 0) != ERROR_SUCCESS)
        throw std::runtime_error("can't write registry value");
    // Reached only after a successful write; clearing the mark earlier would lose the value,
    // because later saves skip unmarked options.
    changed = false;
}

RuntimeOptions::Impl::OptionColor::OptionColor(unsigned long def, std::u16string name,
                                               const NorvCommon::RegistryRead* reader)
    : OptionValT<unsigned long>(def), name_(std::move(name)) {
    // The stored DWORD is taken as it is, with no range check or mask.
    value_ = read_or(reader, name_, static_cast<DWORD>(def));
}

void RuntimeOptions::Impl::OptionColor::Save(NorvCommon::RegistryWrite& key) {
    if (key.write_dword(name_, static_cast<DWORD>(value_)) != ERROR_SUCCESS)
        throw std::runtime_error("can't write registry value");
    changed = false;
}

// Runs while RuntimeOptions::Impl is being constructed. The host's file is fetched outside any
// try, so a failure there ends the construction, whereas a missing registry key just leaves both
// options at their defaults.
void RuntimeOptions::Impl::LoadFileOptions() {
    NorvData::base_file& file = host.OptionsBaseFile();
    const std::u16string& section = file.header().name;
    // This reference ends with the function, so the options may use the raw pointer only while
    // they are being made.
    auto reader = try_open([&] { return open_section_settings_read(section); });
    bool maaon = file.options().maaon;
    anti_aliasing =
        std::make_shared<OptMapAntiAliazing>(host, maaon, u"AntiAliasingOn", reader.get());
    pseudo_3d = std::make_shared<OptMapPseudo3D>(host, true, u"Pseudo3DOn", reader.get());
    // The same objects under a second name: the list is what SaveFileOptions walks, so a file
    // option left out of it would not be written.
    file_options_ = {anti_aliasing, pseudo_3d};
}

// Called from the destructor, so a host that can no longer give its file ends the save quietly.
// The name is copied out because the key is opened later, outside the try block.
void RuntimeOptions::Impl::SaveFileOptions() {
    std::u16string section;
    try {
        section = host.OptionsBaseFile().header().name;
    } catch (const std::exception&) {
        return;
    }
    save_changed(file_options_, [&] { return open_section_settings_write(section); });
}

// One reader serves every common option, and a null one gives all of them their defaults. The
// options made with *this also get the id under which their change is announced to the windows.
CommonOptionsHolder::Impl::Impl() {
    auto reader = try_open([] { return open_common_settings_read(); });
    const NorvCommon::RegistryRead* r = reader.get();
    map_mouse_wheel_inv =
        std::make_shared<Bool>(*this, kOptMapMouseWheelInv, false, u"MapMouseWheelInv", r);
    map_zoom_from_center =
        std::make_shared<Bool>(*this, kOptMapZoomFromCenter, true, u"MapZoomFromCenter", r);
    // Colours are in COLORREF order, 0x00BBGGRR: 0xFF is pure red, 0xFFFF below is yellow, and
    // 0xFF0080 is blue 255, green 0, red 128, a violet.
    map_color_identify =
        std::make_shared<Color>(*this, kOptMapColorIdentify, 0xFFul, u"MapColorIdentify", r);
    smooth_pan = std::make_shared<Bool>(*this, kOptSmoothPan, true, u"SmoothPan", r);
    smooth_pos_change =
        std::make_shared<Bool>(*this, kOptSmoothPosChange, true, u"SmoothPosChange", r);
    map_color_selection_default = std::make_shared<Color>(*this, kOptMapColorSelectionDefault,
                                                          0xFFFFul, u"MapColorSelectionDefault", r);
    map_color_selection_transport = std::make_shared<Color>(
        *this, kOptMapColorSelectionTransport, 0xFF0080ul, u"MapColorSelectionTransport", r);
    // These two take neither the holder nor an id: they are saved like the rest, but no window has
    // to react to them.
    dict_open_url_in_new_window = std::make_shared<PlainBool>(true, u"DictOpenURLInNewWindow", r);
    tip_of_the_day_show = std::make_shared<PlainBool>(true, u"TipOfTheDayShow", r);
    minimize_to_tray =
        std::make_shared<Bool>(*this, kOptMinimizeToTray, false, u"MinimizeToTray", r);
    animation_enabled =
        std::make_shared<Bool>(*this, kOptAnimationEnabled, true, u"AnimationEnabled", r);
    directory_left = std::make_shared<Bool>(*this, kOptDirectoryLeft, true, u"DirectoryLeft", r);
    show_navigation_panels =
        std::make_shared<Bool>(*this, kOptShowNavigationPanels, true, u"ShowNavigationPanels", r);
    show_tool_panels =
        std::make_shared<Bool>(*this, kOptShowToolPanels, true, u"ShowToolPanels", r);
    // Save sees just this list, so a new option must be added here as well as above. Its order is
    // also the writing order, which decides what has been stored when a write fails midway.
    save_list_ = {map_mouse_wheel_inv,
                  map_zoom_from_center,
                  map_color_identify,
                  smooth_pan,
                  smooth_pos_change,
                  map_color_selection_default,
                  map_color_selection_transport,
                  dict_open_url_in_new_window,
                  tip_of_the_day_show,
                  minimize_to_tray,
                  animation_enabled,
                  directory_left,
                  show_navigation_panels,
                  show_tool_panels};
}

void CommonOptionsHolder::Impl::Save() {
    save_changed(save_list_, [] { return open_common_settings_write(); });
}

}  // namespace NorvShell
