// The start-up commands against a recording map view and the real building
// query of a city file: the houses found, the selections and fits, the
// results handed back, and the three errors with their messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/safearray.h"
#include "platform/shell/message_box.h"
#include "platform/win32/window.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/map_building_query.h"
#include "shell/city/view_commands.h"
#include "shell/options/city_map_view.h"
#include "storage/base_file.h"
#include "tests/shell/city/city_fixture.h"
#include "util/exception.h"
#include "util/utf8.h"

namespace {

using namespace city_test;

// A command line of any VARIANTs.
class test_line : public com_object<test_line, NorvCore::ICommandLine> {
public:
    explicit test_line(std::vector<_variant_t> args) : args_(std::move(args)) {}
    HRESULT get_ArgumentCount(int32_t* out) override {
        *out = static_cast<int32_t>(args_.size());
        return S_OK;
    }
    // The output is initialised before the range check, so a caller that gets E_INVALIDARG still
    // holds a valid empty VARIANT. VariantCopy gives the caller its own copy of a string, which it
    // must clear; args_ stays as it was.
    HRESULT get_ArgumentValue(int32_t position, VARIANT* out) override {
        VariantInit(out);
        if (position < 0 || position >= static_cast<int32_t>(args_.size())) return E_INVALIDARG;
        return VariantCopy(out, &args_[position]);
    }

private:
    std::vector<_variant_t> args_;
};

// The false makes the smart pointer take over the reference that create hands out instead of
// adding a second one, which would keep the line alive for good.
NorvCore::ICommandLinePtr line(std::vector<_variant_t> args) {
    return NorvCore::ICommandLinePtr(test_line::create(std::move(args)), false);
}
// Shorthand for lines made of text only: each literal becomes a string VARIANT. Lines that need a
// number among the items use the overload above.
NorvCore::ICommandLinePtr line(std::initializer_list<const char16_t*> texts) {
    std::vector<_variant_t> args;
    for (const char16_t* t : texts) args.emplace_back(t);
    return line(std::move(args));
}

// Writes the selection and fit calls down as text in the order they arrive, so one vector
// comparison checks calls, arguments and order together. The option and panel setters do nothing
// and leave no trace in calls.
class recording_map : public NorvShell::CityMapView {
public:
    std::vector<std::string> calls;
    void SetEngineOption(int, uint32_t) override {}
    void SetSelectionColor(int, COLORREF) override {}
    void SetAntiAliasing(bool) override {}
    void SetPseudo3D(bool) override {}
    void ShowNavigationPanels(bool) override {}
    void ShowToolPanels(bool) override {}
    void ShowSelection(int a, int b) override {
        calls.push_back("show " + std::to_string(a) + " " + std::to_string(b));
    }
    void StartSelection() override { calls.push_back("start"); }
    void AddToSelection(int32_t layer, int32_t id) override {
        calls.push_back("add " + std::to_string(layer) + ":" + std::to_string(id));
    }
    void EndSelection() override { calls.push_back("end"); }
    void ShowSelectionAndFocus(int a, int b) override {
        calls.push_back("focus " + std::to_string(a) + " " + std::to_string(b));
    }
    // Only this table has a layer here, so the 7 in an expected "add 7:10" shows that the layer
    // was looked up through the map and not taken from the building's row.
    int32_t GetLayerIdByTable(const std::string& t) override { return t == "UMLRHOUS" ? 7 : 0; }
};

// Stands in for the city window: the commands reach the map and the building query only through
// the two overrides. The query gets a raw pointer to file and a lambda that holds this, so a query
// may be run only while its target exists.
class target : public NorvShell::ViewCommandTarget {
public:
    explicit target(const std::string& path)
        : file(unicore::from_utf8(path)), alive(std::make_shared<int>(0)) {}
    NorvShell::CityMapView* CommandMapView() override { return has_map ? &map : nullptr; }
    NorvCore::IQueryPtr CreateBuildingQuery() override {
        return NorvShell::NorvCOMQueryMapBuilding::Create(
            &file, alive, [this] { return map.GetLayerIdByTable("UMLRHOUS"); });
    }
    NorvData::base_file file;
    std::shared_ptr<int> alive;
    recording_map map;
    // Set to false, it makes CommandMapView answer null, as for a window that has no map yet.
    bool has_map = true;
};

// The object ids of a result (one row, or an array of them).
std::vector<int32_t> ids(const VARIANT& v) {
    // These are plain VARIANT copies that borrow the caller's references. They must not be
    // cleared, and they are good only while v lives. A v of another type, VT_EMPTY included, gives
    // no rows.
    std::vector<VARIANT> rows;
    if (v.vt == VT_UNKNOWN) rows.push_back(v);
    if (v.vt == (VT_ARRAY | VT_VARIANT)) {
        EXPECT_EQ(SafeArrayGetDim(v.parray), 1u);
        // Starting at -1 makes the loop below run zero times should the bounds not be delivered.
        int32_t lower = -1, upper = -1;
        SafeArrayGetLBound(v.parray, 1, &lower);
        SafeArrayGetUBound(v.parray, 1, &upper);
        EXPECT_EQ(lower, 0);
        auto* data = static_cast<VARIANT*>(v.parray->pvData);
        for (int32_t i = 0; i <= upper; ++i) rows.push_back(data[i]);
    }
    std::vector<int32_t> out;
    for (const VARIANT& r : rows) {
        // The pointer asks the object for IDataRow. When the object doesn't offer it, the pointer
        // is null and the index stays -1, which matches no expected id.
        NorvCore::IDataRowPtr row(r.punkVal);
        int32_t index = -1;
        if (row) row->get_Index(&index);
        out.push_back(index);
    }
    return out;
}

class Commands : public CityWorld {
protected:
    void SetUp() override {
        CityWorld::SetUp();
        path_ = city("prog/town.vldat", u"Тестоград", 4, 3, true);
        // The hook stands in for the real box, so a failing command can't stop the test waiting
        // for a click. It keeps all texts, but only the flags of the latest box.
        previous_ = platform::set_message_box_hook(
            [this](const std::string&, const std::string& text, unsigned flags) {
                boxes_.push_back(unicore::from_utf8(text));
                flags_ = flags;
            });
    }
    void TearDown() override {
        // The hook captures this fixture, so the previous one has to be back before the fixture is
        // destroyed.
        platform::set_message_box_hook(previous_);
        CityWorld::TearDown();
    }

