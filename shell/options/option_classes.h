// The option classes behind RuntimeOptions: values with their defaults,
// their registry names and what a change sets off.  Reading and writing the
// registry lives in option_registry.cpp (kept apart from the window code,
// whose error constants clash with the registry's).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/options/runtime_options.h"

namespace NorvCommon {
class RegistryRead;
class RegistryWrite;
}  // namespace NorvCommon

namespace NorvShell {

class RuntimeOptions::Impl {
public:
    class OptionBase {
    public:
        virtual ~OptionBase() = default;
        // Writes the value (the base only clears the changed mark).
        virtual void Save(NorvCommon::RegistryWrite& key) { changed = false; }
        bool changed = false;
    };

    template <class T>
    class OptionValT : public OptionBase, public IOptionValueT<T> {
    public:
        explicit OptionValT(T def) : default_(def), value_(def) {}
        T Get() const override { return value_; }
        T GetDefault() const override { return default_; }
        bool Set(const T& v) override {
            if (v == value_) return false;
            value_ = v;
            changed = true;
            return true;
        }

    protected:
        T default_;
        T value_;
    };

    // A REG_DWORD value under a name: any value but 0 is true.
    class OptionBool : public OptionValT<bool> {
    public:
        OptionBool(bool def, std::u16string name, const NorvCommon::RegistryRead* reader);
        void Save(NorvCommon::RegistryWrite& key) override;
        const std::u16string& Name() const { return name_; }

    private:
        std::u16string name_;
    };

    // A COLORREF as a REG_DWORD value under a name.
    class OptionColor : public OptionValT<unsigned long> {
    public:
        OptionColor(unsigned long def, std::u16string name, const NorvCommon::RegistryRead* reader);
        void Save(NorvCommon::RegistryWrite& key) override;
        const std::u16string& Name() const { return name_; }

    private:
        std::u16string name_;
    };

    // An option of one city window whose change applies at once.
    class OptionApply : public OptionBool {
    public:
        OptionApply(RuntimeOptionsHost& host, bool def, std::u16string name,
                    const NorvCommon::RegistryRead* reader)
            : OptionBool(def, std::move(name), reader), host_(host) {}
        bool Set(const bool& v) override {
            if (!OptionBool::Set(v)) return false;
            Apply();
            return true;
        }
        virtual void Apply() = 0;

    protected:
        RuntimeOptionsHost& host_;
    };

    class OptMapAntiAliazing : public OptionApply {
    public:
        using OptionApply::OptionApply;
        void Apply() override;
    };

    class OptMapPseudo3D : public OptionApply {
    public:
        using OptionApply::OptionApply;
        void Apply() override;
    };

    Impl(RuntimeOptions& owner, RuntimeOptionsHost& host);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Runs the change of a common option in this window.
    void ApplyCommon(UINT id);
    void ApplyAll();

    RuntimeOptionsHost& host;
    HWND window = nullptr;
    std::shared_ptr<OptMapAntiAliazing> anti_aliasing;
    std::shared_ptr<OptMapPseudo3D> pseudo_3d;

private:
    // The file's options, read from and saved to its key (option_registry.cpp).
    void LoadFileOptions();
    void SaveFileOptions();
    std::vector<std::shared_ptr<OptionBase>> file_options_;
};

class CommonOptionsHolder::Impl {
public:
    // A common option: a change is announced to every option window.
    template <class Base>
    class OptCommon : public Base {
    public:
        template <class T>
        OptCommon(Impl& holder, UINT id, T def, std::u16string name,
                  const NorvCommon::RegistryRead* reader)
            : Base(def, std::move(name), reader), holder_(holder), id_(id) {}
        bool Set(const decltype(std::declval<Base>().Get())& v) override {
            if (!Base::Set(v)) return false;
            holder_.Notify(id_);
            return true;
        }
        UINT Id() const { return id_; }

    private:
        Impl& holder_;
        UINT id_;
    };
    using Bool = OptCommon<RuntimeOptions::Impl::OptionBool>;
    using Color = OptCommon<RuntimeOptions::Impl::OptionColor>;
    using PlainBool = RuntimeOptions::Impl::OptionBool;

    Impl();  // reads the Common key (option_registry.cpp)

    // Sends the option's message to every registered window.
    void Notify(UINT id);
    void Register(HWND window);
    void Unregister(HWND window);
    void Save();

    // The slots, in the order of the option table.
    std::shared_ptr<Bool> map_mouse_wheel_inv;
    std::shared_ptr<Bool> map_zoom_from_center;
    std::shared_ptr<Color> map_color_identify;
    std::shared_ptr<Bool> smooth_pan;
    std::shared_ptr<Bool> smooth_pos_change;
    std::shared_ptr<Color> map_color_selection_default;
    std::shared_ptr<Color> map_color_selection_transport;
    std::shared_ptr<PlainBool> dict_open_url_in_new_window;
    std::shared_ptr<PlainBool> tip_of_the_day_show;
    std::shared_ptr<Bool> minimize_to_tray;
    std::shared_ptr<Bool> animation_enabled;
    std::shared_ptr<Bool> directory_left;
    std::shared_ptr<Bool> show_navigation_panels;
    std::shared_ptr<Bool> show_tool_panels;

private:
    std::vector<std::shared_ptr<RuntimeOptions::Impl::OptionBase>> save_list_;
    std::mutex mutex_;
    std::vector<HWND> windows_;  // sorted
};

}  // namespace NorvShell
