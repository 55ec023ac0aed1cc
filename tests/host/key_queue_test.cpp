// The terminal's type-ahead buffer on its own: order, the break key, the bound, and the waits
// that a key or a wake ends.
#include "host/key_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace kelvoran {
namespace {

DecodedKey Key(unsigned char c) { return DecodedKey{false, KeyCode{c, 0}}; }
const DecodedKey kBreak{true, {}};

TEST(KeyQueue, KeysComeOutInOrderAndTheBreakKeyIsTheRequest) {
  std::atomic<bool> break_request{false};
  KeyQueue q(break_request);
  EXPECT_FALSE(q.KeyWaiting());
  q.Deliver({Key('a'), kBreak, Key('b')});
  EXPECT_TRUE(break_request);
  ASSERT_TRUE(q.KeyWaiting());
  EXPECT_EQ(q.TakeKey(), (KeyCode{'a', 0}));
  EXPECT_EQ(q.TakeKey(), (KeyCode{'b', 0}));
  EXPECT_EQ(q.TakeKey(), std::nullopt);
  q.Deliver({Key('c'), Key('d')});
  q.DiscardKeys();
  EXPECT_FALSE(q.KeyWaiting());
  EXPECT_EQ(q.TakeKey(), std::nullopt);
}

TEST(KeyQueue, KeysBeyondTheBoundAreDropped) {
  std::atomic<bool> break_request{false};
  KeyQueue q(break_request);
  const std::vector<DecodedKey> chunk(4096, Key('1'));
  for (std::size_t n = 0; n < KeyQueue::kCapacity + 3 * chunk.size(); n += chunk.size()) q.Deliver(chunk);
  q.Deliver({Key('2'), kBreak});
  EXPECT_TRUE(break_request);  // the break key still counts when the buffer is full
  std::size_t taken = 0;
  while (auto k = q.TakeKey()) {
    EXPECT_EQ(k->character, '1');
    ++taken;
  }
  EXPECT_EQ(taken, KeyQueue::kCapacity);
}

TEST(KeyQueue, AWaitEndsWithAKeyOrAWakeAndAtItsDeadline) {
  std::atomic<bool> break_request{false};
  KeyQueue q(break_request);
  auto waiter = std::async(std::launch::async, [&] { q.WaitForKey(std::nullopt); });
  q.Deliver({Key('x')});
  EXPECT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(q.KeyWaiting());
  q.DiscardKeys();

  waiter = std::async(std::launch::async, [&] { q.WaitForKey(std::nullopt); });
  q.WakeProgram();
  EXPECT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(q.KeyWaiting());

  q.WaitForKey(KeySource::Deadline::clock::now());  // a deadline passed: returns at once
}

}  // namespace
}  // namespace kelvoran
