/*
 * Finds plug-in descriptors, loads and initialises the plug-ins in dependency order, and hands the
 * running ones out through COM methods. Create builds the manager and calls LoadPlugins, which
 * collects descriptors, sets aside those on the registry's disabled list, calls Load on the rest,
 * and calls Initialize once a plug-in's requirements are settled. A PluginDescr ends either in
 * initialized_ or, after one of the Mark calls, in not_running_. These two lists own the
 * descriptors and all_ only points into them, so they have to be changed together. UnloadAll
 * empties them again.
 */
#include "shell/city/plugin_manager.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "api/raster_objects.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_ptr.h"
#include "platform/com/inproc_module.h"
#include "platform/shell/special_folders.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/splash/startup_progress.h"
#include "shell/collection/program_folder.h"
#include "shell/collection/root_object.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "util/exception.h"
#include "util/path.h"
#include "util/registry.h"
#include "util/resource_string.h"
#include "util/text.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

constexpr char16_t kDisabledKey[] = u"plugins\\prohibit_by_path";
// Every kind of server: in-process, in-process handler, local, remote.
constexpr uint32_t kPluginClassContext = 0x17;

bool ends_with_descriptor_extension(const std::string& name) {
    static const char ext[] = ".vlxpi";
    const std::size_t n = sizeof ext - 1;
    if (name.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

void find_files(const std::string& folder, int depth, std::size_t& folders_left,
                std::vector<std::u16string>& out) {
    // depth limits one branch and starts at 0, while folders_left is shared by reference across
    // the whole recursion, so the total number of folders visited is bounded however they are
    // nested. A folder that can't be opened still uses up one.
    if (depth > kMaxPluginFolderDepth || folders_left == 0) return;
    --folders_left;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    if (!dir) return;
    std::vector<std::string> subfolders;
    // One listing: the descriptors of this folder first, then its folders,
    // each in the order the system lists them.
    std::size_t entries = 0;
    while (dirent* e = readdir(dir.get())) {
        if (++entries > kMaxPluginFolderEntries) break;
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string full = folder + "/" + name;
        struct stat link {};
        if (lstat(full.c_str(), &link) != 0) continue;
        // lstat doesn't follow links, so only real folders are queued. A link to a folder fails
        // the S_ISDIR test here and is dropped by the stat below, which keeps a link to a parent
        // folder from sending the walk round in circles. A link to a regular file is accepted.
        if (S_ISDIR(link.st_mode)) {
            subfolders.push_back(full);
            continue;
        }
        struct stat target {};
        if (stat(full.c_str(), &target) != 0 || S_ISDIR(target.st_mode)) continue;
        if (!ends_with_descriptor_extension(name)) continue;
        if (out.size() >= kMaxPluginDescriptors) return;
        std::u16string wide = unicore::from_utf8(full);
        if (!wide.empty()) out.push_back(wide);
    }
    // The listing is closed before going deeper, so just one directory handle is open at a time at
    // any depth.
    dir.reset();
    for (const std::string& sub : subfolders) find_files(sub, depth + 1, folders_left, out);
}

std::u16string world_writable_text(const std::u16string& what) {
    return what + u" доступен для записи всем пользователям";
}

// CLSIDFromProgID: HKEY_CLASSES_ROOT\<progid>\CLSID.
HRESULT clsid_from_progid(const std::u16string& progid, CLSID* out) {
    if (progid.empty() || progid.find(u'\\') != std::u16string::npos) return E_INVALIDARG;
    try {
        NorvCommon::RegistryRead key(HKEY_CLASSES_ROOT, progid + u"\\CLSID");
        return CLSIDFromString(key.read_string(u"").c_str(), out);
    } catch (const std::exception&) {
        return REGDB_E_CLASSNOTREG;
    }
}

}  // namespace

// ---- finding descriptors

void FindPluginDescriptorFiles(const std::u16string& folder, std::vector<std::u16string>& out) {
    std::size_t folders_left = kMaxPluginFolders;
    find_files(unicore::fs::os_path(folder), 0, folders_left, out);
}

std::vector<std::u16string> plugin_folders() {
    std::vector<std::u16string> folders;
    std::u16string program = program_folder();
    if (!program.empty()) folders.push_back((program == u"/" ? u"" : program) + u"/Plugins");
    std::string data = platform::special_folder(platform::CSIDL_APPDATA);
    if (!data.empty()) {
        std::u16string user = unicore::from_utf8(data + "/norv/Plugins");
        // The program's folder comes first and equal paths are kept once, so no descriptor is
        // found twice through the same path.
        if (!user.empty() && (folders.empty() || folders[0] != user)) folders.push_back(user);
    }
    return folders;
}

std::u16string unsafe_permissions(const std::u16string& path, const std::u16string& root) {
    std::string p = unicore::fs::os_path(path);
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) return {};  // a missing file fails by itself
    if (st.st_mode & S_IWOTH) return world_writable_text(u"файл " + path);
    // Its folder, and every folder up to the scanned one when it lies below it.
    std::string r = unicore::fs::os_path(root);
    bool below_root =
        !r.empty() && p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
    // Walks up one folder per turn. For /opt/Plugins/a/b/x.vlxpi under /opt/Plugins it tests a/b,
    // then a, then Plugins, and stops because that path is no longer than the root. A file outside
    // the root has only its own folder tested.
    for (std::size_t slash = p.rfind('/'); slash != std::string::npos && slash > 0;
         slash = p.rfind('/', slash - 1)) {
        std::string folder = p.substr(0, slash);
        if (stat(folder.c_str(), &st) == 0 && (st.st_mode & S_IWOTH))
            return world_writable_text(u"каталог " + unicore::from_utf8(folder));
        if (!below_root || folder.size() <= r.size()) break;
    }
    return {};
}

