// The parts of a partial journey.  Parts form chains through their
// predecessor links, read from the newest part back to the first (a bound at
// a station of the start set, or of the end set in the backward search); a
// chain stays alive as long as its newest part is referenced.
//
//   CRoutePart                 direction, predecessor, label
//     CRoutePartStation        + the station it stands at
//       CRoutePartBound        first part of a chain; also the journey's end
//       CRoutePartChange       a walk to another station (+ the link)
//       CRoutePartBay          + the bay it stands at
//         CRoutePartBayStart   boarding at the bay
//         CRoutePartBayNext    a ride step to the bay from the predecessor's
//
// Expand pushes a part's successors into its bank; Convert mirrors a part of
// the backward search onto the end of a forward chain when the two searches
// meet.
//
// Parts are counted references (PartRef, made by MakePart), not shared
// pointers: a search makes millions of them on one thread, and a count in
// the part takes neither a control block nor locked instructions.  A part
// keeps the pool it was made from, so it goes back there when its last
// reference goes.
#pragma once

#include <boost/container/small_vector.hpp>
#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "transport/network.h"
#include "transport/part_pool.h"
#include "transport/route_label.h"

namespace NorvRouter {

class CRouteBank;
class CRoutePart;
class CRoutePartBayStart;
class CRoutePartBayNext;

template <class T>
using PartRef = boost::intrusive_ptr<T>;
using PartPtr = PartRef<CRoutePart>;

class CRoutePart {
public:
    enum class Kind : uint8_t { Bound, Change, BayStart, BayNext };

    CRoutePart(const CRoutePart&) = delete;
    CRoutePart& operator=(const CRoutePart&) = delete;
    virtual ~CRoutePart();

    // Pushes the part's successors into the bank; `self` holds this part.
    virtual void Expand(const PartPtr& self, CRouteBank& bank) = 0;
    // The forward chain `tail` extended by the mirror of this backward part;
    // null when the mirror cannot be made.
    virtual PartPtr Convert(const PartPtr& tail, CRouteBank& bank) = 0;

    Kind kind() const { return kind_; }
    bool IsBayPart() const { return kind_ == Kind::BayStart || kind_ == Kind::BayNext; }
    bool IsRideStep() const { return kind_ == Kind::BayNext; }
    int32_t direction() const { return direction_; }
    const PartPtr& predecessor() const { return predecessor_; }
    const CRouteLabel& label() const { return label_; }
    const DBRecStation* station() const { return station_; }
    // True when this part or one before it is a ride step.
    bool ridden() const { return ridden_; }
    // True when the station stands at this part or at any part before it.
    bool ChainVisits(const DBRecStation* s) const;
    // False when the station surely stands at no part of the chain.
    bool MayVisit(const DBRecStation* s) const;
    // What mirroring this part and those before it onto a forward chain
    // adds to its costs at least (walks of their links, rides at least the
    // least weight arriving at each bay ridden to; saturated).  Joins test
    // chains against the bound with it.
    uint32_t mirror_std() const { return mirror_std_; }
    uint32_t mirror_avg() const { return mirror_avg_; }

protected:
    CRoutePart(Kind kind, int32_t direction, PartPtr predecessor, const DBRecStation* station);

    // Bloom filters of two bits per entry: a clear bit proves an entry
    // absent, so most of the rules' walks back along the chain are not
    // needed.  seen_: the stations of the chain; a ride step's holds only
    // the stations of its leg's steps (its boarding's holds the rest).
    template <std::size_t N>
    static void BitsOf(uint32_t id, uint32_t& a, uint32_t& b) {
        const uint32_t h = id * 0x9E3779B1u;
        a = (h >> 20) % (64 * N);
        b = ((h >> 8) & 4095) % (64 * N);
    }
    template <std::size_t N>
    static void AddBits(uint64_t (&f)[N], uint32_t id) {
        uint32_t a, b;
        BitsOf<N>(id, a, b);
        f[a >> 6] |= uint64_t(1) << (a & 63);
        f[b >> 6] |= uint64_t(1) << (b & 63);
    }
    template <std::size_t N>
    static bool MayHold(const uint64_t (&f)[N], uint32_t id) {
        uint32_t a, b;
        BitsOf<N>(id, a, b);
        return (f[a >> 6] >> (a & 63) & 1) && (f[b >> 6] >> (b & 63) & 1);
    }

