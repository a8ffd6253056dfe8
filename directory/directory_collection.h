// DirectoryCollection: the directory pane of a city window, a child window
// holding a stack of pages (the organisation and transport directories,
// plug-in directories, plug-ins' own pages).  It runs every search over all
// its pages, keeps each page's result list, chooses the active page (the
// one with the most counted results, whose window fills the pane below the
// headers), remembers earlier searches, and lays out and paints the page
// headers in placement-code order.
//
// A search: the description must be well-formed XML; the criteria are
// copied and normalised from the city's tables; only then (a search that
// fails changes nothing, the history included) the history takes its step,
// the normalised copy is locked as the current criteria, every page gives
// its result list before any page is shown one, the criteria line re-reads
// the description and the pane is laid out anew.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/com_wrapper.h"
#include "api/criteria.h"
#include "api/directory.h"
#include "directory/directory_context.h"
#include "directory/directory_page.h"
#include "directory/search_history.h"
#include "ui/banners/window_impl.h"

namespace NorvDirectory {

class DirectoryToolBar;
class PageView;

class DirectoryCollection : public NorvUI::WindowImpl, public WrapperContentBase {
public:
    static constexpr const char16_t* kClassName = u"Norv_DirectoryCollection";
    // The narrowest the pane gets.
    static constexpr int kMinWidth = 133;

    // Creates the window as a child of parent; throws std::runtime_error
    // "Can't create directory collection" when it is not made.  The pages
    // of the city's own directories are added on creation.
    DirectoryCollection(HWND parent, DirectoryCityContext* context);
    ~DirectoryCollection() override;

    // The search road (see above).  Throws std::runtime_error "Ошибка в
    // программе при составлении xml для описания поискового запроса" for a
    // description that is not well formed, the errors of normalisation
    // (CriterionTypeError, "Invalid spatial filter"), and std::runtime_error
    // "a search is running" for a search started while one runs; in each
    // case nothing has changed.  The pane and the criteria line are painted
    // before it returns.
    void Search(NorvCore::ICriteriaSet* criteria, const std::u16string& caption,
                const std::u16string& description);
    bool IsSearching() const { return busy_ != 0; }

    // ---- pages
    // Inserts the page by placement code and searches it with the current
    // criteria; std::runtime_error "duplicate page tag" changes nothing.
    void AddPage(std::shared_ptr<IDirectoryPage> page);
    // A plug-in directory (IDirectoryCustom) or page (ICustomPage with
    // IControlAppearance and IControlPlacement); std::runtime_error
    // "invalid page" for anything else.
    void AddDirectory(IUnknown* directory);
    // False when the page refuses (CanRemove); std::runtime_error "unknown
    // directory page" when the pane has none for the directory.
    bool RemoveDirectory(IUnknown* directory);
    // std::runtime_error "page does not exists" for a directory the pane
    // does not hold (also for the two below).
    void ActivateDirectory(IUnknown* directory);
    void SetDirectoryDisabled(IUnknown* directory, bool disabled);
    bool IsDirectoryDisabled(IUnknown* directory);
    // The active page's directory (not a new reference; null without
    // pages); lays the pane out first when no page is active.
    NorvCore::IDirectory* GetActiveDirectory();
    // std::runtime_error "page not found".
    NorvCore::IDirectory* GetDirectoryByTag(const std::u16string& tag);
    const std::vector<std::shared_ptr<PageView>>& GetPages() const { return pages_; }
    PageView* GetActivePage() const { return active_.get(); }

    // The animation of the pages' own tool bars (the option AnimationEnabled).
    void EnableToolbarAnimation(bool on);
    void SetToolbarsAnimation(bool on) { EnableToolbarAnimation(on); }
    bool GetToolbarsAnimation() const { return animation_; }

    // The width the pane needs at least: 133 or the widest page's.
    int GetMinWidth() const;

    // ---- the current search; the start state before the first search
    NorvCore::ICriteriaSet* GetCurrentCriteria() const { return criteria_; }
    const std::u16string& GetCurrentSearchCaption() const { return caption_; }
    const std::u16string& GetCurrentSearchDescription() const { return description_; }
    // Searches run since the window was made.
    uint32_t GetSearchCount() const { return searches_; }

    // ---- history
    SearchHistory& GetHistory() { return history_; }
    SearchHistoryEntry MakeHistoryEntry();
    // Shows a remembered search (no normalisation, no history step); pages
    // without a list in the entry are searched with its criteria once.
    void RestoreHistoryEntry(SearchHistoryEntry& entry);
    bool CanGoBack() const { return history_.CanGoBack(); }
    bool CanGoForward() const { return history_.CanGoForward(); }
    // Each does nothing where it cannot go (or while a search runs).
    void GoBack();
    void GoForward();
    void GoToEntry(size_t index);

    // The tool bar at the top of the pane (null when it could not be made).
    DirectoryToolBar* GetToolBar() const { return toolbar_.get(); }

    // ---- layout
    // Chooses the active page (when none is) and places the headers and
    // the active page's body; height of the tool bar above the pages (0 =
    // keep).
    void RecalcLayout(int toolbar_height = 0);
    // The tool tip at a point of the pane: a header's page caption and
    // description, or the page's own tip.
    std::optional<ToolInfo> GetToolInfo(POINT point);

    // ---- the object model: the pane as IDirectoryCollection and
    // ICustomPageCollection (one object, a new reference).
    NorvCore::IDirectoryCollectionPtr GetCOMObject();

    // ---- for the page views
    DirectoryCityContext* GetContext() const { return context_; }
    void BeginCapture(PageView* view);
    void EndCapture(PageView* view);
    PageView* GetCapturingPage() const { return capturing_.get(); }
    void ActivateView(PageView* view);
    // The height of " " in a font, measured once per layout.
    int MeasureTextHeight(HDC dc, HFONT font);

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    class BusyScope;
    int on_create();
    void on_paint();
    bool route_mouse(UINT msg, WPARAM wparam, LPARAM lparam);
    std::shared_ptr<PageView> find_page(IUnknown* directory) const;
    std::shared_ptr<PageView> shared_of(PageView* view) const;
    void hide_view(const std::shared_ptr<PageView>& view);
    void update_criteria_line();
    // The search itself (Search paints its outcome after it).
    void run_search(NorvCore::ICriteriaSet* criteria, const std::u16string& caption,
                    const std::u16string& description);
    void add_builtin(NorvCore::IDirectoryPtr directory);

    DirectoryCityContext* context_;
    int toolbar_height_ = 0;
    SearchHistory history_;
    std::vector<std::shared_ptr<PageView>> pages_;
    std::shared_ptr<PageView> active_;
    std::shared_ptr<PageView> capturing_;
    NorvCore::ICriteriaSetPtr criteria_;
    std::u16string caption_, description_;
    uint32_t searches_ = 0;
    int busy_ = 0;
    bool searching_ = false;
    bool animation_ = true;
    int filter_id_ = -1;
    int idle_id_ = -1;
    std::vector<std::pair<HFONT, int>> text_heights_;
    std::unique_ptr<DirectoryToolBar> toolbar_;
};

}  // namespace NorvDirectory