// ---- PluginDescr

PluginDescr::PluginDescr(const std::u16string& path, const std::u16string& root_folder)
    : info(std::make_unique<PluginInfo>(path)), descriptor_path(path), root_folder_(root_folder) {}

PluginDescr::~PluginDescr() {
    // Terminate is owed only after a successful Initialize. Nothing may escape a destructor, so
    // exceptions are dropped, and the reference is released afterwards in either case.
    if (initialized && plugin) {
        try {
            plugin->Terminate();
        } catch (...) {
        }
    }
    plugin = nullptr;
}

// Sets plugin or throws, with one exception: an object or module that doesn't give INorvPlugin
// leaves plugin null, and Load then fails when it asks for INorvPluginInfo.
void PluginDescr::LoadObject() {
    plugin = nullptr;
    if (info->module_kind == PluginInfo::kClassId || info->module_kind == PluginInfo::kProgId) {
        CLSID clsid = info->class_id;
        if (info->module_kind == PluginInfo::kProgId) {
            HRESULT hr = !info->prog_id.empty() && info->prog_id[0] == u'{'
                             ? CLSIDFromString(info->prog_id.c_str(), &clsid)
                             : clsid_from_progid(info->prog_id, &clsid);
            if (FAILED(hr)) throw unicore::exception("неизвестный класс плагина");
        }
        _com_ptr_t<IUnknown> object;
        HRESULT hr = CoCreateInstance(clsid, nullptr, kPluginClassContext, IUnknown::iid,
                                      reinterpret_cast<void**>(&object));
        if (FAILED(hr)) throw unicore::exception("класс плагина не создан");
        // Objects of in-process servers run once made (no OleRun step here).
        void* p = nullptr;
        hr = object->QueryInterface(NorvCore::INorvPlugin::iid, &p);
        if (FAILED(hr) && hr != E_NOINTERFACE) throw unicore::exception("класс плагина не создан");
        // QueryInterface has already added a reference, and Attach takes it over; an ordinary
        // assignment would add a second one that is never released.
        if (p) plugin.Attach(static_cast<NorvCore::INorvPlugin*>(p));
    } else if (info->module_kind == PluginInfo::kModuleFile) {
        // The permission test must precede the load, because loading a shared module already runs
        // its initialisers.
        refusal = unsafe_permissions(info->module_path, root_folder_);
        if (!refusal.empty()) throw unicore::exception("небезопасные права модуля");
        inproc_module* module = inproc_module::load(unicore::fs::os_path(info->module_path));
        auto create =
            module ? reinterpret_cast<CreateNorvPluginFn>(module->symbol(kCreateNorvPluginExport))
                   : nullptr;
        if (create) {
            IUnknown* object = nullptr;
            HRESULT hr = create(&object);
            if (hr == 0 && object) {
                void* p = nullptr;
                if (SUCCEEDED(object->QueryInterface(NorvCore::INorvPlugin::iid, &p)) && p)
                    plugin.Attach(static_cast<NorvCore::INorvPlugin*>(p));
            }
            // This gives back the reference from create, also when create reported an error;
            // plugin holds its own from QueryInterface.
            if (object) object->Release();
        }
    }
}

