/*
 * Tests the platform event and mutex primitives, which report results in the Windows style. A
 * signalled wait returns kWaitObject0 plus an index, an expired one returns kWaitTimeout, and
 * kInfinite means no limit. Events stay set until Reset, so repeated waits keep reporting the same
 * index. The mutex can be taken again by the thread that holds it.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

#include <memory>
#include <thread>
#include <vector>

namespace {

using platform::Event;
using platform::kWaitObject0;
using platform::kWaitTimeout;

// 100 events go past the 64-handle limit of a native Windows wait. The result is the lowest set
// index, not the first one set in time: setting 90 and then 70 reports 70.
TEST(WaitForAnyEvent, ReportsLowestSetIndexBeyondSixtyFourHandles) {
  std::vector<std::unique_ptr<Event>> owned;
  std::vector<Event*> events;
  for (int i = 0; i < 100; ++i) {
    owned.push_back(std::make_unique<Event>());
    events.push_back(owned.back().get());
  }
  EXPECT_EQ(platform::WaitForAnyEvent(events, 0), kWaitTimeout);
  events[90]->Set();
  events[70]->Set();
  EXPECT_EQ(platform::WaitForAnyEvent(events, 0), kWaitObject0 + 70);
  events[5]->Set();
  EXPECT_EQ(platform::WaitForAnyEvent(events, platform::kInfinite), kWaitObject0 + 5);
  events[5]->Reset();
  // After 5 is reset, 70 is the lowest set index again.
  EXPECT_EQ(platform::WaitForAnyEvent(events, 0), kWaitObject0 + 70);
}

TEST(WaitForAnyEvent, WakesWhenAnotherThreadSets) {
  Event first, second;
  Event* events[] = {&first, &second};
  std::thread setter([&] {
    platform::SleepMilliseconds(50);
    second.Set();
  });
  // The wait has no time limit and returns index 1 once the other thread sets second, about 50 ms
  // later.
  EXPECT_EQ(platform::WaitForAnyEvent(events, platform::kInfinite), kWaitObject0 + 1);
  setter.join();
  // Manual reset: it stays set for every later waiter.
  EXPECT_EQ(second.Wait(0), kWaitObject0);
  EXPECT_EQ(first.Wait(20), kWaitTimeout);
}

TEST(WaitForAnyEvent, NoEventsTimesOutInsteadOfHanging) {
  // With no events, even an infinite wait returns kWaitTimeout.
  EXPECT_EQ(platform::WaitForAnyEvent({}, platform::kInfinite), kWaitTimeout);
}

TEST(Mutex, IsRecursiveAndTimesOutForOtherThreads) {
  platform::Mutex mutex;
  ASSERT_EQ(mutex.Wait(platform::kInfinite), kWaitObject0);
  // The owning thread takes the mutex again without waiting, so it has to release it twice.
  ASSERT_EQ(mutex.Wait(0), kWaitObject0);
  uint32_t other = kWaitObject0;
  // While the mutex is held, another thread's 20 ms wait times out.
  std::thread([&] { other = mutex.Wait(20); }).join();
  EXPECT_EQ(other, kWaitTimeout);
  mutex.Release();
  mutex.Release();
  std::thread([&] {
    other = mutex.Wait(1000);
    if (other == kWaitObject0) mutex.Release();
  }).join();
  EXPECT_EQ(other, kWaitObject0);
}

}  // namespace
