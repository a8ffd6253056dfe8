// The refresh of updatable groups: each group's two timers (the periodic one,
// never below 5 s, and the one-shot 400 ms after an attach), and the reload
// of a group's children from its source, fetched on the download worker when
// it is a web address and read on the window's thread when it arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sketchlayer/downloader.h"
#include "sketchlayer/layer_document.h"

namespace sketch {

// The window's timers, as the refresher drives them.
class GroupTimerHost {
public:
    virtual ~GroupTimerHost() = default;
    // which: 1 the periodic timer, 2 the one-shot one.
    virtual void set_timer(TUIGroup* group, int which, std::int64_t interval_ms, bool enabled) = 0;
};

class GroupRefresher {
public:
    // downloader may be null: web sources then fail.
    GroupRefresher(TUIDocument& document, Downloader* downloader, GroupTimerHost& timers);
    ~GroupRefresher();

    // Called after every reload with the group (the panel rebuilds its nodes).
    std::function<void(TUIGroup*)> on_reloaded;

    void StartAllTimers();
    void StopAllTimers();
    // Restores GroupTimer1 of every group to its state before StopAllTimers.
    void RestoreAllTimers();
    // The group was attached to the map (after a load, an edit or a move).
    void Attached(TUIGroup* group);
    // A timer of the group fired.
    void OnTimer(TUIGroup* group, int which);
    // The group goes: its timers stop and a pending download is dropped.
    void Forget(TUIGroup* group);
    bool timers_allowed() const { return timers_allowed_; }

private:
    struct State {
        bool timer1 = false, timer2 = false, remembered = false, created = false;
    };
    void Refresh(TUIGroup* group);
    void finish(TUIGroup* group, const std::string& path, bool fetched);
    bool alive(TUIGroup* group) const;
    void set(TUIGroup* g, int which, bool enabled);

    TUIDocument& doc_;
    Downloader* downloader_;
    GroupTimerHost& timers_;
    PrivateTempFolder temp_;
    std::map<TUIGroup*, State> state_;
    std::map<TUIGroup*, int> pending_;
    bool timers_allowed_ = false;
    // Results posted after the refresher has gone find this false.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sketch
