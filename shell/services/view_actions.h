// The shared actions of a city window: searches started from card links and
// map objects, transport objects shown on the map, web and mail addresses,
// advertising articles, the marks of the execution context, command icons
// and organisation banners.  They combine the data file, the map view, the
// directory pane and the help service, which the window (ViewActionsHost)
// hands them.  Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/menus.h"
#include "directory/criteria_set.h"
#include "platform/image/picture.h"
#include "platform/win32/window_types.h"

class CXTPImageManager;

namespace NorvData {
class base_file;
}

namespace NorvShell {

class BusyIndicator;
class CHelpRef;
class CHelpSvc;

// What the actions do on the map (the map window's operations).
class ViewActionsMap {
public:
    virtual ~ViewActionsMap() = default;
    // Selects the objects of the map table (the default selection).
    virtual void SelectOnLayer(const std::string& table, const std::vector<uint32_t>& ids,
                               bool close_up) = 0;
    // Selects them as a selection of the kind (1 "tr", 2 "tr_sub").
    virtual void SelectObjects(const std::string& table, const std::vector<uint32_t>& ids, int kind,
                               bool close_up) = 0;
    virtual void ShowObjectCallout(const std::string& table, uint32_t id) = 0;
    // A selection of the kind built object by object, then shown.
    virtual void StartSelection(int kind) = 0;
    // The layer drawn from the map table, 0 when there is none.
    virtual int32_t GetLayerIdByTable(const std::string& table) = 0;
    virtual void AddToSelection(int32_t layer_id, uint32_t object_id) = 0;
    virtual void ShowSelectionAndFocus(int min_scale, int max_scale) = 0;
};

// The directory pane of the window, as the actions use it.
class ViewActionsDirectory {
public:
    virtual ~ViewActionsDirectory() = default;
    // Runs the search over every directory page; the description is XML.
    virtual void Search(NorvCore::ICriteriaSet* criteria, const std::u16string& caption,
                        const std::u16string& description) = 0;
    // Makes the page with the tag the active one.
    virtual void ActivateDirectory(const std::u16string& tag) = 0;
};

// The city window as the actions see it; every part may be missing (null).
class ViewActionsHost {
public:
    virtual ~ViewActionsHost() = default;
    virtual NorvData::base_file* GetBaseFile() = 0;
    virtual std::shared_ptr<CHelpSvc> GetHelpService() = 0;
    virtual ViewActionsMap* GetMapView() = 0;
    virtual ViewActionsDirectory* GetDirectoryPane() = 0;
    // The option DictOpenURLInNewWindow; nothing when the window has no
    // options.
    virtual std::optional<bool> GetOpenURLInNewWindow() = 0;
    // The action container's execution context.
    virtual NorvCore::IContextBase* GetExecutionContext() = 0;
    // The frame's image manager (command icons).
    virtual CXTPImageManager* GetImageManager() = 0;
    virtual BusyIndicator* GetBusyIndicator() = 0;
    // The route search group takes a stop picked on the map.
    virtual void ApplyPickedStation(const std::u16string& name) = 0;
};

// Entries by id with a time stamp each (seconds, from `now`); Purge drops
// the entries stamped in the future (the clock went back) and then, while at
// least `min_count` remain, the oldest one older than `max_age`.
template <class Key, class Value>
class TimedCache {
public:
    using clock = std::function<int64_t()>;
    TimedCache(std::size_t min_count, int64_t max_age, clock now)
        : min_(min_count), max_age_(max_age), now_(std::move(now)) {}

