/*
 * Tests the shared record through which outside holders learn that an object has gone: destruction
 * nulls the record's pointer, while the record itself lives until its last holder lets go.
 */
#include "util/com_weak_ptr.h"

#include <gtest/gtest.h>

using namespace NorvCOMUtil;

namespace {

struct IThing {
    virtual ~IThing() = default;
    virtual int value() const = 0;
};

struct weak_thing : IThing, COMWeakPtrSupport {
    int value() const override { return 7; }
};

struct plain_thing : IThing {
    int value() const override { return 1; }
};

TEST(ComWeakPtr, HoldersSeeNullOnceTheObjectIsGone) {
    std::shared_ptr<Private::WeakPtrData> held;
    std::weak_ptr<Private::WeakPtrData> record;
    {
        weak_thing thing;
        // IThing does not derive from COMWeakPtrSupport, so the support base has to be found from
        // the object's run-time type.
        IThing* as_interface = &thing;
        held = weak_data_of(as_interface);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->object, static_cast<COMWeakPtrSupport*>(&thing));
        EXPECT_EQ(weak_data_of(as_interface), held);  // one record per object
        record = held;
    }
    EXPECT_EQ(held->object, nullptr);
    held.reset();
    EXPECT_TRUE(record.expired());  // freed with the last holder
}

TEST(ComWeakPtr, ObjectsWithoutSupportGiveNothing) {
    plain_thing thing;
    IThing* as_interface = &thing;
    EXPECT_EQ(weak_data_of(as_interface), nullptr);
}

TEST(ComWeakPtr, ACopyHasItsOwnRecord) {
    weak_thing a;
    auto ra = a.get_weak_data();
    // The copy must not share a's record, or the end of b could null the pointer that holders of a
    // rely on.
    weak_thing b = a;
    EXPECT_NE(b.get_weak_data(), ra);
    EXPECT_EQ(ra->object, static_cast<COMWeakPtrSupport*>(&a));
}

}  // namespace
