// The usage statistics of one city window: how long the window was actively
// used, how often the city was started, and how often the cards of its
// organisations were shown, opened and expanded.  They are written into the
// statistics folder shared by every instance (stat_folder.h): the usage file
// (usage_file.h) and the organisation-view counter file (org_stat_file.h).
//
// Activity: while the collector is active (its window is the active one) each
// input message of the window's loop marks the user as present; a pause of a
// minute or more ends a stretch of activity, shorter pauses count.  Times are
// the window system's tick counts (virtual in headless tests).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "api/base_collection.h"
#include "platform/com/date.h"
#include "platform/types/win32_types.h"
#include "shell/stats/org_stat_file.h"

class message_pump;
struct MSG;

namespace NorvShell {

// "year.month.day" of a date without leading zeros; "-1.-1.-1" for a date
// that cannot be converted.
std::string StatDateText(DATE date);
// The local date and time now.
DATE CurrentLocalDate();

class BaseStatCollector {
public:
    // The city is named by ref (Name, IssueDate); loop is the window's message
    // loop that the collector joins while active (null: none).
    BaseStatCollector(NorvCore::IBaseReference* ref, message_pump* loop);
    // Stop, then a last Flush.
    ~BaseStatCollector();
    BaseStatCollector(const BaseStatCollector&) = delete;
    BaseStatCollector& operator=(const BaseStatCollector&) = delete;

    // The window was activated (and is not minimised) / deactivated.
    void Start();
    void Stop();
    // The window's loop goes: Stop, and no loop is joined any more.
    void LeaveLoop();

    void CountOrgShown(uint32_t org) { ++counters_[org][0]; }
    void CountOrgOpened(uint32_t org) { ++counters_[org][1]; }
    void CountOrgExpanded(uint32_t org) { ++counters_[org][2]; }

    // Writes what was gathered; every failure is swallowed (what was not
    // written stays for a later flush).
    void Flush();

    // The message filter and idle handler of the window's loop.
    bool OnMessage(const MSG& msg);
    bool OnIdle();

    bool active() const { return active_; }
    int activity_seconds() const { return activity_seconds_; }
    int pending_runs() const { return pending_runs_; }
    const OrgCounterMap& counters() const { return counters_; }

    // The folder written into (default: StatisticsFolderPath()) and the
    // date of this run (default: the local time of creation).
    void set_folder(std::string folder) { folder_ = std::move(folder); }
    void set_start_date(DATE date) { start_date_ = date; }

    static constexpr DWORD kPauseMs = 59999;                    // a longer pause ends a stretch
    static constexpr DWORD kFlushPeriodMs = 3599999;            // flush at idle after this
    static constexpr uint64_t kSkipCounterFileSize = 0x200000;  // 2 MiB: never used
    static constexpr uint64_t kCounterFileFull = 0x7FFFF;       // larger: only with our block

private:
    void OnUserInput();
    void FoldActivity();
    void WriteUsage();
    void WriteOrgViews();
    void CityIdentity(std::u16string* name, std::string* date) const;

    NorvCore::IBaseReferencePtr ref_;
    message_pump* loop_;
    bool active_ = false;
    int filter_id_ = 0;
    int idle_id_ = 0;
    DWORD stretch_start_;
    DWORD last_input_;
    DWORD last_flush_;
    DATE start_date_;
    int pending_runs_ = 1;
    int activity_seconds_ = 0;
    OrgCounterMap counters_;
    std::string folder_;
};

}  // namespace NorvShell
