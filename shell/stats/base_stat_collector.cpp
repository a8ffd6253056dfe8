/*
 * Turns the user's presence in a window and the counts of organisation cards into records in the
 * shared statistics folder. Start joins the message loop; input then moves last_input_, and
 * FoldActivity turns the span since stretch_start_ into activity_seconds_. Flush, called at idle
 * after an hour or by the destructor, passes the totals to WriteUsage and WriteOrgViews, which
 * look for a file they can lock, create one if need be, and rewrite it. The totals go down only
 * after a write has succeeded, so a failed flush leaves them for the next.
 */
#include "shell/stats/base_stat_collector.h"

#include <ctime>
#include <stdexcept>

#include "platform/com/bstr_t.h"
#include "platform/win32/clock.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/window_constants.h"
#include "shell/stats/stat_folder.h"
#include "shell/stats/usage_file.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

constexpr const char kUsagePrefix[] = "bd_usage_new_";
constexpr const char kUsageSuffix[] = ".xml";
constexpr const char kCounterPrefix[] = "org_view_new_";
constexpr const char kCounterSuffix[] = ".bin";

// The first file of the listing that this instance can hold, else a new one
// under a random number; null when every attempt failed.  `fits` decides
// whether a file that opened is taken (it is closed again otherwise).
template <class Fits>
std::unique_ptr<StatFile> TakeStatFile(const StatFolder& folder, const char* prefix,
                                       const char* suffix, Fits&& fits) {
    for (const std::string& name : folder.List(prefix, suffix)) {
        // Open gives null while another instance holds the file's lock, so instances that flush at
        // the same moment spread over different files.
        auto file = StatFile::Open(folder, name, StatFile::Disposition::OpenAlways);
        if (file && fits(*file)) return file;
    }
    for (int i = 0; i < kStatCreateAttempts; ++i) {
        // CreateNew fails on a name that exists, and the next round draws another number. The new
        // file is not shown to fits, so the caller must cope with an empty one.
        auto file = StatFile::Open(folder, RandomStatFileName(prefix, suffix),
                                   StatFile::Disposition::CreateNew);
        if (file) return file;
    }
    return nullptr;
}

}  // namespace

std::string StatDateText(DATE date) {
    SYSTEMTIME t{};
    if (!VariantTimeToSystemTime(date, &t)) return "-1.-1.-1";
    return std::to_string(t.wYear) + "." + std::to_string(t.wMonth) + "." + std::to_string(t.wDay);
}

DATE CurrentLocalDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SYSTEMTIME t{};
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    t.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    t.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    t.wDay = static_cast<uint16_t>(local.tm_mday);
    t.wHour = static_cast<uint16_t>(local.tm_hour);
    t.wMinute = static_cast<uint16_t>(local.tm_min);
    t.wSecond = static_cast<uint16_t>(local.tm_sec);
    DATE d = 0;
    SystemTimeToVariantTime(&t, &d);
    return d;
}

BaseStatCollector::BaseStatCollector(NorvCore::IBaseReference* ref, message_pump* loop)
    : ref_(ref), loop_(loop), start_date_(CurrentLocalDate()) {
    stretch_start_ = last_input_ = last_flush_ = GetTickCount();
}

BaseStatCollector::~BaseStatCollector() {
    Stop();
    Flush();
}

void BaseStatCollector::Start() {
    if (active_) return;
    if (loop_) {
        // Both handlers capture a bare this, so they must be removed before the collector or the
        // loop goes; the destructor and LeaveLoop do that through Stop.
        filter_id_ = loop_->add_filter([this](MSG& msg) { return OnMessage(msg); });
        idle_id_ = loop_->add_idle_handler([this](long) { return OnIdle(); });
    }
    active_ = true;
    // Begins a fresh stretch, so the time spent inactive is not counted.
    stretch_start_ = last_input_ = GetTickCount();
}

void BaseStatCollector::Stop() {
    // Deactivation counts as input: the time since the last key or click is added unless it
    // exceeds the pause. Both calls must come before active_ is cleared, since they do nothing
    // without it.
    OnUserInput();
    FoldActivity();
    if (!active_) return;
    active_ = false;
    if (loop_) {
        loop_->remove_filter(filter_id_);
        loop_->remove_idle_handler(idle_id_);
    }
}

void BaseStatCollector::LeaveLoop() {
    // Must run while loop_ is still set, or the handlers would stay in the loop.
    Stop();
    loop_ = nullptr;
}

bool BaseStatCollector::OnMessage(const MSG& msg) {
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MOUSEWHEEL:
            OnUserInput();
            break;
        default:
            break;
    }
    return false;
}

bool BaseStatCollector::OnIdle() {
    if (static_cast<DWORD>(GetTickCount() - last_flush_) > kFlushPeriodMs) Flush();
    return false;
}

