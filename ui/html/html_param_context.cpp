/*
 * Builds the opening and closing text around a dialog's HTML once, in the constructor, using the
 * font from SystemMessageFont.
 */
#include "ui/html/html_param_context.h"

#include "util/text.h"

namespace NorvUtil {

bool SystemMessageFont(std::u16string& face, int& height) {
    // The desktop's non-client metrics do not exist here.
    face = u"Tahoma";
    height = 11;
    return false;
}

HTMLParamContext::HTMLParamContext() {
    // The result can be ignored: on false the fallback is already filled in, giving
    // font-size:11px.
    SystemMessageFont(face_, size_);
    head_ =
        u"<html><head><style>"
        u"html {background-color: transparent; overflow:hidden;font-family:" +
        face_ + u";font-size:" + unicore::decimal_text(size_ < 0 ? -size_ : size_) +
        u"px;}"
        u"body {margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;}"
        u"</style></head>"
        u"<body>";
    foot_ = u"</body></html>";
}

}  // namespace NorvUtil
