/*
 * Keeps the sinks of each outgoing interface and lets clients find, join, leave and list them. A
 * connection_point_set creates one point per IID; Advise stores a referenced sink under a cookie,
 * and firing and enumeration work on copies of that list. Each point has a mutex over its
 * container pointer, cookie counter and sinks, while the set's map has no lock, so points should
 * be added before threads share it. When the set goes, its points are detached and may outlive it.
 */
#include "platform/com/connection_point.h"

#include <new>

namespace {

// An enumerator over a list of referenced items (T*: an interface; for
// connections, the CONNECTDATA with its sink).
template <class Enum, class Item, class Stored>
class list_enumerator : public com_object<list_enumerator<Enum, Item, Stored>, Enum> {
public:
    explicit list_enumerator(std::vector<Stored> items, std::size_t pos = 0)
        : items_(std::move(items)), pos_(pos) {}

    // fetched may be null only for a count of at most 1. With three items, Next(2) gives two and
    // S_OK, and a second Next(2) gives one, *fetched 1 and S_FALSE.
    HRESULT Next(uint32_t count, Item* out, uint32_t* fetched) override {
        if (fetched) *fetched = 0;
        if (!out) return E_POINTER;
        if (count > 1 && !fetched) return E_INVALIDARG;
        uint32_t n = 0;
        while (n < count && pos_ < items_.size()) out[n++] = hand_out(items_[pos_++]);
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(uint32_t count) override {
        std::size_t left = items_.size() - pos_;
        // Limiting the step to what is left keeps pos_ from passing the end: from position 1 of 3,
        // Skip(5) stops at 3.
        pos_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        pos_ = 0;
        return S_OK;
    }
    HRESULT Clone(Enum** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto* copy = new (std::nothrow) list_enumerator(items_, pos_);
        if (!copy) return E_OUTOFMEMORY;
        copy->AddRef();
        *out = copy;
        return S_OK;
    }

private:
    static IConnectionPoint* hand_out(const _com_ptr_t<IConnectionPoint>& p) {
        IConnectionPoint* r = p.GetInterfacePtr();
        r->AddRef();
        return r;
    }
    static CONNECTDATA hand_out(const std::pair<_com_ptr_t<IUnknown>, uint32_t>& c) {
        IUnknown* sink = c.first.GetInterfacePtr();
        sink->AddRef();
        return CONNECTDATA{sink, c.second};
    }

    std::vector<Stored> items_;
    std::size_t pos_;
};

using connections_enumerator =
    list_enumerator<IEnumConnections, CONNECTDATA, std::pair<_com_ptr_t<IUnknown>, uint32_t>>;
using points_enumerator =
    list_enumerator<IEnumConnectionPoints, IConnectionPoint*, _com_ptr_t<IConnectionPoint>>;

}  // namespace

HRESULT connection_point::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT connection_point::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    // The lock keeps detach from clearing container_ between the test and the AddRef.
    std::lock_guard lock(mutex_);
    *container = container_;
    if (!container_) return E_FAIL;
    container_->AddRef();
    return S_OK;
}

HRESULT connection_point::Advise(IUnknown* sink, uint32_t* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    void* as_event = nullptr;
    // The reference from this query is the one sinks_ keeps. The stored pointer is the one
    // returned for iid_, which fire casts back to that interface, so the sink's plain IUnknown
    // must not be stored instead.
    if (FAILED(sink->QueryInterface(iid_, &as_event)) || !as_event) return CONNECT_E_CANNOTCONNECT;
    std::lock_guard lock(mutex_);
    // The counter reaches 0 by wrapping after 0xFFFFFFFF and then stays there, so no cookie is
    // issued twice and 0 is never a valid one.
    if (!container_ || next_cookie_ == 0) {
        static_cast<IUnknown*>(as_event)->Release();
        return container_ ? CONNECT_E_ADVISELIMIT : E_FAIL;
    }
    *cookie = next_cookie_++;
    sinks_.emplace(*cookie, static_cast<IUnknown*>(as_event));
    return S_OK;
}

HRESULT connection_point::Unadvise(uint32_t cookie) {
    IUnknown* sink = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = sinks_.find(cookie);
        if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
        sink = it->second;
        sinks_.erase(it);
    }
    sink->Release();  // outside the lock: the sink may call back into us
    return S_OK;
}

HRESULT connection_point::EnumConnections(IEnumConnections** connections) {
    if (!connections) return E_POINTER;
    *connections = nullptr;
    try {
        std::vector<std::pair<_com_ptr_t<IUnknown>, uint32_t>> copy;
        {
            std::lock_guard lock(mutex_);
            copy.reserve(sinks_.size());
            for (const auto& [cookie, sink] : sinks_) copy.emplace_back(sink, cookie);
        }
        auto* e = new connections_enumerator(std::move(copy));
        e->AddRef();
        *connections = e;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The map is ordered by cookie, so fire reaches sinks in the order they advised. The references
// taken under the lock keep them alive after it is let go.
std::vector<_com_ptr_t<IUnknown>> connection_point::snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<_com_ptr_t<IUnknown>> r;
    r.reserve(sinks_.size());
    for (const auto& [cookie, sink] : sinks_) r.emplace_back(sink);
    return r;
}

std::size_t connection_point::size() const {
    std::lock_guard lock(mutex_);
    return sinks_.size();
}

void connection_point::detach() {
    // The sinks are moved out under the lock and released after it, as their Release may call back
    // into this point. With container_ null a later Advise is refused, so the list stays empty.
    std::map<uint32_t, IUnknown*> gone;
    {
        std::lock_guard lock(mutex_);
        container_ = nullptr;
        gone.swap(sinks_);
    }
    for (auto& [cookie, sink] : gone) sink->Release();
}

connection_point_set::~connection_point_set() {
    for (auto& [iid, point] : points_) {
        // Detaching comes first, since a client's reference can keep the point alive after
        // Release.
        point->detach();
        point->Release();
    }
}

connection_point& connection_point_set::add(REFIID iid) {
    auto it = points_.find(iid);
    if (it != points_.end()) return *it->second;
    // create returns a pointer with one reference, which points_ owns until the set is destroyed.
    auto* p = static_cast<connection_point*>(connection_point::create(iid, owner_));
    points_.emplace(iid, p);
    return *p;
}

connection_point* connection_point_set::get(REFIID iid) const {
    auto it = points_.find(iid);
    return it == points_.end() ? nullptr : it->second;
}

HRESULT connection_point_set::FindConnectionPoint(REFIID iid, IConnectionPoint** point) const {
    if (!point) return E_POINTER;
    *point = nullptr;
    connection_point* p = get(iid);
    if (!p) return CONNECT_E_NOCONNECTION;
    p->AddRef();
    *point = p;
    return S_OK;
}

HRESULT connection_point_set::EnumConnectionPoints(IEnumConnectionPoints** points) const {
    if (!points) return E_POINTER;
    *points = nullptr;
    try {
        std::vector<_com_ptr_t<IConnectionPoint>> copy;
        copy.reserve(points_.size());
        for (const auto& [iid, point] : points_) copy.emplace_back(point);
        auto* e = new points_enumerator(std::move(copy));
        e->AddRef();
        *points = e;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
