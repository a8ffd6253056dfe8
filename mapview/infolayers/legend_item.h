// Legend items: what the legend tree of the map (MapInfoLayerDataTree) and
// its windows show of one information block, plug-in layer or group of them
// (caption, icon, check state), and the callback through which a check-box
// change reaches the owner of the block or layer.  Items are shared by
// shared pointer between the tree, its windows and their owners.
//
// An item made from a COM object is keyed by the object's identity (its
// IUnknown pointer, full width); root items by a process-wide counter from
// 1, which no object address can equal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/image/picture.h"

namespace NorvMap {

using LegendKey = std::uintptr_t;

// The key of a COM object: the address of its identity (IUnknown); 0 for
// null or an object that does not answer IUnknown.
LegendKey LegendKeyOf(IUnknown* object);

// Check states: 0 checked (shown), 1 unchecked (hidden), 2 mixed or not
// applicable.
constexpr int kLegendChecked = 0;
constexpr int kLegendUnchecked = 1;
constexpr int kLegendMixed = 2;

class ILegendItemCallback {
public:
    virtual ~ILegendItemCallback() = default;
    virtual void SetVisible(LegendKey key, bool visible) = 0;
    virtual bool IsVisible(LegendKey key) = 0;
};

class ILegendItem {
public:
    virtual ~ILegendItem() = default;
    virtual std::u16string GetName() const = 0;
    // The placement code of the object the item stands for (the root: its
    // caption again).
    virtual std::u16string GetPlacementCode() const = 0;
    // The 16 x 16 picture, null when there is none.
    virtual std::shared_ptr<const imaging::picture> GetBitmap() const = 0;
    // The icon as the object's appearance gave it (a raster or a bag of
    // rasters), one reference for the caller; null when none.
    virtual IUnknown* GetIcon() const = 0;
    virtual LegendKey GetKey() const = 0;
    virtual std::shared_ptr<ILegendItem> GetParent() const = 0;
    virtual void SetState(int state) = 0;
    virtual int GetState() const = 0;
    // Whether the item has a visibility of its own (a block or a layer);
    // false for groups and the root.
    virtual bool HasOwnState() const = 0;
    // Orders siblings; empty for every item but the root.
    virtual std::u16string GetSortText() const = 0;
};

using LegendItemPtr = std::shared_ptr<ILegendItem>;

class NorvLegendItem : public ILegendItem {
public:
    // Keeps a reference to the object for the item's lifetime.
    explicit NorvLegendItem(IUnknown* object);

    std::u16string GetName() const override { return name_; }
    std::u16string GetPlacementCode() const override { return placement_code_; }
    std::shared_ptr<const imaging::picture> GetBitmap() const override { return bitmap_; }
    IUnknown* GetIcon() const override;
    LegendKey GetKey() const override { return key_; }
    std::shared_ptr<ILegendItem> GetParent() const override { return parent_; }
    // A state other than 2 goes to the callback (visible for 0); nothing
    // without a callback.
    void SetState(int state) override;
    // 2 without a callback, else 0 or 1 as the callback answers.
    int GetState() const override;
    bool HasOwnState() const override { return has_own_state_; }
    std::u16string GetSortText() const override { return sort_text_; }

    // What the tree fills in after construction.
    void SetName(std::u16string name) { name_ = std::move(name); }
    void SetPlacementCode(std::u16string code) { placement_code_ = std::move(code); }
    void SetBitmap(std::shared_ptr<const imaging::picture> b) { bitmap_ = std::move(b); }
    void SetIcon(IUnknown* icon) { icon_ = icon; }
    void SetKey(LegendKey key) { key_ = key; }
    void SetParent(std::shared_ptr<ILegendItem> parent) { parent_ = std::move(parent); }
    void SetCallback(ILegendItemCallback* callback) { callback_ = callback; }
    ILegendItemCallback* GetCallback() const { return callback_; }
    void SetHasOwnState(bool own) { has_own_state_ = own; }
    IUnknown* GetObject() const { return object_.GetInterfacePtr(); }

private:
    std::u16string name_;
    std::u16string placement_code_;
    std::shared_ptr<const imaging::picture> bitmap_;
    _com_ptr_t<IUnknown> icon_;
    LegendKey key_ = 0;
    std::shared_ptr<ILegendItem> parent_;
    ILegendItemCallback* callback_ = nullptr;
    _com_ptr_t<IUnknown> object_;
    bool has_own_state_ = false;
    std::u16string sort_text_;
};

class DataTreeRootLegendItem : public ILegendItem {
public:
    // Name and placement code from the string table by id; a picture from
    // the PNG resource when picture_id is not 0.
    DataTreeRootLegendItem(uint32_t name_id, uint32_t placement_code_id, uint32_t picture_id);

    std::u16string GetName() const override { return name_; }
    std::u16string GetPlacementCode() const override { return placement_code_; }
    std::shared_ptr<const imaging::picture> GetBitmap() const override { return bitmap_; }
    IUnknown* GetIcon() const override;
    LegendKey GetKey() const override { return key_; }
    std::shared_ptr<ILegendItem> GetParent() const override { return nullptr; }
    void SetState(int) override {}
    int GetState() const override { return kLegendMixed; }
    bool HasOwnState() const override { return false; }
    // The key in four digits, "PrivilegeRootLayer:", the same digits.
    std::u16string GetSortText() const override { return sort_text_; }

private:
    std::u16string name_;
    std::u16string placement_code_;
    std::shared_ptr<const imaging::picture> bitmap_;
    _com_ptr_t<IUnknown> icon_;
    LegendKey key_;
    std::u16string sort_text_;
};

// The sort text of a root item of that key (12 gives 0012PrivilegeRootLayer:0012).
std::u16string RootSortText(LegendKey key);

}  // namespace NorvMap
