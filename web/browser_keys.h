// The page's keys as the console's KeySource. The type-ahead buffer lives in the page's script
// (its key and paste handlers fill it while the program sleeps), so nothing calls into the
// program from outside: the program asks, and waits by handing the processor back to the
// browser (Asyncify) until a key comes, a deadline passes or the sound engine's next tick is
// due. A break from the page sets the program's break request directly in its memory.
#pragma once

#include <atomic>

#include "console/key_source.h"
#include "sound/sound.h"

namespace kelvoran {

class BrowserKeys final : public KeySource {
 public:
  // `break_request` is handed to the page; `sound` is kept in pace while the program waits.
  BrowserKeys(std::atomic<bool>& break_request, SoundEngine* sound);

  bool KeyWaiting() override;
  std::optional<KeyCode> TakeKey() override;
  void DiscardKeys() override;
  void SleepUntilKey(std::optional<Deadline> deadline) override;

 private:
  SoundEngine* sound_;
};

// Hands the processor to the browser until `until` or the next key, whichever comes first.
void SleepInBrowser(std::chrono::steady_clock::time_point until, bool wake_on_key);

}  // namespace kelvoran
