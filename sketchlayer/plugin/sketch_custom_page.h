// The plug-in's side page as the host's page collection takes it: an
// ICustomPage with its caption, tag and placement, which the user cannot
// remove (the plug-in's own removal can), and whose control comes from the
// plug-in's getter.  Seen through the SDK alone.
#pragma once

#include <functional>
#include <string>

#include "api/sdk/norv_core.h"
#include "platform/com/com_ptr.h"

namespace sketch_plugin {

// What the page's Control hands out: one reference for the caller, or null.
using PageControlGetter = std::function<IUnknown*()>;

struct PageAppearance {
    std::u16string caption, description, tag, placement_code;
};

// The side page of the drawing layers: "Дополнительные слои", tag
// "SKETCHLAYER_PAGE", placement "1001SketchlayerPage:0".
PageAppearance SketchPageAppearance();

class SketchCustomPage {
public:
    explicit SketchCustomPage(const PageAppearance& appearance);
    ~SketchCustomPage();
    SketchCustomPage(const SketchCustomPage&) = delete;
    SketchCustomPage& operator=(const SketchCustomPage&) = delete;

    NorvCore::ICustomPage* page() const;
    // Whether the user may remove the page; false unless set.
    void SetRemovable(bool removable);
    // Null: Control answers E_NOTIMPL.
    void SetControlGetter(PageControlGetter getter);
    // Adds the page to a collection (taking it out of any other first):
    // E_INVALIDARG for null, else the collection's answer; the collection is
    // kept when it took the page.
    HRESULT AddToFrame(NorvCore::ICustomPageCollection* collection);
    // Takes the page out of its collection, removable for the call.
    void RemoveFromFrame();
    // Ends the page: the getter cleared, taken out of its collection.
    void Detach();

private:
    class Object;
    Object* object_;
};

}  // namespace sketch_plugin
