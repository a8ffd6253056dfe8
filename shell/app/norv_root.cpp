/*
 * Finds and opens city windows for COM callers, and turns a command line into a window brought
 * forward, a new one opened, or a failure text. Methods that deal with windows carry their work to
 * the main thread, where the private methods share the map of open views and the flag of a running
 * start. A command line that meets a running start or a closing window gets kBusy, and
 * ExecuteCommandLine, called from another thread, repeats it once the generation counter has
 * moved. The end of a start and the removal of a view therefore both have to go through
 * NotifyStateChanged.
 */
#include "shell/app/norv_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/com/bstr_t.h"
#include "platform/com/com_guard.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"
#include "shell/app/call_failure.h"
#include "shell/app/command_line.h"
#include "shell/app/main_thread_calls.h"
#include "shell/app/marker_window.h"
#include "shell/app/norv_app.h"
#include "shell/app/norv_module.h"
#include "shell/app/remote_root.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/splash/startup_splash.h"
#include "shell/collection/base_collection.h"
#include "shell/collection/base_reference.h"
#include "shell/collection/known_bases.h"
#include "shell/collection/program_dates.h"
#include "shell/collection/root_object.h"
#include "shell/collection/skin_flags.h"
#include "util/path.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

constexpr int kIdCancel = 2;

// The private answer of a command line that has to wait: another city start
// runs, or the window it would show is closing.  It never leaves the root.
constexpr HRESULT kBusy = static_cast<HRESULT>(0x80040201);

// Changes that waiting command lines wait for.
std::mutex state_mutex;
std::condition_variable state_changed;
// Guarded by state_mutex. Waiters only ask whether it differs from what they saw, so one that saw
// 7 goes on at 8 and at 9 alike.
std::uint64_t state_generation = 0;

std::uint64_t current_generation() {
    std::lock_guard lock(state_mutex);
    return state_generation;
}

// Waits (a short while at most) for a change after seen.
void wait_for_change(std::uint64_t seen) {
    // The condition is tested before sleeping, so a change that came after seen was read returns
    // at once. A return can also mean that 500 milliseconds have passed, so the caller has to
    // compare the generation again.
    std::unique_lock lock(state_mutex);
    state_changed.wait_for(lock, std::chrono::milliseconds(500),
                           [&] { return state_generation != seen; });
}

std::u16string quoted(const std::u16string& text) {
    return u"«" + text + u"»";
}

// Why a key named nothing the collection knows.
std::u16string not_found_text(const std::u16string& key) {
    struct stat st {};
    std::string os = unicore::to_utf8(key);
    // A key that exists on disk gets a text about what it is. Folders are told apart inside,
    // because stat succeeds for them too.
    if (!os.empty() && stat(os.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return u"«" + key + u"» — это папка, а не файл данных города.";
        return u"Файл " + quoted(key) + u" не является файлом данных города.";
    }
    // Without a slash the key must be longer than the ending: "a.vldat" (7 characters) counts as a
    // file name, ".vldat" (6) does not. Nor does "a.VLDAT", since the comparison minds letter
    // case; such keys get the text that speaks of a city or a file.
    bool looks_like_file = key.find(u'/') != std::u16string::npos ||
                           (key.size() > 6 && key.compare(key.size() - 6, 6, u".vldat") == 0);
    if (looks_like_file) return u"Файл " + quoted(key) + u" не найден.";
    return u"Город или файл " + quoted(key) + u" не найден.";
}

// Runs body on the main thread when called from another one.
template <class Fn>
HRESULT on_main_thread(Fn&& body) {
    if (main_thread_calls::on_main_thread()) return body();
    // body and hr live in this stack frame, so run must not return before body has finished. When
    // run reports that the call was not made, E_FAIL stands for it.
    HRESULT hr = E_FAIL;
    if (!main_thread_calls::run([&] { hr = body(); })) return E_FAIL;
    return hr;
}

NorvCore::IBaseReferencePtr find_base(NorvCore::IBaseCollection* collection,
                                      const std::u16string& key) {
    if (!collection || key.empty()) return nullptr;
    NorvCore::IBaseReferencePtr ref;
    _bstr_t k(std::u16string_view{key});
    // Only S_OK counts as found, as S_FALSE is a success code too. Building the string can throw,
    // so the callers keep this function inside a try block.
    if (collection->FindBase(k.raw(), &ref) != S_OK) return nullptr;
    return ref;
}

// Whether IsBaseCompatible passes; an error counts as not.
bool compatible(NorvCore::IBaseReference* ref) {
    try {
        return IsBaseCompatible(ref);
    } catch (...) {
        return false;
    }
}

}  // namespace

