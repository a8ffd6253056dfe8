/*
 * Runs each search over a stack of directory pages and turns the outcome into a layout of headers
 * with one open page body. Searches, restored history entries and page insertion hand result lists
 * to the pages, then clear active_ so that RecalcLayout chooses the open page again by priority.
 * The constructor has to set the start criteria before it makes the window, because WM_CREATE
 * already adds and searches the built-in pages. searching_ keeps searches, history steps and page
 * changes from nesting, while busy_ counts nested work of other kinds too. Painting and mouse
 * routing rely on the rectangles and shown states the last layout gave the views.
 */
#include "directory/directory_collection.h"

#include <algorithm>
#include <stdexcept>

#include "directory/criteria_normalise.h"
#include "directory/criteria_set.h"
#include "directory/criteria_view.h"
#include "directory/custom_page.h"
#include "directory/directory_com_object.h"
#include "directory/directory_switch.h"
#include "directory/directory_toolbar.h"
#include "directory/page_view.h"
#include "directory/query_description.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "ui/commands/placement_code.h"
#include "util/resource_string.h"

namespace NorvDirectory {

namespace {

// The one ordering of placement codes here: AddPage uses it to insert and RecalcLayout to stack
// the headers, so pages_ and the screen agree.
bool code_less(const std::u16string& a, const std::u16string& b) {
    return NorvUtil::PlacementCodeLess::less(a.c_str(), a.size(), b.c_str(), b.size());
}

// COM promises the same pointer for IUnknown on each query of one object, while its other
// interfaces may have different addresses. Two interface pointers are therefore compared through
// this. The result is null for a null or failing object and carries no reference, so it is good
// for comparing, not for keeping.
IUnknown* identity_of(IUnknown* object) {
    if (!object) return nullptr;
    IUnknown* id = nullptr;
    if (FAILED(object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&id))) || !id)
        return nullptr;
    id->Release();  // the object keeps its identity while it lives
    return id;
}

}  // namespace

// The busy indicator of the window while the pane works; uses nest.
class DirectoryCollection::BusyScope {
public:
    // Only the outermost scope reaches the context. A search that lays out the pane takes busy_
    // through 1, 2, 1, 0 and causes one BeginBusy and one EndBusy. IsSearching reads the same
    // counter, so it is also true during a plain layout or paint.
    explicit BusyScope(DirectoryCollection& pane) : pane_(pane) {
        if (pane_.busy_++ == 0 && pane_.context_) pane_.context_->BeginBusy();
    }
    ~BusyScope() {
        if (--pane_.busy_ == 0 && pane_.context_) pane_.context_->EndBusy();
    }
    // A copy would lower busy_ a second time without having raised it.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    DirectoryCollection& pane_;
};

DirectoryCollection::DirectoryCollection(HWND parent, DirectoryCityContext* context)
    : context_(context) {
    // The start state: no query yet, each directory lists its first page.
    NorvCore::ICriteriaSetPtr initial = NorvUtil::CreateCriteriaSet();
    _variant_t yes(true);
    initial->put_Criterion(_bstr_t(NorvUtil::CriterionKey::initial).raw(), yes);
    // Must be in place before CreateWindowImpl below: WM_CREATE arrives inside that call, and
    // on_create adds pages that AddPage searches with criteria_ at once.
    criteria_ = NorvUtil::CloneCriteriaSet(initial, true);
    caption_ = unicore::load_resource_string(342);
    description_ = unicore::load_resource_string(343);
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    // The window starts with an empty rectangle, and WM_SIZE brings the real layout later. A throw
    // here leaves the constructor, so the destructor does not run; that is why the message loop
    // gets its handlers, which hold this, only afterwards.
    if (!CreateWindowImpl(cls, 0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, parent,
                          RECT{0, 0, 0, 0}))
        throw std::runtime_error("Can't create directory collection");
    if (message_pump* loop = context_ ? context_->GetMessageLoop() : nullptr)
        filter_id_ = loop->add_filter([this](MSG& msg) {
            for (const auto& view : pages_) view->PreTranslateMessage(msg);
            return false;
        });
    // The tool bar's states follow the cards (a card opened by a click
    // changes what collapse all can do).
    if (message_pump* loop = context_ ? context_->GetMessageLoop() : nullptr)
        idle_id_ = loop->add_idle_handler([this](long count) {
            // Calls with a higher count are passed over, so a long idle spell does not update the
            // tool bar again and again.
            if (count == 0 && toolbar_) toolbar_->Update();
            return false;
        });
}

