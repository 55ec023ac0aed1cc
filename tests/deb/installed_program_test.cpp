// The program a package installed, as a user starts it from the system's own path, in a real
// pseudo-terminal: the title screen with its clock, one whole calculation, D at the menu, and
// the terminal as it was. make test-deb runs it between dpkg -i and the purge, and the package's
// autopkgtest (debian/tests) runs it against the package autopkgtest installed; the path comes
// from KELVORAN_INSTALLED (default /usr/bin/kelvoran).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/program_start.h"
#include "support/program_steps.h"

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
  support::ExpectCleanExit(s);
}

TEST(InstalledProgram, OneCalculationThenD) {
  const auto started = support::StartProgram(support::Launch().Program(InstalledProgram()));
  support::PtySession& s = *started;
  ASSERT_FALSE(HasFailure()) << s.Row(15) << "\n" << s.Row(19) << "\n" << s.Row(21);
  ASSERT_NO_FATAL_FAILURE(support::ToMenu(s));
  EXPECT_NE(s.Row(2).find(" 1 / 1 / 1995   (SUNDAY)"), std::string::npos) << s.Row(2);
  EXPECT_NE(s.Row(9).find(" 3 / 1 / 2000   (WEDNESDAY)"), std::string::npos) << s.Row(9);
  EXPECT_NE(s.Row(15).find("KELVORAN:    1886"), std::string::npos) << s.Row(15);
  s.Type("D");
  support::ExpectCleanExit(s);
}

}  // namespace
}  // namespace kelvoran
