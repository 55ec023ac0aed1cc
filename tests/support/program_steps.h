// The steps the end-to-end tests share: the walk from the title screen to the menu and the
// checks of a clean end. Steps that assert are called within ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "support/pty_session.h"

namespace kelvoran::support {

// From the title screen to the first prompt.
inline void ToEntry(PtySession& s) {
  s.Type(" ");
  ASSERT_TRUE(s.WaitForText(12, "MONTH? "));
}

// From the title screen to the menu through one whole calculation (1/1/1995, then 3/1/2000).
inline void ToMenu(PtySession& s) {
  ASSERT_NO_FATAL_FAILURE(ToEntry(s));
  s.Type("1\r1\r1995\r");
  ASSERT_TRUE(s.WaitForText(8, "2ND DATE"));
  s.Type("3\r1\r2000\r");
  ASSERT_TRUE(s.WaitForText(18, "<R>estart  <D>os Prompt"));
}

// The program ends with status 0, the terminal's settings as they were and the cursor visible.
inline void ExpectCleanExit(PtySession& s, std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
  const std::optional<int> status = s.WaitExit(limit);
  EXPECT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(status.value_or(-1), 0);
  EXPECT_TRUE(s.TermiosRestored());
  EXPECT_TRUE(s.Term().CursorVisible());
}

}  // namespace kelvoran::support