DirectoryCollection::~DirectoryCollection() {
    // The loop's handlers capture this and walk pages_ and toolbar_, so they are removed before
    // either goes. An id of -1 means the handler was not registered.
    if (message_pump* loop = context_ ? context_->GetMessageLoop() : nullptr) {
        if (filter_id_ >= 0) loop->remove_filter(filter_id_);
        if (idle_id_ >= 0) loop->remove_idle_handler(idle_id_);
    }
    DetachWrapper();
    capturing_.reset();
    active_.reset();
    // The page windows are children of the pane: they go before it, and
    // the tool bar after them (its rows stand for the pages).
    pages_.clear();
    toolbar_.reset();
}

int DirectoryCollection::on_create() {
    try {
        // Made before the built-in pages, because AddPage gives the tool bar a row for each page
        // only when toolbar_ exists.
        toolbar_ = std::make_unique<DirectoryToolBar>(this);
    } catch (const std::exception&) {
        // The pane works without its tool bar.
        toolbar_.reset();
    }
    if (!context_) return 0;
    if (context_->HasRouterData()) add_builtin(context_->CreateDirectoryTransport());
    // The order of these two calls does not fix the order on screen, since AddPage inserts by
    // placement code. The result stays 0 whatever happens to the pages; -1 from WM_CREATE would
    // make Windows destroy the new window.
    add_builtin(context_->CreateDirectoryOrg());
    return 0;
}

void DirectoryCollection::add_builtin(NorvCore::IDirectoryPtr directory) {
    if (!directory) return;
    try {
        AddPage(std::make_shared<DirectoryPageDirectoryInt>(context_, directory));
    } catch (const std::exception&) {
        // A directory that cannot be a page is left out.
    }
}

// ---- the search road -------------------------------------------------------------------

