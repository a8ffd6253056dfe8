// Connection points: an object's outgoing interfaces.  A sink Advises with
// an interface that answers the connection's IID and gets a cookie back;
// events are fired over a snapshot of the sinks taken when the event starts,
// each sink held by a reference for the whole event, so a sink may Unadvise
// itself or others (or Advise new ones) while the event is running: the
// event still reaches the snapshot, later events do not reach the removed
// sinks, and no sink is freed under the caller.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

struct IConnectionPointContainer;

struct IConnectionPoint;

// One connection of a point: the sink (referenced) and its cookie.
struct CONNECTDATA {
    IUnknown* pUnk;
    uint32_t dwCookie;
};

// Enumerators over a copy taken when they were made: Next hands out up to
// count items (S_FALSE when fewer were left; each interface referenced for
// the caller), Skip steps over them, Reset starts again, Clone copies the
// list and the position.
struct IEnumConnections : IUnknown {
    static constexpr IID iid = make_guid("{B196B287-BAB4-101A-B69C-00AA00341D07}");
    using base = IUnknown;
    virtual HRESULT Next(uint32_t count, CONNECTDATA* out, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** out) = 0;
};
struct IEnumConnectionPoints : IUnknown {
    static constexpr IID iid = make_guid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
    using base = IUnknown;
    virtual HRESULT Next(uint32_t count, IConnectionPoint** out, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** out) = 0;
};

struct IConnectionPoint : IUnknown {
    static constexpr IID iid = make_guid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    using base = IUnknown;
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(uint32_t cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID iid = make_guid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    using base = IUnknown;
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;
};

// One outgoing interface of a container.  The container owns it through a
// reference and detaches it when it goes, so a client still holding the
// point gets E_FAIL from GetConnectionPointContainer and cannot reach the
// freed container.
class connection_point : public com_object<connection_point, IConnectionPoint> {
public:
    connection_point(REFIID iid, IConnectionPointContainer* container)
        : iid_(iid), container_(container) {}

    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;
    // A copy of the current sinks with their cookies (E_OUTOFMEMORY when it
    // cannot be made).
    HRESULT EnumConnections(IEnumConnections** connections) override;

    // The sinks at this moment, each as the connection's interface, referenced.
    std::vector<_com_ptr_t<IUnknown>> snapshot() const;
    std::size_t size() const;
    // Calls fn(I*) for every sink of a snapshot.
    template <class I, class Fn>
    void fire(Fn&& fn) const {
        for (const auto& sink : snapshot()) fn(reinterpret_cast<I*>(sink.GetInterfacePtr()));
    }
    void detach();  // the container is going: forget it and drop every sink

private:
    const IID iid_;
    mutable std::mutex mutex_;
    IConnectionPointContainer* container_;
    uint32_t next_cookie_ = 1;
    std::map<uint32_t, IUnknown*> sinks_;  // each holds one reference
};

// The connection points of one container object: the object derives from
// IConnectionPointContainer and forwards FindConnectionPoint here.
class connection_point_set {
public:
    explicit connection_point_set(IConnectionPointContainer* owner) : owner_(owner) {}
    ~connection_point_set();
    connection_point_set(const connection_point_set&) = delete;
    connection_point_set& operator=(const connection_point_set&) = delete;

    connection_point& add(REFIID iid);
    connection_point* get(REFIID iid) const;  // null when the IID has no point
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) const;
    // An enumerator over the points, in IID order.
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) const;

private:
    IConnectionPointContainer* owner_;
    std::map<IID, connection_point*> points_;
};
