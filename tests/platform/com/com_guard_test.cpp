/*
 * Checks the two places where ordinary C++ code meets COM callers. The guard functions turn
 * exceptions and vanished content into result codes, and the dispatch sink turns an Invoke call
 * into a call of a plain function with its arguments in order.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/com/com_guard.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_sink.h"

namespace {

TEST(ComGuard, ExceptionsBecomeCodesAndGoneContentFails) {
    EXPECT_EQ(com_guarded([]() -> HRESULT { throw std::runtime_error("x"); }), E_FAIL);
    // A _com_error keeps the code it carries, unlike the general exception above, which becomes
    // E_FAIL.
    EXPECT_EQ(com_guarded([]() -> HRESULT { throw _com_error(E_INVALIDARG); }), E_INVALIDARG);
    EXPECT_EQ(com_guarded([]() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
    auto content = std::make_shared<int>(5);
    std::weak_ptr<int> weak = content;
    int seen = 0;
    EXPECT_EQ(call_on(weak, [&](int& v) {
                  seen = v;
                  return S_OK;
              }),
              S_OK);
    EXPECT_EQ(seen, 5);
    content.reset();  // the window or table behind the object has gone
    // The weak pointer can no longer be locked, so the callback must not run at all.
    EXPECT_EQ(call_on(weak, [&](int&) -> HRESULT {
                  ADD_FAILURE() << "reached freed content";
                  return S_OK;
              }),
              E_FAIL);
}

TEST(DispatchSink, HandsArgumentsFirstToLast) {
    constexpr IID events = make_guid("{0D1E2F30-4152-6374-8596-A7B8C9DAEBFC}");
    std::vector<int32_t> got;
    // By convention DISPPARAMS stores arguments last to first. The handler must still see them in
    // calling order: 1, 2 in, 1, 2 out.
    _com_ptr_t<IDispatch> sink(dispatch_sink::create(events, [&](DISPID id, const std::vector<VARIANT*>& args, VARIANT*) {
                                   if (id != 3) return DISP_E_MEMBERNOTFOUND;
                                   for (VARIANT* a : args) got.push_back(a->lVal);
                                   return S_OK;
                               }),
                               false);
    void* as_events = nullptr;
    ASSERT_EQ(sink->QueryInterface(events, &as_events), S_OK);
    // The sink answers to the event id as well as IDispatch; the reference gained by asking is
    // returned at once.
    static_cast<IUnknown*>(as_events)->Release();
    VARIANT args[2];
    for (int i = 0; i < 2; ++i) {
        VariantInit(&args[i]);
        args[i].vt = VT_I4;
        args[i].lVal = i + 1;
    }
    EXPECT_EQ(invoke_method(sink, 3, args, 2), S_OK);
    EXPECT_EQ(got, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(invoke_method(sink, 4, args, 2), DISP_E_MEMBERNOTFOUND);
    // Starting from 9 shows that the call really writes the zero.
    uint32_t n = 9;
    EXPECT_EQ(sink->GetTypeInfoCount(&n), S_OK);
    EXPECT_EQ(n, 0u);
}

}  // namespace