void DirectoryCollection::Search(NorvCore::ICriteriaSet* criteria, const std::u16string& caption,
                                 const std::u16string& description) {
    // An exception from here passes straight to the caller, so a refused search does not reach the
    // painting below.
    run_search(criteria, caption, description);
    // The cards and the criteria line are painted now, before whatever else
    // the search left to paint: the map redraws its marks of the found
    // organisations, which on a big city takes far longer than the cards.
    // Not while a window they lie in has yet to paint: it would paint over
    // them afterwards.
    auto paint_now = [](HWND hwnd, UINT flags) {
        // Walks up through the parents and gives up as soon as one has a pending update region. In
        // that case the window is left to its ordinary WM_PAINT.
        if (!hwnd || !IsWindowVisible(hwnd)) return;
        for (HWND up = GetParent(hwnd); up; up = GetParent(up))
            if (GetUpdateRect(up, nullptr, FALSE)) return;
        RedrawWindow(hwnd, nullptr, nullptr, flags);
    };
    // The page windows are children of the pane, so they have to be included for the cards to
    // appear now.
    paint_now(GetSafeHwnd(), RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (NorvCriteriaView* line = context_ ? context_->GetCriteriaView() : nullptr)
        paint_now(line->GetSafeHwnd(), RDW_UPDATENOW);
}

void DirectoryCollection::run_search(NorvCore::ICriteriaSet* criteria,
                                     const std::u16string& caption,
                                     const std::u16string& description) {
    // Page code called during a search could come back here; the flag turns such a nested call
    // into an error before any state is touched.
    if (searching_) throw std::runtime_error("a search is running");
    if (!IsWellFormedXml(description))
        throw std::runtime_error(
            "Ошибка в программе при составлении xml для описания поискового запроса");
    BusyScope busy(*this);
    searching_ = true;
    // Declared after the flag is raised, so it lowers the flag on a normal return and on an
    // exception alike. It is destroyed before busy, so the flag is already down when EndBusy may
    // be called.
    struct reset {
        bool& flag;
        ~reset() { flag = false; }
    } guard{searching_};
    // Everything that can refuse the search runs before anything changes.
    NorvCore::ICriteriaSetPtr working = NorvUtil::CloneCriteriaSet(criteria, false);
    NormaliseCriteria(working, context_ ? context_->GetBaseFile() : nullptr);
    // The working copy is the pane's alone: locked, it is the locked copy.
    NorvUtil::LockCriteriaSet(working);
    NorvCore::ICriteriaSetPtr locked = working;
    // Away from the live end the search on show is already an entry, so only the later ones are
    // dropped: with A, B, C and B on show, C goes. At the live end the outgoing state exists only
    // in the members, so it must be stored before criteria_, caption_ and description_ are
    // replaced below.
    if (!history_.IsAtLiveEnd())
        history_.TruncateAfterCurrent();
    else
        history_.Push(MakeHistoryEntry());
    criteria_ = locked;
    // No page sees its results before every page has searched.
    std::vector<std::shared_ptr<PageView>> pages = pages_;
    // results[i] belongs to pages[i]. Both loops use the local copy of the list, which keeps the
    // indexes matched and the views alive while page code runs.
    std::vector<std::shared_ptr<DirectoryResultList>> results;
    results.reserve(pages.size());
    for (const auto& view : pages) results.push_back(view->GetPage().Search(criteria_));
    for (size_t i = 0; i < pages.size(); ++i) pages[i]->GetPage().SetResults(results[i]);
    caption_ = caption;
    description_ = description;
    ++searches_;
    // Comes after caption_ and description_ are set, because the line reads the current search
    // when it updates.
    update_criteria_line();
    // Drops the old choice, as otherwise RecalcLayout would sort that page first whatever the new
    // results did to the priorities.
    active_.reset();
    RecalcLayout(0);
    // The headers' counts changed.
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

void DirectoryCollection::update_criteria_line() {
    if (context_)
        if (NorvCriteriaView* line = context_->GetCriteriaView()) line->Update();
}

// ---- history -------------------------------------------------------------------------------

SearchHistoryEntry DirectoryCollection::MakeHistoryEntry() {
    // The lists are shared with the pages and filed under the page tag, not the position, so an
    // entry still fits after pages have been added or removed. A page with no list gets no key,
    // which makes RestoreHistoryEntry search it.
    SearchHistoryEntry entry;
    entry.criteria = criteria_;
    entry.caption = caption_;
    entry.description = description_;
    for (const auto& view : pages_)
        if (auto list = view->GetPage().GetResults())
            entry.results[view->GetPage().GetTag()] = list;
    return entry;
}

void DirectoryCollection::RestoreHistoryEntry(SearchHistoryEntry& entry) {
    // Returns without a word, unlike run_search. GoBack, GoForward and GoToEntry therefore test
    // searching_ themselves first, or the history position would move while the pane still showed
    // the old search.
    if (searching_) return;
    BusyScope busy(*this);
    searching_ = true;
    struct reset {
        bool& flag;
        ~reset() { flag = false; }
    } guard{searching_};
    criteria_ = entry.criteria;
    caption_ = entry.caption;
    description_ = entry.description;
    std::vector<std::shared_ptr<PageView>> pages = pages_;
    for (const auto& view : pages) {
        IDirectoryPage& page = view->GetPage();
        const std::u16string tag = page.GetTag();
        std::shared_ptr<DirectoryResultList> list;
        auto it = entry.results.find(tag);
        if (it != entry.results.end()) {
            list = it->second;
        } else {
            // Reached for a page that had no list when the entry was made, for instance one added
            // later. The list is stored in the entry so the next visit reuses it; a null list is
            // not stored, so that page is asked again.
            list = page.Search(entry.criteria);
            if (list) entry.results[tag] = list;
        }
        page.SetResults(list);
    }
    active_.reset();
    RecalcLayout(0);
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
    // The rubric layer of the map follows the rubric of the search shown.
    try {
        if (entry.criteria) {
            NorvCore::IDirectoryCriteriaHelperPtr helper =
                NorvUtil::CreateDirectoryCriteriaHelper(entry.criteria);
            _variant_t rubric;
            // Compared with S_OK itself, so another success code such as S_FALSE also leaves the
            // map's layer alone.
            if (helper->get_Criterion(_bstr_t(NorvUtil::CriterionKey::rubric_idx).raw(), &rubric) ==
                    S_OK &&
                context_) {
                _variant_t as_unsigned;
                uint32_t id = 0;
                // A signed value is taken bit for bit, so -1 becomes 4294967295, where a
                // conversion to VT_UINT would fail as out of range. Other types are converted, and
                // if that fails id stays 0 and ShowRubricLayer is called with 0.
                if (rubric.vt == VT_INT || rubric.vt == VT_I4)
                    id = static_cast<uint32_t>(rubric.intVal);
                else if (SUCCEEDED(VariantChangeType(&as_unsigned, &rubric, 0, VT_UINT)))
                    id = as_unsigned.uintVal;
                context_->ShowRubricLayer(id);
            }
        }
    } catch (const std::exception&) {
        // The map keeps its layers.
    }
    update_criteria_line();
}

void DirectoryCollection::GoBack() {
    if (!history_.CanGoBack() || searching_) return;
    // The live search is not in the history yet. Without adding it before stepping away, GoForward
    // could not return to it.
    if (history_.IsAtLiveEnd()) history_.Append(MakeHistoryEntry());
    history_.SetPosition(history_.GetPosition() - 1);
    RestoreHistoryEntry(history_.GetEntry(history_.GetPosition()));
}

void DirectoryCollection::GoForward() {
    if (!history_.CanGoForward() || searching_) return;
    history_.SetPosition(history_.GetPosition() + 1);
    RestoreHistoryEntry(history_.GetEntry(history_.GetPosition()));
}

void DirectoryCollection::GoToEntry(size_t index) {
    if (searching_) return;
    // At the live end one more index is valid, standing for the live search itself. With 3 entries
    // stored, 0 to 3 are accepted, and 3 is the entry the Append below creates.
    const size_t count = history_.GetCount() + (history_.IsAtLiveEnd() ? 1 : 0);
    if (index >= count) return;
    if (history_.IsAtLiveEnd()) history_.Append(MakeHistoryEntry());
    history_.SetPosition(index);
    RestoreHistoryEntry(history_.GetEntry(index));
}

// ---- pages -------------------------------------------------------------------------------

void DirectoryCollection::AddPage(std::shared_ptr<IDirectoryPage> page) {
    if (!page) throw std::runtime_error("invalid page");
    if (searching_) throw std::runtime_error("a search is running");
    const std::u16string tag = page->GetTag(), code = page->GetPlacementCode();
    // pages_.size() doubles as "no place found yet", so only the first page with a greater code
    // sets at, while the loop still runs on to check every tag. A page with an equal code goes
    // behind its equals: for codes a, b, b, c a new b lands at index 3.
    size_t at = pages_.size();
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i]->GetPage().GetTag() == tag) throw std::runtime_error("duplicate page tag");
        if (at == pages_.size() && code_less(code, pages_[i]->GetPage().GetPlacementCode())) at = i;
    }
    auto view = std::make_shared<PageView>(this, page);
    // Hands the page the current setting, since EnableToolbarAnimation reaches only the pages
    // present when it is called.
    view->EnableToolbarAnimation(animation_);
    pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(at), view);
    if (toolbar_) {
        try {
            toolbar_->GetDirectoriesFiller().AddPage(static_cast<int>(at), *page);
        } catch (const std::exception&) {
            // The page is in the pane without a row in the drop-down.
        }
    }
    if (auto results = page->Search(criteria_)) page->SetResults(results);
    // The newcomer may have a better priority than the active page, so the choice is made again.
    active_.reset();
    RecalcLayout(0);
}

