#include "print/print_preview.h"

#include "platform/gdi/gdi.h"
#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "print/printer_settings.h"
#include "ui/commands/command_base.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvPrint {

namespace {

// The print command: "Печать" (string 258) with description 407 and the
// icons of PNG 281 and 282.
class PrintCmdMenuRibbon : public NorvUtil::VisibleStateCommandBase {
public:
    PrintCmdMenuRibbon(PrintCityContext* context, int32_t accelerator) : context_(context) {
        IUnknown* icon = nullptr;
        if (context_) {
            const uint32_t ids[] = {281, 282};
            try {
                icon = context_->GetResourceRasterFactory().MakeRasterBag(ids, 2, u"PNG");
            } catch (...) {
                icon = nullptr;  // a command without an icon
            }
        }
        InitFromResource(u"1500Print:0500", u"Norv.PrintMenu", 258, 407, icon, accelerator);
        if (icon) icon->Release();
    }
    HRESULT OnCommand() override {
        try {
            if (!context_) return E_FAIL;
            // Without any printer: "Принтер недоступен" (string 173), and
            // the frame stays in its view.
            if (!PrinterSettings::Get().IsPrinterAvailable()) {
                platform::message_box("", unicore::to_utf8(unicore::load_resource_string(173)),
                                      platform::MB_OK | platform::MB_ICONERROR |
                                          platform::MB_TASKMODAL);
                return S_FALSE;
            }
            context_->SwitchViewMode(2);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    PrintCityContext* context_;
};

}  // namespace

NorvPrintPreview::NorvPrintPreview(PrintCityContext* context) : context_(context) {}

NorvPrintPreview::~NorvPrintPreview() = default;

bool NorvPrintPreview::Create(HWND parent, DWORD style) {
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    return CreateWindowImpl(cls, 0, style, parent, RECT{0, 0, 0, 0});
}

void NorvPrintPreview::Activate() {
    active_ = true;
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

void NorvPrintPreview::Deactivate() {
    active_ = false;
}

void NorvPrintPreview::LayoutTo(const RECT& r) {
    if (GetSafeHwnd())
        SetWindowPos(GetSafeHwnd(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

_com_ptr_t<IUnknown> NorvPrintPreview::CreatePrintMenuCommand(PrintCityContext* context,
                                                              int32_t accelerator) {
    PrintCmdMenuRibbon* made = NorvUtil::MakeCommand<PrintCmdMenuRibbon>(context, accelerator);
    return _com_ptr_t<IUnknown>(static_cast<NorvCore::ICommandAction*>(made), false);
}

void NorvPrintPreview::OnPaint(HDC dc, const RECT& dirty) {
    // The desk the pages lie on; no pages yet.
    HBRUSH desk = CreateSolidBrush(RGB(0xA0, 0xA0, 0xA0));
    FillRect(dc, &dirty, desk);
    DeleteObject(desk);
}

}  // namespace NorvPrint
