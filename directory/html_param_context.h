// HTMLParamContext: the page frame that the HTML views of one city window
// share (result cards, plug-in and city lists, the about box): a head with
// a style sheet (transparent background, the system's message font, no
// body margins) and a closing tail.  One object per city window, kept in
// the window's execution context under "Norv.HTMLParamContext".
#pragma once

#include <string>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace NorvDirectory {

class DirectoryViewContext;

// The execution-context key of the object.
constexpr const char16_t* kHTMLParamContextKey = u"Norv.HTMLParamContext";

struct IHTMLParamContext : IUnknown {
    static constexpr IID iid = make_guid("{5B1C7A3E-9D24-4F60-8E1B-3A7C2D9F4E05}");
    using base = IUnknown;
    // The head: "<html><head><style>...</style></head><body>" (built on the
    // first call; the same string on every call).
    virtual const std::u16string& GetPageHead() = 0;
    // "</body></html>".
    virtual const std::u16string& GetPageTail() = 0;
};
_COM_SMARTPTR_TYPEDEF(IHTMLParamContext);

class HTMLParamContext : public com_object<HTMLParamContext, IHTMLParamContext> {
public:
    // The window's object: the one stored in its execution context, else a
    // new one stored there (a value that is no IHTMLParamContext is
    // replaced).  A null context throws std::invalid_argument; without an
    // execution context the new object is not kept.
    static IHTMLParamContextPtr FromContext(DirectoryViewContext* context);

    const std::u16string& GetPageHead() override;
    const std::u16string& GetPageTail() override;

    // The head for a message font (face, absolute pixel height).
    static std::u16string MakePageHead(const std::u16string& face, int size);

protected:
    friend class com_object<HTMLParamContext, IHTMLParamContext>;
    explicit HTMLParamContext(DirectoryViewContext* context) : context_(context) {}

private:
    DirectoryViewContext* context_;
    std::u16string head_;
};

}  // namespace NorvDirectory
