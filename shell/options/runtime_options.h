// The runtime options: the user's settings of the program.
//
// Twelve common options (and two plain settings) are process-wide: one
// CommonOptionsHolder keeps them for every city window, read once from the
// current user's key "Software\Velloran\Norv\Common".  Changing one
// announces it to every city window as the message WM_USER + 1 ..
// WM_USER + 12 (the option's id), and each window applies it.  Two options
// (anti-aliasing, pseudo-3D buildings) belong to one city file and live in
// the key named by the file's header name; changing one applies it to its
// own window only.  Options are written back when a city window's options
// go and when the process ends; only changed options are written.
//
// Everything runs on the main thread; the holder's mutex guards its making
// and its list of option windows.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/window_types.h"

namespace NorvData {
class base_file;
}

namespace NorvShell {

class CityMapView;

// The value of one option.
template <class T>
class IOptionValueT {
public:
    virtual ~IOptionValueT() = default;
    virtual T Get() const = 0;
    // The default the option was made with.
    virtual T GetDefault() const = 0;
    // Stores a new value: true when it differed (the option is then marked
    // changed and its change takes effect), false when it was equal.
    virtual bool Set(const T& value) = 0;
};

// Ids of the common options, also the messages that announce them.
enum OptionId : UINT {
    kOptMapMouseWheelInv = 0x401,
    kOptMapZoomFromCenter = 0x402,
    kOptMapColorIdentify = 0x403,
    kOptSmoothPan = 0x404,
    kOptSmoothPosChange = 0x405,
    kOptMapColorSelectionDefault = 0x406,
    kOptMapColorSelectionTransport = 0x407,
    kOptMinimizeToTray = 0x408,
    kOptAnimationEnabled = 0x409,
    kOptDirectoryLeft = 0x40A,
    kOptShowNavigationPanels = 0x40B,
    kOptShowToolPanels = 0x40C,
};

// What the options of one city window act on; the per-city context
// implements it.
class RuntimeOptionsHost {
public:
    virtual ~RuntimeOptionsHost() = default;
    // The city's data file: its header name keys the city's own options,
    // its options block gives the anti-aliasing default.
    virtual NorvData::base_file& OptionsBaseFile() = 0;
    // The window's map view; null while the window has no standard view
    // (the map's options then wait for it).
    virtual CityMapView* OptionsMapView() = 0;
    // The application's minimise-to-tray mode.
    virtual void SetMinimizeToTray(bool on) = 0;
    // Animation of the ribbon and of the directory toolbars.
    virtual void SetAnimationEnabled(bool on) = 0;
    // The directory changed sides: the standard view is laid out again
    // and the measure dialog refreshed.
    virtual void LayoutBaseView() = 0;
};

class RuntimeOptions {
public:
    // Makes the window's options (and the process's common options, when
    // this is the first window): reads the registry, registers the
    // window's option window.  Throws std::runtime_error when the hidden
    // window cannot be made.
    explicit RuntimeOptions(RuntimeOptionsHost& host);
    // Saves the changed options of the file and the common ones, then
    // leaves the holder.
    ~RuntimeOptions();
    RuntimeOptions(const RuntimeOptions&) = delete;
    RuntimeOptions& operator=(const RuntimeOptions&) = delete;

    // Applies every option to this window.
    void Apply();

    IOptionValueT<bool>* MapMouseWheelInv();
    IOptionValueT<bool>* MapZoomFromCenter();
    IOptionValueT<unsigned long>* MapColorIdentify();
    IOptionValueT<unsigned long>* MapColorSelectionDefault();
    IOptionValueT<unsigned long>* MapColorSelectionTransport();
    IOptionValueT<bool>* SmoothPan();
    IOptionValueT<bool>* SmoothPosChange();
    IOptionValueT<bool>* DictOpenURLInNewWindow();
    IOptionValueT<bool>* TipOfTheDayShow();
    IOptionValueT<bool>* MinimizeToTray();
    IOptionValueT<bool>* AntiAliasingOn();
    IOptionValueT<bool>* Pseudo3DOn();
    IOptionValueT<bool>* DirectoryLeft();
    IOptionValueT<bool>* AnimationEnabled();
    IOptionValueT<bool>* ShowNavigationPanels();
    IOptionValueT<bool>* ShowToolPanels();

    // The hidden window that receives the option messages.
    HWND Window() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The process's common options.
class CommonOptionsHolder {
public:
    // The holder, made (reading the registry) on the first call.
    static CommonOptionsHolder& Instance();
    // Whether the holder has been made.
    static bool Exists();
    // The end of the process: saves and forgets the holder (the next
    // Instance reads the registry again).  Called at exit; tests call it to
    // stand for a new process.
    static void Release();

    // Writes the changed options into the Common key; a failure ends the
    // save silently (what was not written stays changed).
    void Save();

    ~CommonOptionsHolder();
    CommonOptionsHolder(const CommonOptionsHolder&) = delete;
    CommonOptionsHolder& operator=(const CommonOptionsHolder&) = delete;

    class Impl;
    Impl& impl() { return *impl_; }

private:
    CommonOptionsHolder();
    std::unique_ptr<Impl> impl_;
};

}  // namespace NorvShell
