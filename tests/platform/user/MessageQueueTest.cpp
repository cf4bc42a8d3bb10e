// The message queue: the order of posted messages, paints and timers; quitting; timers in
// virtual time.
#include "LayerFixture.h"

namespace {

using namespace kb::test;

class Queue : public LayerTest {
protected:
    // Takes messages with GetMessageW (virtual time moves to each timer) and dispatches
    // them, recording what each one was and when.
    std::vector<std::pair<UINT, int64_t>> Take(int count) {
        std::vector<std::pair<UINT, int64_t>> out;
        MSG m;
        // GetMessageW returns zero on WM_QUIT, so the result can be shorter than count.
        for (int i = 0; i < count && GetMessageW(&m, nullptr, 0, 0); ++i) {
            // A timer is recorded by its id in place of WM_TIMER, so timer 7 gives {7, time}. The
            // time is read before the dispatch, so what a handler does to the clock does not alter
            // the entry.
            out.push_back({m.message == WM_TIMER ? UINT(m.wParam) : m.message, ce::clock::NowMs()});
            DispatchMessageW(&m);
        }
        return out;
    }
};

constexpr UINT kFirst = WM_USER + 1, kSecond = WM_USER + 2;

TEST_F(Queue, PostedThenPaintThenTimers) {
    HWND w = TopLevel();
    // Uses up the paint of the new window, so that the only WM_PAINT taken below is the one from
    // InvalidateRect.
    UpdateWindow(w);
    SetTimer(w, 7, 10, nullptr);
    // The timer falls due before anything is taken. All three sources are then ready together, and
    // the order shows their rank, not their age: the paint was requested before the posts and
    // still follows them.
    ce::clock::Advance(10);
    InvalidateRect(w, nullptr, FALSE);
    PostMessageW(w, kFirst, 0, 0);
    PostMessageW(w, kSecond, 0, 0);
    auto got = Take(4);
    std::vector<UINT> kinds;
    for (auto& g : got) kinds.push_back(g.first);
    EXPECT_EQ(kinds, (std::vector<UINT>{kFirst, kSecond, WM_PAINT, 7}));
}

TEST_F(Queue, QuitComesAfterWhatWasPostedBefore) {
    HWND w = TopLevel();
    UpdateWindow(w);
    PostMessageW(w, kFirst, 0, 0);
    PostQuitMessage(3);
    MSG m;
    EXPECT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, kFirst);
    // Zero marks the quit, but the message is filled in all the same, with the exit code in
    // wParam.
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, WPARAM(3));
}

TEST_F(Queue, TimersArriveInTimeOrder) {
    HWND w = TopLevel();
    UpdateWindow(w);
    const int64_t t0 = ce::clock::NowMs();
    SetTimer(w, 1, 250, nullptr);
    SetTimer(w, 2, 100, nullptr);
    // Six takes reach 500 ms, where both timers are due: 2 x 250 and 5 x 100. Timer 1 is expected
    // first there.
    auto got = Take(6);
    std::vector<std::pair<UINT, int64_t>> expected{{2, 100}, {2, 200}, {1, 250},
                                                   {2, 300}, {2, 400}, {1, 500}};
    for (auto& e : expected) e.second += t0;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(ce::user::ActiveTimerCount(), 2);
}

TEST_F(Queue, SetTimerOnARunningIdRestartsIt) {
    HWND w = TopLevel();
    UpdateWindow(w);
    const int64_t t0 = ce::clock::NowMs();
    SetTimer(w, 150, 250, nullptr);
    ce::clock::Advance(200);
    // At 200 ms the first setting had 50 ms left. The second starts a full period, so the timer
    // fires at 200 + 250 = 450, and there is still one timer, not two.
    SetTimer(w, 150, 250, nullptr);
    EXPECT_EQ(ce::user::ActiveTimerCount(), 1);
    auto got = Take(1);
    EXPECT_EQ(got, (std::vector<std::pair<UINT, int64_t>>{{150, t0 + 450}}));
}

