/*
 * Finds or makes the page frame that the HTML cells of a window share. FromContext looks in the
 * execution context first and stores what it makes there, so later calls with that context get the
 * same object. The head is built when first asked for and then kept.
 */
#include "directory/html_param_context.h"

#include <stdexcept>

#include "api/menus.h"
#include "directory/view_context.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "ui/html/html_param_context.h"
#include "util/text.h"

namespace NorvDirectory {

IHTMLParamContextPtr HTMLParamContext::FromContext(DirectoryViewContext* context) {
    if (!context) throw std::invalid_argument("");
    NorvCore::IContextBase* exec = nullptr;
    try {
        exec = context->GetExecContext(true);
        if (exec) {
            _variant_t value;
            _bstr_t key(kHTMLParamContextKey);
            if (exec->get_CustomInfo(key.raw(), &value) == S_OK) {
                // A value that cannot be turned into an object throws here; the catch below then
                // leads to a new object, which replaces it.
                if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) value.ChangeType(VT_UNKNOWN);
                if (value.punkVal) {
                    IHTMLParamContextPtr found(value.punkVal);
                    if (found) return found;
                }
            }
        }
    } catch (...) {
        // A failed lookup makes a new object.
    }
    IHTMLParamContextPtr made(create(context), false);
    if (exec) {
        // A failed store is no error: the caller still gets a usable object, only not a shared
        // one.
        try {
            _variant_t value(static_cast<IUnknown*>(made.GetInterfacePtr()));
            _bstr_t key(kHTMLParamContextKey);
            exec->put_CustomInfo(key.raw(), value);
        } catch (...) {
        }
    }
    return made;
}

// A font height may be negative, as in Windows font records: -11 and 11 both give 11px.
std::u16string HTMLParamContext::MakePageHead(const std::u16string& face, int size) {
    return u"<html><head><style>"
           u"html {background-color: transparent; overflow:hidden;font-family:" +
           face + u";font-size:" + unicore::decimal_text(size < 0 ? -size : size) +
           u"px;}"
           u"body {margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;}"
           u"</style></head>"
           u"<body>";
}

const std::u16string& HTMLParamContext::GetPageHead() {
    if (head_.empty()) {
        std::u16string face;
        int size = 11;
        // Face and size are both set again in the fallback, since the call may have changed
        // either.
        if (!NorvUtil::SystemMessageFont(face, size) || face.empty()) {
            face = u"Tahoma";
            size = 11;
        }
        head_ = MakePageHead(face, size);
    }
    return head_;
}

const std::u16string& HTMLParamContext::GetPageTail() {
    static const std::u16string tail = u"</body></html>";
    return tail;
}

}  // namespace NorvDirectory