void DirectoryCollection::AddDirectory(IUnknown* directory) {
    // Tested first, so an object that offers both interfaces is taken as a directory. The smart
    // pointer is null when the interface is not supported.
    NorvCore::IDirectoryCustomPtr custom(directory);
    if (custom) {
        AddPage(std::make_shared<DirectoryPageDirectoryExt>(context_, directory));
        return;
    }
    // Plug-ins' own pages are shown by their own page kind.
    NorvCore::ICustomPagePtr own(directory);
    if (!own) throw std::runtime_error("invalid page");
    AddPage(std::make_shared<DirectoryPageCOMCustom>(context_, directory));
}

std::shared_ptr<PageView> DirectoryCollection::find_page(IUnknown* directory) const {
    // Null for a null directory as well as for one not held here; the callers turn both into their
    // exception. A page without a directory has a null identity and so can't match.
    IUnknown* id = identity_of(directory);
    if (!id) return nullptr;
    for (const auto& view : pages_) {
        NorvCore::IDirectoryPtr d = view->GetPage().GetDirectory();
        if (identity_of(d) == id) return view;
    }
    return nullptr;
}

// Turns the bare pointer a view passes about itself into a shared one. Null means the view is no
// longer among the pages.
std::shared_ptr<PageView> DirectoryCollection::shared_of(PageView* view) const {
    for (const auto& v : pages_)
        if (v.get() == view) return v;
    return nullptr;
}

