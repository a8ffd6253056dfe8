// The plug-ins dialog "Дополнительные модули": every plug-in the city
// window's plug-in manager knows, one list item each (an HTML view of its
// icon, name, state and copyright; for the selected item its help link,
// options and enable/disable buttons and its description), and a link to the
// maker's plug-in catalogue.  Enabling and disabling change the user's list
// for the next start only.  The list items are numbered 1..n over the
// manager's descriptors and sorted by their decimal texts, as a sorted list
// box sorts them ("10" before "2").
//
// A plug-in's help file is opened only as a compiled help file in the
// program's help viewer (OpenPluginHelpFile), never handed to the desktop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/base_view.h"
#include "shell/city/plugin_list_item.h"
#include "shell/city/plugin_manager.h"
#include "shell/dialogs/dialog_window.h"
#include "ui/html/element_htmlite.h"

namespace NorvShell {

class BaseViewThreadContext;
class CHelpSvc;
class CPluginsDialog;

// Whether a plug-in's help file may be opened: a complete path of an
// existing regular file named "*.chm" (any case) that is a compiled help
// file.  Empty when it may be; else why not.
std::u16string PluginHelpFileRefusal(const std::u16string& file);
// Shows a plug-in's help file (its default topic, else its first page) in
// the help viewer; the window, or null when the file is refused or has no
// page to show.
HWND OpenPluginHelpFile(CHelpSvc& help, const std::u16string& file);

// The owner-drawn list of the dialog: items with texts kept in text order
// and heights asked of the owner when they are added, one selected item,
// scrolled by whole items (wheel, arrow keys, the scroll bar at the right
// while the items do not fit).  It tells its parent of a new selection and
// of a double click (WM_COMMAND with LBN_SELCHANGE / LBN_DBLCLK); mouse
// messages over an item go to the owner first.
class CPluginsListBox {
public:
    static constexpr WORD LBN_SELCHANGE = 1;
    static constexpr WORD LBN_DBLCLK = 2;

    class Owner {
    public:
        virtual ~Owner() = default;
        // The height of the item with this text at the list's client width.
        virtual int MeasureItem(const std::u16string& text, int width) = 0;
        virtual void DrawItem(HDC dc, const RECT& rect, int index) = 0;
        // A mouse message (WM_SETCURSOR too) over an item; the point is in
        // the list's client coordinates.  True when the owner handled it.
        virtual bool ItemMouseMessage(int index, UINT message, WPARAM wparam, POINT point) = 0;
        // Painted when there are no items.
        virtual std::u16string EmptyText() = 0;
    };

    explicit CPluginsListBox(Owner* owner) : owner_(owner) {}
    ~CPluginsListBox();
    CPluginsListBox(const CPluginsListBox&) = delete;
    CPluginsListBox& operator=(const CPluginsListBox&) = delete;

    bool Create(HWND parent, const RECT& rect, int id);
    HWND GetHwnd() const { return hwnd_; }

    void ResetContent();
    // Inserts in text order; the index it got.
    int AddString(const std::u16string& text);
    // Asks every item's height again at the item width now (once the
    // scroll bar has come, the items are narrower).
    void MeasureAll();
    int GetCount() const { return static_cast<int>(items_.size()); }
    std::u16string GetText(int index) const;
    int FindStringExact(const std::u16string& text) const;
    int GetCurSel() const { return selected_; }
    void SetCurSel(int index);
    int GetTopIndex() const { return top_; }
    void SetTopIndex(int index);
    // The item's rectangle in client coordinates (empty above the top item).
    RECT GetItemRect(int index) const;
    int ItemFromPoint(POINT client) const;
    // Whether redrawing is on (WM_SETREDRAW).
    void SetRedraw(bool on);
    // The width items are laid out at (the client width less the scroll bar
    // while it is shown).
    int ItemWidth() const;
    bool HasScrollBar() const;
    RECT ScrollBarRect() const;

private:
    struct item {
        std::u16string text;
        int height = 0;
    };
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
    void Paint();
    void Notify(WORD code);
    void Select(int index, bool notify);
    void EnsureVisible(int index);
    int TotalHeight() const;
    int MaxTop() const;
    int ClientHeight() const;
    void Invalidate();
    void ScrollBarClick(POINT p);