// The order matters: permissions before any of the plug-in's code runs, then the object, then its
// information text, which may refine tag and name and supplies the requirements LoadPlugins works
// with. Any exception becomes false, and of the reasons only refusal is kept.
bool PluginDescr::Load() {
    try {
        refusal = unsafe_permissions(descriptor_path, root_folder_);
        if (!refusal.empty()) return false;
        LoadObject();
        NorvCore::INorvPluginInfoPtr plugin_info(plugin.GetInterfacePtr());
        if (!plugin_info) throw unicore::exception("плагин не реализует интерфейс INorvPluginInfo");
        BSTR text = nullptr;
        HRESULT hr = plugin_info->get_XMLInfo(&text);
        // The length comes from the BSTR, not from a terminating zero, and the text is freed
        // before hr is tested so that both outcomes release it. SysFreeString accepts null.
        std::u16string xml = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
        SysFreeString(text);
        if (FAILED(hr)) throw unicore::exception("плагин не дал XML-Info");
        info->ParseXMLInfo(xml);
        if (!info->valid) throw unicore::exception("Некорректные требования");
        return true;
    } catch (...) {
        return false;
    }
}

bool PluginDescr::Initialize(NorvCore::INorv* root, NorvCore::IBaseViewThread* view) {
    if (!plugin) return false;
    try {
        // Only S_OK counts: another success code such as S_FALSE leaves initialized false, so
        // LoadPlugins marks the plug-in failed and Terminate is not called for it.
        initialized = plugin->Initialize(root, view) == S_OK;
    } catch (...) {
        initialized = false;
    }
    return initialized;
}

void PluginDescr::MarkDisabled() {
    plugin = nullptr;
}

void PluginDescr::MarkFailed() {
    plugin = nullptr;
    failed = true;
}

void PluginDescr::MarkCyclic() {
    plugin = nullptr;
    cyclic = true;
}

void PluginDescr::MarkBlockedBy(const std::u16string& name) {
    plugin = nullptr;
    blocked = true;
    blocked_by = name;
}

std::u16string PluginDescr::GetStatusText() const {
    if (blocked) {
        std::u16string text = unicore::load_resource_string(427);
        unicore::replace_all(text, u"{name}", blocked_by);
        return text;
    }
    if (cyclic) return unicore::load_resource_string(426);
    if (failed) {
        std::u16string text = unicore::load_resource_string(428);
        // refusal is empty unless a permission test stopped the load, so other failures show only
        // the general text.
        return refusal.empty() ? text : text + u": " + refusal;
    }
    return unicore::load_resource_string(279);
}

// ---- the disabled list

