// The two option dialogs of a city window: the general options ("Общие
// настройки") and the object colours ("Настройка цветов объектов"), opened
// from the general one.  They only read and set the window's runtime
// options (Get, GetDefault, Set of each option's value); every reaction to a
// change (redrawing, layout, telling the other windows, saving) belongs to
// the options.
//
// The dialogs are templates over the options object, whose accessors (one
// per option, as RuntimeOptions names them) give an option value with Get,
// GetDefault and Set; RuntimeOptionsDialog<RuntimeOptions> is the program's
// general dialog.  The "Установки по умолчанию" links have ids of their
// own, apart from the colour pickers' (the first picker's id 2001 would
// otherwise read as the link's command).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "shell/dialogs/dialog_controls.h"
#include "shell/dialogs/dialog_window.h"
#include "shell/dialogs/option_controls.h"

namespace NorvShell {

// Control ids of the general dialog (resource 320).
enum : int {
    kIdcSmoothPan = 1041,
    kIdcAntiAliasing = 1042,
    kIdcSmoothPosChange = 1043,
    kIdcWheelInv = 1044,
    kIdcMinimizeToTray = 1045,
    kIdcTipOfTheDay = 1046,
    kIdcChangeColors = 1047,
    kIdcLinkPlaceholder = 1048,
    kIdcAnimation = 1049,
    kIdcNavigationPanels = 1050,
    kIdcToolPanels = 1051,
    kIdcDirectoryLeft = 1070,
    kIdcDirectoryRight = 1071,
    kIdcZoomFromCenter = 1072,
    kIdcZoomFromCorner = 1073,
    kIdcDefaultsLink = 1074,  // the link's own id
};

// Control ids of the colour dialog (resource 332).
enum : int {
    kIdcColorSelectionDefault = 2001,
    kIdcColorIdentify = 2002,
    kIdcColorSelectionTransport = 2003,
    kIdcColorWarningIcon = 1058,
    kIdcColorDefaultsLink = 2004,  // the link's own id
};

// The shared parts: the controls of each dialog and their layout (in dialog
// units of the dialog font).
class GeneralOptionsDialogBase : public DialogWindow {
public:
    // The rows of the general dialog in table order: control, inverted.
    static const std::array<std::pair<int, bool>, 13>& Rows();

protected:
    std::u16string Caption() const override { return u"Общие настройки"; }
    SIZE InitialSize() const override;
    bool OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnCommand(int id) override;

    // Row i of Rows(): the option's value, its default; setting it.
    virtual bool Value(std::size_t row) = 0;
    virtual bool Default(std::size_t row) = 0;
    virtual void Store(std::size_t row, bool value) = 0;
    virtual void RunColorDialog() = 0;

private:
    void Show(bool defaults);
};

class ColorOptionsDialogBase : public DialogWindow {
public:
    static const std::array<int, 3>& Pickers();

protected:
    std::u16string Caption() const override { return u"Настройка цветов объектов"; }
    SIZE InitialSize() const override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;

    virtual COLORREF Value(std::size_t row) = 0;
    virtual COLORREF Default(std::size_t row) = 0;
    virtual void Store(std::size_t row, COLORREF value) = 0;
};

template <class Options>
class ColorOptionsDialog : public ColorOptionsDialogBase {
public:
    explicit ColorOptionsDialog(Options& options) : options_(options) {}

protected:
    // An option the window lacks (null) reads as black and takes nothing.
    COLORREF Value(std::size_t row) override {
        auto* v = value(row);
        return v ? static_cast<COLORREF>(v->Get()) : 0;
    }
    COLORREF Default(std::size_t row) override {
        auto* v = value(row);
        return v ? static_cast<COLORREF>(v->GetDefault()) : 0;
    }
    void Store(std::size_t row, COLORREF c) override {
        if (auto* v = value(row)) v->Set(c);
    }

private:
    auto value(std::size_t row) {
        switch (row) {
            case 0:
                return options_.MapColorSelectionDefault();
            case 1:
                return options_.MapColorIdentify();
            default:
                return options_.MapColorSelectionTransport();
        }
    }
    Options& options_;
};

template <class Options>
class RuntimeOptionsDialog : public GeneralOptionsDialogBase {
public:
    explicit RuntimeOptionsDialog(Options& options) : options_(options) {}

    // What a test drives in place of the modal colour dialog (null: the
    // dialog itself).
    std::function<void(ColorOptionsDialog<Options>&)> color_dialog_runner;

protected:
    // An option the window lacks (null) reads as off and takes nothing.
    bool Value(std::size_t row) override {
        auto* v = value(row);
        return v && v->Get();
    }
    bool Default(std::size_t row) override {
        auto* v = value(row);
        return v && v->GetDefault();
    }
    void Store(std::size_t row, bool b) override {
        if (auto* v = value(row)) v->Set(b);
    }
    void RunColorDialog() override {
        ColorOptionsDialog<Options> colors(options_);
        if (color_dialog_runner)
            color_dialog_runner(colors);
        else
            colors.DoModal(GetHwnd());
    }

private:
    // The options of the rows, in the table's order.
    auto value(std::size_t row) {
        switch (row) {
            case 0:
                return options_.SmoothPan();
            case 1:
                return options_.AntiAliasingOn();
            case 2:
                return options_.SmoothPosChange();
            case 3:
                return options_.MapMouseWheelInv();
            case 4:
                return options_.MinimizeToTray();
            case 5:
                return options_.TipOfTheDayShow();
            case 6:
            case 7:
                return options_.DirectoryLeft();
            case 8:
                return options_.AnimationEnabled();
            case 9:
            case 10:
                return options_.MapZoomFromCenter();
            case 11:
                return options_.ShowNavigationPanels();
            default:
                return options_.ShowToolPanels();
        }
    }
    Options& options_;
};

}  // namespace NorvShell
