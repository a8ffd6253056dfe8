// The callout controller of plug-in shape layers: which features it takes
// (only those of a plug-in shape layer with a non-empty text), the tab it
// fills with that text, and its answers to bad arguments.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/objects/map_info_plugin_controller.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace {

// A null BSTR is the usual form of an empty string, so it reads as an empty text here. The length
// comes from SysStringLen, not from a terminator, so embedded zeros would survive the copy.
std::u16string text_of(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : u""; }

// Lists ILayer as its one interface, which is what sets it apart from ShapeLayer. A feature of
// this layer must be refused even though its text is present and readable.
class PlainLayer : public com_object<PlainLayer, NorvCore::ILayer> {
public:
    HRESULT get_VisibleState(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_VisibleState(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT CheckVisible(int32_t, NorvCore::DeviceType, VARIANT_BOOL*) override {
        return E_NOTIMPL;
    }
};

// Adds IPluginShapeLayer to what PlainLayer offers. Each method still answers E_NOTIMPL, so a
// shape is accepted in these tests for the interface its layer has and not for anything the layer
// reports about itself.
class ShapeLayer : public com_object<ShapeLayer, NorvCore::ILayer, NorvCore::IPluginShapeLayer> {
public:
    HRESULT get_VisibleState(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_VisibleState(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT CheckVisible(int32_t, NorvCore::DeviceType, VARIANT_BOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT CheckLabelVisible(int32_t, NorvCore::DeviceType, VARIANT_BOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT get_Selectable(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_ScalableSymbol(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_ReferenceScale(int32_t*) override { return E_NOTIMPL; }
    HRESULT QueryShapes(NorvCore::IMapRect*, NorvCore::IPluginShapeCursor**) override {
        return E_NOTIMPL;
    }
    HRESULT QueryShapeById(int32_t, NorvCore::IPluginShapeCursor**) override { return E_NOTIMPL; }
};

// Chooses what ShapeFeature::get_Layer does: none makes the call fail, plain gives a layer without
// the plug-in interface, shapes gives one with it.
enum class LayerKind { none, plain, shapes };

// A feature of a layer of that kind whose "plugin_text" is the text given,
// a number (when no text is given) or missing (E_INVALIDARG).
class ShapeFeature : public com_object<ShapeFeature, NorvCore::IFeature, NorvCore::IDataRow> {
public:
    // has_value wins over text: with u"x" and false the row still answers E_INVALIDARG, so that
    // case tests a missing value and not an empty one.
    ShapeFeature(LayerKind kind, std::optional<std::u16string> text, bool has_value)
        : kind_(kind), text_(std::move(text)), has_value_(has_value) {}
    // Each call makes a new layer and hands its first reference to the caller, who must release
    // it. Two calls therefore never give the same pointer.
    HRESULT get_Layer(NorvCore::ILayer** out) override {
        *out = nullptr;
        // The output is already null at this point, so a caller that ignores the failure finds no
        // stale pointer to use or release.
        if (kind_ == LayerKind::none) return E_FAIL;
        *out = kind_ == LayerKind::plain ? PlainLayer::create<NorvCore::ILayer>()
                                         : ShapeLayer::create<NorvCore::ILayer>();
        return S_OK;
    }
    HRESULT get_CenterPoint(NorvCore::IMapPoint**) override { return E_NOTIMPL; }
    HRESULT get_BoundRect(NorvCore::IMapRect**) override { return E_NOTIMPL; }
    // The string is newly allocated on each call and belongs to the caller.
    HRESULT get_Type(BSTR* out) override {
        *out = bstr_from(u"plugin_shape");
        return S_OK;
    }
    HRESULT get_Index(int32_t* out) override {
        *out = 7;
        return S_OK;
    }
    // Answers for one column name, compared exactly, and fails for any other. On failure the
    // VARIANT is left as the caller passed it, so the caller has to initialise it before the call
    // if it means to clear it afterwards.
    HRESULT get_Value(BSTR name, VARIANT* out) override {
        if (text_of(name) != u"plugin_text" || !has_value_) return E_INVALIDARG;
        // This asks whether a text was given, not whether it has characters: u"" still yields a
        // VT_BSTR of length zero. The caller owns the string and frees it by clearing the VARIANT.
        if (text_) {
            out->vt = VT_BSTR;
            out->bstrVal = bstr_from(*text_);
        } else {
            // The call succeeds with a value of another type, so a refusal of this feature has to
            // come from looking at vt and not from a failed call.
            out->vt = VT_I4;
            out->lVal = 5;
        }
        return S_OK;
    }

private:
    LayerKind kind_;
    // Empty optional means the value is a number; a missing value is expressed by has_value_
    // alone.
    std::optional<std::u16string> text_;
    bool has_value_;
};

// Has no IDataRow, so its values cannot be asked for. The controller reports it as a bad argument,
// unlike a ShapeFeature it merely does not take, for which Check succeeds with VARIANT_FALSE.
class FeatureOnly : public com_object<FeatureOnly, NorvCore::IFeature> {
public:
    HRESULT get_Layer(NorvCore::ILayer**) override { return E_NOTIMPL; }
    HRESULT get_CenterPoint(NorvCore::IMapPoint**) override { return E_NOTIMPL; }
    HRESULT get_BoundRect(NorvCore::IMapRect**) override { return E_NOTIMPL; }
};

// Remembers the text and nothing else. Setting the title icon is accepted and dropped, while the
// other members apart from the text pair answer E_NOTIMPL, so Fill can succeed only if it does not
// depend on them.
class TextTab : public com_object<TextTab, NorvCore::ICalloutTab> {
public:
    HRESULT get_Callout(NorvCore::ICallout**) override { return E_NOTIMPL; }
    HRESULT get_Text(BSTR* out) override { *out = bstr_from(text); return S_OK; }
    // Copies the characters, so the caller keeps its BSTR and may free it right after the call. A
    // null BSTR is stored as an empty text.
    HRESULT put_Text(BSTR v) override { text = text_of(v); return S_OK; }
    HRESULT get_Title(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Title(BSTR) override { return E_NOTIMPL; }
    HRESULT get_Attribute(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Attribute(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT get_TitleIcon(IUnknown**) override { return E_NOTIMPL; }
    HRESULT putref_TitleIcon(IUnknown*) override { return S_OK; }
    HRESULT get_Images(NorvCore::IRasterSet**) override { return E_NOTIMPL; }
    HRESULT putref_Images(NorvCore::IRasterSet*) override { return E_NOTIMPL; }
    HRESULT get_StyleAttribute(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT put_StyleAttribute(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT EnsureVisible(BSTR) override { return E_NOTIMPL; }
    // Public so that a test can plant a text before Fill and read the result without going through
    // a BSTR.
    std::u16string text;
};

// The false tells the smart pointer to take over the reference that Create returns without adding
// another; with true the count would never reach zero and the controller would leak. The same
// holds for the features and tabs built with create below.
NorvCore::IMapInfoControllerPtr make_controller() {
    return NorvCore::IMapInfoControllerPtr(NorvObjects::MapInfoPluginController::Create(), false);
}

// Refusal is not an error: each case expects S_OK from Check and differs only in the flag. Every
// refused case breaks a single condition, so a failure points at the condition that is no longer
// tested.
TEST(PluginController, TakesOnlyShapesOfPluginLayersWithAText) {
    struct Case {
        const char* what;
        LayerKind layer;
        std::optional<std::u16string> text;
        bool has_value;
        bool taken;
    } cases[] = {
        {"a shape with its text", LayerKind::shapes, u"<b>Киоск</b> №5", true, true},
        {"a shape with an empty text", LayerKind::shapes, u"", true, false},
        {"a shape whose text is a number", LayerKind::shapes, std::nullopt, true, false},
        {"a shape without the value", LayerKind::shapes, u"x", false, false},
        {"an object of a layer that is not a plug-in's", LayerKind::plain, u"x", true, false},
        {"an object without a layer", LayerKind::none, u"x", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh controller for each case keeps the text found in one from influencing the next.
        NorvCore::IMapInfoControllerPtr controller = make_controller();
        NorvCore::IFeaturePtr feature(
            ShapeFeature::create<NorvCore::IFeature>(c.layer, c.text, c.has_value), false);
        // Starts as true so that a refused case passes only if Check really writes the flag.
        VARIANT_BOOL taken = VARIANT_TRUE;
        EXPECT_EQ(controller->Check(feature, &taken), S_OK);
        EXPECT_EQ(taken != VARIANT_FALSE, c.taken);
        if (!c.taken) continue;
        NorvCore::ICalloutTabPtr tab(TextTab::create<NorvCore::ICalloutTab>(), false);
        // Fill comes after Check on the same feature. The sample text holds markup, Cyrillic
        // letters and a number sign, and has to arrive in the tab unchanged.
        EXPECT_EQ(controller->Fill(feature, tab), S_OK);
        // The downcast holds because the tab was created as a TextTab just above; it would not be
        // valid for a tab of another class.
        EXPECT_EQ(static_cast<TextTab*>(tab.GetInterfacePtr())->text, *c.text);
    }
}

// Both features go through one controller on purpose, since the rule concerns what the controller
// remembers between calls.
TEST(PluginController, ATextIsNotCarriedOverToTheNextFeature) {
    NorvCore::IMapInfoControllerPtr controller = make_controller();
    NorvCore::IFeaturePtr with(ShapeFeature::create<NorvCore::IFeature>(LayerKind::shapes,
                                                                       u"первый", true),
                               false);
    NorvCore::IFeaturePtr without(
        ShapeFeature::create<NorvCore::IFeature>(LayerKind::shapes, u"", true), false);
    VARIANT_BOOL taken = VARIANT_FALSE;
    ASSERT_EQ(controller->Check(with, &taken), S_OK);
    ASSERT_NE(taken, VARIANT_FALSE);
    // This Check must replace what the first one found. If it returned early on the empty text and
    // kept the old one, Fill below would put the first feature's text into the second feature's
    // callout.
    ASSERT_EQ(controller->Check(without, &taken), S_OK);
    EXPECT_EQ(taken, VARIANT_FALSE);
    NorvCore::ICalloutTabPtr tab(TextTab::create<NorvCore::ICalloutTab>(), false);
    // A planted text tells an empty text that was written from a tab that was not touched: without
    // it both would read as empty.
    static_cast<TextTab*>(tab.GetInterfacePtr())->text = u"old";
    // Filling from a feature that Check refused still succeeds and clears the tab.
    EXPECT_EQ(controller->Fill(without, tab), S_OK);
    EXPECT_EQ(static_cast<TextTab*>(tab.GetInterfacePtr())->text, u"");
}

TEST(PluginController, TitleAndBadArguments) {
    NorvCore::IMapInfoControllerPtr controller = make_controller();
    BSTR title = nullptr;
    ASSERT_EQ(controller->get_Title(&title), S_OK);
    EXPECT_EQ(text_of(title), u"Информация");
    // get_Title gives the string away, so the caller frees it.
    SysFreeString(title);
    EXPECT_EQ(controller->get_Title(nullptr), E_POINTER);

    NorvCore::IFeaturePtr shape(
        ShapeFeature::create<NorvCore::IFeature>(LayerKind::shapes, u"x", true), false);
    NorvCore::IFeaturePtr plain(FeatureOnly::create<NorvCore::IFeature>(), false);
    NorvCore::ICalloutTabPtr tab(TextTab::create<NorvCore::ICalloutTab>(), false);
    // The flag is set to true before each failing call, because Check must write VARIANT_FALSE
    // even when it returns an error. A caller that looks only at the flag then does not take the
    // feature.
    VARIANT_BOOL taken = VARIANT_TRUE;
    // A missing output pointer is E_POINTER, while a missing or unsuitable input is E_INVALIDARG.
    EXPECT_EQ(controller->Check(shape, nullptr), E_POINTER);
    EXPECT_EQ(controller->Check(nullptr, &taken), E_INVALIDARG);
    EXPECT_EQ(taken, VARIANT_FALSE);
    taken = VARIANT_TRUE;
    EXPECT_EQ(controller->Check(plain, &taken), E_INVALIDARG);  // not a data row
    EXPECT_EQ(taken, VARIANT_FALSE);
    EXPECT_EQ(controller->Fill(nullptr, tab), E_INVALIDARG);
    EXPECT_EQ(controller->Fill(shape, nullptr), E_INVALIDARG);
    BSTR action = bstr_from(u"anything:1");
    // The tab is required, but the action text need not be one the controller knows: the same
    // string gives S_OK once a tab is passed.
    EXPECT_EQ(controller->OnTabAction(nullptr, action), E_INVALIDARG);
    EXPECT_EQ(controller->OnTabAction(tab, action), S_OK);
    SysFreeString(action);
}

}  // namespace
