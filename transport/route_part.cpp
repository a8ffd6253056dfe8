#include "transport/route_part.h"

#include <algorithm>

#include "transport/route_bank.h"

namespace NorvRouter {

// ---------------------------------------------------------------------------
// Parts

CRoutePart::CRoutePart(Kind kind, int32_t direction, PartPtr predecessor,
                       const DBRecStation* station)
    : kind_(kind),
      direction_(static_cast<int8_t>(direction)),
      predecessor_(std::move(predecessor)), station_(station) {
    if (predecessor_) {
        label_ = predecessor_->label_;
        ridden_ = predecessor_->ridden_;
        mirror_std_ = predecessor_->mirror_std_;
        mirror_avg_ = predecessor_->mirror_avg_;
        // A ride step's filter holds its leg's stations; with its boarding's
        // it makes the chain's.  A ride step starts its own from the leg's
        // step before.
        const CRoutePart* p = predecessor_.get();
        if (kind_ == Kind::BayNext) {
            if (p->kind_ == Kind::BayNext)
                for (std::size_t i = 0; i < std::size(seen_); ++i) seen_[i] = p->seen_[i];
        } else if (p->kind_ == Kind::BayNext) {
            const CRoutePart* boarding = static_cast<const CRoutePartBayNext*>(p)->boarding_;
            for (std::size_t i = 0; i < std::size(seen_); ++i)
                seen_[i] = p->seen_[i] | boarding->seen_[i];
        } else {
            for (std::size_t i = 0; i < std::size(seen_); ++i) seen_[i] = p->seen_[i];
        }
    }
    AddBits(seen_, station_->id);
}

bool CRoutePart::MayVisit(const DBRecStation* s) const {
    if (MayHold(seen_, s->id)) return true;
    return kind_ == Kind::BayNext &&
           MayHold(static_cast<const CRoutePartBayNext*>(this)->boarding_->seen_, s->id);
}

CRoutePart::~CRoutePart() = default;

void CRoutePart::Release(CRoutePart* p) {
    while (p && --p->refs_ == 0) {
        // The predecessor's reference passes to this loop, so that the
        // chain is let go of without a recursion as deep as the chain.
        CRoutePart* before = p->predecessor_.detach();
        PartPool* pool = (p->bits_ & kPooled) ? PartPool::Of(p) : nullptr;
        std::size_t size = 0;
        switch (p->kind_) {
            case Kind::Bound:
                size = sizeof(CRoutePartBound);
                break;
            case Kind::Change:
                size = sizeof(CRoutePartChange);
                break;
            case Kind::BayStart:
                size = sizeof(CRoutePartBayStart);
                break;
            case Kind::BayNext:
                size = sizeof(CRoutePartBayNext);
                break;
        }
        p->~CRoutePart();
        if (pool)
            pool->Deallocate(p, size);
        else
            ::operator delete(p);
        p = before;
    }
}

// The walk back ends where a part's filter proves the station absent from
// the rest of the chain, and skips a leg's ride steps when the filter of
// their stations proves it absent from them.
bool CRoutePart::ChainVisits(const DBRecStation* s) const {
    const uint32_t id = s->id;
    const CRoutePart* p = this;
    while (p) {
        if (p->kind_ == Kind::BayNext) {
            if (!MayHold(p->seen_, id)) {
                p = static_cast<const CRoutePartBayNext*>(p)->boarding_;
                continue;
            }
        } else if (!MayHold(p->seen_, id)) {
            return false;
        }
        if (p->station_ == s) return true;
        p = p->predecessor_.get();
    }
    return false;
}

namespace {

// Boarding at every bay of the part's station, in the station's bay order.
void Board(const PartPtr& self, CRouteBank& bank) {
    const CRoutePart& part = *self;
    for (const DBRecBay& bay : part.station()->bays) bank.Prefetch(&bay);
    for (const DBRecBay& bay : part.station()->bays) {
        CostBound rest;
        if (!bank.reach().Boarding(&bay, rest)) continue;
        const CRouteLabel label = CRoutePartBayStart::LabelAfter(part, &bay);
        CRouteLabel least = label;
        least.AddCost(rest.cost_std, rest.cost_avg);
        least.transfers = CRouteLabel::Saturated(least.transfers, rest.transfers);
        if (!bank.Admit(&bay, label, &part, &least)) continue;
        bank.Enqueue(
            MakePart<CRoutePartBayStart>(bank.pool(), part.direction(), self, &bay, label));
    }
}

// Ride steps from `from` to the next bay of each segment, first occurrence of
// each target only.
template <class Segments>
void RideOn(const PartPtr& from, const Segments& segments, CRouteBank& bank) {
    const int32_t dir = from->direction();
    boost::container::small_vector<const DBRecBay*, 8> targets;
    for (const DBRecSegment* s : segments) {
        const DBRecBay* t = (dir > 0 ? s->next : s->previous)->end_bay;
        if (std::find(targets.begin(), targets.end(), t) != targets.end()) continue;
        targets.push_back(t);
        if (auto step = MakeRideStep(t, from, bank, true)) bank.Enqueue(std::move(step));
    }
}

}  // namespace

CRoutePartBound::CRoutePartBound(int32_t direction, const DBRecStation* station,
                                 uint32_t transfer_cost)
    : CRoutePartStation(Kind::Bound, direction, nullptr, station) {
    label_ = CRouteLabel(transfer_cost);
}

CRoutePartBound::CRoutePartBound(PartPtr tail, const DBRecStation* station)
    : CRoutePartStation(Kind::Bound, tail->direction(), tail, station) {}

void CRoutePartBound::Expand(const PartPtr& self, CRouteBank& bank) {
    Board(self, bank);
}

PartPtr CRoutePartBound::Convert(const PartPtr& tail, CRouteBank& bank) {
    return MakePart<CRoutePartBound>(bank.pool(), tail, station_);
}

CRoutePartChange::CRoutePartChange(PartPtr predecessor, const WalkingLink* link,
                                   const DBRecStation* target)
    : CRoutePartStation(Kind::Change, predecessor->direction(), predecessor, target), link_(link) {
    label_.AddCosts(link->weight);
    label_.AddWalk();
    // Mirrored, the walk goes over the same link.
    mirror_std_ = CRouteLabel::Saturated(mirror_std_, link->weight);
    mirror_avg_ = CRouteLabel::Saturated(mirror_avg_, link->weight);
}

void CRoutePartChange::Expand(const PartPtr& self, CRouteBank& bank) {
    Board(self, bank);
}

PartPtr CRoutePartChange::Convert(const PartPtr& tail, CRouteBank& bank) {
    const DBRecStation* from = tail->station();
    const DBRecStation* target = link_->owner == from   ? link_->other
                                 : link_->other == from ? link_->owner
                                                        : nullptr;
    if (!target || tail->ChainVisits(target)) return nullptr;
    PartPtr walk = MakePart<CRoutePartChange>(bank.pool(), tail, link_, target);
    if (predecessor_ && predecessor_->IsRideStep()) {
        const auto* q = static_cast<const CRoutePartBayNext*>(predecessor_.get());
        return MakePart<CRoutePartBayStart>(bank.pool(), walk->direction(), walk, q->bay());
    }
    return walk;
}

CRoutePartBayStart::CRoutePartBayStart(int32_t direction, PartPtr predecessor, const DBRecBay* bay)
    : CRoutePartBayStart(direction, predecessor, bay, LabelAfter(*predecessor, bay)) {}

CRoutePartBayStart::CRoutePartBayStart(int32_t direction, PartPtr predecessor, const DBRecBay* bay,
                                       const CRouteLabel& label)
    : CRoutePartBay(Kind::BayStart, direction, std::move(predecessor), bay) {
    label_ = label;
    const CRoutePart* before = predecessor_.get();
    if (before->kind() == Kind::Change) {
        bits_ |= kWalked;
        before = before->predecessor().get();
    }
    if (before && before->IsRideStep()) bits_ |= kAfterRide;
}

CRouteLabel CRoutePartBayStart::LabelAfter(const CRoutePart& predecessor, const DBRecBay* bay) {
    CRouteLabel l = predecessor.label();
    l.AddBayPart();
    // The first boarding of a journey is free; later ones pay the transfer
    // cost, and a change between two bays of one station its weight too.
    if (predecessor.ridden()) {
        l.AddCosts(l.slack);
        l.AddTransfer();
    }
    if (predecessor.IsRideStep()) {
        const auto& q = static_cast<const CRoutePartBay&>(predecessor);
        if (q.station() == bay->station && q.bay() != bay) l.AddCosts(bay->station->av_weight);
    }
    return l;
}

// A vehicle of the previous leg, at the segment e ends with, reaches the bay
// when one of the route's segments arriving there lies within the
// segments it still rides (run_left) after that one.
bool CRoutePartBayStart::PreviousVehicleReaches(const DBRecBay* bay) const {
    const CRoutePartBayNext* previous = previous_ride();
    if (!previous) return false;
    const auto& arrivals = bay->arrivals;
    for (const BundleEntry& e : previous->bundle()) {
        const DBRecSegment* c = e.segment;
        if (c->run_left == 0) continue;
        const DBRecRoute* r = e.route;
        const uint32_t index = r->id - 1;
        const std::size_t n = r->segments.size();
        const std::size_t at = std::size_t(c - r->segments.data());
        auto it = std::lower_bound(
            arrivals.begin(), arrivals.end(), index,
            [](const Arrival& a, uint32_t i) { return a.route_index < i; });
        for (; it != arrivals.end() && it->route_index == index; ++it) {
            std::size_t ahead = (std::size_t(it->position) + n - at) % n;
            if (ahead == 0) ahead = n;
            if (ahead <= c->run_left) return true;
        }
    }
    return false;
}

void CRoutePartBayStart::Expand(const PartPtr& self, CRouteBank& bank) {
    const bool forward = direction_ > 0;
    // Every ride step from here asks whether the previous vehicle gets to
    // its bay: the previous leg's bundle is fetched meanwhile.
    if (const CRoutePartBayNext* previous = previous_ride()) {
        const char* bundle = reinterpret_cast<const char*>(&previous->bundle_);
        __builtin_prefetch(bundle);
        __builtin_prefetch(bundle + 64);
    }
    // The targets first, in the order of their first occurrence, so that
    // their bays are fetched while the first steps are made.
    boost::container::small_vector<const DBRecBay*, 8> targets;
    for (const Arrival& a : bay_->arrivals) {
        const DBRecBay* t = forward ? a.after : a.before;
        if (std::find(targets.begin(), targets.end(), t) != targets.end()) continue;
        targets.push_back(t);
        __builtin_prefetch(&t->arrivals);
    }
    for (const DBRecBay* t : targets)
        if (auto step = MakeRideStep(t, self, bank, true)) bank.Enqueue(std::move(step));
}

PartPtr CRoutePartBayStart::Convert(const PartPtr& tail, CRouteBank& bank) {
    if (predecessor_ && predecessor_->IsRideStep()) {
        const auto* q = static_cast<const CRoutePartBay*>(predecessor_.get());
        return MakePart<CRoutePartBayStart>(bank.pool(), tail->direction(), tail, q->bay());
    }
    return tail;
}

CRoutePartBayNext::CRoutePartBayNext(int32_t direction, PartPtr predecessor, const DBRecBay* bay,
                                     const CRoutePartBayStart* boarding)
    : CRoutePartBay(Kind::BayNext, direction, std::move(predecessor), bay),
      boarding_(boarding) {
    ridden_ = true;
    label_.AddBayPart();
    // Mirrored, this step is a ride to the predecessor's bay: its leg costs
    // at least one segment arriving there more.
    const DBRecBay* to = static_cast<const CRoutePartBay*>(predecessor_.get())->bay();
    mirror_std_ = CRouteLabel::Saturated(mirror_std_, to->least_std);
    mirror_avg_ = CRouteLabel::Saturated(mirror_avg_, to->least_avg);
}

// The label a ride step starts from: its predecessor's, one bay part more.
static CRouteLabel StepBaseLabel(const CRoutePart& predecessor) {
    CRouteLabel l = predecessor.label();
    l.AddBayPart();
    return l;
}

void RouteBundle::Assign(const BundleEntry* entries, std::size_t n, PartPool* pool) {
    Release();
    if (n <= 1) {
        if (n == 1) one_ = entries[0];
    } else {
        const std::size_t bytes = n * sizeof(BundleEntry);
        void* at = pool ? pool->Allocate(bytes) : ::operator new(bytes);
        many_.data = static_cast<BundleEntry*>(at);
        many_.pool = pool;
        std::copy(entries, entries + n, many_.data);
    }
    size_ = uint32_t(n);
}

void RouteBundle::Release() {
    if (size_ > 1) {
        const std::size_t bytes = size_ * sizeof(BundleEntry);
        if (many_.pool)
            many_.pool->Deallocate(many_.data, bytes);
        else
            ::operator delete(many_.data);
    }
    size_ = 0;
}

const std::vector<IntermediateStop>& CRoutePartBayNext::NoStops() {
    static const std::vector<IntermediateStop> none;
    return none;
}

const DBRecSegment* CRoutePartBayNext::BundleSegment(const DBRecRoute* route) const {
    auto it =
        std::lower_bound(bundle_.begin(), bundle_.end(), route,
                         [](const BundleEntry& e, const DBRecRoute* r) { return e.route < r; });
    return it != bundle_.end() && it->route == route ? it->segment : nullptr;
}

void CRoutePartBayNext::Expand(const PartPtr& self, CRouteBank& bank) {
    if (!no_alight()) {
        for (const WalkingLink& link : station_->links) {
            const DBRecStation* target = link.owner == station_ ? link.other : link.owner;
            // A walk to a station where no boarding can lead to a journey
            // is not made.
            if (!bank.reach().AnyBoarding(target) || ChainVisits(target)) continue;
            bank.Push(MakePart<CRoutePartChange>(bank.pool(), self, &link, target));
        }
        Board(self, bank);
    }
    boost::container::small_vector<const DBRecSegment*, 4> entries;
    for (const BundleEntry& e : bundle_) entries.push_back(e.segment);
    RideOn(self, entries, bank);
}

PartPtr CRoutePartBayNext::Convert(const PartPtr& tail, CRouteBank& bank) {
    if (!predecessor_ || !predecessor_->IsBayPart()) return nullptr;
    const auto* p = static_cast<const CRoutePartBay*>(predecessor_.get());
    return MakeRideStep(p->bay(), tail, bank, false, this);
}

// ---------------------------------------------------------------------------
// Ride steps

// Makes one ride step.  "Towards the predecessor" is against the search
// direction along a route's ring (previous segment forward, next segment
// backward); "away" is with it.  The step is first drafted here and only
// made as a part once it is certain, since most attempts make none.
class RideStepMaker {
public:
    RideStepMaker(const DBRecBay* target, const PartPtr& predecessor, CRouteBank& bank, bool admit,
                  const CRoutePartBayNext* mirrored)
        : target_(target),
          pred_(predecessor),
          bank_(bank),
          dir_(predecessor->direction()),
          admit_(admit),
          mirrored_(mirrored) {}