// A timer with a tolerance keeps its time in virtual time; in real time the loop does not
// wake for it before its tolerance is over, and it comes with the next wake for another timer.
TEST_F(Queue, ATolerantTimerComesWithTheNextWakeInRealTime) {
    HWND w = TopLevel();
    UpdateWindow(w);
    int64_t t0 = ce::clock::NowMs();
    SetTimer(w, 1, 50, nullptr);
    EXPECT_TRUE(ce::user::SetTimerTolerance(w, 1, 1000));
    // No timer 9 exists on this window, so there is nothing to give a tolerance to.
    EXPECT_FALSE(ce::user::SetTimerTolerance(w, 9, 1000));
    EXPECT_EQ(ce::user::NextTimerDue(), t0 + 50);
    EXPECT_EQ(Take(1), (std::vector<std::pair<UINT, int64_t>>{{1, t0 + 50}}));

    ce::clock::UseRealTime();
    // The timer was set on the virtual clock, so it is removed and set again with a due time on
    // the real one.
    KillTimer(w, 1);
    t0 = ce::clock::NowMs();
    SetTimer(w, 1, 50, nullptr);
    ce::user::SetTimerTolerance(w, 1, 1000);
    // 50 + 1000 ms at the earliest. It is a lower bound because real time may pass between reading
    // t0 and setting the timer.
    EXPECT_GE(ce::user::NextTimerDue(), t0 + 1050);
    SetTimer(w, 2, 100, nullptr);
    // Timer 2 has no tolerance and is due after about 100 ms, so it now decides the wake. Timer 1
    // was due earlier and is delivered first in that wake.
    EXPECT_LT(ce::user::NextTimerDue(), t0 + 1000);
    auto got = Take(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, 1u);
    EXPECT_EQ(got[1].first, 2u);
    EXPECT_GE(got[0].second, t0 + 100);  // it waited for the other's wake
    EXPECT_LT(got[1].second - got[0].second, 50);
}

TEST_F(Queue, KilledTimersAndTimersOfDestroyedWindowsStop) {
    HWND a = TopLevel();
    HWND b = TopLevel();
    SetTimer(a, 1, 100, nullptr);
    // The same id on two windows makes two timers: killing the one of a leaves that of b, which
    // goes with its window.
    SetTimer(b, 1, 100, nullptr);
    EXPECT_TRUE(KillTimer(a, 1));
    EXPECT_FALSE(KillTimer(a, 1));
    DestroyWindow(b);
    EXPECT_EQ(ce::user::ActiveTimerCount(), 0);
    // -1 stands for no timer at all.
    EXPECT_EQ(ce::user::NextTimerDue(), -1);
}

TEST_F(Queue, PaintGoesToParentsBeforeChildrenAndSkipsHiddenWindows) {
    HWND top = TopLevel();
    HWND a = Child(top, 0, 0, 10, 10);
    HWND hidden = Child(top, 0, 0, 10, 10, 0, WS_CHILD);
    HWND b = Child(a, 0, 0, 5, 5);
    Log().clear();
    Pump();
    std::vector<HWND> painted;
    for (const Received& r : Log())
        if (r.message == WM_PAINT) painted.push_back(r.window);
    // b was created last but inside a, so it follows a; hidden is passed over although it came
    // before b.
    EXPECT_EQ(painted, (std::vector<HWND>{top, a, b}));
    EXPECT_EQ(hidden != nullptr, true);
}

TEST_F(Queue, SendCallsTheProcedureAtOncePostNeedsAWindow) {
    HWND w = TopLevel();
    Log().clear();
    SendMessageW(w, kFirst, 5, 6);
    // Nothing was pumped in between, so the entry proves that the procedure ran inside
    // SendMessageW.
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].wParam, WPARAM(5));
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x4), kFirst, 0, 0));
}

TEST_F(Queue, WhenTheRunIsOverEveryLoopGetsQuit) {
    int calls = 0;
    // With nothing queued and no timer running, GetMessageW turns to this handler, and false ends
    // the run. The second GetMessageW returns zero without asking again, so calls stays 1.
    ce::user::SetIdleHandler([&](int64_t) {
        ++calls;
        return false;
    });
    MSG m;
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));  // an outer loop after a modal one
    EXPECT_EQ(calls, 1);
    // The handler refers to the local calls and must not outlive it.
    ce::user::SetIdleHandler(nullptr);
}

TEST_F(Queue, TimerCallbackIsCalledByDispatch) {
    // A lambda converts to a timer procedure only when it captures nothing, so the result goes
    // through a static. It is set to 0 separately because a static is initialised once, even if
    // the test is repeated.
    static int fired = 0;
    fired = 0;
    HWND w = TopLevel();
    UpdateWindow(w);
    SetTimer(w, 3, 50, [](HWND, UINT, UINT_PTR id, DWORD) { fired = int(id); });
    Take(1);
    EXPECT_EQ(fired, 3);
}

}  // namespace
