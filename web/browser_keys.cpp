// The page's type-ahead buffer, read through the page's script, and the waits that hand the
// processor back to the browser.
#include "web/browser_keys.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "web/browser_display.h"
#include "web/page_contract.h"

namespace kelvoran {
namespace {

using Clock = std::chrono::steady_clock;

// The longest single sleep: a wait without a deadline still looks at its flags now and then.
constexpr auto kLongestSleep = std::chrono::seconds(1);
// How late the engine's next tick may be run: well within the lead of the page's tone output,
// so a beep wakes the program every 50 ms rather than every tick.
constexpr auto kPumpSlack = std::chrono::milliseconds(50);

}  // namespace

void SleepInBrowser(Clock::time_point until, bool wake_on_key) {
  CanvasDisplay::HandOver();  // the browser draws while the program sleeps
  const auto ms = std::chrono::duration<double, std::milli>(until - Clock::now()).count();
  page::Sleep(std::max(0.0, ms), wake_on_key);
}

BrowserKeys::BrowserKeys(std::atomic<bool>& break_request, SoundEngine* sound) : sound_(sound) {
  page::SetBreakFlag(&break_request);
}

bool BrowserKeys::KeyWaiting() { return page::KeyWaiting(); }

std::optional<KeyCode> BrowserKeys::TakeKey() {
  const int key = page::TakeKey();
  if (key < 0) return std::nullopt;
  return KeyCode{static_cast<std::uint8_t>(key & 0xFF), static_cast<std::uint8_t>((key >> 8) & 0xFF)};
}

void BrowserKeys::DiscardKeys() { page::DiscardKeys(); }

void BrowserKeys::SleepUntilKey(std::optional<Deadline> deadline) {
  Clock::time_point until = Clock::now() + kLongestSleep;
  if (deadline) until = std::min(until, *deadline);
  // A beep sounds on while the program waits: its next tick bounds the sleep.
  if (sound_ != nullptr) {
    if (const auto tick = sound_->Pump()) until = std::min(until, *tick + kPumpSlack);
  }
  SleepInBrowser(until, true);
  if (sound_ != nullptr) sound_->Pump();
}

}  // namespace kelvoran
