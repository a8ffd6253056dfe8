// The program's help window: one topic of a help file at a time, shown by
// the HTML engine without scripts, with pictures and style sheets taken
// from the help file only (never a file of the system or the network).
// Links to other topics of the file are followed in the window; web and mail
// links go to the user's programs (NorvUtil::OpenExternalLink); others are
// ignored.
//
// A help window lives on the thread that made it (the help service's worker)
// and deletes itself when its window is destroyed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win32/window_types.h"

namespace NorvShell {

class ChmFile;
class HtmlHostWindow;

class HelpWindow {
public:
    // destroyed: told when the window is being destroyed.
    HelpWindow(std::shared_ptr<ChmFile> file, std::function<void(HWND)> destroyed);
    HelpWindow(const HelpWindow&) = delete;
    HelpWindow& operator=(const HelpWindow&) = delete;

    // Makes the window (hidden) and shows the topic in it; the window, or
    // null when the topic is not in the file (nothing is left then).
    static HWND Open(std::shared_ptr<ChmFile> file, const std::string& topic,
                     std::function<void(HWND)> destroyed);

    // Shows a topic (a reference as "page.htm#part"; relative to the topic
    // shown); false when the file has no such topic.
    bool Navigate(const std::string& reference);
    const std::string& topic() const { return topic_; }
    HWND hwnd() const { return hwnd_; }
    HtmlHostWindow* host() const { return host_.get(); }

    // The help window object of a window, null for other windows.
    static HelpWindow* FromHwnd(HWND hwnd);
    // Runs fn with the window's object on the window's thread, waiting for
    // it; false when hwnd is no help window.
    static bool Call(HWND hwnd, const std::function<void(HelpWindow&)>& fn);

    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 600;

private:
    class Links;
    ~HelpWindow();
    bool Create();
    void Layout();
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    std::shared_ptr<ChmFile> file_;
    std::function<void(HWND)> destroyed_;
    std::unique_ptr<Links> links_;
    std::unique_ptr<HtmlHostWindow> host_;
    HWND hwnd_ = nullptr;
    std::string topic_;
    std::string pending_;  // a link followed, shown at the next message
};

}  // namespace NorvShell
