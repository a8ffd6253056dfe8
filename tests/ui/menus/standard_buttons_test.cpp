// The standard command buttons: constants, texts, icons, shortcuts, and
// their state and action through a stand-in of the city window.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "ui/menus/standard_buttons.h"

using namespace NorvCore;
using namespace NorvUtil;

namespace {

// Rasters that remember the resource they were made from.
struct Raster : com_object<Raster, IRaster> {
    explicit Raster(uint32_t id) : id(id) {}
    // The size, depth and copy of a raster are not needed here: the tests look at nothing but the
    // id.
    HRESULT get_Size(IDevSize** out) override { return E_NOTIMPL; }
    HRESULT get_BitPerPixel(int32_t* out) override { return E_NOTIMPL; }
    HRESULT Clone(IRaster** out) override { return E_NOTIMPL; }
    uint32_t id;
};

struct Bag : com_object<Bag, IRasterBag> {
    HRESULT get_Count(int32_t* out) override {
        *out = static_cast<int32_t>(items.size());
        return S_OK;
    }
    // The caller receives a reference of its own, as COM getters must give. An index outside the
    // list makes at() throw.
    HRESULT get_Item(int32_t i, IRaster** out) override {
        *out = items.at(i);
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT Add(IRaster* r) override {
        // The element is a smart pointer built from the raw one, which adds a reference. The bag
        // thus keeps its rasters alive after the caller has let go of them.
        items.emplace_back(r);
        return S_OK;
    }
    std::vector<IRasterPtr> items;
};

struct Factory : ResourceRasterFactory {
    IRaster* MakeRaster(uint32_t id, const char16_t* type) override {
        EXPECT_EQ(std::u16string(type), u"PNG");
        return Raster::create(id);
    }
    IRasterBag* MakeRasterBag(const uint32_t* ids, int count, const char16_t*) override {
        IRasterBag* bag = Bag::create();
        for (int i = 0; i < count; ++i) {
            // Create returns an object with one reference, which this pointer takes over and gives
            // up at the end of the pass. The bag's own reference is then the last one left.
            IRasterPtr r(Raster::create(ids[i]), false);
            bag->Add(r);
        }
        return bag;
    }
};

struct Slider : ZoomSliderControl {
    // Calls are logged as text in one list, so a single comparison covers the order, the direction
    // and the cancel flag.
    std::vector<std::string> calls;
    void BeginZoomIn() override { calls.push_back("begin in"); }
    void EndZoomIn(bool c) override { calls.push_back(c ? "end in cancelled" : "end in"); }
    void BeginZoomOut() override { calls.push_back("begin out"); }
    void EndZoomOut(bool c) override { calls.push_back(c ? "end out cancelled" : "end out"); }
};

// It starts on page 1 of 3, so the first page, a middle one and the last can all be reached.
// GoToPage stores what it is given without a range check, so keeping within the pages is up to the
// buttons.
struct Preview : PrintPreviewControl {
    int page = 1, pages = 3;
    bool comment = false;
    int printed = 0;
    int CurrentPage() override { return page; }
    int PageCount() override { return pages; }
    void GoToPage(int p) override { page = p; }
    bool IsCommentWindowVisible() override { return comment; }
    void ShowCommentWindow(bool show) override { comment = show; }
    void PrintPreparedLayout() override { ++printed; }
};

struct Context : CommandButtonContext {
    Factory factory;
    Slider slider;
    Preview preview;
    bool compact = false, overview = false, has_preview = true;
    int banner_moves = 0, left_preview = 0;
    ResourceRasterFactory& GetResourceRasterFactory() override { return factory; }
    ZoomSliderControl& GetZoomSlider() override { return slider; }
    bool IsFrameCompact() override { return compact; }
    bool IsOverviewVisible() override { return overview; }
    void SetOverviewVisible(bool v) override { overview = v; }
    void UpdateBannerPosition() override { ++banner_moves; }
    PrintPreviewControl& GetPrintPreview() override {
        // The failure comes as a C++ exception, which must not cross a COM method. The buttons
        // have to turn it into E_FAIL, and the last part of the preview test relies on that.
        if (!has_preview) throw std::runtime_error("view is absent");
        return preview;
    }
    void LeavePrintPreview() override { ++left_preview; }
};

template <class T>
_com_ptr_t<IUnknown> make(CommandButtonContext* c) {
    IUnknown* out = nullptr;
    EXPECT_EQ(T::Create(c, &out), S_OK);
    // Create has already counted a reference for the caller, and false makes the pointer adopt it
    // without adding a second.
    return _com_ptr_t<IUnknown>(out, false);
}

// The getter is passed as a pointer to member, so tag, caption and description share one helper.
// The constructor of the smart pointer queries the command for the interface, and the returned
// string is freed after it is copied.
std::u16string text(HRESULT (IControlAppearance::*get)(BSTR*), IUnknown* cmd) {
    IControlAppearancePtr a(cmd);
    BSTR b = nullptr;
    EXPECT_EQ((a.GetInterfacePtr()->*get)(&b), S_OK);
    std::u16string s(bstr_view(b));
    SysFreeString(b);
    return s;
}

std::u16string code_of(IUnknown* cmd) {
    IControlPlacementPtr p(cmd);
    BSTR b = nullptr;
    p->get_PlacementCode(&b);
    std::u16string s(bstr_view(b));
    SysFreeString(b);
    return s;
}

VARIANT_BOOL state(HRESULT (ICommandState::*get)(VARIANT_BOOL*), IUnknown* cmd,
                   HRESULT want = S_OK) {
    ICommandStatePtr s(cmd);
    // The value 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that leaves its
    // result untouched shows up in the comparison, even when it reports an error.
    VARIANT_BOOL b = 7;
    EXPECT_EQ((s.GetInterfacePtr()->*get)(&b), want);
    return b;
}

HRESULT run(IUnknown* cmd) {
    // The temporary pointer lives to the end of the full expression, so the interface stays
    // referenced during the call.
    return ICommandActionPtr(cmd)->OnCommand();
}

TEST(StandardButtons, ConstantsTextsAndShortcuts) {
    Context ctx;
    struct row {
        // The row owns its command, so the commands live as long as the table and can be queried
        // again after the loop.
        _com_ptr_t<IUnknown> cmd;
        const char16_t *tag, *code, *caption, *description;
        int32_t accelerator;
    };
    const row rows[] = {
        {make<MapCommandButtonZoomIn>(&ctx), u"Norv.MapCommandButtonZoomIn", u"1000Map:0300",
         u"Увеличить", u"Увеличение фрагмента карты.", 0},
        {make<MapCommandButtonZoomOut>(&ctx), u"Norv.MapCommandButtonZoomOut", u"1000Map:0400",
         u"Уменьшить", u"Уменьшение фрагмента карты.", 0},
        {make<MapCommandButtonOverview>(&ctx), u"Norv.MapCommandButtonOverview", u"1500Map:1600",
         u"Миникарта",
         u"Обзорная карта города в правом нижнем углу карты.\n\nВ окне миникарты города рамкой "
         u"отмечается текущая область, видимая в экране карты города.",
         0x10071},
        {make<PrintCommandButtonPrint>(&ctx), u"Norv.PrintCommandButtonPrint", u"1000Preview:100",
         u"Напечатать", u"Печать подготовленного макета.", 0},
        {make<PrintCommandButtonComment>(&ctx), u"Norv.PrintCommandButtonComment", u"1000Areas:100",
         u"Комментарий",
         u"Добавление собственного текста на макет.\n\nВведите необходимый текст комментария и "
         u"нажмите кнопку «Установить».",
         0},
        {make<PrintCommandButtonPrevPage>(&ctx), u"Norv.PrintCommandButtonPrevPage",
         u"1000ViewPreview:200", u"Предыдущая страница", u"Переход к предыдущей странице макета",
         0},
        {make<PrintCommandButtonNextPage>(&ctx), u"Norv.PrintCommandButtonNextPage",
         u"1000ViewPreview:300", u"Следующая страница", u"Переход к следующей странице макета", 0},
        {make<PrintCommandButtonCancel>(&ctx), u"Norv.PrintCommandButtonCancel",
         u"1500ViewPreview:400", u"Закрыть", u"Закрытие окна предварительного просмотра макета.",
         0},
    };
    for (const row& r : rows) {
        // The tag is added to failure messages, as otherwise the same lines would fail without
        // telling which button was meant.
        SCOPED_TRACE(_bstr_t(r.tag).utf8());
        EXPECT_EQ(text(&IControlAppearance::get_Tag, r.cmd), r.tag);
        EXPECT_EQ(code_of(r.cmd), r.code);
        EXPECT_EQ(text(&IControlAppearance::get_Caption, r.cmd), r.caption);
        EXPECT_EQ(text(&IControlAppearance::get_Description, r.cmd), r.description);
        // Every button answers the accelerator interface; 0 is S_FALSE.
        ICommandAcceleratorPtr accel(r.cmd.GetInterfacePtr());
        ASSERT_TRUE(accel);
        // Starting from -1 shows that the getter writes 0 itself when there is no shortcut, and
        // does not merely return S_FALSE.
        int32_t value = -1;
        EXPECT_EQ(accel->get_Accelerator(&value), r.accelerator ? S_OK : S_FALSE);
        EXPECT_EQ(value, r.accelerator);
        EXPECT_FALSE(IPropertySetPtr(r.cmd.GetInterfacePtr()));  // the automatic button style
        EXPECT_EQ(accel->get_Accelerator(nullptr), E_POINTER);
    }
    // Only the zoom buttons have the press extension.
    EXPECT_TRUE(Private::INorvRibbonPushButtonExtPtr(rows[0].cmd.GetInterfacePtr()));
    EXPECT_TRUE(Private::INorvRibbonPushButtonExtPtr(rows[1].cmd.GetInterfacePtr()));
    EXPECT_FALSE(Private::INorvRibbonPushButtonExtPtr(rows[2].cmd.GetInterfacePtr()));
}

TEST(StandardButtons, IconsNeedTheContext) {
    Context ctx;
    auto icon_of = [](IUnknown* cmd, HRESULT want) {
        // The dummy address must be overwritten even when the call fails. Otherwise the pointer
        // returned below would adopt it and try to release an object that does not exist.
        IUnknown* icon = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(IControlAppearancePtr(cmd)->get_Icon(&icon), want);
        return _com_ptr_t<IUnknown>(icon, false);
    };
    auto print = icon_of(make<PrintCommandButtonPrint>(&ctx), S_OK);
    IRasterBagPtr bag(print.GetInterfacePtr());
    ASSERT_TRUE(bag);
    // The cast down to the test class is valid because the icon was made by the factory in this
    // context, which builds bags of this type only.
    auto* b = static_cast<Bag*>(bag.GetInterfacePtr());
    ASSERT_EQ(b->items.size(), 2u);
    // The order of the two ids matters as much as their values, since the bag keeps the rasters in
    // the order in which they were listed.
    EXPECT_EQ(static_cast<Raster*>(b->items[0].GetInterfacePtr())->id, 567u);
    EXPECT_EQ(static_cast<Raster*>(b->items[1].GetInterfacePtr())->id, 456u);
    auto prev = icon_of(make<PrintCommandButtonPrevPage>(&ctx), S_OK);
    // This button has a single raster as its icon and not a bag, so code that uses icons has to
    // accept either kind.
    IRasterPtr one(prev.GetInterfacePtr());
    ASSERT_TRUE(one);
    EXPECT_EQ(static_cast<Raster*>(one.GetInterfacePtr())->id, 463u);
    // Without a context: E_FAIL for the icon, while the caption still works.
    auto lone = make<MapCommandButtonZoomIn>(nullptr);
    EXPECT_EQ(icon_of(lone, E_FAIL), nullptr);
    // The texts belong to the button itself, while its icon has to be fetched through the context.
    EXPECT_EQ(text(&IControlAppearance::get_Caption, lone), u"Увеличить");
}

TEST(StandardButtons, ZoomButtonsPressTheSlider) {
    Context ctx;
    auto in = make<MapCommandButtonZoomIn>(&ctx);
    auto out = make<MapCommandButtonZoomOut>(&ctx);
    EXPECT_EQ(run(in), S_OK);  // OnCommand itself does nothing
    // Zooming lasts as long as the button is held down, so it is driven through a pair of press
    // calls. A command run alone must leave the slider's log empty, as the comparison below
    // confirms.
    Private::INorvRibbonPushButtonExtPtr press_in(in.GetInterfacePtr()),
        press_out(out.GetInterfacePtr());
    press_in->BeginPress();
    press_in->EndPress(FALSE);
    press_out->BeginPress();
    // TRUE marks the press as cancelled and is passed on to the slider, which logs "end out
    // cancelled".
    press_out->EndPress(TRUE);
    EXPECT_EQ(ctx.slider.calls,
              (std::vector<std::string>{"begin in", "end in", "begin out", "end out cancelled"}));
    auto lone = make<MapCommandButtonZoomIn>(nullptr);
    // Without a context there is no slider to reach, and the call reports that as E_FAIL.
    EXPECT_EQ(Private::INorvRibbonPushButtonExtPtr(lone.GetInterfacePtr())->BeginPress(), E_FAIL);
    EXPECT_EQ(state(&ICommandState::get_Enabled, in), VARIANT_TRUE);
    EXPECT_EQ(state(&ICommandState::get_Checked, in), VARIANT_FALSE);
}

TEST(StandardButtons, OverviewFollowsTheFrameAndTheMiniMap) {
    Context ctx;
    auto cmd = make<MapCommandButtonOverview>(&ctx);
    EXPECT_EQ(state(&ICommandState::get_Enabled, cmd), VARIANT_TRUE);
    EXPECT_EQ(state(&ICommandState::get_Checked, cmd), VARIANT_FALSE);
    EXPECT_EQ(run(cmd), S_OK);
    EXPECT_TRUE(ctx.overview);
    // Switching the mini-map also has the banner placed anew, once for a single run.
    EXPECT_EQ(ctx.banner_moves, 1);
    EXPECT_EQ(state(&ICommandState::get_Checked, cmd), VARIANT_TRUE);
    // The same command switches back: the new state is the opposite of what the context reports,
    // not a value stored in the button.
    run(cmd);
    EXPECT_FALSE(ctx.overview);
    ctx.compact = true;
    EXPECT_EQ(state(&ICommandState::get_Enabled, cmd), VARIANT_FALSE);
    auto lone = make<MapCommandButtonOverview>(nullptr);
    // The getter fails but still writes VARIANT_FALSE over the 7, so a caller that ignores the
    // error sees a disabled button.
    EXPECT_EQ(state(&ICommandState::get_Enabled, lone, E_FAIL), VARIANT_FALSE);
    EXPECT_EQ(run(lone), E_FAIL);
    // Availability does not ask the context, so it succeeds where the enabled state fails.
    EXPECT_EQ(state(&ICommandState::get_Available, lone), VARIANT_TRUE);
}

TEST(StandardButtons, PreviewPagesCommentPrintAndClose) {
    Context ctx;
    auto prev = make<PrintCommandButtonPrevPage>(&ctx);
    auto next = make<PrintCommandButtonNextPage>(&ctx);
    // Page 1 of 3: back disabled, forward enabled; page 3: the reverse.
    EXPECT_EQ(state(&ICommandState::get_Enabled, prev), VARIANT_FALSE);
    EXPECT_EQ(state(&ICommandState::get_Enabled, next), VARIANT_TRUE);
    // Each run moves one page on, from 1 to 2 and then to 3, the last page.
    run(next);
    run(next);
    EXPECT_EQ(ctx.preview.page, 3);
    EXPECT_EQ(state(&ICommandState::get_Enabled, prev), VARIANT_TRUE);
    EXPECT_EQ(state(&ICommandState::get_Enabled, next), VARIANT_FALSE);
    run(prev);
    EXPECT_EQ(ctx.preview.page, 2);

    auto comment = make<PrintCommandButtonComment>(&ctx);
    run(comment);
    // The comment button works as a switch: it reads whether the window is visible, asks for the
    // opposite, and shows the same state as its check mark.
    EXPECT_TRUE(ctx.preview.comment);
    EXPECT_EQ(state(&ICommandState::get_Checked, comment), VARIANT_TRUE);
    run(comment);
    EXPECT_FALSE(ctx.preview.comment);
    auto print = make<PrintCommandButtonPrint>(&ctx);
    run(print);
    EXPECT_EQ(ctx.preview.printed, 1);

    // A preview that cannot be reached: every getter and action fails.
    ctx.has_preview = false;
    for (IUnknown* c : {prev.GetInterfacePtr(), next.GetInterfacePtr(), comment.GetInterfacePtr(),
                        print.GetInterfacePtr()}) {
        // The returned value is ignored on purpose; the helper checks the error code. Unlike for
        // the mini-map button, even availability depends on the view here.
        state(&ICommandState::get_Available, c, E_FAIL);
        state(&ICommandState::get_Enabled, c, E_FAIL);
        state(&ICommandState::get_Checked, c, E_FAIL);
        EXPECT_EQ(run(c), E_FAIL);
    }
    auto close = make<PrintCommandButtonCancel>(&ctx);
    // Closing still works with the preview unreachable, because it goes through LeavePrintPreview
    // on the context and does not ask for the view.
    EXPECT_EQ(run(close), S_OK);
    EXPECT_EQ(ctx.left_preview, 1);
    EXPECT_EQ(run(make<PrintCommandButtonCancel>(nullptr)), S_OK);  // nothing to do
}

}  // namespace
