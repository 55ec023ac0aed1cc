// The program's side of the page's calls (web/page_contract.h), each a thin call into
// Module.page.
#include <emscripten.h>

#include "web/page_contract.h"

namespace kelvoran::page {
namespace {

// clang-format off
EM_JS(void, kelvoran_show_frame, (const std::uint8_t* cells, int changed_rows, int cursor_row, int cursor_col,
                                  int cursor_visible, int border), {
  Module.page.showFrame(HEAPU8.subarray(cells, cells + 4000), changed_rows, cursor_row, cursor_col,
                        cursor_visible !== 0, border);
});
EM_JS(int, kelvoran_key_waiting, (), { return Module.page.keyWaiting() ? 1 : 0; });
EM_JS(int, kelvoran_take_key, (), { return Module.page.takeKey(); });
EM_JS(void, kelvoran_discard_keys, (), { Module.page.discardKeys(); });
// The pointer reaches the script as a plain number, an address in the wasm memory, so the flag
// must outlive every write the page makes through it.
EM_JS(void, kelvoran_set_break_flag, (std::atomic<bool>* flag), { Module.page.setBreakFlag(flag); });
// Asyncify suspends the whole C++ call stack at the await and resumes it here once the promise
// settles; locals of the callers keep their values meanwhile.
EM_ASYNC_JS(void, kelvoran_sleep, (double ms, int wake_on_key), {
  await Module.page.sleep(ms, wake_on_key !== 0);
});
EM_JS(void, kelvoran_tone_start, (), { Module.page.audio.start(); });
// The tick crosses as a double because a script number holds whole ticks exactly up to 2^53.
EM_JS(void, kelvoran_tone_set, (double tick, int divisor), { Module.page.audio.set(tick, divisor); });
EM_JS(void, kelvoran_tone_stop, (double tick, int cut), { Module.page.audio.stop(tick, cut !== 0); });
EM_ASYNC_JS(void, kelvoran_tone_heard, (), { await Module.page.audio.heard(); });
// A null message arrives as address 0 and becomes the empty text; any other is copied into a
// script string during the call, so the caller may free it afterwards.
EM_JS(void, kelvoran_ended, (const char* message), {
  Module.page.ended(message ? UTF8ToString(message) : "");
});
// clang-format on

}  // namespace

// `cells` must point at 4000 readable bytes, since the script gets a view of that length and not a
// copy.
void ShowFrame(const std::uint8_t* cells, int changed_rows, int cursor_row, int cursor_col, bool cursor_visible,
               int border) {
  kelvoran_show_frame(cells, changed_rows, cursor_row, cursor_col, cursor_visible ? 1 : 0, border);
}
bool KeyWaiting() { return kelvoran_key_waiting() != 0; }
// Passed on unsplit for BrowserKeys::TakeKey to take apart: 7777 is 0x1E61, character 0x61 with
// scan code 0x1E.
int TakeKey() { return kelvoran_take_key(); }
void DiscardKeys() { kelvoran_discard_keys(); }
void SetBreakFlag(std::atomic<bool>* flag) { kelvoran_set_break_flag(flag); }
void Sleep(double ms, bool wake_on_key) { kelvoran_sleep(ms, wake_on_key ? 1 : 0); }
void AudioStart() { kelvoran_tone_start(); }
void AudioSet(double tick, int divisor) { kelvoran_tone_set(tick, divisor); }
void AudioStop(double tick, bool cut) { kelvoran_tone_stop(tick, cut ? 1 : 0); }
void AudioHeard() { kelvoran_tone_heard(); }
void Ended(const char* message) { kelvoran_ended(message); }

}  // namespace kelvoran::page
