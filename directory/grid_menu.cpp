/*
 * Builds the popup menu for the grid cell under the mouse, puts a card on the clipboard and
 * gathers a cell's tool-tip data. A menu request finds the cell, points the shared GridMenuTargets
 * holder at it and adds commands whose lambdas read that holder when they run. Unbind must
 * therefore come before the targets change, or a command of an older menu would act on the new
 * card. The copy command leads to CopyCellToClipboard. TooltipInfoFiller stands apart: a cell
 * fills it through the setters and TakeToolInfo turns the result into a record.
 */
#include "directory/grid_menu.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "api/raster_objects.h"
#include "directory/view_grid.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/image/picture.h"
#include "platform/shell/message_box.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/window.h"
#include "resources/builtin_resources.h"
#include "ui/commands/proxy_command.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvDirectory {

namespace {

using ProxyCommand = NorvUtil::ProxyVisibleCommand<NorvUtil::VisibleCommandBase, GridMenuTargets>;

class MenuCommand : public ProxyCommand {
public:
    using ProxyCommand::ProxyCommand;
};

// The picture of a PNG resource as a raster; null when it is missing.
IUnknown* resource_icon(unsigned id) {
    // Bytes that do not decode also give null. The caller receives the raster's reference, which
    // make_command attaches without adding one.
    norv_resources::resource r = norv_resources::find("PNG", id);
    if (!r) return nullptr;
    auto pic = std::make_shared<imaging::picture>();
    if (!imaging::decode(r.data, r.size, *pic)) return nullptr;
    return NorvUtil::MakePictureRaster(pic);
}

// A Boolean property of a controller: true only when read and true.
template <class I>
bool ask_flag(I* object, HRESULT (I::*getter)(VARIANT_BOOL*)) {
    if (!object) return false;
    VARIANT_BOOL b = VARIANT_FALSE;
    const HRESULT hr = (object->*getter)(&b);
    // S_FALSE counts as no, even if the getter wrote true.
    return hr == S_OK && b != VARIANT_FALSE;
}
using Expandable = NorvCore::IDirectoryExpandableViewCellController;

void set_auto_open(DirectoryViewContext* context, bool on) {
    NorvCore::IContextBase* exec = context ? context->GetExecContext(true) : nullptr;
    if (!exec) return;
    _bstr_t key(kAdArticleAutoOpenMark);
    exec->put_CustomInfo(key.raw(), _variant_t(on));
}

// A new command of the menu, registered with the holder.
_com_ptr_t<IUnknown> make_command(GridMenuTargets& t, std::function<void(GridMenuTargets&)> action,
                                  const char16_t* id, const char16_t* placement,
                                  const std::u16string& caption, unsigned icon_id) {
    MenuCommand* cmd = NorvUtil::MakeCommand<MenuCommand>(&t, std::move(action));
    _com_ptr_t<IUnknown> icon(icon_id ? resource_icon(icon_id) : nullptr, false);
    cmd->Init(_bstr_t(placement), _bstr_t(id), _bstr_t(std::u16string_view(caption)),
              _bstr_t(std::u16string_view(caption)), icon, 0);
    // This pointer takes its own reference before the Release below drops the one the command was
    // made with; in the other order the command would be destroyed first.
    _com_ptr_t<IUnknown> unknown(static_cast<NorvCore::ICommandAction*>(cmd));
    cmd->Release();
    t.commands.push_back(unknown);
    return unknown;
}

}  // namespace

GridMenuTargets::~GridMenuTargets() {
    Unbind();
}

void GridMenuTargets::Unbind() {
    for (auto& c : commands) {
        NorvCore::ICommandActionPtr action(c.GetInterfacePtr());
        // The downcast holds because make_command puts nothing but MenuCommand objects into the
        // list. Unbinding comes before the clear, which drops the references needed to reach them.
        if (action) static_cast<MenuCommand*>(action.GetInterfacePtr())->Bind(nullptr, nullptr);
    }
    commands.clear();
}

std::unique_ptr<GridMenuTargets> MakeGridMenuTargets() {
    return std::make_unique<GridMenuTargets>();
}

// ---- the context menu ----------------------------------------------------------------------