void PluginDisabledList::Load(bool counting) {
    items_.clear();
    // Set before reading: a list that can't be read counts as loaded and empty, so plug-ins are
    // enabled and the cached query doesn't try again.
    loaded_ = true;
    if (counting) highest_ = 0;
    try {
        auto common = NorvCommon::open_common_settings_read();
        NorvCommon::RegistryRead list(common->handle(), kDisabledKey);
        list.enum_sub_keys([&](const std::u16string& name) {
            try {
                if (counting && name.compare(0, 4, u"item") == 0) {
                    std::u16string digits = name.substr(4);
                    // Nineteen digits at most keep n within 64 bits: the largest,
                    // 9999999999999999999, is below 18446744073709551615. Returning false goes on
                    // to the next sub-key.
                    if (digits.empty() || digits.size() > 19) return false;  // skipped
                    unsigned long long n = 0;
                    for (char16_t c : digits) {
                        if (c < u'0' || c > u'9') return false;
                        n = n * 10 + static_cast<unsigned>(c - u'0');
                    }
                    if (n > highest_) highest_ = n;
                }
                NorvCommon::RegistryRead item(list.handle(), name);
                // Several sub-keys may name the same path, so their names are gathered per path
                // and SetEnabled can delete them all.
                items_[item.read_string(u"path")].insert(name);
            } catch (const std::exception&) {
                // this sub-key is skipped
            }
            return false;
        });
    } catch (const std::exception&) {
        items_.clear();
    }
}

void PluginDisabledList::SetEnabled(const std::u16string& path, bool enable) {
    if (enable) {
        Load(false);
        auto it = items_.find(path);
        if (it == items_.end()) return;
        auto common = NorvCommon::open_common_settings_write();
        NorvCommon::RegistryWrite list(common->handle(), kDisabledKey);
        for (const std::u16string& name : it->second) list.delete_sub_key(name);
    } else {
        Load(true);
        if (items_.count(path)) return;
        auto common = NorvCommon::open_common_settings_write();
        NorvCommon::RegistryWrite list(common->handle(), kDisabledKey);
        // With item2 and item7 present highest_ is 7 and the new sub-key is item8; gaps are not
        // refilled, so neither existing entry is overwritten.
        NorvCommon::RegistryWrite item(
            list.handle(), u"item" + unicore::decimal_text(static_cast<long long>(highest_ + 1)));
        if (item.write_string(u"path", path) != 0)
            throw std::runtime_error("can't write the disabled plug-in");
    }
}

// ---- the manager

NorvCore::IPluginManagerPtr PluginManager::Create(NorvCore::IBaseViewThread* view,
                                                  BaseViewThreadContext* context) {
    if (!view || !context) throw std::runtime_error("plug-in manager without a city view");
    return Create(view, context, plugin_folders());
}

NorvCore::IPluginManagerPtr PluginManager::Create(NorvCore::IBaseViewThread* view,
                                                  BaseViewThreadContext* context,
                                                  const std::vector<std::u16string>& folders) {
    if (!view) throw std::runtime_error("plug-in manager without a city view");
    // The false makes the pointer take over the reference from create instead of adding one. It is
    // held before LoadPlugins runs, so an exception there releases the manager.
    Private::IPluginManagerInternalPtr manager(
        create<Private::IPluginManagerInternal>(view, context), false);
    static_cast<PluginManager*>(manager.GetInterfacePtr())->LoadPlugins(folders);
    return NorvCore::IPluginManagerPtr(manager.GetInterfacePtr());
}

void PluginManager::SubStep(const std::u16string& text, int percent) {
    if (StartUpProgress* p = context_ ? context_->GetStartUpProgress() : nullptr)
        p->SetSubStep(text, percent);
}

void PluginManager::SubStep(std::uint32_t string_id, int percent) {
    if (StartUpProgress* p = context_ ? context_->GetStartUpProgress() : nullptr)
        p->SetSubStep(string_id, percent);
}