NorvRoot::~NorvRoot() {
    // Left to the compiler, members go in reverse order of declaration, the collection first.
    // Clearing the map here lets the views and their city references go while the root still holds
    // the collection.
    views_.clear();
    collection_ = nullptr;
}

NorvRoot* NorvRoot::Live() {
    return live_instance();
}

HRESULT NorvRoot::get_IssueDate(DATE* out) {
    if (!out) return E_POINTER;
    *out = kProgramIssueDate;
    return S_OK;
}

HRESULT NorvRoot::get_MinBaseDate(DATE* out) {
    if (!out) return E_POINTER;
    *out = kMinBaseDate;
    return S_OK;
}

HRESULT NorvRoot::get_BaseCollection(NorvCore::IBaseCollection** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return com_guarded([&]() -> HRESULT {
        // Fetched at the first request and then kept. The member is set only after success, so a
        // failed fetch is tried again at the next call.
        if (!collection_) {
            NorvCore::IBaseCollectionPtr c;
            HRESULT hr = GetBaseCollection(&c);
            if (FAILED(hr)) return hr;
            collection_ = c;
        }
        // This reference belongs to the caller; collection_ keeps its own.
        collection_->AddRef();
        *out = collection_;
        return S_OK;
    });
}

HRESULT NorvRoot::get_ProcessId(int32_t* out) {
    if (!out) return E_POINTER;
    *out = static_cast<int32_t>(getpid());
    return S_OK;
}

HRESULT NorvRoot::get_MarkerWindow(OLE_HANDLE* out) {
    if (!out) return E_POINTER;
    *out = 0;
    return on_main_thread([&]() -> HRESULT {
        HWND marker = GetMarkerWindow();
        // Having no marker window is not an error: the caller gets S_FALSE and the zero set above.
        if (!marker) return S_FALSE;
        *out = static_cast<OLE_HANDLE>(reinterpret_cast<std::uintptr_t>(marker));
        return S_OK;
    });
}

HRESULT NorvRoot::GetBaseView(NorvCore::IBaseReference* base_ref, VARIANT_BOOL run,
                              VARIANT_BOOL allow_change_from_ui, NorvCore::IBaseViewThread** out) {
    return on_main_thread([&] { return get_base_view(base_ref, run, allow_change_from_ui, out); });
}

HRESULT NorvRoot::ExecuteCommandLine(NorvCore::ICommandLine* command_line, VARIANT* result) {
    std::u16string why;
    if (main_thread_calls::on_main_thread()) {
        // Nobody can wait here: the main thread is the one that would end
        // the start or the closing.
        HRESULT hr = execute_command_line(command_line, result, why);
        if (hr == kBusy) {
            hr = E_FAIL;
            why = u"Программа занята: открывается или закрывается окно города. "
                  u"Повторите позже.";
        }
        if (FAILED(hr)) SetCallFailure(why);
        return hr;
    }
    // From another thread (a later start's connection): a command line that
    // meets a city start or a closing window waits for it and is carried
    // out afterwards, so that no start is lost.
    for (;;) {
        // Read before the attempt. If a start ends between the attempt and the wait, the
        // generation already differs and the command line is tried again without sleeping; read
        // after the attempt, that change would be missed.
        std::uint64_t seen = current_generation();
        HRESULT hr = E_FAIL;
        // Cleared for each attempt, so that the reported reason is the last attempt's own.
        why.clear();
        if (!main_thread_calls::run([&] { hr = execute_command_line(command_line, result, why); })) {
            SetCallFailure(u"Программа завершает работу.");
            return E_FAIL;
        }
        if (hr != kBusy) {
            if (FAILED(hr)) SetCallFailure(why);
            return hr;
        }
        while (current_generation() == seen) {
            // The program may end meanwhile: the next call then fails.
            if (!main_thread_calls::run([] {})) {
                SetCallFailure(u"Программа завершает работу.");
                return E_FAIL;
            }
            // Returns after half a second at the latest, so the loop gets back to its test of the
            // main thread even when nobody notifies.
            wait_for_change(seen);
        }
    }
}