bool DirectoryCollection::RemoveDirectory(IUnknown* directory) {
    std::shared_ptr<PageView> view = find_page(directory);
    if (!view) throw std::runtime_error("unknown directory page");
    if (!view->GetPage().CanRemove()) return false;
    if (searching_) throw std::runtime_error("a search is running");
    // Worked out before the view is erased and hidden, since both wipe out what it asks about. The
    // local view pointer keeps the page alive through the clean-up below.
    const bool relayout = view->IsShown() || view == active_;
    pages_.erase(std::find(pages_.begin(), pages_.end(), view));
    if (toolbar_) toolbar_->GetDirectoriesFiller().RemoveDirectory(directory);
    if (view == active_) active_.reset();
    hide_view(view);
    if (relayout) RecalcLayout(0);
    return true;
}

void DirectoryCollection::ActivateDirectory(IUnknown* directory) {
    std::shared_ptr<PageView> view = find_page(directory);
    if (!view) throw std::runtime_error("page does not exists");
    if (view == active_) return;
    // Being active puts the page first in RecalcLayout, but only among the enabled ones. For a
    // disabled page the layout picks another in its place.
    active_ = view;
    RecalcLayout(0);
    // The layout finds active_ already set and reports a change only if some rectangle moved, so
    // the repaint is asked for here as well.
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

void DirectoryCollection::SetDirectoryDisabled(IUnknown* directory, bool disabled) {
    std::shared_ptr<PageView> view = find_page(directory);
    if (!view) throw std::runtime_error("page does not exists");
    view->SetDisabled(disabled);
    RecalcLayout(0);
}

bool DirectoryCollection::IsDirectoryDisabled(IUnknown* directory) {
    std::shared_ptr<PageView> view = find_page(directory);
    if (!view) throw std::runtime_error("page does not exists");
    return view->IsDisabled();
}

NorvCore::IDirectory* DirectoryCollection::GetActiveDirectory() {
    // Even a pane with no size gets an active page this way, because RecalcLayout chooses it
    // before it looks at the space. It stays null when there are no pages or all are disabled.
    if (!active_) RecalcLayout(0);
    if (!active_) return nullptr;
    return active_->GetPage().GetDirectory();  // the page keeps its directory
}

NorvCore::IDirectory* DirectoryCollection::GetDirectoryByTag(const std::u16string& tag) {
    for (const auto& view : pages_)
        if (view->GetPage().GetTag() == tag) return view->GetPage().GetDirectory();
    throw std::runtime_error("page not found");
}

void DirectoryCollection::EnableToolbarAnimation(bool on) {
    animation_ = on;
    for (const auto& view : pages_) view->EnableToolbarAnimation(on);
}

int DirectoryCollection::GetMinWidth() const {
    // The pane's window has no frame: its width is the pages'.
    int width = kMinWidth;
    for (const auto& view : pages_) width = std::max(width, view->GetPage().GetMinWidth());
    return width;
}

// ---- layout and painting ---------------------------------------------------------------

void DirectoryCollection::hide_view(const std::shared_ptr<PageView>& view) {
    // Capture ends first, because route_mouse offers messages to the capturing view without
    // checking that it is shown.
    if (capturing_ == view) EndCapture(view.get());
    view->Hide();
}

int DirectoryCollection::MeasureTextHeight(HDC dc, HFONT font) {
    // A short list searched in order. RecalcLayout empties it, so a height lasts until the next
    // layout.
    for (const auto& [f, h] : text_heights_)
        if (f == font) return h;
    // With a null font the measurement uses whatever font the dc holds. The previous font is put
    // back before returning, as the dc belongs to the caller.
    HGDIOBJ old = font && dc ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    if (dc) GetTextExtentPoint32W(dc, u" ", 1, &size);
    if (old) SelectObject(dc, old);
    text_heights_.emplace_back(font, size.cy);
    return size.cy;
}

void DirectoryCollection::RecalcLayout(int toolbar_height) {
    BusyScope busy(*this);
    text_heights_.clear();  // the theme's fonts may have changed
    if (toolbar_height != 0) toolbar_height_ = toolbar_height;
    HWND hwnd = GetSafeHwnd();
    if (pages_.empty()) {
        if (active_) {
            active_.reset();
            if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
        }
        if (toolbar_) toolbar_->Update();
        return;
    }
    bool changed = false;
    std::vector<std::shared_ptr<PageView>> candidates;
    for (const auto& view : pages_) {
        if (view->IsDisabled()) {
            if (view->IsShown()) {
                hide_view(view);
                changed = true;
            }
        } else {
            candidates.push_back(view);
        }
    }
    // Active page first, then rising GetPriority values, so a lower number wins. Equal priorities
    // keep their placement order from pages_ because the sort is stable.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [this](const std::shared_ptr<PageView>& a, const std::shared_ptr<PageView>& b) {
            const bool a_active = a == active_, b_active = b == active_;
            if (a_active != b_active) return a_active;
            return a->GetPriority() < b->GetPriority();
        });
    if (candidates.empty()) {
        // Every page is disabled, so none can stay active.
        if (active_) active_.reset(), changed = true;
    } else if (candidates.front() != active_) {
        active_ = candidates.front();
        changed = true;
    }
    RECT client{0, 0, 0, 0};
    if (hwnd) GetClientRect(hwnd, &client);
    // A window without a size is left as it is; adding the tool bar's height would make the space
    // negative.
    if (!(client.left == 0 && client.top == 0 && client.right == 0 && client.bottom == 0))
        client.top += toolbar_height_;
    // One half is set aside for the active page's body and the headers compete for the other. A
    // client height of 600 with a tool bar of 30 leaves 570, so half and room are both 285.
    int half = (client.bottom - client.top) / 2;
    int room = client.bottom - client.top - half;
    std::vector<std::pair<std::shared_ptr<PageView>, int>> placed;
    HDC dc = hwnd ? GetDC(hwnd) : nullptr;
    size_t fit = 0;
    for (; fit < candidates.size(); ++fit) {
        int h = candidates[fit]->GetHeaderHeight(dc, client.right - client.left);
        // The first header that does not fit ends the loop, even if a later one is lower, so a
        // page never displaces one of better priority. A header exactly as high as room counts as
        // not fitting.
        if (h >= room) break;
        placed.emplace_back(candidates[fit], h);
        room -= h;
    }
    if (dc) ReleaseDC(hwnd, dc);
    // Space the headers did not use goes to the body. Three headers of 20 leave 225 of the 285, so
    // half becomes 510, and 60 + 510 fills the 570 exactly.
    half += room;
    for (size_t i = fit; i < candidates.size(); ++i)
        if (candidates[i]->IsShown()) {
            hide_view(candidates[i]);
            changed = true;
        }
    // Priority decided which pages fit; from here on placement code decides where they stand.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        return code_less(a.first->GetPage().GetPlacementCode(),
                         b.first->GetPage().GetPlacementCode());
    });
    int y = client.top;
    for (const auto& [view, h] : placed) {
        RECT header{client.left, y, client.right, y + h};
        // The body lies directly under its own header and pushes the later ones down. In the
        // example, with the second page active, headers start at 30 and 50, the body runs from 70
        // to 580 and the third header ends at 600.
        const int extra = view == active_ ? half : 0;
        const RECT before = view->GetPageRect();
        const bool was_shown = view->IsShown();
        view->Place(header, extra);
        const RECT after = view->GetPageRect();
        if (!was_shown || !EqualRect(&before, &after)) changed = true;
        y = header.bottom + extra;
    }
    if (changed && hwnd) InvalidateRect(hwnd, nullptr, TRUE);
    // Comes last so that the tool bar sees the final active page and shown states.
    if (toolbar_) toolbar_->Update();
}