void PluginManager::AddHelpEntry(const PluginDescr& d) {
    NorvBaseViewFrame* frame = context_ ? context_->GetFrame() : nullptr;
    NorvMainRibbonBar* ribbon = frame ? frame->GetMainRibbonBar() : nullptr;
    if (!ribbon) return;
    _com_ptr_t<IUnknown> icon;
    if (d.Info().small_icon && d.Info().small_icon->GetImage())
        icon.Attach(NorvUtil::MakePictureRaster(d.Info().small_icon->GetImage()));
    try {
        ribbon->AddPluginHelpEntry(d.Info().name, d.Info().help_file, icon.GetInterfacePtr());
    } catch (const std::exception&) {
        // A ribbon without a help menu has no place for the entry.
    }
}

void PluginManager::CollectPlugins(const std::vector<std::u16string>& folders,
                                   std::vector<std::shared_ptr<PluginDescr>>& out) {
    SubStep(424, 0);
    bool found = false;
    for (const std::u16string& folder : folders) {
        std::vector<std::u16string> files;
        FindPluginDescriptorFiles(folder, files);
        found = found || !files.empty();
        for (const std::u16string& file : files) {
            try {
                out.push_back(std::make_shared<PluginDescr>(file, folder));
            } catch (...) {
                // a descriptor that cannot be read is left out
            }
        }
    }
    // Modules are never unloaded here, so there is nothing for
    // CoFreeUnusedLibraries to do.
    (void)found;
}

void PluginManager::SetNotRunning(const std::shared_ptr<PluginDescr>& d) {
    // The shared pointer keeps the object alive while all_ holds its raw address, so both are
    // entered together.
    not_running_.push_back(d);
    all_.push_back(d.get());
}

void PluginManager::LoadPlugins(const std::vector<std::u16string>& folders) {
    initialized_.clear();
    not_running_.clear();
    all_.clear();
    std::vector<std::shared_ptr<PluginDescr>> descriptors;
    CollectPlugins(folders, descriptors);
    const int total = static_cast<int>(descriptors.size());

    std::vector<std::shared_ptr<PluginDescr>> candidates, pending;
    for (const auto& d : descriptors) {
        if (IsPluginEnabled(d->descriptor_path, true)) {
            candidates.push_back(d);
        } else {
            d->MarkDisabled();
            SetNotRunning(d);
        }
    }
    // All candidates are loaded before the first is initialised, because their requirements and
    // final tags are known only once Load has read the information text.
    for (const auto& d : candidates) {
        if (d->Load()) {
            pending.push_back(d);
        } else {
            d->MarkFailed();
            SetNotRunning(d);
        }
    }

    NorvCore::INorvPtr root;
    if (!pending.empty()) {
        try {
            root = GetRootObject();
        } catch (...) {
            root = nullptr;  // the plug-ins get no root (COM failures included)
        }
    }
    auto find = [](const std::vector<std::shared_ptr<PluginDescr>>& list,
                   const std::u16string& tag) -> PluginDescr* {
        for (const auto& d : list)
            if (d->Info().tag == tag) return d.get();
        return nullptr;
    };
    // Each round starts the plug-ins whose requirements are settled and carries the others over.
    // If A needs B, B needs C and they are listed in that order, round one starts C, round two B
    // and round three A. A round that settles nobody would repeat itself unchanged, so the loop
    // ends there, and a pair requiring each other is left over for MarkCyclic.
    for (;;) {
        const std::size_t pending_count = pending.size();
        std::vector<std::shared_ptr<PluginDescr>> next;
        for (const auto& d : pending) {
            bool stopped = false;
            for (const PluginRequirement& r : d->Info().plugin_requirements) {
                // not_running_ is searched first: a required plug-in found there blocks this one
                // at once, and since this one then joins the list, plug-ins that require it are
                // blocked in turn. An optional one found there is passed over.
                if (PluginDescr* other = find(not_running_, r.tag)) {
                    if (!r.required) continue;
                    d->MarkBlockedBy(other->Info().name);
                    SetNotRunning(d);
                    stopped = true;
                    break;
                }
                if (!find(initialized_, r.tag)) {
                    next.push_back(d);
                    stopped = true;
                    break;
                }
            }
            if (stopped) continue;
            const int done = total - static_cast<int>(pending_count);
            // done counts what was settled before this round; adding half of total rounds to the
            // nearest percent, so 2 of 3 gives (200 + 1) / 3 = 67.
            SubStep(d->Info().name, total > 0 ? (done * 100 + total / 2) / total : 0);
            if (d->Initialize(root.GetInterfacePtr(), view_.GetInterfacePtr())) {
                if (!d->Info().help_file.empty()) AddHelpEntry(*d);
                initialized_.push_back(d);
            } else {
                d->MarkFailed();
                // SetNotRunning isn't used here because the all_ entry is made below for both
                // outcomes; it would list the plug-in twice.
                not_running_.push_back(d);
            }
            all_.push_back(d.get());
        }
        pending = std::move(next);
        if (pending.size() >= pending_count) break;
    }
    for (const auto& d : pending) {
        d->MarkCyclic();
        SetNotRunning(d);
    }
}

