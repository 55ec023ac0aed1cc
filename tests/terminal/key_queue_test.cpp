// The terminal's type-ahead buffer over a real pseudo-terminal in the program's raw mode: what
// it reads (the next key only, a paste whole and never past its end), the Esc wait, the pause
// of the notice and the break's discard.
#include "terminal/key_queue.h"

#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace kelvoran {
namespace {

using Clock = std::chrono::steady_clock;

// A pseudo-terminal in the program's raw mode whose far end the test types into, and a
// keyboard thread that polls what the queue asks it to watch, as the terminal host's does.
class KeyQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios found{};
    tcgetattr(slave_, &found);
    const termios raw = RawMode(found);
    tcsetattr(slave_, TCSANOW, &raw);
    ASSERT_EQ(pipe(wake_), 0);
    queue_ = std::make_unique<KeyQueue>(slave_, true, break_request_, stop_request_,
                                        KeyQueue::Hooks{[this] { ++bells_; }, [this] { Wake(); }});
    watcher_ = std::thread([this] { Watch(); });
  }
  void TearDown() override {
    done_ = true;
    Wake();
    watcher_.join();
    queue_.reset();
    close(wake_[0]);
    close(wake_[1]);
    close(slave_);
    if (master_ >= 0) close(master_);
  }

  void Wake() {
    const char b = 0;
    [[maybe_unused]] ssize_t ignored = write(wake_[1], &b, 1);
  }
  void Watch() {
    while (!done_) {
      pollfd fds[2] = {{wake_[0], POLLIN, 0}, queue_->WatchRequest()};
      poll(fds, 2, -1);
      char drain[64];
      if (fds[0].revents & POLLIN) [[maybe_unused]] ssize_t ignored = read(wake_[0], drain, sizeof drain);
      queue_->Watched(fds[1].revents);
    }
  }

  void Type(const std::string& bytes) const {
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const ssize_t n = write(master_, rest.data(), rest.size());
      ASSERT_GT(n, 0);
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Bytes waiting unread in the terminal.
  int Unread() const {
    int n = -1;
    ioctl(slave_, FIONREAD, &n);
    return n;
  }
  // Waits as the program does until a key waits; false after a generous deadline.
  bool AwaitKey() {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!queue_->KeyWaiting()) {
      if (Clock::now() >= deadline) return false;
      queue_->SleepUntilKey(deadline);
    }
    return true;
  }
  bool AwaitUnread(int n) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Unread() != n) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  KeyCode Take() {
    EXPECT_TRUE(AwaitKey());
    return queue_->TakeKey().value_or(KeyCode{0xFF, 0xFF});
  }

  int master_ = -1, slave_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> break_request_{false}, stop_request_{false}, done_{false};
  std::atomic<int> bells_{0};
  std::unique_ptr<KeyQueue> queue_;
  std::thread watcher_;
};

TEST_F(KeyQueueTest, OnlyTheBytesOfTheNextKeyAreReadAndTheRestStaysInTheTerminal) {
  Type("ab\x1b[A\x03\x1a\x13\x11");
  ASSERT_TRUE(AwaitUnread(9));
  EXPECT_EQ(Take().character, 'a');
  EXPECT_EQ(Unread(), 8);
  EXPECT_EQ(Take().character, 'b');
  EXPECT_EQ(Unread(), 7);
  EXPECT_EQ(Take(), (KeyCode{0, 72}));  // Up
  EXPECT_EQ(Unread(), 4);
  EXPECT_EQ(Take().character, 3);   // Ctrl+C is a key
  EXPECT_EQ(Take().character, 26);  // and so is Ctrl+Z
  EXPECT_EQ(Take().character, 19);  // and Ctrl+S and Ctrl+Q, never flow control
  EXPECT_EQ(Take().character, 17);
  EXPECT_FALSE(queue_->KeyWaiting());
  EXPECT_FALSE(break_request_);
}