void BaseStatCollector::OnUserInput() {
    if (!active_) return;
    DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps round. After a gap of 59999 ms
    // the stretch goes on; at 60000 ms it ends at the previous input and the gap is left out.
    if (static_cast<DWORD>(now - last_input_) > kPauseMs) {
        FoldActivity();
        stretch_start_ = now;
    }
    last_input_ = now;
}

void BaseStatCollector::FoldActivity() {
    if (!active_) return;
    // Rounds to the nearest second: 1499 ms add 1, 1500 ms add 2.
    activity_seconds_ +=
        static_cast<int>(static_cast<DWORD>(last_input_ - stretch_start_ + 500) / 1000);
    stretch_start_ = last_input_;
}

void BaseStatCollector::Flush() {
    // Set before the attempt, so after a failure OnIdle waits a full period instead of trying
    // again at once.
    last_flush_ = GetTickCount();
    FoldActivity();
    try {
        // If this throws, the organisation counters are not tried in this flush.
        WriteUsage();
        WriteOrgViews();
    } catch (const std::exception&) {
        // Statistics never reach the user; what was not written stays.
    }
}

void BaseStatCollector::CityIdentity(std::u16string* name, std::string* date) const {
    // Both writers call this before they touch the folder, so without a usable reference no file
    // is opened or created.
    if (!ref_) throw std::runtime_error("base reference is absent");
    _bstr_t text;
    DATE issue = 0;
    if (FAILED(ref_->get_Name(text.GetAddress())) || FAILED(ref_->get_IssueDate(&issue)))
        throw std::runtime_error("base reference is absent");
    *name = std::u16string(text.view());
    *date = StatDateText(issue);
}

void BaseStatCollector::WriteUsage() {
    std::u16string name;
    UsageUpdate update;
    CityIdentity(&name, &update.issue_date);
    update.city_name = unicore::to_utf8(name);
    update.pending_runs = pending_runs_;
    // Rounds to the nearest minute: 29 seconds give 0, 89 give 1, 90 give 2.
    int minutes = activity_seconds_ >= 30 ? (activity_seconds_ + 30) / 60 : 0;
    update.activity_minutes = minutes;
    update.start_date = StatDateText(start_date_);

    StatFolder folder(folder_.empty() ? StatisticsFolderPath() : folder_);
    std::string text;
    // A file that does not parse (or is too large to read) is passed over
    // and left as it is: it may hold the data of every other city.
    auto file = TakeStatFile(folder, kUsagePrefix, kUsageSuffix, [&](StatFile& f) {
        uint64_t size = f.Size();
        if (size > kMaxUsageFileSize) return false;
        std::vector<uint8_t> bytes = f.Read(0, static_cast<std::size_t>(size));
        return UpdateUsageDocument(std::string(bytes.begin(), bytes.end()), update, &text);
    });
    if (!file) return;
    // A file just created did not go through the lambda; with text still empty, the document is
    // built from nothing here.
    if (file->Size() == 0 && text.empty()) UpdateUsageDocument({}, update, &text);
    file->Replace(text.data(), text.size());
    // Takes off what was written, not what was measured: 90 seconds written as 2 minutes leave
    // -30, which the next 30 seconds make up.
    activity_seconds_ -= 60 * minutes;
    pending_runs_ = 0;
}

void BaseStatCollector::WriteOrgViews() {
    if (counters_.empty()) return;
    std::u16string name;
    std::string date;
    CityIdentity(&name, &date);
    StatFolder folder(folder_.empty() ? StatisticsFolderPath() : folder_);
    std::unique_ptr<OrgStatFile> taken;
    for (const std::string& file_name : folder.List(kCounterPrefix, kCounterSuffix)) {
        try {
            auto file = StatFile::Open(folder, file_name, StatFile::Disposition::OpenAlways);
            if (!file || file->Size() >= kSkipCounterFileSize) continue;
            auto counters = std::make_unique<OrgStatFile>(std::move(file));
            // Past 524287 bytes a file takes in no further city, but one already in it keeps using
            // its block.
            if (counters->Size() > kCounterFileFull && !counters->HasBlock(name, date)) continue;
            taken = std::move(counters);
            break;
        } catch (const std::exception&) {
            // A file that fails a check is skipped and left untouched.
        }
    }
    for (int i = 0; !taken && i < kStatCreateAttempts; ++i) {
        auto file = StatFile::Open(folder, RandomStatFileName(kCounterPrefix, kCounterSuffix),
                                   StatFile::Disposition::CreateNew);
        if (file) taken = std::make_unique<OrgStatFile>(std::move(file));
    }
    if (!taken) return;
    taken->Merge(name, date, counters_);
    taken->Write();
    counters_.clear();
}

}  // namespace NorvShell
