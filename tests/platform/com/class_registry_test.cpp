/*
 * Checks how a class id leads to a living object: through a factory registered in the process,
 * through a module loaded from disk, or through the table that passes interfaces between threads.
 * A small number class and its factory serve as the test object. Registrations and the module lock
 * count are shared by the whole process, so the tests take back what they register and the lock
 * tests depend on holders being balanced.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "platform/com/global_interface_table.h"
#include "platform/com/inproc_module.h"
#include "platform/com/module_lock.h"
#include "tests/platform/com/test_module/greeter.h"

namespace {

struct INumber : IUnknown {
    static constexpr IID iid = make_guid("{5E6F7A8B-9C0D-4E1F-A2B3-C4D5E6F7A8B9}");
    using base = IUnknown;
    virtual int32_t Value() = 0;
};
constexpr CLSID CLSID_Number = make_guid("{5E6F7A8B-9C0D-4E1F-A2B3-C4D5E6F7A8BA}");

struct number final : com_object<number, INumber> {
    int32_t Value() override { return 42; }
};

struct number_factory final : com_object<number_factory, IClassFactory> {
    // create() hands over one reference and QueryInterface adds the caller's. Dropping the first
    // leaves the caller as sole owner, or frees the object when the requested interface is not
    // supported.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        INumber* n = number::create();
        HRESULT hr = n->QueryInterface(riid, out);
        n->Release();
        return hr;
    }
    HRESULT LockServer(int lock) override {
        lock ? com_module_lock() : com_module_unlock();
        return S_OK;
    }
};

TEST(ClassRegistry, RegisteredClassObjectsServeCoCreateInstance) {
    // The false makes the pointer adopt the reference from create() without adding another.
    _com_ptr_t<IClassFactory> f(number_factory::create(), false);
    _com_ptr_t<INumber> n;
    EXPECT_EQ(n.CreateInstance(CLSID_Number), REGDB_E_CLASSNOTREG);
    uint32_t cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_Number, f, CLSCTX_LOCAL_SERVER,
                                    REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie),
              S_OK);
    EXPECT_EQ(n.CreateInstance(CLSID_Number), REGDB_E_CLASSNOTREG);  // suspended
    CoResumeClassObjects();
    ASSERT_EQ(n.CreateInstance(CLSID_Number), S_OK);
    EXPECT_EQ(n->Value(), 42);
    // The class was registered for CLSCTX_LOCAL_SERVER only, so an in-process request does not
    // find it.
    EXPECT_EQ(n.CreateInstance(CLSID_Number, nullptr, CLSCTX_INPROC_SERVER), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A cookie works once; the second revoke finds no registration under it.
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    EXPECT_EQ(n.CreateInstance(CLSID_Number), REGDB_E_CLASSNOTREG);
}

TEST(ClassRegistry, ApartmentCounting) {
    // The apartment mode belongs to a thread, so a fresh one starts uninitialised and leaves the
    // test runner's thread alone.
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        // S_FALSE still counts as an initialisation and needs its own CoUninitialize, while the
        // refused mode change below does not. That is why three calls are balanced by two, after
        // which the thread may choose the other mode.
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    }).join();
}

TEST(InprocModule, LoadedWithDlopenAndServesItsClass) {
    register_inproc_server(CLSID_TestGreeter, NORV_TEST_GREETER);
    _com_ptr_t<IGreeter> g;
    ASSERT_EQ(g.CreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    // The caller owns both strings: the one passed in and the one Greet returns through its out
    // parameter.
    BSTR name = bstr_from(u"мир");
    BSTR text = nullptr;
    ASSERT_EQ(g->Greet(name, &text), S_OK);
    EXPECT_EQ(bstr_view(text), u"Привет, мир");
    SysFreeString(text);
    SysFreeString(name);
    int32_t count = 0;
    g->Instances(&count);
    EXPECT_EQ(count, 1);
    g.Release();
    // The module stays loaded: a second load gives the same module.
    inproc_module* m1 = inproc_module::load(NORV_TEST_GREETER);
    inproc_module* m2 = inproc_module::load(NORV_TEST_GREETER);
    ASSERT_NE(m1, nullptr);
    EXPECT_EQ(m1, m2);
    EXPECT_NE(m1->symbol("DllGetClassObject"), nullptr);
    EXPECT_EQ(m1->symbol("NoSuchExport"), nullptr);
    unregister_inproc_server(CLSID_TestGreeter);
}

TEST(InprocModule, MissingModuleIsAnError) {
    std::string error;
    EXPECT_EQ(inproc_module::load("/nonexistent/module.so", &error), nullptr);
    EXPECT_FALSE(error.empty());
    // Registering a bad path goes through here without a load; the failure appears when an object
    // is requested.
    register_inproc_server(CLSID_Number, "/nonexistent/module.so");
    _com_ptr_t<INumber> n;
    EXPECT_EQ(n.CreateInstance(CLSID_Number, nullptr, CLSCTX_INPROC_SERVER), CO_E_DLLNOTFOUND);
    unregister_inproc_server(CLSID_Number);
}

TEST(GlobalInterfaceTable, HandsAnInterfaceToAnotherThread) {
    _com_ptr_t<IGlobalInterfaceTable> git;
    ASSERT_EQ(git.CreateInstance(CLSID_StdGlobalInterfaceTable), S_OK);
    auto* obj = static_cast<number*>(number::create());
    uint32_t cookie = 0;
    ASSERT_EQ(git->RegisterInterfaceInGlobal(obj, INumber::iid, &cookie), S_OK);
    // One reference is from create(), the other is held by the table.
    EXPECT_EQ(obj->ref_count(), 2u);
    int32_t seen = 0;
    std::thread([&] {
        INumber* n = nullptr;
        // A failed ASSERT leaves only this lambda, not the test. The value then stays 0 and the
        // check after the join fails as well.
        ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, INumber::iid, reinterpret_cast<void**>(&n)),
                  S_OK);
        seen = n->Value();
        n->Release();
    }).join();
    EXPECT_EQ(seen, 42);
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
    void* p = nullptr;
    EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, INumber::iid, &p), E_INVALIDARG);
    // Revoking gave back the table's reference, and the other thread released its own, so only the
    // creation's is left.
    EXPECT_EQ(obj->ref_count(), 1u);
    obj->Release();
}

TEST(ModuleLock, CountsHolders) {
    // The count is compared with its starting value, so the result does not depend on locks held
    // elsewhere.
    int32_t before = com_module_lock_count();
    {
        module_lock a;
        // A copy is a holder in its own right, so two objects raise the count by two.
        module_lock b = a;
        EXPECT_EQ(com_module_lock_count(), before + 2);
    }
    EXPECT_EQ(com_module_lock_count(), before);
}

TEST(ModuleLock, TheLastUnlockIsAnnounced) {
    // The announcement comes when the count falls to zero, so a holder left over from elsewhere
    // would keep it from ever happening here.
    ASSERT_EQ(com_module_lock_count(), 0);
    int announced = 0;
    com_module_set_last_unlock_handler([&] { ++announced; });
    {
        // The count goes 1, 2, 1 while b comes and goes, and reaches 0 only when a leaves the
        // block.
        module_lock a;
        { module_lock b; }
        EXPECT_EQ(announced, 0);  // one holder left
    }
    EXPECT_EQ(announced, 1);
    // The handler refers to a local variable and must be removed before the test returns.
    com_module_set_last_unlock_handler(nullptr);
    { module_lock c; }
    EXPECT_EQ(announced, 1);
}

}  // namespace
