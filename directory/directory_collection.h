// DirectoryCollection: the directory pane of a city window, a child window
// that runs every search over its pages and keeps the current search (its
// criteria as a locked set, its caption and its query description).
//
// This is the pane's first form: a pane without pages.  A search is checked
// and kept, and the criteria line shows it; the directories (organisations,
// transport, plug-ins) come into it as pages when they are built.
#pragma once

#include <cstdint>
#include <string>

#include "api/criteria.h"
#include "directory/directory_context.h"
#include "ui/banners/window_impl.h"

namespace NorvDirectory {

class DirectoryCollection : public NorvUI::PaintedWindowImpl {
public:
    static constexpr const char16_t* kClassName = u"Norv_DirectoryCollection";
    // The narrowest the pane gets.
    static constexpr int kMinWidth = 133;

    // Creates the window as a child of parent; throws std::runtime_error
    // "Can't create directory collection" when it is not made.
    DirectoryCollection(HWND parent, DirectoryCityContext* context);
    ~DirectoryCollection() override;

    // Runs a search: the description must be well-formed XML (else
    // std::runtime_error "Ошибка в программе при составлении xml для
    // описания поискового запроса", nothing changed); the criteria are kept
    // as a locked copy with the caption and description, and the criteria
    // line shows them.
    void Search(NorvCore::ICriteriaSet* criteria, const std::u16string& caption,
                const std::u16string& description);

    // Pages: a page by its tag (std::runtime_error "page not found"), page
    // activation (std::runtime_error "page does not exists" for a directory
    // the pane does not hold) and the active page's directory (null).
    IUnknown* GetDirectoryByTag(const std::u16string& tag);
    void ActivateDirectory(IUnknown* directory);
    IUnknown* GetActiveDirectory() const { return nullptr; }
    // The animation of the pages' own tool bars (the option AnimationEnabled).
    void SetToolbarsAnimation(bool on) { animation_ = on; }
    bool GetToolbarsAnimation() const { return animation_; }

    // The width the pane needs at least, window frame included.
    int GetMinWidth() const;

    // The current search; the start state before the first search.
    NorvCore::ICriteriaSet* GetCurrentCriteria() const { return criteria_; }
    const std::u16string& GetCurrentSearchCaption() const { return caption_; }
    const std::u16string& GetCurrentSearchDescription() const { return description_; }
    // Searches run since the window was made.
    uint32_t GetSearchCount() const { return searches_; }

protected:
    void OnPaint(HDC dc, const RECT& dirty) override;

private:
    DirectoryCityContext* context_;
    NorvCore::ICriteriaSetPtr criteria_;
    std::u16string caption_, description_;
    uint32_t searches_ = 0;
    bool animation_ = true;
};

}  // namespace NorvDirectory
