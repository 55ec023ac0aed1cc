// The calls the program makes into the page's script (Module.page), declared once for both
// sides: the C++ functions below call them (page_calls.cpp), and make web writes kPageCalls
// into the page's facts (Kelvoran.facts.page), against which the page's tests hold what the
// page offers and what the built program calls. Nothing calls into the program from outside:
// the program asks, and its waits hand the processor back to the browser (Asyncify).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace kelvoran::page {

// One call: its name under Module.page, its arguments as the script names them, and whether
// the program waits for the promise it returns.
struct Call {
  std::string_view name;
  std::string_view arguments;
  bool waits;
};

inline constexpr std::array kPageCalls = {
    // The screen: 2000 pairs of code and attribute bytes (valid during the call only), the rows
    // that changed as bits (0: all), the cursor (1-based) and the border's colour.
    Call{"showFrame", "cells, changedRows, cursorRow, cursorCol, cursorVisible, border", false},
    // The type-ahead buffer: a key is character | scan << 8; takeKey gives -1 when none waits.
    Call{"keyWaiting", "", false},
    Call{"takeKey", "", false},
    Call{"discardKeys", "", false},
    // The address of the program's break request, a byte the page sets to 1 on a break.
    Call{"setBreakFlag", "address", false},
    // Resolves after `ms`, or at the next key when `wakeOnKey`.
    Call{"sleep", "ms, wakeOnKey", true},
    // The tone: from tick `tick` on (ticks of 2048 / 1193182 s since start) the tone is
    // 1193182 / divisor Hz, 0 silent; stop at `tick`, or now whatever was scheduled (`cut`).
    Call{"audio.start", "", false},
    Call{"audio.set", "tick, divisor", false},
    Call{"audio.stop", "tick, cut", false},
    // Resolves once everything scheduled has been heard.
    Call{"audio.heard", "", true},
    // The program has ended, with the message of a failed start or an empty text.
    Call{"ended", "message", false},
};

void ShowFrame(const std::uint8_t* cells, int changed_rows, int cursor_row, int cursor_col, bool cursor_visible,
               int border);
bool KeyWaiting();
int TakeKey();
void DiscardKeys();
void SetBreakFlag(std::atomic<bool>* flag);
void Sleep(double ms, bool wake_on_key);
void AudioStart();
void AudioSet(double tick, int divisor);
void AudioStop(double tick, bool cut);
void AudioHeard();
void Ended(const char* message);

}  // namespace kelvoran::page