    // Throws std::runtime_error "no data" when absent; a hit is stamped now.
    Value Find(const Key& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) throw std::runtime_error("no data");
        restamp(it, now_());
        return it->second.value;
    }
    void Insert(const Key& key, Value value) {
        Purge();
        int64_t now = now_();
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            it->second.value = std::move(value);
            restamp(it, now);
            return;
        }
        it = entries_.emplace(key, Entry{std::move(value), now, {}}).first;
        it->second.at = by_time_.emplace(now, key);
    }
    void Purge() {
        if (entries_.size() < min_) return;
        int64_t now = now_();
        while (!by_time_.empty() && std::prev(by_time_.end())->first > now)
            erase(std::prev(by_time_.end()));
        while (entries_.size() >= min_ && !by_time_.empty() &&
               by_time_.begin()->first < now - max_age_)
            erase(by_time_.begin());
    }
    std::size_t size() const { return entries_.size(); }
    bool contains(const Key& key) const { return entries_.count(key) != 0; }
    void clear() {
        entries_.clear();
        by_time_.clear();
    }

private:
    using time_index = std::multimap<int64_t, Key>;
    struct Entry {
        Value value;
        int64_t stamp;
        typename time_index::iterator at;
    };
    void restamp(typename std::map<Key, Entry>::iterator it, int64_t now) {
        by_time_.erase(it->second.at);
        it->second.stamp = now;
        it->second.at = by_time_.emplace(now, it->first);
    }
    void erase(typename time_index::iterator t) {
        entries_.erase(t->second);
        by_time_.erase(t);
    }
    std::size_t min_;
    int64_t max_age_;
    clock now_;
    std::map<Key, Entry> entries_;
    time_index by_time_;
};

class BaseViewActions {
public:
    // The marks of the execution context (process-wide constant names).
    static const char16_t kAdArticleAutoOpenMark[];
    static const char16_t kStatOpenCounterBlockMark[];
    // Help references stay ten minutes; the last one stays beyond.
    static constexpr std::size_t kHelpRefMinCount = 2;
    static constexpr int64_t kHelpRefMaxAge = 600;

    explicit BaseViewActions(ViewActionsHost& host);
    ~BaseViewActions();
    BaseViewActions(const BaseViewActions&) = delete;
    BaseViewActions& operator=(const BaseViewActions&) = delete;

    // ---- searches ----
    void SearchAtAddress(uint32_t map_object, const std::u16string& description);
    void SearchByRubric(uint32_t rubric, const std::u16string& description);
    void SearchByStation(uint32_t map_object, const std::u16string& description);
    void SearchByStop(uint32_t station, const std::u16string& description);
    void SearchWithCriteria(uint32_t org, bool open_article, const std::u16string& caption,
                            const std::u16string& description);
    void SearchBranchOrganisation(uint32_t branch, const std::u16string& description);
    void SearchLogoOrganisation(uint32_t map_object, const std::string& index_table,
                                const std::u16string& description);

    // ---- the map ----
    // Throws unicore::exception "Не могу получить таблицу домов" without the
    // address elements.  The address is a street (its id).
    bool HasBuildingsAtAddress(uint32_t address);
    void ShowBuildingsOnMap(uint32_t address);
    void ShowStopOnMap(uint32_t station, bool flag);
    void ShowStopCallout(uint32_t station);
    void ShowRouteOnMap(uint32_t route, bool flag);
    void PickRouteStation(uint32_t map_object);

    // ---- addresses and articles ----
    void OpenWebSite(const std::u16string& address);
    void OpenMailTo(const std::u16string& address);
    // The help window of the topic of an advertisement file, null for a file
    // id of 0 or an empty topic.
    HWND ShowChmTopic(uint32_t file, const std::u16string& topic);
    HWND OpenAdArticle(uint32_t org);

    // ---- marks of the execution context ----
    void SetAdArticleAutoOpenMark(bool on);
    bool GetAdArticleAutoOpenMark();
    void SetStatOpenCounterBlockMark(bool on);
    bool CanCountOrgOpen();

    // ---- command icons and banners ----
    bool SetCommandIcon(uint16_t id, IUnknown* object);
    void RemoveCommandIcon(uint16_t id);
    std::shared_ptr<const imaging::picture> GetOrgBanner(uint32_t org);

    // For tests: the help-reference cache and its clock (seconds).
    std::size_t HelpRefCount() const;
    void SetClock(std::function<int64_t()> now);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace NorvShell
