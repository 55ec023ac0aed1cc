// A KeySource for tests: a type-ahead buffer plus a script of what happens each time the
// program waits (a key arrives, or an action runs: a break request, a look at the screen).
// When the script runs out, the program is asked to stop, so a test never hangs.
#pragma once

#include <deque>
#include <functional>
#include <string_view>

#include "console/key_source.h"
#include "runtime/control.h"

namespace kelvoran::support {

inline KeyCode Key(unsigned char c) { return KeyCode{c, 0}; }
inline KeyCode Extended(unsigned char scan) { return KeyCode{0, scan}; }

class ScriptedKeys : public KeySource {
 public:
  // A key that arrives, or, when the action is set, something that happens instead.
  struct Step {
    KeyCode key;
    std::function<void()> action;
  };

  // `control` is asked to stop when the script runs out.
  explicit ScriptedKeys(Control& control) : control_(control) {}

  // Keys already typed ahead.
  void TypeAhead(std::string_view text) {
    for (char c : text) waiting_.push_back(Key(static_cast<unsigned char>(c)));
  }
  void TypeAhead(KeyCode key) { waiting_.push_back(key); }
  // Keys that arrive one per wait.
  void Then(std::string_view text) {
    for (char c : text) script_.push_back({Key(static_cast<unsigned char>(c)), {}});
  }
  void Then(KeyCode key) { script_.push_back({key, {}}); }
  void Then(std::function<void()> action) { script_.push_back({KeyCode{}, std::move(action)}); }
  // Waits that end with nothing typed (a deadline passing).
  void Idle(int waits) {
    for (int i = 0; i < waits; ++i) script_.push_back({KeyCode{}, [] {}});
  }

  bool KeyWaiting() override { return !waiting_.empty(); }
  std::optional<KeyCode> TakeKey() override {
    if (waiting_.empty()) return std::nullopt;
    const KeyCode k = waiting_.front();
    waiting_.pop_front();
    return k;
  }
  void DiscardKeys() override { waiting_.clear(); }
  void SleepUntilKey(std::optional<Deadline> deadline) override {
    ++waits_;
    last_deadline_ = deadline;
    if (script_.empty()) {
      exhausted_ = true;
      control_.StopRequest() = true;
      return;
    }
    Step step = std::move(script_.front());
    script_.pop_front();
    if (step.action) {
      step.action();
    } else {
      waiting_.push_back(step.key);
    }
  }

  bool Exhausted() const { return exhausted_; }
  int Waits() const { return waits_; }
  // The deadline of the wait in progress (or of the last one).
  std::optional<Deadline> LastDeadline() const { return last_deadline_; }
  std::size_t Waiting() const { return waiting_.size(); }

 private:
  Control& control_;
  std::deque<KeyCode> waiting_;
  std::deque<Step> script_;
  bool exhausted_ = false;
  int waits_ = 0;
  std::optional<Deadline> last_deadline_;
};

}  // namespace kelvoran::support
