// The icon picker's window ("Выбор значка") over the picker's model: the
// thumbnails of the 53 built-in icons and the user's icons in a list of
// 64-pixel cells (as many columns as fit, scrolled by the wheel and the
// keys), the link "Добавить из файла" (the file-open dialog, then the icon
// copied into the icon folder), the context menu's "Удалить" (user icons
// only), "ОК" (or a double click) and "Отмена".
//
// It runs without a nested message loop: its owner's top-level window is
// disabled while it is open, and done hears whether an icon was taken (the
// picker's chosen file, picture and hot spot then hold it).
#pragma once

#include <functional>
#include <string>

#include "shell/dialogs/dialog_window.h"
#include "sketchlayer/sketch_ui_icon_picker.h"

namespace sketch {

// A picture in a dialog (the style frames' icon): drawn at its size in the
// middle, shrunk keeping its proportions when it is larger than the box.
HWND CreateIconImage(HWND parent, int id, const RECT& rect);
void SetIconImage(HWND image, const imaging::picture& picture);
// The picture the image shows (null for another window).
const imaging::picture* IconImagePicture(HWND image);

class SketchIconDialog : public NorvShell::DialogWindow {
public:
    enum : int { kList = 1301, kLoadFile, kOk, kCancel };
    enum : UINT { kMenuDelete = 1 };
    static constexpr int kThumbnailSize = 64;
    static constexpr int kListHeight = 285;

    explicit SketchIconDialog(IconPicker& picker) : picker_(picker) {}
    ~SketchIconDialog() override;
    bool Open(HWND owner, std::function<void(bool accepted)> done);

    IconPicker& picker() { return picker_; }
    HWND list() const { return list_; }
    int columns() const { return columns_; }
    int top_row() const { return top_row_; }
    bool accepted() const { return accepted_; }
    // A thumbnail's cell in the list's client coordinates (it may lie out of
    // sight); the thumbnail at a point (-1 none).
    RECT CellRect(int index) const;
    int IndexAt(POINT p) const;
    // Makes the thumbnail's row visible.
    void ScrollTo(int index);

    // The list's messages (its window procedure calls in).
    LRESULT ListMessage(HWND h, UINT m, WPARAM w, LPARAM l);

protected:
    std::u16string Caption() const override;
    SIZE InitialSize() const override;
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void paint_list(HDC dc);
    void select(int index);
    void add_from_file();
    void context_menu(int x, int y);
    void close(bool accepted);
    int rows() const;
    int visible_rows() const;

    IconPicker& picker_;
    HWND list_ = nullptr;
    int columns_ = 6;
    int top_row_ = 0;
    bool accepted_ = false, closing_ = false;
    std::function<void(bool)> done_;
};

}  // namespace sketch
