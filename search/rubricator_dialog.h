// NorvRubricatorDlg: the modeless, resizable "Рубрикатор" window with the
// whole rubric tree of the city's directory under a filter box.  Typing
// into the box filters the tree (from the third letter the rubrics found
// are opened and their matching keywords listed); a click on a rubric, or
// Enter, puts it into the main search group's rubric field and searches the
// directory for that rubric alone.  Esc and the close box hide the window;
// it keeps its filter and tree until it is shown again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/toolkit/edit_window.h"
#include "search/rubric_tree.h"
#include "ui/banners/window_impl.h"

namespace NorvData {
class base_file;
}

namespace NorvSearch {

class NorvSearchGroup;
class NorvRubricatorDlg;

class RubricatorDlgFill : public NorvRubricatorTreeFill {
public:
    NorvRubricatorDlg* dialog = nullptr;
    void OnChoose() override;
};

class NorvRubricatorDlg : public NorvUI::WindowImpl {
public:
    static constexpr int kFilterEdit = 1049, kHintStatic = 1073, kRubricField = 32781;
    static constexpr uint32_t kHint = 590, kCaption = 349, kCriterion = 539, kQueryText = 569;
    // The template's size and places, in pixels of its 8-point font.
    static constexpr int kWidth = 426, kHeight = 350;
    static constexpr RECT kLabelRect{6, 6, 44, 26}, kEditRect{45, 5, 231, 26},
        kHintRect{45, 29, 423, 42};

    // Makes the window (hidden until Show) with the whole tree, the first
    // featured rubric selected.  Throws std::runtime_error "Не могу создать
    // диалог рубрикатора" when it cannot be made.
    explicit NorvRubricatorDlg(NorvSearchGroup* group);
    ~NorvRubricatorDlg() override;

    // Shows the window and gives it the keyboard.
    void Show();
    bool IsVisible() const;
    // Enter, and a click on a rubric: searches the selected rubric.
    void OnOK();
    // Esc and the close box: hides the window.
    void OnCancel();

    // The group is going (a copy that shares the dialog may stay): the
    // dialog forgets it and the city window.
    void Detach();

    CXTPEditWindow& GetFilterEdit() { return edit_; }
    NorvCustomTreeCtrl& GetTree() { return tree_; }
    RubricatorDlgFill& GetFill() { return fill_; }
    uint32_t GetChosenRubric() const { return chosen_; }

    // The rubric's name (without its leading spaces) in place of "{rub}" in
    // a string resource, HTML-escaped when asked; empty for an empty name.
    static std::u16string MakeRubricText(NorvData::base_file* file, uint32_t rubric,
                                         uint32_t resource, bool escape);

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    void layout();
    void paint(HDC dc);
    void on_filter_changed();

    NorvCustomTreeCtrl tree_;
    RubricatorDlgFill fill_;
    SearchContext* view_ = nullptr;
    uint32_t chosen_ = 0;
    NorvSearchGroup* group_;

public:
    NorvSearchGroup* GetGroup() const { return group_; }

private:
    bool ignore_edit_change_ = false;
    CXTPEditWindow edit_;
    HFONT font_ = nullptr;
};

}  // namespace NorvSearch