    // Runs the commands; the text of the exception, empty when none.
    std::string run(target& t, NorvCore::ICommandLine* l, _variant_t* result = nullptr) {
        try {
            // The result is handed on only after a run without an exception; on an error the
            // caller's variant keeps what it held.
            _variant_t r = NorvShell::ExecuteViewCommands(t, l);
            if (result) *result = r;
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    std::string path_;
    std::vector<std::u16string> boxes_;
    unsigned flags_ = 0;
    platform::message_box_hook previous_;
};

TEST_F(Commands, FindSelectShowAndClear) {
    // Each row gives the command line, the ids handed back and the map calls. Finds add up until
    // they are used: Ленина 1 and Мира 5 followed by !select:show return 10 and 30 and make one
    // selection of both, closed by "focus 0 0". Plain !select closes with "end" instead, and the
    // zoom forms pass 5000 5500 where the show forms pass 0 0. After !clear, the house found
    // before it is neither selected nor returned.
    struct row {
        std::vector<const char16_t*> items;
        std::vector<int32_t> found;
        std::vector<std::string> map;
    } rows[] = {
        {{}, {}, {}},
        {{u"!find:map_building", u"Ленина", u"1"}, {10}, {}},
        {{u"!find:map_building", u"Заречный", u"Ленина", u"1"}, {20}, {}},
        {{u"!find:map_building", u"Ленина", u"99"}, {}, {}},
        {{u"!find:map_building", u"Ленина", u"1", u"!find:map_building", u"Мира", u"5",
          u"!select:show"},
         {10, 30},
         {"start", "add 7:10", "add 7:30", "focus 0 0"}},
        {{u"!find:map_building", u"Ленина", u"2", u"!select:zoom"},
         {11},
         {"start", "add 7:11", "focus 5000 5500"}},
        {{u"!find:map_building", u"Ленина", u"2", u"!select"}, {11}, {"start", "add 7:11", "end"}},
        {{u"!find:map_building", u"Ленина", u"2", u"!select:only"},
         {11},
         {"start", "add 7:11", "end"}},
        {{u"!select"}, {}, {"start", "end"}},  // clears the selection and redraws
        {{u"!show:selection", u"!zoom:selection"}, {}, {"show 0 0", "show 5000 5500"}},
        {{u"!find:map_building", u"Ленина", u"1", u"!clear", u"!select"}, {}, {"start", "end"}},
    };
    for (const row& r : rows) {
        // A new target for each row starts with an empty call list, so calls of an earlier row
        // can't leak into the comparison.
        target t(path_);
        _variant_t result;
        EXPECT_EQ(run(t, line(std::vector<_variant_t>(r.items.begin(), r.items.end())), &result),
                  "");
        EXPECT_EQ(ids(result), r.found) << r.items.size();
        // ids gives an empty list for an unexpected type too, so the type is checked separately:
        // nothing found must come back as VT_EMPTY, not as an empty array.
        if (r.found.empty()) {
            EXPECT_EQ(result.vt, VT_EMPTY);
        }
        EXPECT_EQ(t.map.calls, r.map);
    }
    EXPECT_TRUE(boxes_.empty());
    // Without a map view a selection does nothing.
    target bare(path_);
    bare.has_map = false;
    EXPECT_EQ(run(bare, line({u"!find:map_building", u"Ленина", u"1", u"!select"})), "");
}

TEST_F(Commands, ErrorsAreShownAndEndTheRun) {
    // The number in a message is the zero-based position of an item on the line. In
    // "!show:selection", "show" the second item is at fault, hence #1. For a wrong argument count
    // it is the position of the !find item itself: #1 when !select stands before it, although it
    // is the first query. Commands ahead of the error have already run and are not undone, which
    // the map column records. Names are matched with case, so !Find is unknown.
    struct row {
        std::vector<_variant_t> items;
        std::string exception;
        std::u16string message;
        std::vector<std::string> map;  // what ran before the error
    } rows[] = {
        {{u"!clear:x"}, "invalid command line item", u"Неизвестная команда #0: \"!clear:x\"", {}},
        {{u"!Find:map_building", u"Ленина", u"1"},
         "invalid command line item",
         u"Неизвестная команда #0: \"!Find:map_building\"",
         {}},
        {{u"!show:selection", u"show"},
         "invalid command line item",
         u"Неизвестная команда #1: \"show\"",
         {"show 0 0"}},
        {{u""}, "invalid command line item", u"Неизвестная команда #0: \"\"", {}},
        {{u"!find:streets", u"Ленина", u"1"},
         "invalid command line item",
         u"Неизвестная команда #0: \"!find:streets\"",
         {}},
        {{u"!zoom:all"}, "invalid command line item", u"Неизвестная команда #0: \"!zoom:all\"", {}},
        {{u"!select:everything"},
         "invalid command line item",
         u"Неизвестная команда #0: \"!select:everything\"",
         {}},
        {{u"!find:map_building", u"Ленина", u"!select:zoom"},
         "invalid argument count",
         u"Неправильное количество параметров запроса #0",
         {}},
        {{u"!select", u"!find:map_building", u"a", u"b", u"c", u"d"},
         "invalid argument count",
         u"Неправильное количество параметров запроса #1",
         {"start", "end"}},
        {{u"!select", _variant_t(int32_t(5))},
         "invalid argument type",
         u"Некорректный тип аргумента #1",
         {"start", "end"}},
        {{u"!find:map_building", u"Ленина", _variant_t(int32_t(1))},
         "invalid argument type",
         u"Некорректный тип аргумента #2",
         {}},
    };
    for (row& r : rows) {
        // All rows share one fixture, so boxes of the row before must go for the count of exactly
        // one to hold.
        boxes_.clear();
        target t(path_);
        EXPECT_EQ(run(t, line(r.items)), r.exception);
        // An ASSERT, because the next line reads the first element and must not run on an empty
        // vector.
        ASSERT_EQ(boxes_.size(), 1u) << unicore::to_utf8(r.message);
        EXPECT_EQ(boxes_[0], r.message);
        EXPECT_EQ(t.map.calls, r.map);
    }
    EXPECT_EQ(flags_, platform::MB_TASKMODAL | 0x10u);  // task-modal, the error icon
}

TEST_F(Commands, TheBuildingQueryOnItsOwn) {
    target t(path_);
    NorvCore::IQueryPtr q = t.CreateBuildingQuery();
    // Makes the BSTR for the name and frees it after the call, as an input string stays the
    // caller's. A null name is passed on as null to reach that error path.
    auto add = [&](const char16_t* name, _variant_t v) {
        BSTR n = name ? SysAllocString(name) : nullptr;
        HRESULT hr = q->AddCriterion(n, v);
        SysFreeString(n);
        return hr;
    };
    // A non-null dummy that is never dereferenced: only with it does the check for nullptr prove
    // that Fetch cleared its output.
    NorvCore::IDataRow* row = reinterpret_cast<NorvCore::IDataRow*>(1);
    EXPECT_EQ(q->Fetch(&row), S_FALSE);  // before Execute
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(add(nullptr, _variant_t(u"x")), E_INVALIDARG);
    EXPECT_EQ(add(u"house", _variant_t(u"1")), E_INVALIDARG);
    // A number given as an integer is refused, not converted to text; the same value as a string
    // is accepted on the next line.
    EXPECT_EQ(add(u"number", _variant_t(int32_t(1))), E_INVALIDARG);
    EXPECT_EQ(add(u"number", _variant_t(u"1")), S_OK);
    EXPECT_EQ(q->Execute(), E_FAIL);  // only a number
    // The number accepted earlier survives the failed Execute, so adding the street is enough to
    // complete the query: Ленина 1, which is building 10.
    EXPECT_EQ(add(u"street", _variant_t(u"Ленина")), S_OK);
    EXPECT_EQ(q->Execute(), S_OK);
    NorvCore::IDataRowPtr found;
    ASSERT_EQ(q->Fetch(&found), S_OK);
    EXPECT_EQ(q->Fetch(&row), S_FALSE);  // at most one building
    int32_t index = 0, layer = 0;
    found->get_Index(&index);
    // Asks the same row object for its feature interface; the pointer is null if the object
    // doesn't offer it, which the ASSERT catches before it is used.
    NorvHidden::IFeaturePrivPtr feature(found);
    ASSERT_TRUE(feature);
    feature->get_LayerId(&layer);
    EXPECT_EQ(index, 10);
    // The layer id comes from recording_map through the lambda given to the query.
    EXPECT_EQ(layer, 7);
    NorvCore::IMapPointPtr centre;
    ASSERT_EQ(feature->get_CenterPoint(&centre), S_OK);
    double x = 0, y = 0;
    centre->get_X(&x);
    centre->get_Y(&y);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 2000);
    BSTR type = nullptr;
    found->get_Type(&type);
    EXPECT_EQ(std::u16string(type, SysStringLen(type)), u"norv_map_building");
    SysFreeString(type);
    // A query kept after its city window has gone answers E_FAIL.
    t.alive.reset();
    // The target and its file still exist here and the same query succeeded above, so the failure
    // comes from the released alive token alone.
    EXPECT_EQ(q->Execute(), E_FAIL);
}

TEST_F(Commands, OnTheContextAndItsWindow) {
    auto c = std::make_shared<NorvShell::BaseViewThreadContext>(reference(path_));
    // Before the window: finding needs no map; selecting does, and the run
    // ends without a message box.
    EXPECT_EQ(NorvShell::ExecuteViewCommands(*c, line({u"!find:map_building", u"Мира", u"5"})).vt,
              VT_UNKNOWN);
    EXPECT_THROW(NorvShell::ExecuteViewCommands(*c, line({u"!select"})), unicore::exception);
    EXPECT_TRUE(boxes_.empty());
    scripted_splash splash;
    // Start-up has to succeed first, since the commands below go through the view object and need
    // the map of the started window.
    ASSERT_TRUE(c->RunStartUp(splash.window()));
    // Through the view object of the started window, whose map selects.
    NorvCore::IBaseViewThreadPtr view = c->GetBaseViewThread();
    _variant_t result;
    EXPECT_EQ(view->ExecuteCommandLine(line({u"!find:map_building", u"Мира", u"5"}), &result),
              S_OK);
    EXPECT_EQ(ids(result), (std::vector<int32_t>{30}));
    result.Clear();  // an out value is handed in empty
    // S_FALSE means the line ran but has no result to hand back, while S_OK comes with one. An
    // empty line and a bare !select answer the same way.
    EXPECT_EQ(view->ExecuteCommandLine(line({u"!clear"}), &result), S_FALSE);
    EXPECT_EQ(result.vt, VT_EMPTY);
    EXPECT_EQ(view->ExecuteCommandLine(line({}), &result), S_FALSE);
    EXPECT_EQ(view->ExecuteCommandLine(line({u"!select"}), &result), S_FALSE);
    EXPECT_TRUE(boxes_.empty());
    // Through the view object an error arrives as E_FAIL, where ExecuteViewCommands itself throws;
    // the message box is still shown.
    EXPECT_EQ(view->ExecuteCommandLine(line({u"!nothing"}), &result), E_FAIL);
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(view->ExecuteCommandLine(line({}), nullptr), E_POINTER);
    // The window is destroyed while the context still exists, and the messages this leaves behind
    // are handled before the context is released.
    DestroyWindow(c->GetFrame()->GetSafeHwnd());
    drain();
}

}  // namespace