void NorvRoot::NotifyStateChanged() {
    {
        // Raised under the mutex, so that a waiter cannot test the old value and then fall asleep
        // past the notification.
        std::lock_guard lock(state_mutex);
        ++state_generation;
    }
    state_changed.notify_all();
}

std::shared_ptr<BaseViewThreadContext> NorvRoot::RemoveView(NorvCore::IBaseReference* ref) {
    auto it = views_.find(ref);
    if (it == views_.end()) return nullptr;
    // Moved out before the erase, so that the context outlives its map entry and goes when the
    // caller lets go of it. The erase also drops the entry's reference to the key object, so ref
    // is not used afterwards.
    std::shared_ptr<BaseViewThreadContext> context = std::move(it->second.context);
    views_.erase(it);
    NotifyStateChanged();
    return context;
}

HRESULT NorvRoot::get_base_view(NorvCore::IBaseReference* base_ref, VARIANT_BOOL run,
                                VARIANT_BOOL allow_change_from_ui,
                                NorvCore::IBaseViewThread** out) {
    if (in_get_base_view_) return E_FAIL;  // a city start is running
    if (!out) return E_POINTER;
    *out = nullptr;
    // Asks the object for the private interface; a reference that does not offer it is refused as
    // an invalid argument.
    NorvHidden::IBaseReferencePrivPtr priv(base_ref);
    if (!base_ref || !priv) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        // A view that is already open is handed out whatever run says. Detach passes its reference
        // to the caller.
        if (auto it = views_.find(base_ref); it != views_.end()) {
            *out = it->second.context->GetBaseViewThread().Detach();
            return S_OK;
        }
        // With run off the method only looks: S_FALSE and a null out mean that the city has no
        // view.
        if (run == VARIANT_FALSE) return S_FALSE;

        NorvApp& app = NorvApp::Instance();
        in_get_base_view_ = true;
        std::unique_ptr<StartupSplash> splash;
        // Whatever ends the start, the start-up window lets go and the flag
        // is cleared.
        struct finish {
            NorvRoot& root;
            std::unique_ptr<StartupSplash>& splash;
            // Runs on every way out, exceptions included, and before splash itself is destroyed,
            // as done is declared after it. After a successful start splash is already empty and
            // its part is skipped. The flag falls before the notification, so that a woken command
            // line finds the root free.
            ~finish() {
                NorvApp::Instance().DetachStartupWindow();
                if (splash) {
                    splash->End(kIdCancel);
                    splash->WaitEnd();
                }
                root.in_get_base_view_ = false;
                NotifyStateChanged();
            }
        } done{*this, splash};

        NorvCore::IBaseReferencePtr ref(base_ref);
        auto context = std::make_shared<BaseViewThreadContext>(ref);
        splash = StartupSplash::Start(*context, allow_change_from_ui != VARIANT_FALSE);
        app.AttachStartupWindow(splash->Window());
        int attempts = 1;
        for (;;) {
            if (context->RunStartUp(splash->Window())) {
                splash->WaitEnd();
                // Even a start that succeeded is dropped when another city was chosen meanwhile:
                // control then goes on to DiscardFrame, as after a failure.
                if (!splash->ChoseAnotherCity()) {
                    splash.reset();
                    app.DetachStartupWindow();
                    app.AddFrame(context->GetFrame());
                    context->ShowFrame();
                    // ref may no longer be base_ref: after a change of city, the view is stored
                    // and returned for the city that really started.
                    views_[ref.GetInterfacePtr()] = view_entry{ref, context};
                    *out = context->GetBaseViewThread().Detach();
                    return S_OK;
                }
            }
            context->DiscardFrame();
            NorvCore::IBaseCollectionPtr collection;
            get_BaseCollection(&collection);
            NorvCore::IBaseReferencePtr next;
            try {
                next = find_base(collection, splash->ChosenCity());
            } catch (...) {
                next = nullptr;
            }
            // find_base gives null for an empty choice and for a city the collection does not
            // know; either ends the start.
            if (!next) return E_FAIL;
            // The same city again after a failed start: tried once more,
            // then given up, so that a city that cannot start never keeps
            // the program going round.
            if (next == ref) {
                // With kStartAttempts at 2, the first failure raises attempts to 2 and the city is
                // tried again; the second raises it to 3 and the start is given up. Moving to a
                // different city sets the count back to 1.
                if (++attempts > kStartAttempts) return E_FAIL;
            } else {
                attempts = 1;
            }
            // Each try gets a fresh context, while the one splash serves them all and must be
            // pointed at the new context before RunStartUp is called again.
            context = std::make_shared<BaseViewThreadContext>(next);
            splash->SetContext(*context);
            ref = next;
        }
    });
}

