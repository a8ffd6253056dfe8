// The font dialog of the drawing layer's labels ("Шрифт"): the face from a
// list of the font families installed (the label's own face listed first
// when it is not one of them),
// the size from 8 to 14 points, a sample "Образец" in the chosen font, "ОК"
// and "Отмена".  It runs without a nested message loop: its owner's
// top-level window is disabled while it is open, and done hears the choice.
//
// The sample control shows "Образец" in a face and size (also the style
// frames' sample beside the font button).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/drop_list.h"
#include "shell/dialogs/dialog_window.h"

namespace sketch {

inline constexpr int kMinLabelFontSize = 8, kMaxLabelFontSize = 14;

HWND CreateFontSample(HWND parent, int id, const RECT& rect);
void SetFontSample(HWND sample, const std::string& face, int size);
// What the sample shows (false for another window).
bool FontSampleOf(HWND sample, std::string& face, int& size);

class SketchFontDialog : public NorvShell::DialogWindow {
public:
    enum : int { kFaceLabel = 1401, kFace, kSizeLabel, kSize, kSample, kOk, kCancel };

    // The faces offered: the installed font families, at most kMaxFaces
    // (with none installed, "Arial", which the program draws with its
    // fallback face).
    static constexpr std::size_t kMaxFaces = 4096;
    static const std::vector<std::string>& Faces();

    ~SketchFontDialog() override;
    // Starts from the face and size (a size outside 8..14 is brought into
    // it); done runs once when the dialog closes.
    bool Open(HWND owner, const std::string& face, int size,
              std::function<void(bool accepted, const std::string& face, int size)> done);
    CXTPDropList& face_list() { return face_list_; }
    CXTPDropList& size_list() { return size_list_; }
    const std::string& face() const { return face_; }
    int size() const { return size_; }

protected:
    std::u16string Caption() const override;
    SIZE InitialSize() const override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void close(bool accepted);
    void changed();

    std::string face_;
    int size_ = 10;
    std::vector<std::string> faces_;
    CXTPDropList face_list_, size_list_;
    std::function<void(bool, const std::string&, int)> done_;
    bool closing_ = false;
};

}  // namespace sketch
