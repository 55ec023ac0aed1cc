// The program a package installed, as a user starts it from the system's own path: the title
// screen with its clock comes up in a real pseudo-terminal, and X leaves with the terminal as
// it was. make test-deb runs it between dpkg -i and the purge; the path comes from
// KELVORAN_INSTALLED (default /usr/bin/kelvoran).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/program_start.h"

namespace kelvoran {
namespace {

std::string InstalledProgram() {
  const char* path = std::getenv("KELVORAN_INSTALLED");
  return path != nullptr && *path != '\0' ? path : "/usr/bin/kelvoran";
}

TEST(InstalledProgram, TitleScreenThenX) {
  const auto started = support::StartProgram(support::Launch().Program(InstalledProgram()));
  support::PtySession& s = *started;
  ASSERT_FALSE(HasFailure()) << s.Row(15) << "\n" << s.Row(19) << "\n" << s.Row(21);
  EXPECT_NE(s.Row(15).find("KELVORAN"), std::string::npos) << s.Row(15);
  s.Type("x");
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << "still running after X";
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(s.TermiosRestored());
  EXPECT_TRUE(s.Term().CursorVisible());
}

}  // namespace
}  // namespace kelvoran