    // Ordered so that the small fields share words (a search keeps
    // millions of parts), and what a walk back along the chain reads comes
    // first.
    Kind kind_;
    bool ridden_ = false;
    int8_t direction_;
    // Flags of the derived parts (CRoutePartBayStart, CRoutePartBayNext).
    uint8_t bits_ = 0;
    uint32_t refs_ = 0;
    PartPtr predecessor_;
    const DBRecStation* station_;
    uint64_t seen_[4] = {};
    CRouteLabel label_;
    uint32_t mirror_std_ = 0, mirror_avg_ = 0;
    // A small field of a derived part, in room the others leave
    // (CRoutePartBayNext: the bundle entry that gives its line pieces).
    uint32_t aux_ = 0;
    // Set in bits_ when the part was made from a pool (PartPool::Of finds
    // it); the derived parts use the low bits.
    static constexpr uint8_t kPooled = 0x80;

    friend class CRoutePartBayNext;
    friend class RideStepMaker;
    friend void intrusive_ptr_add_ref(CRoutePart* p) { ++p->refs_; }
    friend void intrusive_ptr_release(CRoutePart* p) { Release(p); }
    template <class T, class... Args>
    friend PartRef<T> MakePart(PartPool* pool, Args&&... args);
    // Drops a reference; a part that loses its last one goes, and with it
    // the chain before it as far as nothing else holds it, one part at a
    // time (chains are as long as journeys have stops).
    static void Release(CRoutePart* p);
};

class CRoutePartStation : public CRoutePart {
protected:
    using CRoutePart::CRoutePart;
};

class CRoutePartBound : public CRoutePartStation {
public:
    // A first part with a fresh label (slack = transfer cost).
    CRoutePartBound(int32_t direction, const DBRecStation* station, uint32_t transfer_cost);
    // The journey's end after `tail`, with the tail's label.
    CRoutePartBound(PartPtr tail, const DBRecStation* station);

    void Expand(const PartPtr& self, CRouteBank& bank) override;
    PartPtr Convert(const PartPtr& tail, CRouteBank& bank) override;
};

class CRoutePartChange : public CRoutePartStation {
public:
    // A walk over the link from the predecessor's station to `target`.
    CRoutePartChange(PartPtr predecessor, const WalkingLink* link, const DBRecStation* target);

    void Expand(const PartPtr& self, CRouteBank& bank) override;
    PartPtr Convert(const PartPtr& tail, CRouteBank& bank) override;
    const WalkingLink* link() const { return link_; }

private:
    const WalkingLink* link_;
};

class CRoutePartBay : public CRoutePartStation {
public:
    const DBRecBay* bay() const { return bay_; }

protected:
    CRoutePartBay(Kind kind, int32_t direction, PartPtr predecessor, const DBRecBay* bay)
        : CRoutePartStation(kind, direction, std::move(predecessor), bay->station), bay_(bay) {}
    const DBRecBay* bay_;
};

class CRoutePartBayStart : public CRoutePartBay {
public:
    // Boarding at the bay after the predecessor (a bound, a walk or a ride
    // step); the label follows the boarding rules.
    CRoutePartBayStart(int32_t direction, PartPtr predecessor, const DBRecBay* bay);
    // The same with its label, LabelAfter(*predecessor, bay), at hand.
    CRoutePartBayStart(int32_t direction, PartPtr predecessor, const DBRecBay* bay,
                       const CRouteLabel& label);
    // The label of a boarding at the bay after the predecessor.
    static CRouteLabel LabelAfter(const CRoutePart& predecessor, const DBRecBay* bay);

    // The previous leg's last ride step (none before the first ride), and
    // whether a walk lies between it and this boarding; the ride-step rules
    // ask for it at every step of the leg.
    const CRoutePartBayNext* previous_ride() const;
    bool walked() const { return (bits_ & kWalked) != 0; }
    // After a change without walking: whether a vehicle of the previous leg
    // also gets to the bay (before its run ends at a terminal).  Every step
    // of the leg asks.
    bool PreviousVehicleReaches(const DBRecBay* bay) const;

private:
    // kAfterRide: a ride step stands before the boarding (right before it
    // or before its walk), so the previous leg is found without reading
    // the predecessor first.
    static constexpr uint8_t kWalked = 1, kAfterRide = 2;

    void Expand(const PartPtr& self, CRouteBank& bank) override;
    PartPtr Convert(const PartPtr& tail, CRouteBank& bank) override;
};

// One route of a ride step's bundle and its segment arriving at the step's
// bay, with what riding it from the leg's boarding bay to here costs (every
// route of a bundle rides the whole leg so far; saturated at the 32-bit
// limit like the labels' costs).
struct BundleEntry {
    const DBRecRoute* route;
    const DBRecSegment* segment;
    uint32_t leg_std;
    uint32_t leg_avg;
};

// A ride step's bundle, by route, one entry per route.  Most bundles hold a
// single route: that one is kept in place, more go to the memory the parts
// are made from (the heap without a pool), so a step carries 32 bytes of
// bundle whatever its size.
class RouteBundle {
public:
    RouteBundle() : one_{} {}
    RouteBundle(const RouteBundle&) = delete;
    RouteBundle& operator=(const RouteBundle&) = delete;
    ~RouteBundle() { Release(); }

