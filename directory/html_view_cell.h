// The standard view cell of the result grid: a card written in HTML.  The
// cell asks its controller (IDirectoryHTMLViewCellController) for the
// card's HTML and named pictures, loads the HTML inside the window's page
// frame (HTMLParamContext), measures it at the grid's width, draws it,
// finds the element under the mouse and turns a click on a link into the
// controller's OnLink and any other click into its OnClick with the id of
// the element.  Tool tips come from the controller or from the attributes
// tooltip_caption, tooltip_description and tooltip_icon.
//
// Loading is synchronous and never re-entered: a cell asked to build its
// content while it is building it answers with what it has.  A document
// the engine refuses (too large, too deep) leaves the page frame alone, so
// the row measures its empty body.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/directory_view.h"
#include "directory/cell_layout.h"
#include "map/style/raster.h"
#include "platform/com/com_object.h"

class ElementHTMLite;

namespace NorvDirectory {

class DirectoryViewContext;

class DirectoryHTMLViewCellCOMObject
    : public com_object<DirectoryHTMLViewCellCOMObject, NorvCore::IDirectoryViewCell,
                        NorvCore::IDirectoryHTMLViewCell, Private::IDirectoryViewCellLayout> {
public:
    // The pictures of the controller's raster set, by name.
    class ImageMapBridge : public IImageMap {
    public:
        void SetController(NorvCore::IDirectoryHTMLViewCellController* controller);
        std::shared_ptr<VLImage> Find(const std::u16string& name) const override;
        // The raster of that name as IUnknown (one reference), or null.
        IUnknown* GetIcon(const std::u16string& name) const;
        // From BeginDetached to EndDetached the pictures come only from
        // those of the names given, looked up now: the layout asking for
        // them runs on another thread, and the raster set is the window
        // thread's.  EndDetached tells whether a picture of another name
        // was asked for (and not given).
        void BeginDetached(const std::vector<std::u16string>& names);
        bool EndDetached();

    private:
        NorvCore::IRasterSetPtr set_;
        bool detached_ = false;
        mutable bool missed_ = false;
        std::vector<std::pair<std::u16string, std::shared_ptr<VLImage>>> given_;
    };

    // A new unbound cell of the window, one reference for the caller; with
    // keep the cell holds its context alive (contexts handed to plug-ins,
    // which may keep cells longer than the window lives).
    static NorvCore::IDirectoryViewCell* Create(DirectoryViewContext* context,
                                                std::shared_ptr<DirectoryViewContext> keep = nullptr);
    // Takes apart the documents of cells that let go of their controllers
    // since the last call (the grids call it when idle).
    static void ReleaseRetiredDocuments();

    // IDirectoryViewCell
    HRESULT CalcHeight(HDC dc, int32_t width, int32_t* out) override;
    HRESULT Draw(HDC dc, NorvCore::IDevRect* bounds) override;
    HRESULT OnSetCursor(NorvCore::IDevPoint* point, VARIANT_BOOL* out) override;
    HRESULT OnClick(NorvCore::IDevPoint* point) override;
    HRESULT FillContextMenu(NorvCore::IDevPoint* point, NorvCore::IMenu* menu) override;
    HRESULT get_Controller(NorvCore::IDirectoryViewCellController** out) override;
    HRESULT putref_Controller(NorvCore::IDirectoryViewCellController* controller) override;
    HRESULT get_View(NorvCore::IDirectoryView** out) override;
    HRESULT putref_View(NorvCore::IDirectoryView* view) override;
    HRESULT HitTest(NorvCore::IDevPoint* point, NorvCore::IHitTestFill* fill,
                    VARIANT_BOOL* out) override;
    // IDirectoryHTMLViewCell
    HRESULT Update() override;
    HRESULT GetParentElementID(BSTR element_id, BSTR* out) override;
    // Private::IDirectoryViewCellLayout
    HRESULT DropLayout() override;
    HRESULT HasLayout() override;
    HRESULT PrepareLayout(int32_t width, std::function<void()>* work) override;
    HRESULT FinishLayout(bool failed) override;

    // For tests: the document (null while none), the measured size and how
    // often the content was built.
    ElementHTMLite* GetDocument() const { return doc_.get(); }
    int GetMeasuredWidth() const { return measured_width_; }
    int GetMeasuredHeight() const { return measured_height_; }
    int GetBuildCount() const { return builds_; }
    bool IsContentValid() const { return valid_; }

protected:
    friend class com_object<DirectoryHTMLViewCellCOMObject, NorvCore::IDirectoryViewCell,
                            NorvCore::IDirectoryHTMLViewCell, Private::IDirectoryViewCellLayout>;
    DirectoryHTMLViewCellCOMObject(DirectoryViewContext* context,
                                   std::shared_ptr<DirectoryViewContext> keep)
        : keep_(std::move(keep)), context_(context) {}
    ~DirectoryHTMLViewCellCOMObject() override;

private:
    struct Resolved {
        std::u16string id, link;
        bool has_link = false;
        bool has_tip = false, has_description = false;
        std::u16string caption, description;
        _com_ptr_t<IUnknown> icon;
    };
    void BuildContent();
    // The card's whole text and the text loaded when the engine refuses it
    // (the page frame alone); false when there is nothing to load (the
    // content is valid, the cell has no controller or is building).
    bool MakeText(std::u16string& text, std::u16string& fallback);
    static void LoadText(ElementHTMLite& doc, const std::u16string& text,
                         const std::u16string& fallback);
    bool Resolve(POINT p, bool want_id, bool want_link, bool want_tip, Resolved& out);
    bool Measure(int width);

    std::shared_ptr<DirectoryViewContext> keep_;
    DirectoryViewContext* context_;
    NorvCore::IDirectoryViewCellControllerPtr controller_;
    NorvCore::IDirectoryHTMLViewCellControllerPtr html_;
    NorvCore::IDirectoryViewPtr view_;
    NorvCore::Private::IDirectoryViewCellControllerInternalPtr internal_;
    std::shared_ptr<ElementHTMLite> doc_;
    std::shared_ptr<ImageMapBridge> bridge_;
    // The document and bridge of a layout handed out by PrepareLayout,
    // until FinishLayout.
    std::shared_ptr<ElementHTMLite> detached_doc_;
    std::shared_ptr<ImageMapBridge> detached_bridge_;
    bool detached_loaded_ = false;  // the work loads the document too
    int measured_width_ = 0, measured_height_ = 0;
    bool valid_ = false;
    bool building_ = false;
    int builds_ = 0;
};

// The factory of standard cells for one city window.
class DirectoryHTMLViewCellFactoryCOMObject
    : public com_object<DirectoryHTMLViewCellFactoryCOMObject,
                        NorvCore::IDirectoryViewCellFactory> {
public:
    // One reference for the caller.
    static NorvCore::IDirectoryViewCellFactory* Create(DirectoryViewContext* context);
    // A factory whose cells (and itself) hold the context alive: the one
    // plug-ins get, whose cells may outlive the window.
    static NorvCore::IDirectoryViewCellFactory* Create(std::shared_ptr<DirectoryViewContext> context);
    HRESULT CreateViewCell(NorvCore::IDirectoryViewCell** out) override;

protected:
    friend class com_object<DirectoryHTMLViewCellFactoryCOMObject,
                            NorvCore::IDirectoryViewCellFactory>;
    DirectoryHTMLViewCellFactoryCOMObject(DirectoryViewContext* context,
                                          std::shared_ptr<DirectoryViewContext> keep)
        : keep_(std::move(keep)), context_(context) {}

private:
    std::shared_ptr<DirectoryViewContext> keep_;
    DirectoryViewContext* context_;
};

}  // namespace NorvDirectory