bool DirectoryViewGrid::OnContextMenu(POINT screen) {
    // Returns false when no menu is shown: no window or context, no cell under the point, or no
    // popup. The holder is untouched in those cases, so the commands of the previous menu stay
    // bound.
    if (!IsWindow() || !context_) return false;
    POINT p = screen;
    ScreenToClient(GetSafeHwnd(), &p);
    long i = CellFromPoint(p);
    if (i < 0) return false;
    NorvCore::IDirectoryViewCellPtr cell = GetRowCell(static_cast<size_t>(i));
    const int64_t top = GetRowTop(static_cast<size_t>(i));
    NorvCore::IPopupMenuPtr popup(context_->CreatePopupMenu(), false);
    if (!popup) return false;
    NorvCore::IMenuPtr menu(popup.GetInterfacePtr());
    if (!menu) return false;
    // Commands of the previous menu no longer act.
    menu_->Unbind();
    menu_->grid = this;
    menu_->context = context_;
    NorvCore::IDirectoryViewCellControllerPtr controller;
    cell->get_Controller(&controller);
    if (controller) {
        NorvCore::IDirectoryExpandableViewCellControllerPtr expandable(
            controller.GetInterfacePtr());
        if (expandable) {
            if (ask_flag<Expandable>(expandable, &Expandable::get_CanCollapse)) {
                menu_->collapse = expandable;
                menu->AddControl(make_command(
                    *menu_,
                    [](GridMenuTargets& t) {
                        // Asked again at the click, since the card may have changed while the menu
                        // was open.
                        if (ask_flag<Expandable>(t.collapse, &Expandable::get_CanCollapse))
                            t.collapse->Collapse();
                    },
                    kCollapseCommandId, kCollapsePlacement,
                    unicore::load_resource_string(kCollapseCaption), kCollapseIcon));
            }
            if (ask_flag<Expandable>(expandable, &Expandable::get_CanExpand)) {
                menu_->expand = expandable;
                menu->AddControl(make_command(
                    *menu_,
                    [](GridMenuTargets& t) {
                        if (!ask_flag<Expandable>(t.expand, &Expandable::get_CanExpand)) return;
                        // The mark is up only while Expand runs. Both exits take it down, the
                        // failing one before the exception goes on, so that later work in the same
                        // context does not see it.
                        set_auto_open(t.context, true);
                        try {
                            t.expand->Expand();
                        } catch (...) {
                            set_auto_open(t.context, false);
                            throw;
                        }
                        set_auto_open(t.context, false);
                    },
                    kExpandCommandId, kExpandPlacement,
                    unicore::load_resource_string(kExpandCaption), kExpandIcon));
            }
        }
        NorvCore::IDirectoryClipboardViewCellControllerPtr copier(controller.GetInterfacePtr());
        if (copier) {
            menu_->copy = copier;
            menu->AddControl(make_command(
                *menu_,
                [](GridMenuTargets& t) {
                    if (t.grid && t.copy) t.grid->CopyCellToClipboard(t.copy);
                },
                kCopyCommandId, kCopyPlacement, kCopyCaption, 0));
        }
    }
    {
        // The window point becomes one inside the cell: with p.y = 50, a scroll of 300 and a row
        // top at 320, the cell gets y = 30. x goes over unchanged.
        NorvCore::IDevPointPtr local(
            NorvUtil::DevPointFromXY(p.x, static_cast<int32_t>(p.y + GetScrollY() - top)), false);
        cell->FillContextMenu(local, menu);
    }
    NorvCore::IDevPointPtr at(NorvUtil::DevPointFromXY(screen.x, screen.y), false);
    popup->Show(at, context_->GetExecContext(true), nullptr);
    return true;
}

// ---- the clipboard -------------------------------------------------------------------------

std::string MakeClipboardHtmlFormat(const std::u16string& fragment) {
    static const char kHeader[] =
        "Version:0.9\r\nStartHTML:AAAAAAAA\r\nEndHTML:BBBBBBBB\r\nStartFragment:CCCCCCCC\r\n"
        "EndFragment:DDDDDDDD\r\n<html><body>\r\n<!--StartFragment -->\r\n";
    static const char kFooter[] = "\r\n<!--EndFragment-->\r\n</body>\r\n</html>";
    std::string f;
    try {
        // The offsets count bytes of UTF-8, so the text is converted before anything is measured.
        // A text that fails to convert leaves an empty fragment in an otherwise complete frame.
        f = unicore::to_utf8(fragment);
    } catch (...) {
        f.clear();
    }
    std::string header = kHeader;
    const std::string footer = kFooter;
    // Worked through for a fragment of 5 bytes: the header is 134 bytes long with its html tag at
    // 97, so StartHTML is 97 and StartFragment 134. The footer has 38 bytes and its end comment
    // starts at 2, which gives EndFragment 134 + 5 + 2 = 141 and EndHTML 134 + 5 + 38 = 177.
    const size_t F = f.size();
    const size_t start_html = header.find("<html>");
    const size_t comment = header.find("<!--StartFragment -->");
    const size_t start_fragment = comment + std::strlen("<!--StartFragment -->\r\n");
    const size_t end_html = header.size() + F + footer.size();
    const size_t end_fragment = header.size() + F + footer.find("<!--EndFragment-->");
    auto put = [&](const char* mark, size_t value) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08zu", value);
        // Eight characters replace eight, so the header keeps its length and the offsets worked
        // out above stay right. Zeros fill the width: 97 becomes 00000097.
        header.replace(header.find(mark), 8, digits, 8);
    };
    put("AAAAAAAA", start_html);
    put("BBBBBBBB", end_html);
    put("CCCCCCCC", start_fragment);
    put("DDDDDDDD", end_fragment);
    return header + f + footer;
}

