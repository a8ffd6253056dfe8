/*
 * Checks how an object sends events to listeners that subscribed to it. A source owns a set of
 * connection points; a sink passes itself to Advise, gets a cookie, hears each fired event through
 * Invoke, and leaves with Unadvise. A connection holds a reference on its sink, so the tests
 * follow the counts closely, including when sinks leave during an event and when a point outlives
 * its source.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"

namespace {

// The event interface: a dispinterface, so sinks answer with their IDispatch.
constexpr IID DIID_TestEvents = make_guid("{3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E5F}");

struct source final : com_object<source, IConnectionPointContainer> {
    // The set gets a pointer back to its container, and the event id must be added before anyone
    // can look up its point.
    source() : points(this) { points.add(DIID_TestEvents); }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** p) override {
        return points.FindConnectionPoint(iid, p);
    }
    void fire(int32_t value) {
        // The point calls this function for each connected sink, and each gets a fresh argument of
        // its own.
        points.get(DIID_TestEvents)->fire<IDispatch>([&](IDispatch* sink) {
            VARIANT arg;
            VariantInit(&arg);
            arg.vt = VT_I4;
            arg.lVal = value;
            invoke_method(sink, 1, &arg, 1);
        });
    }
    connection_point_set points;
};

struct sink final : com_object<sink, IDispatch> {
    // The event id has no C++ interface of its own, so it cannot be listed as a base. This answers
    // for it with the IDispatch pointer and adds no reference itself.
    bool query_extra(REFIID iid, void** out) {
        if (!(iid == DIID_TestEvents)) return false;
        *out = static_cast<IDispatch*>(this);
        return true;
    }
    HRESULT GetTypeInfoCount(uint32_t* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                   uint32_t*) override {
        // Anything but event 1 with a single 32-bit integer is refused and leaves no trace in the
        // record.
        if (id != 1 || !p || p->cArgs != 1 || p->rgvarg[0].vt != VT_I4)
            return DISP_E_MEMBERNOTFOUND;
        seen.push_back(p->rgvarg[0].lVal);
        // Runs after the value is recorded, so the callback may disconnect this sink without
        // losing the event.
        if (on_event) on_event();
        return S_OK;
    }
    std::vector<int32_t> seen;
    std::function<void()> on_event;
};

// Has no answer for the event id, unlike the sink above, which is what makes Advise reject it.
struct plain final : com_object<plain, IDispatch> {
    HRESULT GetTypeInfoCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   uint32_t*) override {
        return E_NOTIMPL;
    }
};

TEST(ConnectionPoint, AdviseFireUnadvise) {
    _com_ptr_t<IConnectionPointContainer> src(source::create(), false);
    _com_ptr_t<IConnectionPoint> cp;
    ASSERT_EQ(src->FindConnectionPoint(DIID_TestEvents, &cp), S_OK);
    EXPECT_EQ(src->FindConnectionPoint(IUnknown::iid, &cp), CONNECT_E_NOCONNECTION);
    // Looked up again because taking the smart pointer's address for the failed call released the
    // point it held.
    ASSERT_EQ(src->FindConnectionPoint(DIID_TestEvents, &cp), S_OK);
    auto* s = static_cast<sink*>(sink::create());
    uint32_t cookie = 0;
    ASSERT_EQ(cp->Advise(s, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    static_cast<source*>(src.GetInterfacePtr())->fire(5);
    EXPECT_EQ(s->seen, std::vector<int32_t>{5});
    EXPECT_EQ(cp->Unadvise(cookie), S_OK);
    EXPECT_EQ(cp->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    static_cast<source*>(src.GetInterfacePtr())->fire(6);
    EXPECT_EQ(s->seen, std::vector<int32_t>{5});
    IDispatch* p = plain::create();
    EXPECT_EQ(cp->Advise(p, &cookie), CONNECT_E_CANNOTCONNECT);
    // The refused Advise overwrites the old cookie with 0, so the caller is not left with a stale
    // number.
    EXPECT_EQ(cookie, 0u);
    p->Release();
    // Only the creation's reference is left: Unadvise returned the one the connection held.
    EXPECT_EQ(s->ref_count(), 1u);
    s->Release();
}

TEST(ConnectionPoint, SinksMayUnadviseWhileAnEventFires) {
    auto* src = static_cast<source*>(source::create());
    // Used directly and not released here, so src has to live until the last use of cp.
    connection_point* cp = src->points.get(DIID_TestEvents);
    auto* a = static_cast<sink*>(sink::create());
    auto* b = static_cast<sink*>(sink::create());
    uint32_t ca = 0, cb = 0;
    cp->Advise(a, &ca);
    cp->Advise(b, &cb);
    // The first sink to hear the event removes both; the second still hears
    // this event (it is in the snapshot) and is not freed under the call.
    a->on_event = [&] {
        cp->Unadvise(ca);
        cp->Unadvise(cb);
    };
    // Both sinks stand at 3 after these two calls: creation, connection and extra. Releasing a
    // brings it to 2, and b keeps all three, so once the event has disconnected them a is at 1 and
    // b at 2.
    a->AddRef();
    b->AddRef();
    a->Release();  // only the connection's and our extra reference remain
    src->fire(1);
    EXPECT_EQ(a->seen, std::vector<int32_t>{1});
    EXPECT_EQ(b->seen, std::vector<int32_t>{1});
    EXPECT_EQ(cp->size(), 0u);
    // Nobody is connected any more, so this event must not add to what a has seen.
    src->fire(2);
    EXPECT_EQ(a->seen.size(), 1u);
    EXPECT_EQ(a->ref_count(), 1u);
    a->Release();
    // Our extra reference and the creation's are left: b goes with the
    // second.
    ULONG left = b->Release();
    EXPECT_EQ(left, 1u);
    // The second release is made only if a reference is left; otherwise it would touch a freed
    // object.
    if (left == 1) b->Release();
    src->Release();
}

TEST(ConnectionPoint, PointOutlivingItsContainerAnswersFail) {
    auto* src = static_cast<source*>(source::create());
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(src->FindConnectionPoint(DIID_TestEvents, &cp), S_OK);
    auto* s = static_cast<sink*>(sink::create());
    uint32_t cookie;
    ASSERT_EQ(cp->Advise(s, &cookie), S_OK);
    EXPECT_EQ(s->ref_count(), 2u);
    // This was the last reference to the source, since cp keeps only the point alive and not its
    // container.
    src->Release();  // the container goes; its sinks are dropped
    EXPECT_EQ(s->ref_count(), 1u);
    // A non-null start value shows that the failing call clears the out pointer.
    IConnectionPointContainer* back = reinterpret_cast<IConnectionPointContainer*>(1);
    EXPECT_EQ(cp->GetConnectionPointContainer(&back), E_FAIL);
    EXPECT_EQ(back, nullptr);
    // With its container gone the point takes no new sinks, so s still has just the creation's
    // reference to release.
    EXPECT_EQ(cp->Advise(s, &cookie), E_FAIL);
    cp->Release();
    s->Release();
}

}  // namespace
