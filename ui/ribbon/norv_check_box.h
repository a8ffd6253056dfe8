// NorvCheckBox: a ribbon check box with three states, drawn by the theme,
// optionally with a drop-down of further controls (its pop-up bar).  The
// base of the layer check boxes and of the directory's check-box commands;
// a derived class says what the box stands for (ToggleState, QueryState,
// GetIcon).
//
// With a drop-down, only the glyph toggles: a click elsewhere opens the
// drop-down.  Without one, a click anywhere toggles (OnBodyClick).  The
// state is read on every refresh (the idle pass of its group).  Each box
// takes a control id from the program's control-id pool; its copies share
// it, and it goes back to the pool with the last of them.
#pragma once

#include <memory>

#include "platform/toolkit/control.h"

class CXTPImageManagerIcon;
class NorvRibbonContext;

// The shared control id of a check box and its copies.
struct NorvCheckBoxIDKeeper {
    NorvCheckBoxIDKeeper(uint16_t id_, NorvRibbonContext* context_) : id(id_), context(context_) {}
    ~NorvCheckBoxIDKeeper();
    NorvCheckBoxIDKeeper(const NorvCheckBoxIDKeeper&) = delete;
    NorvCheckBoxIDKeeper& operator=(const NorvCheckBoxIDKeeper&) = delete;
    uint16_t id;
    NorvRibbonContext* context;
};

class NorvCheckBox : public CXTPControlPopup {
public:
    // The check states.
    static constexpr int kChecked = 1, kUnchecked = 2, kIndeterminate = 3;

    explicit NorvCheckBox(NorvRibbonContext* context);
    ~NorvCheckBox() override;

    NorvRibbonContext* GetContext() const { return context_; }
    // 0 before the first refresh (drawn like checked).
    int GetState() const { return state_; }
    bool HasDropDown() const { return GetCommandBar() != nullptr; }
    const RECT& GetGlyphRect() const { return glyph_; }

    // Toggles the underlying setting; the new state.
    virtual int ToggleState() = 0;
    virtual int QueryState() = 0;
    // The icon drawn after the caption (null: none).
    virtual const CXTPImageManagerIcon* GetIcon() = 0;
    // A click on the body of a box without a drop-down.
    virtual void OnBodyClick() { Toggle(); }
    // The toolkit's checked look of the whole control.
    virtual bool IsPressedLook() { return false; }
    void Toggle();

    SIZE GetSize(HDC dc, XTPBarPosition pos) override;
    void Draw(HDC dc, XTPBarPosition pos) override;
    void OnUpdate() override;
    void OnLButtonDown(POINT pt) override;
    void OnLButtonUp(POINT pt) override;
    void OnPopupClick(POINT pt) override;
    void OnKeyboardExecute() override;
    void OnExecute() override;
    void CopyFrom(const CXTPControl& src) override;

protected:
    // The copy of a derived box shares the source's id keeper (CopyFrom).
    NorvCheckBox(NorvRibbonContext* context, std::shared_ptr<NorvCheckBoxIDKeeper> keeper);

private:
    void set_state(int s);
    bool on_glyph(POINT pt) const;
    NorvRibbonContext* context_;
    int state_ = 0;
    std::shared_ptr<NorvCheckBoxIDKeeper> keeper_;
    RECT glyph_{};
};