    PartRef<CRoutePartBayNext> Make();

private:
    const DBRecSegment* Toward(const DBRecSegment* s) const {
        return dir_ > 0 ? s->previous : s->next;
    }
    const DBRecSegment* Away(const DBRecSegment* s) const {
        return dir_ > 0 ? s->next : s->previous;
    }
    // Toward(s)->end_bay.
    const DBRecBay* BayToward(const DBRecSegment* s) const {
        return dir_ > 0 ? s->bay_before : s->bay_after;
    }
    static bool ArrivesAt(const DBRecRoute* route, const DBRecBay* bay);
    template <class Bundle>
    static const DBRecSegment* SegmentOf(const Bundle& bundle, const DBRecRoute* route);
    bool InBundle(const DBRecRoute* route) const { return SegmentOf(bundle_, route) != nullptr; }

    void SetFlags();
    void CollectBundle();
    bool Offer(const DBRecSegment* p);
    void Price();
    bool Least(CRouteLabel& least) const;
    bool Admits(const DBRecRoute* r, const DBRecSegment* q) const;
    bool SamePathFails() const;
    void Extend();
    PartRef<CRoutePartBayNext> MakeStep(bool no_alight, const DBRecRoute* pieces_of);

    const DBRecBay* target_;
    const PartPtr& pred_;
    CRouteBank& bank_;
    const int32_t dir_;
    const bool admit_;
    const CRoutePartBayNext* mirrored_;
    const CRoutePartBay* pred_bay_ = nullptr;       // the predecessor
    const CRoutePartBayNext* pred_step_ = nullptr;  // the predecessor when it is a ride step
    const CRoutePartBayStart* boarding_ = nullptr;  // the leg's boarding part
    const CRoutePartBayNext* last_ = nullptr;       // the previous leg's last ride step
    bool walked_ = false;  // a walk lies between the previous leg and this one

