/*
 * Builds the print preview's commands for page setup, margins, orientation, paper size, columns
 * and callouts, and carries out their actions. Menu items are made of a check function and an
 * action, either of which may be empty, so check marks are worked out from the printer settings or
 * the element when asked. Pop-up commands build their menus and keep them for the next showing.
 * Items for containers and callouts hold weak pointers and do nothing once their target is gone,
 * while the context is a plain pointer that must outlive the commands. Where the layout changes,
 * it is dropped before the preview is refreshed.
 */
#include "print/print_commands.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/shell/message_box.h"
#include "print/print_dialogs.h"
#include "print/print_flow.h"
#include "print/print_root.h"
#include "print/print_service.h"
#include "print/printer_settings.h"
#include "ui/commands/command_base.h"
#include "util/resource_string.h"
#include "util/text.h"
#include "util/utf8.h"

namespace NorvPrint {

namespace {

// The caller owns the reference returned and releases it after use. Null stands for no icon, both
// without a context and when the images can't be made.
IUnknown* icons(PrintCityContext* context, std::initializer_list<uint32_t> ids) {
    if (!context) return nullptr;
    std::vector<uint32_t> list(ids);
    try {
        return context->GetResourceRasterFactory().MakeRasterBag(list.data(), int(list.size()),
                                                                 u"PNG");
    } catch (...) {
        return nullptr;  // a command without an icon
    }
}

// A menu item or button: a state command whose check and action are given.
class PrintStateCommand : public NorvUtil::VisibleStateCommandBase {
public:
    PrintStateCommand(std::function<bool()> checked, std::function<void()> action)
        : checked_(std::move(checked)), action_(std::move(action)) {}
    // Exceptions become E_FAIL, since they must not cross a COM call. Without a check function the
    // item reads as unchecked.
    HRESULT get_Checked(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        try {
            *out = checked_ && checked_() ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT OnCommand() override {
        try {
            // An item without an action still succeeds.
            if (action_) action_();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    // Both functions outlive the code that built the menu, so they must capture by value and not
    // refer to its locals.
    std::function<bool()> checked_;
    std::function<void()> action_;
};

_com_ptr_t<IUnknown> make_item(const std::u16string& code, const std::u16string& tag,
                               const std::u16string& caption, const std::u16string& description,
                               std::function<bool()> checked, std::function<void()> action,
                               IUnknown* icon = nullptr) {
    // The functions are moved into the command, which is then given its texts. The pointer
    // returned takes over the reference from MakeCommand: false means no further AddRef, and true
    // would leave one count too many.
    auto* made = NorvUtil::MakeCommand<PrintStateCommand>(std::move(checked), std::move(action));
    made->Init(_bstr_t(code), _bstr_t(tag), _bstr_t(caption), _bstr_t(description), icon, 0);
    return _com_ptr_t<IUnknown>(static_cast<NorvCore::ICommandAction*>(made), false);
}

_com_ptr_t<IUnknown> page_setup_command(PrintCityContext* context) {
    IUnknown* icon = icons(context, {566, 457});
    // There is no check function, as this command opens a dialog and has no state to show.
    auto* made = NorvUtil::MakeCommand<PrintStateCommand>(nullptr, [context] { RunPageSetup(context); });
    made->InitFromResource(u"1000PrintPreview:200", u"Norv.PrintCommandButtonPrintParams", 436,
                           437, icon, 0);
    // Drops the reference that icons gave, after the command has been initialised with the icon.
    if (icon) icon->Release();
    return _com_ptr_t<IUnknown>(static_cast<NorvCore::ICommandAction*>(made), false);
}

// A button that opens a menu of its own, built by the concrete pop-up.
class PrintPopupCommand : public NorvUtil::VisibleCommandBase, public NorvCore::ICommandPopup {
public:
    // The IUnknown methods can be called through either base, so these three overrides send them
    // all to CommandBase and its one reference count.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return CommandBase::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return CommandBase::AddRef(); }
    ULONG Release() override { return CommandBase::Release(); }

    HRESULT OnCommand() override { return S_OK; }  // the menu opens
    // The result is cleared first, so a failure or a command without a menu leaves null. A null
    // menu is still S_OK.
    HRESULT get_PopupControl(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            NorvCore::IPopupMenu* menu = Menu();
            // The caller gets a reference of its own, as the command keeps the menu for later
            // showings.
            if (menu) menu->AddRef();
            *out = menu;
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

protected:
    explicit PrintPopupCommand(PrintCityContext* context) : context_(context) {}
    void* FindInterface(REFIID iid) override {
        // The pop-up interface is answered here because the base's lookup is only asked for the
        // others.
        if (iid == NorvCore::ICommandPopup::iid) return static_cast<NorvCore::ICommandPopup*>(this);
        return VisibleCommandBase::FindInterface(iid);
    }
    // The menu as it is to be shown (kept by the command).
    virtual NorvCore::IPopupMenu* Menu() = 0;
    // Empty without a context. The pointer takes over the new menu's reference, hence false.
    NorvCore::IPopupMenuPtr make_menu() {
        return NorvCore::IPopupMenuPtr(context_ ? context_->CreatePopupMenu() : nullptr, false);
    }
    // Called from the constructors of the concrete pop-ups, with string resources for the caption
    // and description.
    void init(const char16_t* code, const char16_t* tag, uint32_t caption, uint32_t description,
              std::initializer_list<uint32_t> icon_ids) {
        IUnknown* icon = icons(context_, icon_ids);
        InitFromResource(code, tag, caption, description, icon, 0);
        if (icon) icon->Release();
    }
    PrintCityContext* context_;
};

// Puts the margin set's name into the common caption text, so the presets and the custom item read
// alike.
std::u16string margin_caption(uint32_t name) {
    std::u16string text = unicore::load_resource_string(525);
    unicore::replace_all(text, u"{name}", unicore::load_resource_string(name));
    return text;
}

// The presets and the page setup item stay in the menu for good; only the custom item is replaced,
// at each showing.
class PrintCommandButtonMargins : public PrintPopupCommand {
public:
    explicit PrintCommandButtonMargins(PrintCityContext* context) : PrintPopupCommand(context) {
        init(u"1000PageParams:100", u"Norv.PrintPreviewMargin", 438, 439, {563, 458});
        build();
    }

protected:
    NorvCore::IPopupMenu* Menu() override {
        // The constructor has tried already; this is a second try for when it got no menu.
        if (!menu_) build();
        if (!menu_) return nullptr;
        const RECT now = PrinterSettings::Get().GetMargins();
        // The old custom item goes first, so there is at most one and it carries the present
        // margins. It is gone altogether once a preset is in force.
        if (custom_) {
            menu_->RemoveControl(custom_);
            custom_ = nullptr;
        }
        // A negative index means that the margins match no preset, and only then is a custom item
        // needed.
        if (PrinterSettings::FindPreset(now) < 0) add_custom(now);
        return menu_;
    }

private:
    void add_custom(const RECT& margins) {
        custom_rect_ = margins;
        // The functions below capture this copy, so the item keeps its margins whatever happens to
        // the member.
        const RECT r = margins;
        std::u16string caption = margin_caption(PrinterSettings::kCustomName);
        custom_ = make_item(
            u"1000PageMargin:100", u"Norv.PrintCommandCustomMargin", caption, caption,
            [r] {
                RECT m = PrinterSettings::Get().GetMargins();
                return EqualRect(&m, &r) != FALSE;
            },
            [r] {
                RECT m = PrinterSettings::Get().GetMargins();
                // Choosing the margins already in force leaves the settings alone.
                if (!EqualRect(&m, &r)) PrinterSettings::Get().SetMargins(r);
            });
        menu_->AddControl(custom_);
    }
    void build() {
        menu_ = make_menu();
        if (!menu_) return;
        const RECT now = PrinterSettings::Get().GetMargins();
        if (PrinterSettings::FindPreset(now) < 0) add_custom(now);
        // Matched to kPresets by index, so the two must keep the same order and the loop's count
        // of four.
        static const char16_t* const kTags[4] = {
            u"Norv.PrintCommandCommonMargin", u"Norv.PrintCommandNarrowMargin",
            u"Norv.PrintCommandMiddleMargin", u"Norv.PrintCommandWideMargin"};
        for (int i = 0; i < 4; ++i) {
            const RECT r = PrinterSettings::kPresets[i].margins;
            std::u16string caption = margin_caption(PrinterSettings::kPresets[i].name);
            // The presets take the codes 200, 300, 400 and 500, from (i + 2) * 100; 100 belongs to
            // the custom item.
            menu_->AddControl(make_item(
                u"1000PageMargin:" + unicore::from_utf8(std::to_string((i + 2) * 100)), kTags[i],
                caption, caption,
                [r] {
                    RECT m = PrinterSettings::Get().GetMargins();
                    return EqualRect(&m, &r) != FALSE;
                },
                [r] {
                    RECT m = PrinterSettings::Get().GetMargins();
                    if (!EqualRect(&m, &r)) PrinterSettings::Get().SetMargins(r);
                }));
        }
        menu_->AddControl(page_setup_command(context_));
    }
    NorvCore::IPopupMenuPtr menu_;
    // Empty while the margins match a preset; otherwise the item to remove at the next showing.
    _com_ptr_t<IUnknown> custom_;
    RECT custom_rect_{};
};

class PrintCommandButtonOrientation : public PrintPopupCommand {
public:
    explicit PrintCommandButtonOrientation(PrintCityContext* context) : PrintPopupCommand(context) {
        init(u"1000PageParams:200", u"Norv.PrintPreviewPageOrientation", 440, 441, {564, 459});
    }

protected:
    NorvCore::IPopupMenu* Menu() override {
        // Built at the first showing and then kept. It can't go stale, as the check functions read
        // the orientation each time.
        if (!menu_) {
            menu_ = make_menu();
            if (!menu_) return nullptr;
            struct item {
                const char16_t* code;
                const char16_t* tag;
                uint32_t caption, description;
                int value;
            };
            for (item it : {item{u"1000PageOrientation:100", u"Norv.PrintCommandOrientationPortrait",
                                 468, 469, 1},
                            item{u"1000PageOrientation:200",
                                 u"Norv.PrintCommandOrientationLandscape", 470, 471, 2}}) {
                // Captured by value, since the loop's item is gone when the command runs. The
                // value is tested as a bit: 1 for portrait, 2 for landscape.
                const int v = it.value;
                menu_->AddControl(make_item(
                    it.code, it.tag, unicore::load_resource_string(it.caption),
                    unicore::load_resource_string(it.description),
                    [v] { return (PrinterSettings::Get().GetOrientation() & v) != 0; },
                    [v] {
                        if (!(PrinterSettings::Get().GetOrientation() & v))
                            PrinterSettings::Get().SetOrientation(v);
                    }));
            }
        }
        return menu_;
    }

private:
    NorvCore::IPopupMenuPtr menu_;
};

// The papers depend on the printer, so the menu is kept together with the name of the printer it
// was built for.
class PrintCommandButtonPageSize : public PrintPopupCommand {
public:
    explicit PrintCommandButtonPageSize(PrintCityContext* context) : PrintPopupCommand(context) {
        init(u"1000PageParams:300", u"Norv.PrintPreviewPageSize", 442, 443, {565, 460});
    }

protected:
    NorvCore::IPopupMenu* Menu() override {
        PrinterSettings& settings = PrinterSettings::Get();
        // No printer is treated as an empty name, so gaining or losing one changes the name and
        // leads to a new menu.
        const std::string device = settings.HasPrinter() ? settings.GetPrinter().name : std::string();
        // Built again only for another printer.
        if (menu_ && device == device_) return menu_;
        menu_ = make_menu();
        device_ = device;
        // Without a printer the menu is shown empty. If no menu could be made, the next call tries
        // again, as the test above needs one.
        if (!menu_ || !settings.HasPrinter()) return menu_;
        const auto papers = settings.GetPrinter().papers;
        for (size_t i = 0; i < papers.size(); ++i) {
            // The paper is known by its id, copied into the functions so that they don't depend on
            // the local list.
            const std::string id = papers[i].id;
            const std::u16string caption =
                PaperCaption(papers[i].name, papers[i].width, papers[i].height);
            menu_->AddControl(make_item(
                u"150PaperSize:" + papers[i].name,
                u"Norv.PrintCommandPaperSize" + unicore::from_utf8(std::to_string(i)), caption,
                caption, [id] { return PrinterSettings::Get().GetPaperSize() == id; },
                [id] {
                    if (PrinterSettings::Get().GetPaperSize() != id)
                        PrinterSettings::Get().SetPaperSize(id);
                }));
        }
        return menu_;
    }

private:
    NorvCore::IPopupMenuPtr menu_;
    std::string device_;
};

template <class T>
_com_ptr_t<IUnknown> make_popup(PrintCityContext* context) {
    // As in make_item, the pointer takes over the new command's reference. The cast through
    // ICommandAction settles which base is handed out.
    T* made = NorvUtil::MakeCommand<T>(context);
    return _com_ptr_t<IUnknown>(static_cast<NorvCore::ICommandAction*>(made), false);
}

}  // namespace

std::u16string ColumnCaption(int n) {
    // Three plural forms: 1 takes string 532, 2 to 4 take 533, and the rest 534. This suits the
    // counts up to 9 offered below; number and word are joined with nothing added between them.
    const uint32_t unit = n == 1 ? 532 : (n >= 2 && n <= 4 ? 533 : 534);
    return unicore::from_utf8(std::to_string(n)) + unicore::load_resource_string(unit);
}

std::vector<_com_ptr_t<IUnknown>> CreateColumnCommands(
    PrintCityContext* context, std::shared_ptr<PrintElementAndJobWithColumnLayoutImpl> container) {
    std::vector<_com_ptr_t<IUnknown>> out;
    if (!container) return out;
    // At most nine choices: room for 12 columns gives nine items, room for 3 gives three. With
    // room for only one there is nothing to choose and the list stays empty.
    const int fit = std::min(container->GetFitColumns(), 9);
    if (fit <= 1) return out;
    // Weak, so that a menu left open or kept does not hold the container alive.
    std::weak_ptr<PrintElementAndJobWithColumnLayoutImpl> weak = container;
    for (int n = 1; n <= fit; ++n) {
        const std::u16string number = unicore::from_utf8(std::to_string(n));
        const std::u16string caption = ColumnCaption(n);
        out.push_back(make_item(
            u"1000PreviewColCount:" + number, u"Norv.PrintPreviewColCount" + number, caption,
            caption,
            [weak, n] {
                auto c = weak.lock();
                return c && c->GetColumnCount() == n;
            },
            [weak, n, context] {
                auto c = weak.lock();
                if (!c) return;
                // From now on the user's count holds over the automatic one.
                c->SetManualColumns(true);
                // Choosing the present count only fixes it as the user's; the layout is still
                // right and is kept.
                if (n == c->GetColumnCount()) return;
                c->SetColumnCount(n);
                // The old layout was made for another number of columns, so it must go before the
                // refresh.
                if (PrintService* s = context ? context->GetPrintService() : nullptr)
                    s->GetDrawer().ClearLayout();
                if (context) context->RefreshPrintPreview();
            }));
    }
    return out;
}

void SwitchCalloutView(PrintCityContext* context, CalloutPrintElement& callout, bool full) {
    callout.SetFullMode(full);
    // The card moves between the map and the callout set: a new layout.
    if (PrintService* s = context ? context->GetPrintService() : nullptr) s->GetDrawer().ClearLayout();
    if (context) context->RefreshPrintPreview();
}

void SwitchCalloutPrinting(PrintCityContext* context, CalloutPrintElement& callout, bool on) {
    // Set before the layout is dropped or made again, so that the new one sees the callout's new
    // state.
    callout.SetPrinting(on);
    PrintService* s = context ? context->GetPrintService() : nullptr;
    // Only a callout not in full view has a card in the set, so only then can the layout change.
    if (!callout.IsFullMode() && s) {
        PrintElementTree& tree = s->GetTree();
        if (on && !tree.IsElementEnabled(tree.CalloutsIndex())) {
            // A card switched on while the callout set is off brings the set
            // back (laid out again, highlighted).
            tree.SetElementEnabled(tree.CalloutsIndex(), true, &s->GetDrawer());
            // The context is known to exist here, as the service was reached through it.
            context->RefreshPrintPreview();
            if (PrintElementPtr set = tree.GetElement(tree.CalloutsIndex()))
                context->OnPrintElementSwitched(set.get(), true);
            // The drawer was passed with the switch and the preview refreshed already; going on
            // would do that work twice.
            return;
        }
        // Its card comes or goes and the others are numbered again.
        s->GetDrawer().ClearLayout();
    }
    // In full view only the balloon changes: the page is drawn again on
    // the same layout.
    if (context) context->RefreshPrintPreview();
}

// Captions and actions are fixed for the callout's state at this moment, so the list has to be
// made anew for each showing.
std::vector<_com_ptr_t<IUnknown>> CreateCalloutCommands(
    PrintCityContext* context, std::shared_ptr<CalloutPrintElement> callout) {
    std::vector<_com_ptr_t<IUnknown>> out;
    if (!callout) return out;
    std::weak_ptr<CalloutPrintElement> weak = callout;
    if (callout->IsFullViewAllowed()) {
        // The caption and the action use the same reading: a callout in full view gets string 505
        // and an action that leaves full view, any other gets 506 and the reverse.
        const bool full = callout->IsFullMode();
        const std::u16string text = unicore::load_resource_string(full ? 505 : 506);
        out.push_back(make_item(u"100ViewMode:100", u"Norv.PrintCalloutViewMode", text, text, nullptr,
                                [weak, context, full] {
                                    if (auto c = weak.lock()) SwitchCalloutView(context, *c, !full);
                                }));
    }
    // Works like the view item: a printing callout gets string 507 and is switched off, a silent
    // one gets 508 and is switched on.
    const bool printing = callout->IsPrinting();
    const std::u16string text = unicore::load_resource_string(printing ? 507 : 508);
    out.push_back(make_item(u"100ViewMode:200", u"Norv.PrintCalloutPrinting", text, text, nullptr,
                            [weak, context, printing] {
                                if (auto c = weak.lock()) SwitchCalloutPrinting(context, *c, !printing);
                            }));
    return out;
}

std::u16string PaperCaption(const std::u16string& name, int width_hmm, int height_hmm) {
    auto cm = [](int hmm) {
        char buf[24];
        // Sizes come in hundredths of a millimetre, so 1000 make a centimetre: 21000 becomes
        // "21.00" and 29700 becomes "29.70".
        std::snprintf(buf, sizeof buf, "%.2f", hmm / 1000.0);
        return unicore::from_utf8(buf);
    };
    std::u16string text = unicore::load_resource_string(531);
    unicore::replace_all(text, u"{name}", name);
    unicore::replace_all(text, u"{cx}", cm(width_hmm));
    unicore::replace_all(text, u"{cy}", cm(height_hmm));
    return text;
}

void RunPageSetup(PrintCityContext* context) {
    PrinterSettings& settings = PrinterSettings::Get();
    // Without a printer there is nothing to set up, and the command ends with no message.
    if (!settings.EnsurePrinter()) return;
    HWND owner = context ? context->GetPrintDialogOwner() : nullptr;
    // The dialog works on copies, so cancelling it leaves the settings as they were.
    platform_print::device_mode mode = settings.GetDeviceMode();
    RECT margins = settings.GetMargins();
    if (!ShowPageSetupDialog(owner, settings, &mode, &margins)) return;
    std::string error;
    // The changes reach the settings only here. A failure is shown in a message box with the
    // reason, over the same owner window as the dialog.
    if (!ApplyPageSetup(settings, mode, margins, &error))
        platform::message_box(unicore::to_utf8(unicore::load_resource_string(174)), error,
                              platform::MB_OK | platform::MB_ICONERROR, owner);
}

_com_ptr_t<IUnknown> CreatePageSetupCommand(PrintCityContext* context) {
    return page_setup_command(context);
}

std::vector<_com_ptr_t<IUnknown>> CreatePageParamsCommands(PrintCityContext* context) {
    // The list's order is page setup, margins, orientation, paper size. Each call makes new
    // commands, so callers share none of them.
    return {page_setup_command(context), make_popup<PrintCommandButtonMargins>(context),
            make_popup<PrintCommandButtonOrientation>(context),
            make_popup<PrintCommandButtonPageSize>(context)};
}

}  // namespace NorvPrint