void DirectoryCollection::on_paint() {
    BusyScope busy(*this);
    HWND hwnd = GetSafeHwnd();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    int bottom = 0;
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    for (const auto& view : pages_) {
        // Called for hidden views too, before the test below.
        view->PaintHeader(dc);
        if (!view->IsShown()) continue;
        const RECT page = view->GetPageRect();
        bottom = std::max<int>(bottom, page.bottom);
        // A page without a window (none made, or its plug-in failed) leaves
        // its body to the pane.
        RECT body{page.left, view->GetHeaderRect().bottom, page.right, page.bottom};
        if (!view->GetPage().GetWindow() && body.bottom > body.top) FillRect(dc, &body, white);
    }
    // Below the pages (a pane without pages, or one too low for them).
    RECT client;
    GetClientRect(hwnd, &client);
    // Starts under the tool bar or under the lowest page, whichever is lower down, so neither is
    // painted over.
    RECT rest{client.left, std::max<int>(client.top + toolbar_height_, bottom), client.right,
              client.bottom};
    if (rest.bottom > rest.top) FillRect(dc, &rest, white);
    DeleteObject(white);
    EndPaint(hwnd, &ps);
}

std::optional<ToolInfo> DirectoryCollection::GetToolInfo(POINT point) {
    // Points are in the pane's client coordinates, and those over the tool bar get no tip from the
    // pages.
    if (point.y < toolbar_height_) return std::nullopt;
    for (const auto& view : pages_) {
        if (!view->IsShown()) continue;
        const RECT header = view->GetHeaderRect();
        // Tested before the page rectangle, which contains the header as well. PtInRect leaves out
        // the right and bottom edges, so a point on the border of two headers belongs to the lower
        // one.
        if (PtInRect(&header, point)) {
            ToolInfo tip;
            tip.title = view->GetPage().GetCaption();
            tip.text = view->GetPage().GetDescription();
            tip.rect = header;
            return tip;
        }
        const RECT whole = view->GetPageRect();
        if (PtInRect(&whole, point)) {
            HWND window = view->GetPage().GetWindow();
            if (!window) return std::nullopt;
            // The page works in its own window's coordinates, so the point is mapped there and the
            // tip's rectangle is mapped back.
            POINT inner = point;
            MapWindowPoints(GetSafeHwnd(), window, &inner, 1);
            std::optional<ToolInfo> tip = view->GetPage().GetToolTipInfo(inner);
            if (tip) {
                POINT corners[2] = {{tip->rect.left, tip->rect.top},
                                    {tip->rect.right, tip->rect.bottom}};
                MapWindowPoints(window, GetSafeHwnd(), corners, 2);
                RECT body{header.left, header.bottom, whole.right, whole.bottom};
                RECT mapped{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
                // Clips the tip to the page's body, so a partly scrolled item does not claim the
                // header. An item from 60 to 120 over a body starting at 70 is cut to 70 to 120.
                IntersectRect(&tip->rect, &mapped, &body);
            }
            return tip;
        }
    }
    return std::nullopt;
}

// ---- the mouse -------------------------------------------------------------------------------

void DirectoryCollection::BeginCapture(PageView* view) {
    capturing_ = shared_of(view);
    if (GetSafeHwnd()) SetCapture(GetSafeHwnd());
}

void DirectoryCollection::EndCapture(PageView* view) {
    // Only the view that holds the capture can end it; a late call from another changes nothing.
    if (capturing_.get() != view) return;
    capturing_.reset();
    // Asks who has the mouse first, so a capture already taken by another window is not released.
    if (GetSafeHwnd() && GetCapture() == GetSafeHwnd()) ReleaseCapture();
}

void DirectoryCollection::ActivateView(PageView* view) {
    std::shared_ptr<PageView> shared = shared_of(view);
    if (!shared || shared == active_) return;
    active_ = shared;
    RecalcLayout(0);
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

bool DirectoryCollection::route_mouse(UINT msg, WPARAM wparam, LPARAM lparam) {
    // Handlers may end the capture or remove pages while they run. This pointer and the copied
    // list below keep each view alive until the loop is done.
    std::shared_ptr<PageView> capturing = capturing_;
    if (capturing && capturing->OnMouseMessage(msg, wparam, lparam)) return true;
    std::vector<std::shared_ptr<PageView>> pages = pages_;
    for (const auto& view : pages) {
        // The capturing view has already turned the message down, so it is not asked twice.
        if (view == capturing || !view->IsShown()) continue;
        if (view->OnMouseMessage(msg, wparam, lparam)) return true;
    }
    return false;
}

LRESULT DirectoryCollection::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
    switch (msg) {
        case WM_CREATE:
            return on_create();
        case WM_SIZE: {
            RECT client;
            GetClientRect(GetSafeHwnd(), &client);
            // The tool bar is placed first because its height can depend on the width and fixes
            // where the pages start. The height is stored directly, as RecalcLayout would read a 0
            // argument as "keep the old one".
            if (toolbar_) {
                toolbar_->Place(client.right - client.left);
                toolbar_height_ = toolbar_->GetHeight();
            }
            RecalcLayout(0);
            return 0;
        }
        case WM_PAINT:
            on_paint();
            return 0;
        case WM_ERASEBKGND:
            // Claims the background is erased. on_paint fills the uncovered areas itself, which
            // avoids a flash before each repaint.
            return 1;
        case WM_CAPTURECHANGED:
            // When the pane itself is the window gaining the mouse, the capturing view is kept; a
            // loss to any other window drops it.
            if (reinterpret_cast<HWND>(lparam) != GetSafeHwnd()) capturing_.reset();
            handled = false;
            return 0;
        default:
            // Reached for every message not named above, not just mouse ones, so the views decide
            // what concerns them. What they turn down is marked as not handled.
            if (route_mouse(msg, wparam, lparam)) return 0;
            handled = false;
            return 0;
    }
}

NorvCore::IDirectoryCollectionPtr DirectoryCollection::GetCOMObject() {
    IUnknown* object = GetWrapper([this] { return CreateDirectoryCOMObject(this); });
    NorvCore::IDirectoryCollectionPtr result(object);
    // result holds its own reference by now, so the one that came with the wrapper is given back.
    if (object) object->Release();
    return result;
}

}  // namespace NorvDirectory