NorvCore::IBaseReferencePtr NorvRoot::find_last_used(NorvCore::IBaseCollection* collection) {
    NorvCore::IBaseReferencePtr found;
    GetRecentBases().ForEachNewestFirst([&](const std::u16string& name) {
        // A name that throws is passed over like one that is unknown or not compatible, so one bad
        // entry does not end the search.
        try {
            NorvCore::IBaseReferencePtr ref = find_base(collection, name);
            if (ref && compatible(ref)) {
                found = ref;
                return true;
            }
        } catch (...) {
        }
        return false;
    });
    return found;
}

HRESULT NorvRoot::execute_command_line(NorvCore::ICommandLine* command_line, VARIANT* result,
                                       std::u16string& why) {
    if (!result) return E_POINTER;
    // Done before the other tests, so that an early return leaves the caller an empty variant and
    // not an unset one.
    VariantInit(result);
    if (!command_line) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        NorvUtil::ICommandLinePrivPtr copy;
        try {
            copy = NorvUtil::CopyCommandLine(command_line);
        } catch (...) {
            return E_INVALIDARG;
        }
        if (!copy) return E_INVALIDARG;
        int32_t count = 0;
        copy->get_ArgumentCount(&count);
        // Arguments are taken off the front one by one. With "/NoSkin a.vldat X" the switch goes
        // here, "a.vldat" becomes the key below, and the remaining count of 1 sends "X" to the
        // city's view. The switch is handled before take_skin_pending is asked, so that it can
        // still bear on load_skin.
        if (count > 0 && is_skin_switch(NorvUtil::argument_text(copy, 0))) {
            copy->PopFront();
            clear_skin_pending();
        }
        if (take_skin_pending()) load_skin();

        NorvCore::IBaseCollectionPtr collection;
        if (FAILED(get_BaseCollection(&collection)) || !collection) {
            why = u"Список файлов данных городов недоступен.";
            return E_FAIL;
        }

        std::u16string key;
        copy->get_ArgumentCount(&count);
        if (count > 0) {
            key = NorvUtil::argument_text(copy, 0);
            copy->PopFront();
            // Stands for naming no city. Alone it acts like an empty command line; followed by
            // commands it fails below, as they have no city to run in.
            if (key == u"!clear")
                key.clear();
            else
                key = complete_existing_file(key);
        }
        NorvCore::IBaseReferencePtr city;
        if (!key.empty()) {
            try {
                city = find_base(collection, key);
            } catch (...) {
                city = nullptr;
            }
        }
        copy->get_ArgumentCount(&count);
        NorvApp& app = NorvApp::Instance();
        // The order matters here: an unknown key, or commands without a city, fail before any
        // window is touched. After that the current window is preferred, then the most recently
        // used city that can be opened, then the first compatible one of the collection.
        if (!city) {
            if (!key.empty()) {
                why = not_found_text(key);
                return E_FAIL;
            }
            if (count > 0) {
                why = u"Не указан город, в котором выполнить команды.";
                return E_FAIL;
            }
            // The current window is closing: the choice waits until it has
            // gone (and may then open its city again).
            if (NorvBaseViewFrame* frame = app.GetMainFrame(); frame && frame->IsClosing())
                return kBusy;
            if (app.ActivateCurrentFrame()) return S_OK;
            city = find_last_used(collection);
            if (!city) {
                NorvCore::IBaseIteratorPtr it;
                if (SUCCEEDED(collection->GetBaseIterator(&it)) && it)
                    for (;;) {
                        NorvCore::IBaseReferencePtr ref;
                        if (it->GetNext(&ref) != S_OK || !ref) break;
                        if (compatible(ref)) {
                            city = ref;
                            break;
                        }
                    }
            }
            if (!city) {
                why = u"Нет ни одного файла данных города, который эта версия программы "
                      u"может открыть.";
                return E_FAIL;
            }
        }
        // Tested before get_base_view, which would answer E_FAIL during a start, and the command
        // line would be lost instead of waiting.
        if (in_get_base_view_) {
            app.ActivateStartupWindow();
            return kBusy;
        }
        // A closing window stays in views_ until RemoveView is called, and get_base_view would
        // still hand it out.
        if (auto it = views_.find(city.GetInterfacePtr());
            it != views_.end() && it->second.context->IsShuttingDown())
            return kBusy;  // opened anew once its window has gone
        NorvCore::IBaseViewThreadPtr view;
        // A start that failed has told the user why, a cancelled one needs
        // no word.
        if (FAILED(get_base_view(city, VARIANT_TRUE, VARIANT_TRUE, &view)) || !view) return E_FAIL;
        // A view that was open already and one just started are treated alike: brought forward,
        // then given the remaining arguments. With none left, result stays empty.
        view->Activate(SW_SHOWMAXIMIZED);
        copy->get_ArgumentCount(&count);
        if (count > 0) return view->ExecuteCommandLine(copy, result);
        return S_OK;
    });
}