    // Takes a copy of n entries, sorted by route.
    void Assign(const BundleEntry* entries, std::size_t n, PartPool* pool);

    const BundleEntry* begin() const { return size_ <= 1 ? &one_ : many_.data; }
    const BundleEntry* end() const { return begin() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const BundleEntry& front() const { return *begin(); }
    const BundleEntry& operator[](std::size_t i) const { return begin()[i]; }

private:
    void Release();

    union {
        BundleEntry one_;
        struct {
            BundleEntry* data;
            PartPool* pool;
        } many_;
    };
    uint32_t size_ = 0;
};

// A bay a route of the step stops at between the two bays of the hop.
struct IntermediateStop {
    const DBRecBay* bay;
    RouteSet routes;
};

class CRoutePartBayNext : public CRoutePartBay {
public:
    // `boarding` is the leg's boarding part, an earlier part of the chain
    // (so the chain keeps it).
    CRoutePartBayNext(int32_t direction, PartPtr predecessor, const DBRecBay* bay,
                      const CRoutePartBayStart* boarding);

    void Expand(const PartPtr& self, CRouteBank& bank) override;
    PartPtr Convert(const PartPtr& tail, CRouteBank& bank) override;

    const CRoutePartBayStart* boarding() const { return boarding_; }
    bool no_alight() const { return (bits_ & kNoAlight) != 0; }
    bool continuation() const { return (bits_ & kContinuation) != 0; }
    bool terminal() const { return (bits_ & kTerminal) != 0; }
    // By route, one entry per route.
    const RouteBundle& bundle() const { return bundle_; }
    const DBRecSegment* BundleSegment(const DBRecRoute* route) const;
    // The line pieces of the hop between the two bays.
    const MapObjectSet& map_objects() const {
        if (extra_ && extra_->pieces) return *extra_->pieces;
        const DBRecSegment* s = bundle_[aux_].segment;
        return (direction_ > 0 ? s : s->next)->map_objects;
    }
    const std::vector<IntermediateStop>& intermediate_stops() const {
        return extra_ ? extra_->stops : NoStops();
    }

private:
    friend class RideStepMaker;
    friend class CRoutePart;
    friend class CRoutePartBayStart;

    const CRoutePartBayStart* boarding_;
    // A Bloom filter as the chain's: the routes of the bundles of the
    // chain's ride steps up to this one.
    uint64_t routes_[2] = {};
    static constexpr uint8_t kNoAlight = 1, kContinuation = 2, kTerminal = 4;
    RouteBundle bundle_;
    // Few steps have intermediate stops: none is kept as nothing at all.
    // A step none of whose routes makes its hop in one segment (a mirror
    // of an express's step) keeps the hop's line pieces there too.
    struct Extra {
        std::vector<IntermediateStop> stops;
        const MapObjectSet* pieces = nullptr;
    };
    std::unique_ptr<Extra> extra_;

    static const std::vector<IntermediateStop>& NoStops();
};

// A ride step from the bay part `predecessor` to `target`, made by the
// ride-step rules with the routes the bank allows; null when no step can be
// made.  The step's direction is the predecessor's.  With `admit`, the step
// is also put to the bank's Admit before it is made (null when dropped).
// `mirrored`: the step of the other direction this one mirrors (its hop
// from `target` to the predecessor's bay).  When that hop was made by a
// route that skips stops, with the chain's routes joined to its bundle by
// the same-path extension, no route the chain rides may make it directly;
// the mirror then joins them by the same extension over its line pieces.
PartRef<CRoutePartBayNext> MakeRideStep(const DBRecBay* target, const PartPtr& predecessor,
                                        CRouteBank& bank, bool admit = false,
                                        const CRoutePartBayNext* mirrored = nullptr);

inline const CRoutePartBayNext* CRoutePartBayStart::previous_ride() const {
    if (!(bits_ & kAfterRide)) return nullptr;
    const CRoutePart* before = predecessor_.get();
    if (walked()) before = before->predecessor().get();
    return static_cast<const CRoutePartBayNext*>(before);
}

// A new part of type T, made from the pool (from the heap without one).
template <class T, class... Args>
PartRef<T> MakePart(PartPool* pool, Args&&... args) {
    static_assert(sizeof(T) <= PartPool::kLargest, "a part comes from the pool's chunks");
    void* at = pool ? pool->Allocate(sizeof(T)) : ::operator new(sizeof(T));
    T* part;
    try {
        part = new (at) T(std::forward<Args>(args)...);
    } catch (...) {
        if (pool)
            pool->Deallocate(at, sizeof(T));
        else
            ::operator delete(at);
        throw;
    }
    if (pool) part->bits_ |= CRoutePart::kPooled;
    return PartRef<T>(part);
}

}  // namespace NorvRouter
