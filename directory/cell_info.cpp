/*
 * Connects one directory cell to the custom controllers registered for it by id. Attaching and
 * detaching the view is announced to the controllers, their texts are joined into the cell's
 * content, and clicks, links, cursor changes and hit tests go from one to the next until one takes
 * them. Loops that call controllers run over a copy of the list, so a controller may add or remove
 * entries during a call. An exception thrown by one controller does not stop the others.
 */
#include "directory/cell_info.h"

#include <stdexcept>

#include "api/raster_objects.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_guard.h"

namespace NorvDirectory {

namespace {

// The pictures of a raster set, by name.
class RasterSetImageMap : public IImageMap {
public:
    explicit RasterSetImageMap(NorvCore::IRasterSet* set) : set_(set) {}
    std::shared_ptr<VLImage> Find(const std::u16string& name) const override {
        try {
            _bstr_t tag(name);
            NorvCore::IRasterPtr raster;
            // A failed call, a null raster and an exception all count as not found, so the search
            // can go on to the next set.
            if (FAILED(set_->get_Raster(tag.raw(), &raster)) || !raster) return nullptr;
            return std::const_pointer_cast<VLImage>(NorvUtil::RasterOfIRaster(raster));
        } catch (...) {
            return nullptr;
        }
    }

private:
    // Holds a reference, so the set lives as long as this map.
    NorvCore::IRasterSetPtr set_;
};

// Drops exceptions only; a failed HRESULT has to be tested inside fn if it matters.
template <class Fn>
void quietly(Fn&& fn) {
    try {
        fn();
    } catch (...) {
    }
}

std::u16string text_from(HRESULT hr, BSTR raw) {
    // The false argument attaches raw without copying, so the string is freed here even when hr is
    // a failure.
    _bstr_t holder(raw, false);
    return SUCCEEDED(hr) ? std::u16string(holder.view()) : std::u16string();
}

}  // namespace

IStdDirectoryCellInfoImplInternal* StdDirectoryCellInfoImpl::Create(NorvCore::IDataRow* record) {
    return create<IStdDirectoryCellInfoImplInternal>(record);
}

HRESULT StdDirectoryCellInfoImpl::get_Record(NorvCore::IDataRow** out) {
    if (!out) return E_POINTER;
    *out = record_;
    if (*out) (*out)->AddRef();
    return S_OK;
}

HRESULT StdDirectoryCellInfoImpl::Update() {
    return com_guarded([&]() -> HRESULT {
        if (!cell_) return S_FALSE;
        // The local pointer keeps the cell alive if Update leads to DetachFromView, which releases
        // cell_.
        NorvCore::IDirectoryHTMLViewCellPtr cell = cell_;
        return cell->Update();
    });
}

HRESULT StdDirectoryCellInfoImpl::GetHTMLParentElementID(BSTR element_id, BSTR* out) {
    return com_guarded([&]() -> HRESULT {
        if (!cell_) return E_FAIL;
        return cell_->GetParentElementID(element_id, out);
    });
}

// Expanded means that the cell's controller reports it can be collapsed. Without a cell or an
// expandable controller the answer is VARIANT_FALSE with S_FALSE.
HRESULT StdDirectoryCellInfoImpl::get_Expanded(VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = VARIANT_FALSE;
    return com_guarded([&]() -> HRESULT {
        NorvCore::IDirectoryViewCellPtr view(cell_.GetInterfacePtr());
        if (!view) return S_FALSE;
        NorvCore::IDirectoryViewCellControllerPtr controller;
        view->get_Controller(&controller);
        NorvCore::IDirectoryExpandableViewCellControllerPtr expandable(
            controller.GetInterfacePtr());
        if (!expandable) return S_FALSE;
        return expandable->get_CanCollapse(out);
    });
}

void StdDirectoryCellInfoImpl::AttachToView(NorvCore::IDirectoryHTMLViewCell* cell) {
    // Set before the announcement, so a controller that calls Update from OnAttachToView already
    // reaches the cell.
    cell_ = cell;
    auto controllers = controllers_;
    for (auto& entry : controllers) {
        auto& c = entry.second;
        quietly([&] { c->OnAttachToView(this); });
    }
}

void StdDirectoryCellInfoImpl::DetachFromView() {
    // Released before the announcement: Update called from OnDetachFromView returns S_FALSE.
    // RemoveController and Clear announce while cell_ is still set.
    cell_.Release();
    auto controllers = controllers_;
    for (auto& entry : controllers) {
        auto& c = entry.second;
        quietly([&] { c->OnDetachFromView(this); });
    }
}

std::shared_ptr<IImageMap> StdDirectoryCellInfoImpl::images_of(
    NorvCore::IStdDirectoryCellCustomController* c, NorvCore::CellAdditionalContentType kind) {
    try {
        NorvCore::IRasterSetPtr set;
        if (FAILED(c->GetImages(kind, this, &set)) || !set) return nullptr;
        return std::make_shared<RasterSetImageMap>(set);
    } catch (...) {
        return nullptr;
    }
}

void StdDirectoryCellInfoImpl::AddController(int32_t id,
                                             NorvCore::IStdDirectoryCellCustomController* c) {
    // Both checks come before any change, so a throw leaves the registered controllers as they
    // were.
    if (controllers_.count(id)) throw std::runtime_error("controller already exists");
    if (!c) throw std::invalid_argument("invalid controller");
    controllers_[id] = c;
    if (cell_) quietly([&] { c->OnAttachToView(this); });
    // Image sets are asked for once, here; a controller without a set gets no entry and is passed
    // over in image lookups.
    if (auto m = images_of(c, NorvCore::CellAdditionalContentTypeViewHTML)) view_images_[id] = m;
    if (auto m = images_of(c, NorvCore::CellAdditionalContentTypePrintHTML)) print_images_[id] = m;
}

void StdDirectoryCellInfoImpl::RemoveController(int32_t id) {
    auto it = controllers_.find(id);
    if (it == controllers_.end()) return;
    // Keeps the controller alive until the end of this method, past its removal from the map.
    NorvCore::IStdDirectoryCellCustomControllerPtr c = it->second;
    if (cell_) quietly([&] { c->OnDetachFromView(this); });
    view_images_.erase(id);
    print_images_.erase(id);
    // Erased by id, because the callback above may have changed the map and made the iterator
    // invalid.
    controllers_.erase(id);
}

void StdDirectoryCellInfoImpl::Clear() {
    if (cell_) {
        auto controllers = controllers_;
        for (auto& entry : controllers) {
            auto& c = entry.second;
            quietly([&] { c->OnDetachFromView(this); });
        }
        cell_.Release();
    }
    view_images_.clear();
    print_images_.clear();
    controllers_.clear();
    // The record goes too, so get_Record gives null afterwards.
    record_.Release();
}

std::shared_ptr<VLImage> StdDirectoryCellInfoImpl::GetViewImage(const std::u16string& name) {
    for (auto& entry : view_images_) {
        auto& m = entry.second;
        std::shared_ptr<VLImage> found;
        // found stays null if the lookup throws, and the next set is tried; the first hit wins.
        quietly([&] { found = m->Find(name); });
        if (found) return found;
    }
    return nullptr;
}

std::shared_ptr<VLImage> StdDirectoryCellInfoImpl::GetPrintImage(const std::u16string& name) {
    for (auto& entry : print_images_) {
        auto& m = entry.second;
        std::shared_ptr<VLImage> found;
        quietly([&] { found = m->Find(name); });
        if (found) return found;
    }
    return nullptr;
}

std::u16string StdDirectoryCellInfoImpl::MakeAdditionalContent(
    NorvCore::CellAdditionalContentType kind, NorvCore::IDataRow* record) {
    std::u16string out;
    auto controllers = controllers_;
    for (auto& entry : controllers) {
        auto& c = entry.second;
        std::u16string text;
        quietly([&] {
            BSTR raw = nullptr;
            HRESULT hr = c->MakeAdditionalContent(kind, this, record, &raw);
            text = text_from(hr, raw);
        });
        // Skipped so that a controller with nothing to say leaves no empty block or line.
        if (text.empty()) continue;
        switch (kind) {
            case NorvCore::CellAdditionalContentTypeViewHTML:
            case NorvCore::CellAdditionalContentTypePrintHTML:
            case NorvCore::CellAdditionalContentTypeClipboardHTML:
                out += u"<div>" + text + u"</div>";
                break;
            case NorvCore::CellAdditionalContentTypeClipboardRawText:
                // Texts A and B come out on separate lines, each ended by CR LF, the last one too.
                out += text + u"\r\n";
                break;
            default:
                break;
        }
    }
    return out;
}

template <class Ask>
bool StdDirectoryCellInfoImpl::first_taker(Ask&& ask) {
    auto controllers = controllers_;
    for (auto& entry : controllers) {
        auto& c = entry.second;
        VARIANT_BOOL done = VARIANT_FALSE;
        HRESULT hr = E_FAIL;
        try {
            hr = ask(c.GetInterfacePtr(), &done);
        } catch (...) {
            hr = E_FAIL;
        }
        // Only S_OK with done set counts as taken. S_FALSE, an error or an exception passes the
        // question on to the next controller.
        if (hr == S_OK && done != VARIANT_FALSE) return true;
    }
    return false;
}

bool StdDirectoryCellInfoImpl::OnSetCursor(const std::u16string& element_id) {
    _bstr_t id(element_id);
    return first_taker([&](NorvCore::IStdDirectoryCellCustomController* c, VARIANT_BOOL* done) {
        return c->OnSetCursor(this, id.raw(), done);
    });
}

bool StdDirectoryCellInfoImpl::OnLink(const std::u16string& link) {
    _bstr_t id(link);
    return first_taker([&](NorvCore::IStdDirectoryCellCustomController* c, VARIANT_BOOL* done) {
        return c->OnLink(this, id.raw(), done);
    });
}

bool StdDirectoryCellInfoImpl::OnClick(const std::u16string& element_id) {
    _bstr_t id(element_id);
    return first_taker([&](NorvCore::IStdDirectoryCellCustomController* c, VARIANT_BOOL* done) {
        return c->OnClick(this, id.raw(), done);
    });
}

void StdDirectoryCellInfoImpl::FillContextMenu(const std::u16string& element_id,
                                               NorvCore::IMenu* menu) {
    _bstr_t id(element_id);
    auto controllers = controllers_;
    for (auto& entry : controllers) {
        auto& c = entry.second;
        // Each controller may add items; unlike the click handlers this does not stop at the
        // first.
        quietly([&] { c->FillContextMenu(this, id.raw(), menu); });
    }
}

bool StdDirectoryCellInfoImpl::HitTest(const std::u16string& element_id,
                                       NorvCore::IHitTestFill* fill) {
    _bstr_t id(element_id);
    return first_taker([&](NorvCore::IStdDirectoryCellCustomController* c, VARIANT_BOOL* done) {
        return c->HitTest(this, id.raw(), fill, done);
    });
}

std::u16string StdDirectoryCellInfoImpl::MakeTitleContent(
    NorvCore::CellAdditionalContentType kind) {
    std::u16string out;
    auto controllers = controllers_;
    for (auto& entry : controllers) {
        auto& c = entry.second;
        quietly([&] {
            NorvCore::IStdDirectoryCellCustomTitlePtr title(c.GetInterfacePtr());
            // The title interface is optional; controllers without it add nothing. Titles are
            // joined without separators, and the cell's own record is passed.
            if (!title) return;
            BSTR raw = nullptr;
            HRESULT hr = title->MakeTitleContent(kind, this, record_, &raw);
            out += text_from(hr, raw);
        });
    }
    return out;
}

}  // namespace NorvDirectory