HRESULT PluginManager::get_Plugin(BSTR tag, NorvCore::INorvPlugin** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!tag || SysStringLen(tag) == 0) return E_INVALIDARG;
    try {
        std::u16string wanted(tag, SysStringLen(tag));
        for (const auto& d : initialized_) {
            if (d->Info().tag == wanted && d->plugin) {
                *out = d->plugin.GetInterfacePtr();
                (*out)->AddRef();
                return S_OK;
            }
        }
        // S_FALSE is a success code, so a caller has to test the pointer, which is null here, and
        // not just FAILED.
        return S_FALSE;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT PluginManager::get_PluginCount(long* out) {
    if (!out) return E_POINTER;
    *out = static_cast<long>(initialized_.size());
    return S_OK;
}

HRESULT PluginManager::get_PluginByIndex(long index, NorvCore::INorvPlugin** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The index follows the order of initialisation and runs from 0 to get_PluginCount minus 1;
    // the caller owns the reference added below.
    if (index < 0 || static_cast<std::size_t>(index) >= initialized_.size()) return E_INVALIDARG;
    *out = initialized_[static_cast<std::size_t>(index)]->plugin.GetInterfacePtr();
    if (*out) (*out)->AddRef();
    return S_OK;
}

HRESULT PluginManager::UnloadAll() {
    // Destroying the descriptors in list order terminates the plug-ins in
    // the order they were initialised.
    // The all list only points into the two others: it goes first.
    all_.clear();
    while (!initialized_.empty()) {
        // The descriptor leaves the list before it is destroyed, so a call back into the manager
        // during Terminate finds a consistent list without the plug-in being stopped.
        std::shared_ptr<PluginDescr> first = std::move(initialized_.front());
        initialized_.erase(initialized_.begin());
        first.reset();
    }
    not_running_.clear();
    // Released last, as the plug-ins received this view in Initialize and may use it until
    // Terminate returns.
    view_ = nullptr;
    return S_OK;
}

HRESULT PluginManager::SetPluginEnabled(const std::u16string& path, bool enable) {
    try {
        disabled_.SetEnabled(path, enable);
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

bool PluginManager::IsPluginEnabled(const std::u16string& path, bool use_cached_list) {
    try {
        // The cached list lets LoadPlugins query each descriptor with one registry read.
        // SetEnabled writes the registry without updating the cached entries, so pass false to see
        // a change just made.
        if (!use_cached_list || !disabled_.IsLoaded()) disabled_.Load(false);
        return !disabled_.Contains(path);
    } catch (...) {
        return true;
    }
}

}  // namespace NorvShell
