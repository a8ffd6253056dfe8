/*
 * Runs the text commands of a command line against a city window. The interpreter walks the
 * arguments once, front to back: an item starting with '!' is a command, and find also consumes
 * the plain items after it as criteria. Found rows gather in one list, which select marks on the
 * map, clear empties and the end of the run returns. A bad item shows a message and throws, so
 * commands before it have already taken effect.
 */
#include "shell/city/view_commands.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/com/safearray.h"
#include "platform/shell/message_box.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/map_building_query.h"
#include "shell/options/city_map_view.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

constexpr unsigned kIconError = 0x0010;  // MB_ICONERROR

// Shows the message, then ends the run.
[[noreturn]] void report(const std::u16string& message, const char* exception_text) {
    platform::message_box(unicore::to_utf8(u"Ошибка"), unicore::to_utf8(message),
                          platform::MB_TASKMODAL | kIconError);
    throw std::runtime_error(exception_text);
}

// Decimal digits and the minus sign are ASCII, so widening each char gives the right UTF-16 text.
std::u16string number(int32_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

[[noreturn]] void bad_type(int32_t position) {
    report(unicore::load_resource_string(250) + u" #" + number(position), "invalid argument type");
}

[[noreturn]] void bad_item(int32_t index, const std::u16string& item) {
    report(unicore::load_resource_string(251) + u" #" + number(index) + u": \"" + item + u"\"",
           "invalid command line item");
}

[[noreturn]] void bad_count(int32_t position) {
    report(unicore::load_resource_string(252) + u" #" + number(position), "invalid argument count");
}

// Serves a single run: position_ is never rewound to the start, and result() may strip the list
// entries.
class interpreter {
public:
    interpreter(ViewCommandTarget& target, NorvCore::ICommandLine* command_line)
        : target_(target), line_(command_line) {
        check_hresult(line_->get_ArgumentCount(&count_));
    }

    _variant_t run() {
        while (position_ < count_) {
            _variant_t value = read(position_++);
            // position_ has already moved on, so it is stepped back for the message: a non-text
            // argument at index 3 is reported as #3, not #4.
            if (!is_text(value)) bad_type(--position_);
            item_ = text_of(value);
            if (item_.empty() || item_[0] != u'!') bad_item(position_ - 1, item_);
            std::u16string command = item_.substr(1);
            // Only the first colon splits: "!select:zoom" gives the name "select" and the argument
            // "zoom", while "!select" gives an empty argument.
            std::size_t colon = command.find(u':');
            std::u16string name = command.substr(0, colon);
            std::u16string argument =
                colon == std::u16string::npos ? u"" : command.substr(colon + 1);
            if (name == u"find")
                find(argument);
            else if (name == u"show")
                show(argument, 0, 0);
            else if (name == u"zoom")
                show(argument, 5000, 5500);
            else if (name == u"select")
                select(argument);
            else if (name == u"clear")
                clear(argument);
            else
                bad_item(position_ - 1, item_);
        }
        return result();
    }

private:
    // A null BSTR does not count as text, so text_of, called only after this check, always has a
    // string to read.
    static bool is_text(const VARIANT& v) { return v.vt == VT_BSTR && v.bstrVal != nullptr; }
    static std::u16string text_of(const VARIANT& v) {
        return std::u16string(v.bstrVal, SysStringLen(v.bstrVal));
    }

    _variant_t read(int32_t position) {
        _variant_t value;
        check_hresult(line_->get_ArgumentValue(position, &value));
        return value;
    }

    void find(const std::u16string& argument) {
        if (argument != u"map_building") bad_item(position_ - 1, item_);
        // Reading the criteria advances position_, so the command's own index is kept for the
        // count error.
        int32_t find_position = position_ - 1;
        NorvCore::IQueryPtr query = target_.CreateBuildingQuery();
        if (!query) throw std::runtime_error("the building query is absent");
        std::vector<std::u16string> texts;
        while (position_ < count_) {
            _variant_t value = read(position_);
            if (!is_text(value)) bad_type(position_);
            std::u16string text = text_of(value);
            // The next command stays unread for run() to pick up. A criterion therefore cannot
            // begin with '!', but it may be empty.
            if (!text.empty() && text[0] == u'!') break;
            texts.push_back(std::move(text));
            ++position_;
        }
        if (texts.size() != 2 && texts.size() != 3) bad_count(find_position);
        const char16_t* names[] = {u"city", u"street", u"number"};
        // Three texts are city, street and number. With two, first is 1, so they become street and
        // number and no city criterion is added.
        std::size_t first = texts.size() == 3 ? 0 : 1;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            _bstr_t name(names[first + i]);
            _variant_t value(std::u16string_view{texts[i]});
            check_hresult(query->AddCriterion(name.raw(), value));
        }
        HRESULT hr = query->Execute();
        check_hresult(hr);
        // A success code other than S_OK means no rows are fetched; results_ keeps what earlier
        // finds added.
        if (hr != S_OK) return;
        for (;;) {
            NorvCore::IDataRowPtr row;
            hr = query->Fetch(&row);
            check_hresult(hr);
            if (hr != S_OK || !row) break;
            // Appended to the rows of earlier finds without a check for duplicates. Only IUnknown
            // is stored, so select has to ask for the interfaces it needs.
            results_.emplace_back(static_cast<IUnknown*>(row.GetInterfacePtr()));
        }
    }

    // Serves both !show:selection, with scales 0 and 0, and !zoom:selection, with 5000 and 5500.
    // Without a map view the command does nothing and the run goes on.
    void show(const std::u16string& argument, int min_scale, int max_scale) {
        if (argument != u"selection") bad_item(position_ - 1, item_);
        if (CityMapView* map = target_.CommandMapView()) map->ShowSelection(min_scale, max_scale);
    }

    void select(const std::u16string& mode) {
        enum { only, show, zoom } how;
        // The mode is checked before the map view is asked for, so a wrong mode is reported even
        // when there is no map.
        if (mode.empty() || mode == u"only")
            how = only;
        else if (mode == u"show")
            how = show;
        else if (mode == u"zoom")
            how = zoom;
        else
            bad_item(position_ - 1, item_);
        CityMapView* map = target_.CommandMapView();
        if (!map) return;
        map->StartSelection();
        for (const _variant_t& r : results_) {
            if (r.vt != VT_UNKNOWN || !r.punkVal) continue;
            NorvCore::IDataRowPtr row(r.punkVal);
            NorvHidden::IFeaturePrivPtr feature(r.punkVal);
            // Both interfaces are needed, the feature for the layer and the row for the index; a
            // result lacking either is passed over.
            if (!row || !feature) continue;
            int32_t layer = 0, index = 0;
            check_hresult(feature->get_LayerId(&layer));
            check_hresult(row->get_Index(&index));
            map->AddToSelection(layer, index);
        }
        // Each branch closes the selection begun by StartSelection with a single call, even if no
        // row was added.
        if (how == only)
            map->EndSelection();
        else if (how == show)
            map->ShowSelectionAndFocus(0, 0);
        else
            map->ShowSelectionAndFocus(5000, 5500);
    }

    // Forgets the found rows but makes no map call, so a later select starts from an empty list.
    void clear(const std::u16string& argument) {
        if (!argument.empty()) bad_item(position_ - 1, item_);
        results_.clear();
    }

    // The shape depends on the count: an empty variant for no rows, the row itself for one, and an
    // array of variants in the order found for more.
    _variant_t result() {
        if (results_.empty()) return _variant_t();
        if (results_.size() == 1) return results_.front();
        SAFEARRAY* array =
            SafeArrayCreateVector(VT_VARIANT, 0, static_cast<uint32_t>(results_.size()));
        if (!array) throw _com_error(E_OUTOFMEMORY);
        VARIANT* data = nullptr;
        SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
        // Detach hands each reference over to the array and leaves the list entry empty, so
        // nothing is released twice. The list is of no use afterwards, which is why this comes
        // last in a run.
        for (std::size_t i = 0; i < results_.size(); ++i) data[i] = results_[i].Detach();
        SafeArrayUnaccessData(array);
        _variant_t out;
        out.vt = VT_ARRAY | VT_VARIANT;
        out.parray = array;
        return out;
    }

    ViewCommandTarget& target_;
    // Borrowed without a reference: the command line must outlive the interpreter.
    NorvCore::ICommandLine* line_;
    int32_t count_ = 0;
    // Index of the next argument to read; when a command's handler starts, the command itself is
    // at position_ - 1.
    int32_t position_ = 0;
    // The whole text of the current command, kept so that the handlers can quote it in an error.
    std::u16string item_;
    std::vector<_variant_t> results_;
};

// The context as the commands' target.
class context_target final : public ViewCommandTarget {
public:
    explicit context_target(BaseViewThreadContext& context) : context_(context) {}
    CityMapView* CommandMapView() override { return context_.GetMapView(); }
    NorvCore::IQueryPtr CreateBuildingQuery() override {
        return NorvCOMQueryMapBuilding::Create(&context_);
    }

private:
    BaseViewThreadContext& context_;
};

}  // namespace

_variant_t ExecuteViewCommands(ViewCommandTarget& target, NorvCore::ICommandLine* command_line) {
    // Checked here because the interpreter's constructor calls through the pointer at once.
    if (!command_line) throw std::invalid_argument("command line is absent");
    return interpreter(target, command_line).run();
}

_variant_t ExecuteViewCommands(BaseViewThreadContext& context,
                               NorvCore::ICommandLine* command_line) {
    // A local target is enough, since the run finishes before this function returns.
    context_target target(context);
    return ExecuteViewCommands(target, command_line);
}

}  // namespace NorvShell