TEST_F(KeyQueueTest, ALoneEscIsTheKeyAfterItsWaitAndKittysBreakIsTheRequest) {
  const auto start = Clock::now();
  Type("\x1b");
  EXPECT_EQ(Take(), (KeyCode{27, 1}));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(KeyDecoder::kEscapeWaitMs));
  Type("\x1b[92;5u");  // kitty's Ctrl+\ while its key protocol is on
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!break_request_ && Clock::now() < deadline) queue_->SleepUntilKey(deadline);
  EXPECT_TRUE(break_request_);
  // The break key is a key pressed, so the break acts where a key is taken; it has no code.
  EXPECT_TRUE(queue_->KeyWaiting());
  EXPECT_EQ(queue_->TakeKey(), std::nullopt);
  break_request_ = false;  // acted on
  EXPECT_FALSE(queue_->KeyWaiting());
}

TEST_F(KeyQueueTest, APasteIsReadWholeUpToItsEndBoundedWithOneBell) {
  const std::size_t length = KeyQueue::kCapacity + 5000;
  std::thread typist([&] { Type("\x1b[200~" + std::string(length, 'p') + "\x1b[201~zz"); });
  ASSERT_TRUE(AwaitKey());
  typist.join();
  EXPECT_EQ(Unread(), 2);  // what follows the paste is not the paste's
  std::size_t pasted = 0;
  while (queue_->KeyWaiting() && queue_->TakeKey()->character == 'p') ++pasted;
  EXPECT_EQ(pasted, KeyQueue::kCapacity);
  EXPECT_EQ(bells_, 1);
  EXPECT_EQ(Take().character, 'z');
}

TEST_F(KeyQueueTest, PausedNothingIsTakenOrReadAndABreakActsAtOnce) {
  Type("q");
  ASSERT_TRUE(AwaitUnread(1));
  queue_->SetPaused(true);
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (queue_->WantsWatch() && Clock::now() < deadline) std::this_thread::yield();  // seen
  EXPECT_FALSE(queue_->KeyWaiting());
  EXPECT_EQ(queue_->TakeKey(), std::nullopt);
  queue_->SleepUntilKey(Clock::now() + std::chrono::milliseconds(30));
  EXPECT_EQ(Unread(), 1);
  break_request_ = true;  // a break acts at once: "a key waits", yet none is given
  EXPECT_TRUE(queue_->KeyWaiting());
  EXPECT_EQ(queue_->TakeKey(), std::nullopt);
  break_request_ = false;
  queue_->SetPaused(false);
  EXPECT_EQ(Take().character, 'q');
}

TEST_F(KeyQueueTest, TheBreaksDiscardTakesWhatWaitsAndTheRestOfAPasteButNotWhatFollowsIt) {
  Type("12");
  EXPECT_EQ(Take().character, '1');  // one key held back: '2' waits in the terminal
  Type("\x1b[200~abc");
  ASSERT_TRUE(AwaitUnread(10));
  std::thread typist([&] {
    AwaitUnread(0);  // the discard has read what was there and waits for the paste's end
    Type("def\x1b[201~typed");
  });
  queue_->DiscardKeys();
  typist.join();
  EXPECT_EQ(Unread(), 5);
  EXPECT_EQ(Take().character, 't');
}

TEST_F(KeyQueueTest, TheTerminalGoneIsAStopRequestAndIsWatchedNoMore) {
  // Whether the program has read what came or is busy elsewhere with a key left unread (as
  // while it waits for room in a full beep queue), the hang-up is seen at once.
  for (const bool read_first : {true, false}) {
    SCOPED_TRACE(read_first ? "everything read" : "a key left unread");
    TearDown();
    stop_request_ = false;
    done_ = false;
    SetUp();
    Type("a");
    if (read_first) {
      EXPECT_EQ(Take().character, 'a');
    } else {
      const auto seen = Clock::now() + std::chrono::seconds(20);
      while (queue_->WantsWatch() && Clock::now() < seen) std::this_thread::yield();
      ASSERT_FALSE(queue_->WantsWatch());
    }
    close(master_);  // the terminal's window closed: a hang-up
    master_ = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!stop_request_ && Clock::now() < deadline) {
      if (read_first) {
        queue_->SleepUntilKey(deadline);
      } else {
        std::this_thread::yield();  // the program reads nothing meanwhile
      }
    }
    EXPECT_TRUE(stop_request_);
    if (read_first) {
      EXPECT_FALSE(queue_->KeyWaiting());
    }
    EXPECT_EQ(queue_->WatchRequest().fd, -1);  // a hung-up terminal polled again would spin
  }
}

}  // namespace
}  // namespace kelvoran
