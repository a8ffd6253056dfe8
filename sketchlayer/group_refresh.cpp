/*
 * Drives the reload of a group's children from its source, one group at a time. A timer event
 * leads to Refresh, which claims the busy flags and either hands a local source straight to finish
 * or starts a download whose callback gets there later. The parser and the reload_busy flag belong
 * to the document and are shared by all groups, so a path that claimed the flags must also release
 * them.
 */
#include "sketchlayer/group_refresh.h"

#include <unistd.h>

#include <algorithm>

namespace sketch {

GroupRefresher::GroupRefresher(TUIDocument& document, Downloader* downloader, GroupTimerHost& timers)
    : doc_(document), downloader_(downloader), timers_(timers) {}

GroupRefresher::~GroupRefresher() {
    *alive_ = false;
    if (downloader_)
        for (auto& [g, id] : pending_) downloader_->cancel(id);
}

// Compares pointer values only and never dereferences g, so it may be asked about a group that has
// already been deleted.
bool GroupRefresher::alive(TUIGroup* g) const {
    return std::find(doc_.groups.begin(), doc_.groups.end(), g) != doc_.groups.end();
}

void GroupRefresher::set(TUIGroup* g, int which, bool enabled) {
    State& s = state_[g];
    (which == 1 ? s.timer1 : s.timer2) = enabled;
    timers_.set_timer(g, which, which == 1 ? g->TimerInterval() : 400, enabled);
}

void GroupRefresher::StartAllTimers() {
    timers_allowed_ = true;
    for (TUIGroup* g : doc_.groups) {
        state_[g].created = true;
        if (!g->source.empty() && g->update_type == 0) set(g, 1, true);
    }
}

void GroupRefresher::StopAllTimers() {
    for (TUIGroup* g : doc_.groups) {
        State& s = state_[g];
        // Overwritten on each stop: a second StopAllTimers without a restore between finds timer1
        // off and remembers that instead.
        s.remembered = s.timer1;
        if (s.timer1) set(g, 1, false);
    }
}

void GroupRefresher::RestoreAllTimers() {
    for (TUIGroup* g : doc_.groups) {
        State& s = state_[g];
        if (s.remembered && !s.timer1) set(g, 1, true);
    }
}

void GroupRefresher::Attached(TUIGroup* g) {
    State& s = state_[g];
    if (timers_allowed_) s.created = true;
    if (s.created) set(g, 1, false);
    if (!timers_allowed_ || g->source.empty()) return;
    // A group that has just been reloaded goes back to its periodic timer. Arming the one-shot
    // timer here would reload it again 400 ms after each reload.
    if (g->just_reloaded) {
        g->just_reloaded = false;
        if (g->update_type == 0) set(g, 1, true);
    } else {
        set(g, 2, true);
    }
}

void GroupRefresher::OnTimer(TUIGroup* g, int which) {
    if (!alive(g)) return;
    if (which == 2) set(g, 2, false);
    Refresh(g);
}

void GroupRefresher::Forget(TUIGroup* g) {
    auto it = pending_.find(g);
    if (it != pending_.end()) {
        if (downloader_) downloader_->cancel(it->second);
        pending_.erase(it);
        // The flag blocks every group, so dropping the download without clearing it would stop all
        // further reloads.
        doc_.reload_busy = false;
    }
    auto st = state_.find(g);
    if (st != state_.end()) {
        if (st->second.timer1) timers_.set_timer(g, 1, g->TimerInterval(), false);
        if (st->second.timer2) timers_.set_timer(g, 2, 400, false);
        state_.erase(st);
    }
}

void GroupRefresher::Refresh(TUIGroup* g) {
    // The periodic timer rests during a reload and is armed again afterwards, so a slow source
    // can't pile up ticks.
    if (state_[g].timer1) set(g, 1, false);
    if (g->source.empty() || g->busy) return;
    // One reload at a time over all groups.
    if (doc_.reload_busy) return;
    g->busy = true;
    doc_.reload_busy = true;
    std::string source = g->source;
    switch (ClassifySource(source)) {
        case SourceKind::Web: {
            if (!downloader_ || temp_.path().empty()) break;
            std::string path = temp_.unique_name("group_", SafeUrlExtension(source));
            int id = downloader_->start(source, path, [this, token = alive_, g, path](const DownloadResult& r) {
                // The token is checked before any member is touched, because this may already be
                // destroyed; only captured values are used here.
                if (!*token) {
                    ::unlink(path.c_str());
                    return;
                }
                pending_.erase(g);
                if (!alive(g)) {
                    doc_.reload_busy = false;
                    return;
                }
                if (r.ok()) {
                    finish(g, path, true);
                } else {
                    g->busy = false;
                    doc_.reload_busy = false;
                    if (g->update_type == 0 && timers_allowed_) set(g, 1, true);
                }
            });
            pending_[g] = id;
            return;
        }
        case SourceKind::Absolute:
        case SourceKind::Relative: finish(g, source, false); return;
        default: break;
    }
    g->busy = false;
    doc_.reload_busy = false;
}

void GroupRefresher::finish(TUIGroup* g, const std::string& path, bool fetched) {
    TKMLParser& parser = doc_.parser();
    // A group's source is a foreign file: no absolute resource paths.
    parser.set_trusted(false);
    bool ok = parser.Open(path) && parser.ReadRoot() && parser.root()->FirstDocument();
    if (ok) {
        g->ReloadChildren(parser.root()->FirstDocument());
        Attached(g);
        // Runs while both busy flags are still set, so a Refresh called from the callback returns
        // without starting another reload.
        if (on_reloaded) on_reloaded(g);
    } else if (g->update_type == 0 && timers_allowed_) {
        // The children stay; the next period tries again.
        set(g, 1, true);
    }
    if (fetched) ::unlink(path.c_str());
    g->busy = false;
    doc_.reload_busy = false;
}

}  // namespace sketch
