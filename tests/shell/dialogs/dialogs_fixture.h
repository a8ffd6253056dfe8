// A private world for the shell's dialogs: registry hives and a program
// folder of city files in a temporary folder, a root object of the tests
// whose city views record how they were activated, and scripted input.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/norv.h"
#include "map/style/raster.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/registry/hive_store.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "shell/collection/base_collection.h"
#include "shell/collection/program_dates.h"
#include "shell/collection/program_folder.h"
#include "shell/collection/root_object.h"
#include "shell/dialogs/about_dialog.h"
#include "shell/dialogs/dialog_context.h"
#include "tests/support/pinned_font.h"
#include "tests/support/small_city.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

namespace dialogs_test {

// An inline variable, so the files that include this header share one definition and
// pin_bundled_font() runs once for the program, during static initialisation and not in a
// fixture's SetUp.
inline const bool pinned = norv_test::pin_bundled_font();

// A city view that counts its activations.
class test_view : public com_object<test_view, NorvCore::IBaseViewThread> {
public:
    explicit test_view(NorvCore::IBaseReference* ref) : ref_(ref) {}
    HRESULT get_BaseReference(NorvCore::IBaseReference** out) override {
        if (!out) return E_POINTER;
        *out = ref_;
        // The pointer handed out carries a reference of its own, which the caller must release. A
        // view made without a reference gives null and still S_OK.
        if (ref_) ref_->AddRef();
        return S_OK;
    }
    // Nothing is shown. The argument is kept as it came, so a test can check the number of
    // activations and their values at once, as in {3, 3} after the same city was chosen twice.
    HRESULT Activate(int32_t show) override {
        activations.push_back(show);
        return S_OK;
    }
    // The rest of the interface only satisfies its pure virtual methods: E_NOTIMPL comes back and
    // the out parameters are left unwritten.
    HRESULT ExecuteCommandLine(NorvCore::ICommandLine*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_Factory(NorvCore::INorvObjectFactory**) override { return E_NOTIMPL; }
    HRESULT get_PluginManager(NorvCore::IPluginManager**) override { return E_NOTIMPL; }
    HRESULT get_Database(NorvCore::IDatabase**) override { return E_NOTIMPL; }
    HRESULT get_Frame(NorvCore::IBaseViewFrame**) override { return E_NOTIMPL; }
    std::vector<int32_t> activations;

private:
    NorvCore::IBaseReferencePtr ref_;
};

// The root of the tests: the process's collection, and one view per city
// file (a second request for the same file gets the view it already has).
class test_root : public com_object<test_root, NorvCore::INorv> {
public:
    HRESULT get_IssueDate(DATE* out) override {
        *out = NorvShell::kProgramIssueDate;
        return S_OK;
    }
    HRESULT get_MinBaseDate(DATE* out) override {
        *out = NorvShell::kMinBaseDate;
        return S_OK;
    }
    HRESULT get_BaseCollection(NorvCore::IBaseCollection** out) override {
        return NorvShell::GetBaseCollection(out);
    }
    // The view is keyed by the full path of the reference, so two reference objects with the same
    // path share one view. Both flags are ignored.
    HRESULT GetBaseView(NorvCore::IBaseReference* ref, VARIANT_BOOL, VARIANT_BOOL,
                        NorvCore::IBaseViewThread** out) override {
        if (!ref || !out) return E_POINTER;
        _bstr_t path;
        ref->get_FullPath(path.GetAddress());
        std::u16string key(path.view());
        // Logged before the lookup, so a repeated request appears twice here while views still
        // holds a single entry for it.
        requested.push_back(key);
        auto& v = views[key];
        // Attach takes the new pointer without adding a reference: the one that create returned
        // with now belongs to the map.
        if (!v) v.Attach(test_view::create(ref));
        *out = v;
        // The second reference is the caller's; the map keeps its own, so the view and its
        // activations outlive the caller's release.
        v->AddRef();
        return S_OK;
    }
    HRESULT get_ProcessId(int32_t*) override { return E_NOTIMPL; }
    HRESULT get_MarkerWindow(OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT ExecuteCommandLine(NorvCore::ICommandLine*, VARIANT*) override { return E_NOTIMPL; }

    // Null for a path that was never requested. The cast holds because GetBaseView puts nothing
    // but test_view objects into the map. The pointer is borrowed: it lives as long as the root
    // does.
    test_view* view_of(const std::u16string& path) {
        auto it = views.find(path);
        return it == views.end() ? nullptr : static_cast<test_view*>(it->second.GetInterfacePtr());
    }
    std::vector<std::u16string> requested;
    std::map<std::u16string, NorvCore::IBaseViewThreadPtr> views;
};

// The context a dialog is opened from, without an owner window. A test sets ref to choose the
// city; left alone it is null, which stands for no city.
class test_context : public NorvShell::IDialogContext {
public:
    NorvCore::IBaseReferencePtr GetDialogBaseReference() override { return ref; }
    HWND GetDialogOwner() override { return nullptr; }
    NorvCore::IBaseReferencePtr ref;
};

class DialogWorld : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "reg");
        std::filesystem::create_directories(program_);
        // From here on the registry's folder variable names this test's own temporary folder, so
        // hives of one test are not seen by another.
        setenv(platform::registry::kRegistryFolderVariable, (dir_ / "reg").c_str(), 1);
        // Only the folder part matters to the tests: nothing creates the file norv, but prog
        // beside it is where city() puts the files the collection should list.
        NorvShell::set_program_file_path(unicore::from_utf8(program_ + "/norv"));
        root_.Attach(test_root::create());
        // The lambda holds this, so it must not outlive the fixture; TearDown takes it out first.
        NorvShell::set_root_object_provider([this] { return NorvCore::INorvPtr(root_); });
    }
    // Undoes SetUp in an order that matters: the provider goes before the root it hands out, and
    // the queue is drained last, so that no message of this test is dispatched in the next.
    void TearDown() override {
        NorvShell::set_root_object_provider(nullptr);
        root_ = nullptr;
        NorvShell::set_program_file_path(u"");
        unsetenv(platform::registry::kRegistryFolderVariable);
        pump();
    }
    // Valid between SetUp and TearDown only, since root_ is null outside them.
    test_root& root() { return *static_cast<test_root*>(root_.GetInterfacePtr()); }