    // The draft of the step.
    CRouteLabel base_, label_;
    bool continuation_ = false, terminal_ = false;
    boost::container::small_vector<BundleEntry, 4> bundle_;
    const MapObjectSet* map_objects_ = nullptr;
    std::vector<IntermediateStop> stops_;
};

namespace {

// Buffers the ride-step rules reuse from one step to the next (a step is
// never made while another is being made).
struct RecordedStop {
    int32_t cost;
    const DBRecBay* bay;
    const DBRecRoute* route;
};
struct scratch {
    std::vector<RecordedStop> recorded;
    std::vector<uint32_t> a, objects;
    std::vector<const DBRecSegment*> candidates, held, path;
    std::vector<BundleEntry> entries;
};
scratch& buffers() {
    thread_local scratch s;
    return s;
}

void sort_unique(std::vector<uint32_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

PartRef<CRoutePartBayNext> MakeRideStep(const DBRecBay* target, const PartPtr& predecessor,
                                        CRouteBank& bank, bool admit,
                                        const CRoutePartBayNext* mirrored) {
    return RideStepMaker(target, predecessor, bank, admit, mirrored).Make();
}

bool RideStepMaker::ArrivesAt(const DBRecRoute* route, const DBRecBay* bay) {
    const auto& a = bay->arrivals;
    const uint32_t index = route->id - 1;
    auto it = std::lower_bound(a.begin(), a.end(), index,
                               [](const Arrival& x, uint32_t i) { return x.route_index < i; });
    return it != a.end() && it->route_index == index;
}

template <class Bundle>
const DBRecSegment* RideStepMaker::SegmentOf(const Bundle& bundle, const DBRecRoute* route) {
    auto it =
        std::lower_bound(bundle.begin(), bundle.end(), route,
                         [](const BundleEntry& e, const DBRecRoute* r) { return e.route < r; });
    return it != bundle.end() && it->route == route ? it->segment : nullptr;
}

PartRef<CRoutePartBayNext> RideStepMaker::Make() {
    if (!pred_->IsBayPart()) return nullptr;
    pred_bay_ = static_cast<const CRoutePartBay*>(pred_.get());
    // Without an allowed route making the hop directly the bundle stays
    // empty: no step, whatever the other rules say.
    bool hop = false;
    const DBRecBay* from = pred_bay_->bay();
    for (const Arrival& a : target_->arrivals)
        if ((dir_ > 0 ? a.before : a.after) == from && bank_.IsAllowed(a)) {
            hop = true;
            break;
        }
    if (!hop && !mirrored_) return nullptr;
    if (pred_->IsRideStep()) {
        pred_step_ = static_cast<const CRoutePartBayNext*>(pred_.get());
        boarding_ = pred_step_->boarding();
    } else {
        boarding_ = static_cast<const CRoutePartBayStart*>(pred_.get());
    }

    // A station already passed on this ride may be ridden through but not
    // left at; any other station already on the journey is not reached again.
    const DBRecStation* ts = target_->station;
    bool no_alight = false;
    if (pred_step_ && CRoutePart::MayHold(pred_step_->seen_, ts->id))
        for (const CRoutePart* x = pred_.get(); x && x->IsRideStep(); x = x->predecessor().get())
            if (x->station() == ts) {
                no_alight = true;
                break;
            }
    // The predecessor's filter holds the boarding's, and is at hand.
    if (!no_alight && pred_->MayVisit(ts) && boarding_->ChainVisits(ts)) return nullptr;

    base_ = label_ = StepBaseLabel(*pred_);

    // The previous leg: a ride step right before the boarding, or one walk
    // before it.
    last_ = boarding_->previous_ride();
    walked_ = boarding_->walked();

    SetFlags();
    if (hop) CollectBundle();
    if (bundle_.empty()) {
        // A mirror of an express's step: the chain's routes make the hop
        // only over the stops the express skips, joined as the express's
        // own step joined them.
        if (!mirrored_) return nullptr;
        map_objects_ = &mirrored_->map_objects();
        Extend();
        if (bundle_.empty()) return nullptr;
        Price();
        return MakeStep(no_alight, nullptr);
    }
    const DBRecSegment* first = bundle_.front().segment;
    map_objects_ = &(dir_ > 0 ? first : first->next)->map_objects;
    if (SamePathFails()) return nullptr;
    Extend();
    Price();
    if (admit_) {
        // A step none of whose routes (those the same-path extension joined
        // included) can still lead to a journey is not made, and the least
        // rest of its routes bounds it; a mirrored step is part of a journey.
        CRouteLabel least;
        if (!Least(least) || !bank_.Admit(target_, label_, pred_.get(), &least)) return nullptr;
    }
    return MakeStep(no_alight, first->route);
}

// The step of the draft; `pieces_of`, the route whose hop gave the line
// pieces (none: they are the mirrored step's).
PartRef<CRoutePartBayNext> RideStepMaker::MakeStep(bool no_alight, const DBRecRoute* pieces_of) {
    auto step = MakePart<CRoutePartBayNext>(bank_.pool(), dir_, pred_, target_, boarding_);
    step->label_ = label_;
    step->bits_ |= uint8_t((no_alight ? CRoutePartBayNext::kNoAlight : 0) |
                          (continuation_ ? CRoutePartBayNext::kContinuation : 0) |
                          (terminal_ ? CRoutePartBayNext::kTerminal : 0));
    step->bundle_.Assign(bundle_.data(), bundle_.size(), bank_.pool());
    // The entry of the route whose hop gave the line pieces (an entry
    // once in the bundle stays there).
    for (std::size_t i = 0; i < step->bundle_.size(); ++i)
        if (step->bundle_[i].route == pieces_of) step->aux_ = uint32_t(i);
    if (!stops_.empty() || !pieces_of) {
        step->extra_ = std::make_unique<CRoutePartBayNext::Extra>();
        step->extra_->stops = std::move(stops_);
        if (!pieces_of) step->extra_->pieces = map_objects_;
    }
    // The routes of the chain's ride steps before this one: those of the
    // leg's step before, or of the previous leg's last step.
    if (const CRoutePartBayNext* before = pred_step_ ? pred_step_ : last_)
        for (std::size_t i = 0; i < std::size(step->routes_); ++i)
            step->routes_[i] = before->routes_[i];
    for (const BundleEntry& e : step->bundle_) CRoutePart::AddBits(step->routes_, e.route->id);
    return step;
}

void RideStepMaker::SetFlags() {
    if (!last_ || walked_) return;
    if (dir_ > 0) {
        // Would the previous vehicle also get here?
        continuation_ = boarding_->PreviousVehicleReaches(target_);
    } else {
        for (const BundleEntry& e : last_->bundle())
            if (e.route->IsTerminal(e.segment->end_bay->station)) {
                terminal_ = true;
                return;
            }
    }
}

void RideStepMaker::CollectBundle() {
    const DBRecBay* boarding_bay = boarding_->bay();
    std::vector<const DBRecSegment*>& held = buffers().held;
    held.clear();
    const DBRecBay* from = pred_bay_->bay();
    for (const Arrival& a : target_->arrivals) {
        if ((dir_ > 0 ? a.before : a.after) != from) continue;  // a direct hop only
        if (!bank_.IsAllowed(a)) continue;
        const DBRecSegment* p = a.segment;
        const DBRecRoute* r = p->route;
        // On a leg's first step r comes from the boarding bay; later, a
        // route not in the bundle before is not admitted (Admits), and one
        // in it arrives at the boarding bay.
        if (pred_step_ && !pred_step_->BundleSegment(r)) continue;
        if (continuation_ && !r->IsTerminal(boarding_bay->station)) {
            held.push_back(p);
            continue;
        }
        Offer(p);
    }
    if (!held.empty() && !bundle_.empty()) {
        // Offer may not touch the buffer: copy the few held segments out.
        boost::container::small_vector<const DBRecSegment*, 4> later(held.begin(), held.end());
        for (const DBRecSegment* p : later) Offer(p);
    }
}

bool RideStepMaker::Offer(const DBRecSegment* p) {
    const DBRecRoute* r = p->route;
    // Back from p to the predecessor's bay, passing no terminal of r; the
    // segments of the hop give its weights.
    uint64_t sum_std = 0, sum_avg = 0;
    if (dir_ > 0) sum_std += p->weight_std, sum_avg += p->weight_avg;
    const DBRecSegment* q = p;
    bool reached = false;
    for (std::size_t i = 0; i < r->segments.size(); ++i) {
        q = Toward(q);
        if (q->end_bay == pred_bay_->bay()) {
            if (dir_ < 0) sum_std += q->weight_std, sum_avg += q->weight_avg;
            reached = true;
            break;
        }
        if (r->IsTerminal(q->end_bay->station)) return false;
        sum_std += q->weight_std;
        sum_avg += q->weight_avg;
    }
    if (!reached || !Admits(r, q)) return false;

    auto it =
        std::lower_bound(bundle_.begin(), bundle_.end(), r,
                         [](const BundleEntry& e, const DBRecRoute* x) { return e.route < x; });
    if (it == bundle_.end() || it->route != r) {
        // The leg so far on r: its cost up to the predecessor (r rode there:
        // Admits asked for that) and this hop.
        uint64_t leg_std = sum_std, leg_avg = sum_avg;
        if (pred_step_)
            for (const BundleEntry& e : pred_step_->bundle())
                if (e.route == r) {
                    leg_std += e.leg_std;
                    leg_avg += e.leg_avg;
                    break;
                }
        bundle_.insert(it, BundleEntry{r, p, uint32_t(std::min<uint64_t>(leg_std, UINT32_MAX)),
                                       uint32_t(std::min<uint64_t>(leg_avg, UINT32_MAX))});
    }
    return true;
}

// A leg costs what its cheapest route costs over the whole leg (the first in
// route order on ties): pricing each hop at its cheapest route would give a
// cost no vehicle achieves when the cheap route of one hop leaves the leg.
void RideStepMaker::Price() {
    const BundleEntry* best = nullptr;
    for (const BundleEntry& e : bundle_)
        if (!best || e.leg_std < best->leg_std) best = &e;
    label_ = base_;
    const CRouteLabel& boarded = boarding_->label();
    label_.cost_std = boarded.cost_std;
    label_.cost_avg = boarded.cost_avg;
    label_.AddCost(uint32_t(std::min<uint64_t>(best->leg_std, UINT32_MAX)),
                   uint32_t(std::min<uint64_t>(best->leg_avg, UINT32_MAX)));
}

// What the step's journey comes to at least (false: no journey can take
// the step).  The leg goes on with one route of the bundle and costs what
// that route costs over the whole leg, so each cost is at least the least,
// over the routes, of the leg so far on the route and the rest from there
// (the step's own label prices the leg by its cheapest route by cost_std,
// whose cost_avg need not be the least).
bool RideStepMaker::Least(CRouteLabel& least) const {
    least = label_;
    uint64_t best_std = UINT64_MAX, best_avg = UINT64_MAX;
    uint32_t best_transfers = UINT32_MAX;
    for (const BundleEntry& e : bundle_) {
        CostBound rest;
        if (!bank_.reach().Ride(e.segment, rest)) continue;
        best_std = std::min(best_std, uint64_t(e.leg_std) + rest.cost_std);
        best_avg = std::min(best_avg, uint64_t(e.leg_avg) + rest.cost_avg);
        best_transfers = std::min(best_transfers, rest.transfers);
    }
    if (best_std == UINT64_MAX) return false;
    const CRouteLabel& boarded = boarding_->label();
    least.cost_std = boarded.cost_std;
    least.cost_avg = boarded.cost_avg;
    least.AddCost(uint32_t(std::min<uint64_t>(best_std, UINT32_MAX)),
                  uint32_t(std::min<uint64_t>(best_avg, UINT32_MAX)));
    least.transfers = CRouteLabel::Saturated(least.transfers, best_transfers);
    return true;
}

// Whether route r may make this hop; q is r's segment that ends at the
// predecessor's bay.
bool RideStepMaker::Admits(const DBRecRoute* r, const DBRecSegment* q) const {
    const DBRecBay* boarding_bay = boarding_->bay();
    if (pred_step_) {
        // The same vehicle rides on, and not through a terminal.
        if (pred_step_->BundleSegment(r) != q) return false;
        if (r->IsTerminal(pred_bay_->station())) return false;
        if (continuation_ && bundle_.empty() && !r->IsTerminal(boarding_bay->station)) return false;
        return true;
    }
    // The first step of a leg.
    const bool changed_in_place = last_ && !walked_;
    if (const DBRecSegment* c = changed_in_place ? last_->BundleSegment(r) : nullptr) {
        // r again right after r: only when its vehicle ended its run at a
        // terminal before it reached this boarding bay; else staying on is
        // the better journey.
        bool ended = false;
        for (std::size_t i = 0; i < r->segments.size(); ++i) {
            if (r->IsTerminal(c->end_bay->station)) {
                ended = true;
                break;
            }
            if (c->end_bay == boarding_bay) return false;
            c = Away(c);
        }
        if (!ended) return false;
    } else {
        // A journey never rides a route twice: the routes a leg was ridden
        // on are those of its last step (those its ride lists); a route that
        // was only an alternative on one hop of it was not ridden.
        if (last_ && CRoutePart::MayHold(last_->routes_, r->id))
            for (const CRoutePartBayNext* leg = last_; leg; leg = leg->boarding()->previous_ride())
                if (leg->BundleSegment(r)) return false;
    }
    if (changed_in_place) {
        if (dir_ > 0) {
            if (r->IsTerminal(boarding_bay->station)) return true;
            return !continuation_;
        }
        if (terminal_) return true;
        // q ends at the boarding bay: would this vehicle carry the traveller
        // on along the previous leg's way?  That way leads (in travel
        // order) from L's bay to the bay L rides to, its predecessor's here.
        if (r->IsTerminal(q->end_bay->station) || q->end_bay != last_->bay()) return true;
        const DBRecBay* on = q->next->end_bay;
        const auto* towards = static_cast<const CRoutePartBay*>(last_->predecessor().get());
        if (on == towards->bay()) return false;
        for (const IntermediateStop& s : last_->intermediate_stops())
            if (s.bay == on) return false;
        return true;
    }
    return true;
}

// The narrow-path rule: a step is dropped when a route that is not in its
// bundle rides from the leg's boarding bay (or from the leg's step that
// holds it) to the step's bay over exactly the line pieces of the leg's
// hops since then, in fewer segments than those hops: a route that skips
// stops covers this ride, and its own step (with this route joined to its
// bundle by the same-path extension) makes the journey.  Fewer segments,
// so that a local and its express never drop each other's steps.
bool RideStepMaker::SamePathFails() const {
    // On a leg's first step there are no earlier hops to cover.
    if (!pred_step_) return false;
    const DBRecBay* boarding_bay = boarding_->bay();
    const MapObjectSet& own = *map_objects_;
    scratch& buf = buffers();
    std::vector<uint32_t>& a = buf.a;
    std::vector<uint32_t>& objects = buf.objects;
    std::vector<const DBRecSegment*>& candidates = buf.candidates;
    for (const Arrival& arrival : target_->arrivals) {
        if (!bank_.IsAllowed(arrival)) continue;
        const DBRecSegment* r = arrival.segment;
        const DBRecRoute* route = r->route;
        if (InBundle(route) || !ArrivesAt(route, boarding_bay)) continue;
        // Hops: this step and the leg's steps back to the one that holds
        // the route; A: their line pieces.
        candidates.clear();
        std::size_t hops = 1;
        bool held = false;
        for (const CRoutePart* x = pred_step_; x && x->IsRideStep(); x = x->predecessor().get()) {
            const auto* n = static_cast<const CRoutePartBayNext*>(x);
            if (const DBRecSegment* f = n->BundleSegment(route)) {
                held = true;
                // The route's vehicle ends its run there: no ride of it
                // goes on from that step.
                if (!route->IsTerminal(f->end_bay->station)) candidates.push_back(f);
                break;
            }
            ++hops;
        }
        if (hops < 2) continue;  // one segment is never fewer than one hop
        if (!held)
            for (const DBRecSegment* s : boarding_bay->arriving)
                if (s->route == route) candidates.push_back(s);
        if (candidates.empty()) continue;
        a.assign(own.begin(), own.end());
        const CRoutePart* x = pred_step_;
        for (std::size_t k = 1; k < hops; ++k, x = x->predecessor().get()) {
            const auto* n = static_cast<const CRoutePartBayNext*>(x);
            a.insert(a.end(), n->map_objects().begin(), n->map_objects().end());
        }
        sort_unique(a);
        if (a.empty()) continue;

        for (const DBRecSegment* s : candidates) {
            // The ride in ring order: forward from the segment after s to r,
            // backward from the segment after r to s; the bays strictly
            // between must not be at a terminal, and the pieces must be
            // those of A (one outside A ends the test), in fewer than `hops`
            // segments.
            const DBRecSegment* cur = dir_ > 0 ? s->next : r->next;
            const DBRecSegment* to = dir_ > 0 ? r : s;
            objects.clear();
            bool ok = true;
            std::size_t count = 0;
            for (;;) {
                if (++count >= hops) {
                    ok = false;
                    break;
                }
                for (uint32_t o : cur->map_objects) {
                    if (!std::binary_search(a.begin(), a.end(), o)) {
                        ok = false;
                        break;
                    }
                    objects.push_back(o);
                }
                if (!ok || cur == to) break;
                if (route->IsTerminal(cur->end_bay->station)) {
                    ok = false;
                    break;
                }
                cur = cur->next;
            }
            if (!ok) continue;
            sort_unique(objects);
            if (objects.size() == a.size()) return true;
        }
    }
    return false;
}

void RideStepMaker::Extend() {
    scratch& buf = buffers();
    std::vector<BundleEntry>& candidates = buf.entries;
    candidates.clear();
    if (pred_step_) {
        for (const BundleEntry& e : pred_step_->bundle())
            if (!InBundle(e.route)) candidates.push_back(e);
    } else {
        for (const DBRecSegment* s : boarding_->bay()->arriving)
            if (bank_.IsRouteAllowed(s->route) && !InBundle(s->route))
                candidates.push_back({s->route, s, 0, 0});
    }
    if (candidates.empty()) return;

    const MapObjectSet& own = *map_objects_;
    // The stops passed, by the cost_avg from the step's start (the first
    // recorded of each cost only).
    std::vector<RecordedStop>& recorded = buf.recorded;
    recorded.clear();
    std::vector<const DBRecSegment*>& path = buf.path;
    std::vector<uint32_t>& objects = buf.objects;
    for (const DBRecSegment* p : target_->arriving) {
        for (const BundleEntry& c : candidates) {
            if (c.route != p->route) continue;
            const DBRecRoute* route = c.route;
            // The path in ring order: after s up to p, or after p up to s.
            const DBRecSegment* cur = dir_ > 0 ? c.segment->next : p->next;
            const DBRecSegment* last = dir_ > 0 ? p : c.segment;
            // One run of the route: a path through a terminal of it (out to
            // the end of the line and back over hops drawn on no piece) is
            // no way of this hop, and its stops are none of this ride's.  By
            // the ring positions: the path has `length` segments, and no
            // segment before its last may end at a terminal.
            const std::size_t n = route->segments.size();
            const std::size_t length =
                (std::size_t(last - route->segments.data()) + n -
                 std::size_t(cur - route->segments.data())) % n + 1;
            if (length < 2 || cur->run_left < length - 1) continue;
            // The path's pieces must be exactly the step's: the walk along
            // it ends at the first piece outside.
            path.clear();
            objects.clear();
            bool inside = true;
            for (std::size_t i = 0; i < length; ++i, cur = cur->next) {
                for (uint32_t o : cur->map_objects)
                    if (!own.contains(o)) {
                        inside = false;
                        break;
                    } else {
                        objects.push_back(o);
                    }
                if (!inside) break;
                path.push_back(cur);
            }
            if (!inside) continue;
            sort_unique(objects);
            if (objects.size() != own.size()) continue;
            if (!Offer(p)) continue;
            uint32_t accumulated = 0;
            for (std::size_t k = 0; k + 1 < path.size(); ++k) {
                accumulated += path[k]->weight_avg;
                recorded.push_back({int32_t(accumulated), path[k]->end_bay, route});
            }
        }
    }
    std::stable_sort(recorded.begin(), recorded.end(),
                     [](const RecordedStop& a, const RecordedStop& b) { return a.cost < b.cost; });
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        if (i > 0 && recorded[i].cost == recorded[i - 1].cost) continue;
        const DBRecBay* bay = recorded[i].bay;
        auto it = std::find_if(stops_.begin(), stops_.end(),
                               [bay](const IntermediateStop& s) { return s.bay == bay; });
        if (it == stops_.end()) {
            stops_.push_back({bay, {}});
            it = stops_.end() - 1;
        }
        it->routes.insert(recorded[i].route);
    }
    for (IntermediateStop& s : stops_) s.routes.normalize();
}

}  // namespace NorvRouter