    Owner* owner_;
    HWND hwnd_ = nullptr;
    std::vector<item> items_;
    int selected_ = -1;
    int top_ = 0;
    bool redraw_ = true;
    bool dragging_thumb_ = false;
};

// One item of the list: descriptor `number` (1-based) of the manager's list.
class PluginInfoPresentationInDlg : public IElementHTMLiteEventHandler {
public:
    PluginInfoPresentationInDlg(CPluginsDialog& dialog, int number);
    ~PluginInfoPresentationInDlg() override;

    int Number() const { return number_; }
    PluginDescr& Descr() const { return *descr_; }
    // The item's HTML now (selection, the user's list, the plug-in's faces).
    std::u16string ItemHtml() const;
    // Lays the item out at the width: its height (at least 14 pixels).
    int Measure(int width);
    void Draw(HDC dc, const RECT& rect);
    ElementHTMLite* View() const { return view_.get(); }

    // IElementHTMLiteEventHandler
    void OnLink(const std::u16string& url) override;
    void OnButtonClick(const std::u16string& id) override;
    void OnInvalidate(const RECT& rect) override;

private:
    CPluginsDialog& dialog_;
    int number_;
    PluginDescr* descr_;
    std::unique_ptr<ElementHTMLite> view_;
};

class CPluginsDialog : public DialogWindow, public CPluginsListBox::Owner {
public:
    static constexpr int kList = 1007;
    static constexpr int kClose = 1;
    static constexpr int kSiteLabel = 1064;
    static constexpr int kSiteLink = 1065;
    // Posted to refresh the list.
    static constexpr UINT kRefreshMessage = 2025;
    static constexpr char16_t kTitle[] = u"Дополнительные модули";

    using HelpOpener = std::function<void(const std::u16string& file)>;

    // The dialog of the city window: its plug-in manager and help service.
    explicit CPluginsDialog(BaseViewThreadContext* context);
    // Over a manager (null: none) and a way of opening help files.
    CPluginsDialog(NorvCore::IPluginManager* manager, HelpOpener open_help);
    ~CPluginsDialog() override;

    // Runs the dialog modally over the owner; 0 at once without a manager.
    intptr_t Run(HWND owner);

    Private::IPluginManagerInternal* Manager() const { return manager_.GetInterfacePtr(); }
    CPluginsListBox* List() const { return list_.get(); }
    int SelectedNumber() const { return selected_; }
    // The item of descriptor number (1-based); null when there is none.
    PluginInfoPresentationInDlg* Item(int number) const;
    // The item shown at a list index.
    PluginInfoPresentationInDlg* ItemAt(int index) const;

    // Whether the manager let its plug-ins go (the window closing under the
    // dialog): the items' descriptors are gone, and the dialog closes.
    bool PluginsGone();

    // What the items ask of the dialog.
    void OpenHelp(const std::u16string& file);
    void ShowOptions(PluginDescr& d);
    void SetEnabled(PluginDescr& d, bool enable);
    void InvalidateItem(int number, const RECT& rect);
    void Refresh();

protected:
    std::u16string Caption() const override { return kTitle; }
    SIZE InitialSize() const override;
    bool OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnCommand(int id) override;

public:
    // CPluginsListBox::Owner
    int MeasureItem(const std::u16string& text, int width) override;
    void DrawItem(HDC dc, const RECT& rect, int index) override;
    bool ItemMouseMessage(int index, UINT message, WPARAM wparam, POINT point) override;
    std::u16string EmptyText() override;

private:
    void Fill();
    void OnListNotify(WORD code);

    Private::IPluginManagerInternalPtr manager_;
    HelpOpener open_help_;
    std::vector<std::unique_ptr<PluginInfoPresentationInDlg>> items_;
    int selected_ = 0;
    std::unique_ptr<CPluginsListBox> list_;
};

}  // namespace NorvShell
