#include "platform/com/connection_point.h"

HRESULT connection_point::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT connection_point::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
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
    if (FAILED(sink->QueryInterface(iid_, &as_event)) || !as_event) return CONNECT_E_CANNOTCONNECT;
    std::lock_guard lock(mutex_);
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
        point->detach();
        point->Release();
    }
}

connection_point& connection_point_set::add(REFIID iid) {
    auto it = points_.find(iid);
    if (it != points_.end()) return *it->second;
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
