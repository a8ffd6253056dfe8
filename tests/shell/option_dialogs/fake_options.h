// The runtime options as the option dialogs use them: each option's value
// with Get, GetDefault and Set (true only for a change, which is announced),
// and the fourteen options with the defaults of the program's table.
#pragma once

#include <functional>

namespace option_dialogs_test {

// An option value as the runtime options give it: Set answers whether the
// value changed, and only a change is announced.
template <class T>
struct Value {
    T value, def;
    int announced = 0;
    std::function<void()> on_change;  // the option's reaction
    Value(T d) : value(d), def(d) {}
    T Get() const { return value; }
    T GetDefault() const { return def; }
    bool Set(const T& v) {
        if (v == value) return false;
        value = v;
        ++announced;
        if (on_change) on_change();
        return true;
    }
};

// The fourteen options with the defaults of the program's table; "maaon"
// of the city file gives AntiAliasingOn's default.
struct Options {
    explicit Options(bool maaon) : aa(maaon) {}
    Value<bool> wheel{false}, center{true}, pan{true}, pos{true}, url{true}, tip{true}, tray{false},
        aa, p3d{true}, left{true}, anim{true}, nav{true}, tools{true};
    Value<unsigned long> identify{0xFF}, sel{0xFFFF}, tr{0xFF0080};
    Value<bool>* MapMouseWheelInv() { return &wheel; }
    Value<bool>* MapZoomFromCenter() { return &center; }
    Value<unsigned long>* MapColorIdentify() { return &identify; }
    Value<unsigned long>* MapColorSelectionDefault() { return &sel; }
    Value<unsigned long>* MapColorSelectionTransport() { return &tr; }
    Value<bool>* SmoothPan() { return &pan; }
    Value<bool>* SmoothPosChange() { return &pos; }
    Value<bool>* DictOpenURLInNewWindow() { return &url; }
    Value<bool>* TipOfTheDayShow() { return &tip; }
    Value<bool>* MinimizeToTray() { return &tray; }
    Value<bool>* AntiAliasingOn() { return &aa; }
    Value<bool>* Pseudo3DOn() { return &p3d; }
    Value<bool>* DirectoryLeft() { return &left; }
    Value<bool>* AnimationEnabled() { return &anim; }
    Value<bool>* ShowNavigationPanels() { return &nav; }
    Value<bool>* ShowToolPanels() { return &tools; }
    int announced() const {
        int n = 0;
        for (const auto* v : {&wheel, &center, &pan, &pos, &url, &tip, &tray, &aa, &p3d, &left,
                              &anim, &nav, &tools})
            n += v->announced;
        return n + identify.announced + sel.announced + tr.announced;
    }
};

}  // namespace option_dialogs_test