namespace {

// SetClipboardData wants movable global memory. The zeros behind the bytes terminate the text for
// its readers. The caller owns the block until the clipboard accepts it; null means that the
// allocation or the lock failed.
HGLOBAL make_block(const void* bytes, size_t size, size_t zeros) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size + zeros);
    if (!mem) return nullptr;
    auto* p = static_cast<uint8_t*>(GlobalLock(mem));
    if (!p) {
        GlobalFree(mem);
        return nullptr;
    }
    if (size) std::memcpy(p, bytes, size);
    std::memset(p + size, 0, zeros);
    GlobalUnlock(mem);
    return mem;
}

std::u16string text_of(HRESULT hr, BSTR raw) {
    // Takes over the string before the result is looked at, so it is freed on the failing path
    // too.
    _bstr_t holder(raw, false);
    if (FAILED(hr)) return {};
    return std::u16string(holder.view());
}

}  // namespace

bool DirectoryViewGrid::CopyCellToClipboard(
    NorvCore::IDirectoryClipboardViewCellController* controller) {
    if (!controller) return false;
    std::u16string text, html;
    // The two forms are asked for one by one: if one call fails or throws, its text is empty and
    // the other can still be copied.
    try {
        BSTR raw = nullptr;
        HRESULT hr = controller->MakeClipboardContentText(&raw);
        text = text_of(hr, raw);
    } catch (...) {
        text.clear();
    }
    try {
        BSTR raw = nullptr;
        HRESULT hr = controller->MakeClipboardContentHTML(&raw);
        html = text_of(hr, raw);
    } catch (...) {
        html.clear();
    }
    // The data is made before the clipboard is taken, so that a failure
    // leaves the clipboard as it was.
    HGLOBAL html_block = nullptr, text_block = nullptr;
    bool ok = true;
    if (!html.empty()) {
        const std::string format = MakeClipboardHtmlFormat(html);
        html_block = make_block(format.data(), format.size(), 4);
        ok = html_block != nullptr;
    }
    if (ok && !text.empty()) {
        text_block = make_block(text.data(), text.size() * sizeof(char16_t), sizeof(char16_t));
        ok = text_block != nullptr;
    }
    // Kept apart from ok, because the clipboard must be closed whenever it was opened, also when
    // emptying or filling it fails.
    bool opened = false;
    if (ok) {
        opened = OpenClipboard(nullptr) != FALSE;
        ok = opened && EmptyClipboard() != FALSE;
    }
    if (ok && html_block) {
        const UINT format = RegisterClipboardFormatW(u"HTML Format");
        if (format && SetClipboardData(format, html_block))
            html_block = nullptr;  // the clipboard's from now on
        else
            ok = false;
    }
    if (ok && text_block) {
        if (SetClipboardData(CF_UNICODETEXT, text_block))
            text_block = nullptr;
        else
            ok = false;
    }
    if (!ok && opened) EmptyClipboard();  // no half copy stays
    if (opened) CloseClipboard();
    // Only blocks the clipboard did not accept are still set here; an accepted one belongs to the
    // system and must not be freed.
    if (html_block) GlobalFree(html_block);
    if (text_block) GlobalFree(text_block);
    // Told after the clipboard is closed, so other programs can use it while the message is open.
    if (!ok)
        platform::message_box("", kCopyFailedText, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return ok;
}

// ---- the tool-tip filler -------------------------------------------------------------------

HRESULT TooltipInfoFiller::SetImage(IUnknown* icon) {
    return com_guarded([&]() -> HRESULT {
        if (!icon) {
            icon_.Release();
            return S_OK;
        }
        NorvCore::IRasterPtr raster(icon);
        NorvCore::IRasterBagPtr bag(icon);
        if (!raster && !bag) return E_INVALIDARG;
        icon_ = _com_ptr_t<IUnknown>(icon);
        return S_OK;
    });
}

HRESULT TooltipInfoFiller::SetCaption(BSTR caption) {
    return com_guarded([&]() -> HRESULT {
        caption_ = std::u16string(bstr_view(caption));
        return S_OK;
    });
}

HRESULT TooltipInfoFiller::SetDescription(BSTR description) {
    return com_guarded([&]() -> HRESULT {
        description_ = std::u16string(bstr_view(description));
        return S_OK;
    });
}

HRESULT TooltipInfoFiller::SetRect(NorvCore::IDevRect* rect) {
    return com_guarded([&]() -> HRESULT {
        // No rectangle becomes an empty one, for which TakeToolInfo returns no record.
        rect_ = rect ? NorvUtil::RectFromDevRect(rect) : RECT{0, 0, 0, 0};
        return S_OK;
    });
}

std::optional<RibbonToolTipsHelper::ToolInfo> TooltipInfoFiller::TakeToolInfo() const {
    // Works on copies, so the stored texts stay as the cell set them and a repeated call gives the
    // same record. With the caption "Map" and no description, the text is "Map" and the title is
    // empty.
    std::u16string caption = caption_, description = description_;
    if (description.empty()) {
        description = caption;
        caption.clear();
    }
    // By now the description is empty only if the caption was too.
    if (rect_.right <= rect_.left || rect_.bottom <= rect_.top || description.empty())
        return std::nullopt;
    RibbonToolTipsHelper::ToolInfo info;
    info.text = description;
    info.title = caption;
    info.id = 0;
    info.rect = rect_;
    return info;
}

}  // namespace NorvDirectory
