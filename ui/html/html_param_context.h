// The head and foot of the program's HTML documents: the message font of
// the system as the document font, no body margins.
//
// The per-window form of this (made once per city window and kept in its
// execution context) belongs with the directories; until they exist the
// dialogs use this one, whose texts are the same.
#pragma once

#include <string>

namespace NorvUtil {

// The face and the absolute height (pixels) of the system's message font;
// false when the system metrics cannot be read (here: there are none to
// read, so the program's fallback "Tahoma", 11 applies).
bool SystemMessageFont(std::u16string& face, int& height);

class HTMLParamContext {
public:
    HTMLParamContext();
    // "<html><head><style>html {background-color: transparent;
    // overflow:hidden;font-family:F;font-size:Spx;}body {margins 0}
    // </style></head><body>"
    const std::u16string& GetHead() const { return head_; }
    const std::u16string& GetFoot() const { return foot_; }
    const std::u16string& GetFontFace() const { return face_; }
    int GetFontSize() const { return size_; }

private:
    std::u16string face_;
    int size_ = 11;
    std::u16string head_, foot_;
};

}  // namespace NorvUtil
