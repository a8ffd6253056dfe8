#include "shell/services/busy_indicator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/input.h"

using namespace NorvShell;

namespace {

HCURSOR wait_cursor() {
    return LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT));
}
HCURSOR arrow() {
    return LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
}

// The indicator's thread runs the timer once the virtual clock has passed
// it; the cursor then changes on that thread.
bool cursor_becomes(HCURSOR cursor) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (GetCursor() != cursor) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class Busy : public ::testing::Test {
protected:
    void SetUp() override {
        win32_clock::use_virtual(true);
        win32_clock::set_auto_advance(false);
        win32_clock::set(5000000);
        SetCursor(arrow());
    }
    void TearDown() override { win32_clock::set_auto_advance(true); }
    // Moves the clock by ms.
    static void after(uint64_t ms) { win32_clock::set(win32_clock::now() + ms); }
};

}  // namespace

TEST_F(Busy, ShortWorkShowsNoWaitCursor) {
    BusyIndicator b;
    {
        BusyIndicatorScope scope(&b);
        after(1200);
    }
    EXPECT_EQ(GetCursor(), arrow());
    after(5000);  // the timer went with the end
    EXPECT_EQ(GetCursor(), arrow());
}

TEST_F(Busy, LongWorkShowsItAfterOneAndAHalfSecondsAndRestoresTheCursor) {
    BusyIndicator b;
    {
        BusyIndicatorScope scope(&b);
        after(1499);
        EXPECT_EQ(GetCursor(), arrow());
        after(1);
        EXPECT_TRUE(cursor_becomes(wait_cursor()));
        after(500);
    }
    EXPECT_EQ(GetCursor(), arrow());
}

TEST_F(Busy, CloseStretchesAddUp) {
    BusyIndicator b;
    // Stretches of 0.4 s beginning 0.45 s apart: 0.4 + 0.4 + 0.4 before the
    // fourth, which shows the cursor 0.3 s in.
    for (int i = 0; i < 3; ++i) {
        b.Begin();
        after(400);
        b.End();
        after(50);
        EXPECT_EQ(GetCursor(), arrow());
    }
    b.Begin();
    after(299);
    EXPECT_EQ(GetCursor(), arrow());
    after(1);
    EXPECT_TRUE(cursor_becomes(wait_cursor()));
    b.End();
    EXPECT_EQ(GetCursor(), arrow());
    // Right after a shown stretch, the next one shows it at once (10 ms).
    after(100);
    b.Begin();
    after(10);
    EXPECT_TRUE(cursor_becomes(wait_cursor()));
    b.End();
    EXPECT_EQ(GetCursor(), arrow());
}

TEST_F(Busy, StretchesFurtherApartNeverShowIt) {
    BusyIndicator b;
    for (int i = 0; i < 10; ++i) {
        b.Begin();
        after(400);
        b.End();
        after(200);  // begins 0.6 s apart
    }
    after(5000);
    EXPECT_EQ(GetCursor(), arrow());
}

TEST_F(Busy, NestedScopesAreOneStretchAndAnEndWithoutABeginChangesNothing) {
    BusyIndicator b;
    b.End();
    EXPECT_EQ(b.nesting(), 0);
    {
        BusyIndicatorScope outer(&b);
        after(1000);
        {
            BusyIndicatorScope inner(&b);
            EXPECT_EQ(b.nesting(), 2);
            after(300);
        }
        // The inner end did not end the stretch: its timer still runs.
        EXPECT_EQ(b.nesting(), 1);
        after(200);
        EXPECT_TRUE(cursor_becomes(wait_cursor()));
    }
    EXPECT_EQ(b.nesting(), 0);
    EXPECT_EQ(GetCursor(), arrow());
    BusyIndicatorScope none(nullptr);
}

TEST_F(Busy, AnIndicatorGoingWhileTheCursorIsUpRestoresItAndEndsItsThread) {
    for (int i = 0; i < 5; ++i) {
        auto b = std::make_unique<BusyIndicator>();
        b->Begin();
        after(1500);
        EXPECT_TRUE(cursor_becomes(wait_cursor()));
        b.reset();  // joins the thread; nothing of it is used afterwards
        EXPECT_EQ(GetCursor(), arrow());
    }
}