    // Writes a city file below the temporary folder, making its folders, and returns the path. bd
    // is the issue as a day number: 39400 is listed as 14 November 2007. The default mpd keeps a
    // city in the list, while 40000 keeps it out.
    std::string city(const std::string& relative, const std::u16string& name, uint32_t bd = 39400,
                     uint32_t mpd = 39500) {
        std::string path = dir_ / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        norv_test::small_city c;
        c.name = name;
        c.bd = bd;
        c.mpd = mpd;
        norv_test::write_small_city(path, c);
        return path;
    }

    // The collection's reference of a city by name.
    static NorvCore::IBaseReferencePtr find_city(const std::u16string& name) {
        NorvCore::IBaseCollectionPtr c;
        NorvCore::IBaseReferencePtr ref;
        // A null reference is the only sign of failure; the result of FindBase is not passed on,
        // so callers check the pointer.
        if (NorvShell::GetBaseCollection(&c) != S_OK) return ref;
        _bstr_t key(name.c_str());
        c->FindBase(key.raw(), &ref);
        return ref;
    }
    // A program icon of one colour (0x2060A0), 32 x 32.
    static std::shared_ptr<VLImage> test_icon() {
        auto icon = std::make_shared<VLImage>();
        icon->width = icon->height = 32;
        // The top byte is opaque alpha; the test that counts icon pixels masks it off before
        // comparing.
        icon->pixels.assign(32 * 32, 0xFF2060A0);
        return icon;
    }

    // The about dialog of a window of Омск (issue of February 2008), with
    // the test icon.
    std::unique_ptr<NorvShell::CAboutDlg> about_omsk(test_context& context) {
        city("prog/omsk.vldat", u"Омск", 39500);
        context.ref = find_city(u"Омск");
        // The provider is set just around the constructor, so the dialog has to take its icon
        // there. Clearing it keeps the icon out of dialogs made later.
        NorvShell::SetProgramIconProvider([] { return test_icon(); });
        auto dialog = std::make_unique<NorvShell::CAboutDlg>(&context);
        NorvShell::SetProgramIconProvider(nullptr);
        return dialog;
    }

    // Handles what is queued and returns without waiting. Messages posted by a handler meanwhile
    // are handled in the same loop.
    static void pump() {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }

    // A click at a point of a window (child or top-level), through the
    // input queue of its top-level window.
    static void click(HWND window, POINT p) {
        HWND top = GetAncestor(window, GA_ROOT);
        // The input calls below are given the top-level window, so the point is moved from the
        // child's client coordinates to those of that window.
        MapWindowPoints(window, top, &p, 1);
        win32_input::mouse_move(top, p.x, p.y);
        win32_input::mouse_button(top, win32_input::button::left, true, p.x, p.y);
        win32_input::mouse_button(top, win32_input::button::left, false, p.x, p.y);
        // The input is only queued until here; after the pump the handlers have run and a test can
        // check their effect.
        pump();
    }
    static void click_middle(HWND window) {
        RECT r;
        GetClientRect(window, &r);
        click(window, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }

    // Must stay above program_, whose initialiser reads it: members are initialised in the order
    // of declaration. The folder is also destroyed after root_.
    norv_test::temp_dir dir_;
    std::string program_ = dir_ / "prog";
    NorvCore::INorvPtr root_;
};

}  // namespace dialogs_test