NorvCore::INorvPtr GetNorvRoot() {
    if (NorvModule::Instance().separate()) {
        HWND marker =
            main_thread_calls::on_main_thread() ? GetMarkerWindow() : ExistingMarkerWindow();
        if (!marker) return nullptr;
        // A window belongs to the thread that created it, so equal ids mean that the caller is on
        // the marker's thread and can create the root directly.
        if (GetWindowThreadProcessId(marker, nullptr) == GetCurrentThreadId()) {
            NorvCore::INorv* root = nullptr;
            check_hresult(NorvRoot::create_instance(nullptr, NorvCore::INorv::iid,
                                                    reinterpret_cast<void**>(&root)));
            // With false the smart pointer takes over the reference it is given and adds none.
            return NorvCore::INorvPtr(root, false);
        }
        // A COM interface may not simply be passed between apartments as a bare pointer.
        // SendMessageW waits while the marker's thread answers with a cookie of the Global
        // Interface Table, and zero means that there is no root to fetch.
        uint32_t cookie =
            static_cast<uint32_t>(SendMessageW(marker, kMarkerRegisterRootMessage, 0, 0));
        if (!cookie) return nullptr;
        _com_ptr_t<IGlobalInterfaceTable> git;
        check_hresult(NorvModule::Instance().GetGITPtr(&git));
        NorvCore::INorv* root = nullptr;
        HRESULT hr = git->GetInterfaceFromGlobal(cookie, NorvCore::INorv::iid,
                                                 reinterpret_cast<void**>(&root));
        // The cookie serves one fetch. It is revoked before check_hresult can throw, so that a
        // failed fetch leaves no entry behind.
        git->RevokeInterfaceFromGlobal(cookie);
        check_hresult(hr);
        return NorvCore::INorvPtr(root, false);
    }
    IUnknown* unknown = nullptr;
    HRESULT hr = CoCreateInstance(NorvCore::CLSID_Norv, nullptr, CLSCTX_ALL, IUnknown::iid,
                                  reinterpret_cast<void**>(&unknown));
    if (hr == REGDB_E_CLASSNOTREG) {
        // No class object in this process: the running instance's, reached
        // through its socket (and started when none runs).
        return ConnectRunningInstance(true);
    }
    check_hresult(hr);
    // Takes over the reference from CoCreateInstance. The next line asks the object for INorv, and
    // a null answer becomes E_NOINTERFACE.
    _com_ptr_t<IUnknown> held(unknown, false);
    NorvCore::INorvPtr root(held.GetInterfacePtr());
    if (!root) _com_issue_error(E_NOINTERFACE);
    return root;
}

void InstallRootObjectAccess() {
    set_root_object_provider([] { return GetNorvRoot(); });
}

}  // namespace NorvShell
