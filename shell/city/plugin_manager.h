// The plug-in manager of a city window.  It finds the plug-in descriptors
// (`*.vlxpi`, plugin_info.h) in the `Plugins` folder beside the program and
// in the user's $XDG_DATA_HOME/norv/Plugins, leaves out the plug-ins the user
// disabled, makes each plug-in object (a module file exporting
// CreateNorvPlugin, loaded once per process and never unloaded, or a COM
// class), reads its information text, and initialises the plug-ins in
// passes that respect their requirements.  UnloadAll terminates them in the
// order they were initialised.  Descriptors, modules and folders that every
// user may write to are refused (the plug-in is failed and says why).
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/base_view.h"
#include "api/plugin.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "shell/city/plugin_info.h"

namespace NorvShell {

class BaseViewThreadContext;

// One descriptor file that could be read, and its plug-in.
class PluginDescr {
public:
    // Reads the descriptor; throws unicore::exception when it cannot.
    // root_folder is the scanned folder the descriptor was found under (the
    // folders between it and the descriptor must be safe).
    PluginDescr(const std::u16string& descriptor_path, const std::u16string& root_folder);
    PluginDescr(const PluginDescr&) = delete;
    PluginDescr& operator=(const PluginDescr&) = delete;
    // Terminates an initialised plug-in (failures ignored), then releases it.
    virtual ~PluginDescr();

    // Makes the plug-in object and reads its information; false on any
    // failure (refusal stays set when it was the files' permissions).
    bool Load();
    // INorvPlugin::Initialize; true only for S_OK.
    bool Initialize(NorvCore::INorv* root, NorvCore::IBaseViewThread* view);

    void MarkDisabled();
    void MarkFailed();
    void MarkCyclic();
    void MarkBlockedBy(const std::u16string& name);
    // "Заблокирован: зависит от {name}", "Заблокирован: циклическая
    // зависимость", "Ошибка инициализации" (with the refusal after a colon),
    // else "Выключен".
    std::u16string GetStatusText() const;
    bool IsNotRunning() const { return blocked || cyclic || failed; }

    const PluginInfo& Info() const { return *info; }
    const std::u16string& DescriptorPath() const { return descriptor_path; }
    NorvCore::INorvPlugin* Plugin() const { return plugin.GetInterfacePtr(); }

    bool initialized = false;
    NorvCore::INorvPluginPtr plugin;
    std::unique_ptr<PluginInfo> info;
    std::u16string descriptor_path;
    bool blocked = false;
    bool cyclic = false;
    bool failed = false;
    std::u16string blocked_by;
    // Why the files were refused (empty: not refused).
    std::u16string refusal;

private:
    void LoadObject();
    std::u16string root_folder_;
};

// The user's list of disabled plug-ins, under the program's common settings
// key: plugins\prohibit_by_path\item<N> with the string value path.
class PluginDisabledList {
public:
    // Reads the list again; with counting, the highest item number is
    // found too and a name "item" without a decimal number is skipped.
    void Load(bool counting);
    bool IsLoaded() const { return loaded_; }
    bool Contains(const std::u16string& path) const { return items_.count(path) != 0; }
    void SetEnabled(const std::u16string& path, bool enable);

private:
    std::map<std::u16string, std::set<std::u16string>> items_;
    bool loaded_ = false;
    unsigned long long highest_ = 0;
};

// The descriptor files below folder, depth first, in the order the system
// lists them (at most kMaxPluginDescriptors, from at most kMaxPluginFolders
// folders kMaxPluginFolderDepth deep, the first kMaxPluginFolderEntries
// entries of each; links to folders are not followed).
constexpr std::size_t kMaxPluginDescriptors = 1024;
constexpr std::size_t kMaxPluginFolders = 4096;
constexpr std::size_t kMaxPluginFolderEntries = 65536;
constexpr int kMaxPluginFolderDepth = 16;
void FindPluginDescriptorFiles(const std::u16string& folder, std::vector<std::u16string>& out);

// The folders scanned for plug-ins: the `Plugins` folder beside the
// program, then $XDG_DATA_HOME/norv/Plugins.
std::vector<std::u16string> plugin_folders();

// Why a file or folder may not be trusted: its name and "доступен для записи
// всем пользователям" when it, or a folder from root down to it, can be
// written by every user; empty when it is safe.
std::u16string unsafe_permissions(const std::u16string& path, const std::u16string& root);

class PluginManager : public com_object<PluginManager, Private::IPluginManagerInternal,
                                        NorvHidden::IPluginManagerPriv> {
public:
    // Makes the manager for the city view and its context, loads and
    // initialises the plug-ins of plugin_folders(), and returns the manager
    // with one reference.
    static NorvCore::IPluginManagerPtr Create(NorvCore::IBaseViewThread* view,
                                              BaseViewThreadContext* context);
    // The same over the given folders; the context may be null (no progress,
    // no help-menu entries).
    static NorvCore::IPluginManagerPtr Create(NorvCore::IBaseViewThread* view,
                                              BaseViewThreadContext* context,
                                              const std::vector<std::u16string>& folders);

    // E_POINTER for a null out value (cleared first), E_INVALIDARG for a
    // null or empty tag, S_FALSE with null when no running plug-in has the
    // tag.
    HRESULT get_Plugin(BSTR tag, NorvCore::INorvPlugin** out) override;
    HRESULT get_PluginCount(long* out) override;
    HRESULT get_PluginByIndex(long index, NorvCore::INorvPlugin** out) override;
    HRESULT UnloadAll() override;
    HRESULT SetPluginEnabled(const std::u16string& descriptor_path, bool enable) override;
    bool IsPluginEnabled(const std::u16string& descriptor_path, bool use_cached_list) override;
    const std::vector<PluginDescr*>& GetPlugins() override { return all_; }

    bool HoldsView() const { return view_ != nullptr; }

private:
    friend class com_object<PluginManager, Private::IPluginManagerInternal,
                            NorvHidden::IPluginManagerPriv>;
    PluginManager(NorvCore::IBaseViewThread* view, BaseViewThreadContext* context)
        : view_(view), context_(context) {}

    void CollectPlugins(const std::vector<std::u16string>& folders,
                        std::vector<std::shared_ptr<PluginDescr>>& out);
    void LoadPlugins(const std::vector<std::u16string>& folders);
    void SubStep(const std::u16string& text, int percent);
    void SubStep(std::uint32_t string_id, int percent);
    void AddHelpEntry(const PluginDescr& d);
    void SetNotRunning(const std::shared_ptr<PluginDescr>& d);

    module_lock module_;
    PluginDisabledList disabled_;
    NorvCore::IBaseViewThreadPtr view_;
    BaseViewThreadContext* context_;
    std::vector<std::shared_ptr<PluginDescr>> initialized_;
    std::vector<std::shared_ptr<PluginDescr>> not_running_;
    std::vector<PluginDescr*> all_;
};

}  // namespace NorvShell
