#include "directory/directory_collection.h"

#include <stdexcept>

#include "directory/criteria_set.h"
#include "directory/criteria_view.h"
#include "directory/query_description.h"
#include "platform/com/variant_t.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "util/resource_string.h"

namespace NorvDirectory {

DirectoryCollection::DirectoryCollection(HWND parent, DirectoryCityContext* context)
    : context_(context) {
    // The start state: no query yet, each directory lists its first page.
    NorvCore::ICriteriaSetPtr initial = NorvUtil::CreateCriteriaSet();
    _variant_t yes(true);
    initial->put_Criterion(_bstr_t(u"norv_initial").raw(), yes);
    criteria_ = NorvUtil::CloneCriteriaSet(initial, true);
    caption_ = unicore::load_resource_string(342);
    description_ = unicore::load_resource_string(343);
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    if (!CreateWindowImpl(cls, 0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, parent,
                          RECT{0, 0, 0, 0}))
        throw std::runtime_error("Can't create directory collection");
}

DirectoryCollection::~DirectoryCollection() = default;

void DirectoryCollection::Search(NorvCore::ICriteriaSet* criteria, const std::u16string& caption,
                                 const std::u16string& description) {
    if (!IsWellFormedXml(description))
        throw std::runtime_error(
            "Ошибка в программе при составлении xml для описания поискового запроса");
    NorvCore::ICriteriaSetPtr working = NorvUtil::CloneCriteriaSet(criteria, false);
    criteria_ = NorvUtil::CloneCriteriaSet(working, true);
    caption_ = caption;
    description_ = description;
    ++searches_;
    if (context_)
        if (NorvCriteriaView* line = context_->GetCriteriaView()) line->Update();
    if (GetSafeHwnd()) InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

IUnknown* DirectoryCollection::GetDirectoryByTag(const std::u16string&) {
    throw std::runtime_error("page not found");
}

void DirectoryCollection::ActivateDirectory(IUnknown*) {
    throw std::runtime_error("page does not exists");
}

int DirectoryCollection::GetMinWidth() const {
    // The pane has no frame of its own: its window adds nothing.
    return kMinWidth;
}

void DirectoryCollection::OnPaint(HDC dc, const RECT& dirty) {
    // Pages paint their headers and own windows; the pane without pages
    // shows its background.
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &dirty, white);
    DeleteObject(white);
}

}  // namespace NorvDirectory
