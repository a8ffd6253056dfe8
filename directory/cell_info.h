// StdDirectoryCellInfoImpl: one organisation card's info for the plug-in
// controllers that extend it: the card's record and a few services of its
// view cell, and the personal controllers themselves, kept by the
// registration id of the controller that made them.  The card controller
// drives it through IStdDirectoryCellInfoImplInternal: attaching them to the
// view, collecting their content and pictures, and letting them answer mouse
// and menu events.  Every walk over the controllers goes in increasing id,
// that is in the order of registration.  Errors of one personal controller
// never stop the others.  Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "api/std_directory.h"
#include "map/style/raster.h"
#include "platform/com/com_object.h"
#include "util/com_weak_ptr.h"

namespace NorvDirectory {

// The card controller's side.  Its IID is the program's own: the data
// rows' INorvCOMDataRowOrgInternal has {74A7B663-35E9-4DCA-AB54-54658684FE9D},
// which this interface must not share.
struct IStdDirectoryCellInfoImplInternal : IUnknown {
    static constexpr IID iid = make_guid("{9D4E2B71-0C38-4A5F-B6E1-7F2A93C5D084}");
    using base = IUnknown;
    virtual void AttachToView(NorvCore::IDirectoryHTMLViewCell* cell) = 0;
    virtual void DetachFromView() = 0;
    // Not add-referenced.
    virtual NorvCore::IStdDirectoryCellInfo* GetCellInfo() = 0;
    // Throws std::runtime_error "controller already exists" when the id has
    // one.
    virtual void AddController(int32_t id, NorvCore::IStdDirectoryCellCustomController* c) = 0;
    virtual void RemoveController(int32_t id) = 0;
    virtual void Clear() = 0;
    virtual std::shared_ptr<VLImage> GetViewImage(const std::u16string& name) = 0;
    virtual std::shared_ptr<VLImage> GetPrintImage(const std::u16string& name) = 0;
    virtual std::u16string MakeAdditionalContent(NorvCore::CellAdditionalContentType kind,
                                                 NorvCore::IDataRow* record) = 0;
    // First taker: true at the first controller answering S_OK with true.
    virtual bool OnSetCursor(const std::u16string& element_id) = 0;
    virtual bool OnLink(const std::u16string& link) = 0;
    virtual bool OnClick(const std::u16string& element_id) = 0;
    virtual void FillContextMenu(const std::u16string& element_id, NorvCore::IMenu* menu) = 0;
    virtual bool HitTest(const std::u16string& element_id, NorvCore::IHitTestFill* fill) = 0;
    virtual std::u16string MakeTitleContent(NorvCore::CellAdditionalContentType kind) = 0;
};
_COM_SMARTPTR_TYPEDEF(IStdDirectoryCellInfoImplInternal);

class StdDirectoryCellInfoImpl
    : public com_object<StdDirectoryCellInfoImpl, NorvCore::IStdDirectoryCellInfo,
                        IStdDirectoryCellInfoImplInternal>,
      public NorvCOMUtil::COMWeakPtrSupport {
public:
    // A new info of the record, one reference for the caller.
    static IStdDirectoryCellInfoImplInternal* Create(NorvCore::IDataRow* record);

    // IStdDirectoryCellInfo
    HRESULT get_Record(NorvCore::IDataRow** out) override;
    HRESULT Update() override;
    HRESULT GetHTMLParentElementID(BSTR element_id, BSTR* out) override;
    HRESULT get_Expanded(VARIANT_BOOL* out) override;

    // IStdDirectoryCellInfoImplInternal
    void AttachToView(NorvCore::IDirectoryHTMLViewCell* cell) override;
    void DetachFromView() override;
    NorvCore::IStdDirectoryCellInfo* GetCellInfo() override { return this; }
    void AddController(int32_t id, NorvCore::IStdDirectoryCellCustomController* c) override;
    void RemoveController(int32_t id) override;
    void Clear() override;
    std::shared_ptr<VLImage> GetViewImage(const std::u16string& name) override;
    std::shared_ptr<VLImage> GetPrintImage(const std::u16string& name) override;
    std::u16string MakeAdditionalContent(NorvCore::CellAdditionalContentType kind,
                                         NorvCore::IDataRow* record) override;
    bool OnSetCursor(const std::u16string& element_id) override;
    bool OnLink(const std::u16string& link) override;
    bool OnClick(const std::u16string& element_id) override;
    void FillContextMenu(const std::u16string& element_id, NorvCore::IMenu* menu) override;
    bool HitTest(const std::u16string& element_id, NorvCore::IHitTestFill* fill) override;
    std::u16string MakeTitleContent(NorvCore::CellAdditionalContentType kind) override;

    size_t GetControllerCount() const { return controllers_.size(); }

protected:
    friend class com_object<StdDirectoryCellInfoImpl, NorvCore::IStdDirectoryCellInfo,
                            IStdDirectoryCellInfoImplInternal>;
    explicit StdDirectoryCellInfoImpl(NorvCore::IDataRow* record) : record_(record) {}
    ~StdDirectoryCellInfoImpl() override { detach(); }

private:
    template <class Ask>
    bool first_taker(Ask&& ask);
    std::shared_ptr<IImageMap> images_of(NorvCore::IStdDirectoryCellCustomController* c,
                                         NorvCore::CellAdditionalContentType kind);

    NorvCore::IDataRowPtr record_;
    NorvCore::IDirectoryHTMLViewCellPtr cell_;
    std::map<int32_t, NorvCore::IStdDirectoryCellCustomControllerPtr> controllers_;
    std::map<int32_t, std::shared_ptr<IImageMap>> view_images_, print_images_;
};

}  // namespace NorvDirectory
