// The README's make targets while the program runs, with the real Makefile and make in a
// pseudo-terminal: a break under make run ends the program alone, and make build replaces the
// program that runs. CMake and the package check stand aside (a build of the release tree
// would cost minutes): the build step puts the program under test in place as a linker does,
// a new file where the old one was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_environment.h"
#include "support/program_steps.h"
#include "support/pty_session.h"
#include "support/quiet_home.h"

namespace kelvoran {
namespace {

using support::PtySession;
namespace fs = std::filesystem;

void WriteScript(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all);
}

// A source tree of the Makefile's own: what its recipes run, beside the Makefile itself.
class MakeTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tree_ / "scripts");
    fs::create_directories(tree_ / "bin");
    std::ofstream(tree_ / "CMakePresets.json") << "{}\n";
    WriteScript(tree_ / "scripts/install-deps", "#!/bin/sh\nexit 0\n");
    WriteScript(tree_ / "bin/cmake",
                "#!/bin/sh\nmkdir -p build/release\n"
                "case \" $* \" in *\" --build \"*)\n"
                "  rm -f build/release/kelvoran && cp \"$KELVORAN_UNDER_TEST\" build/release/kelvoran ;;\nesac\n");
    // A script that runs make run, as a user's script would run the program: what it sees
    // after, and whether the terminal is its own again (a read in the background would stop it).
    WriteScript(tree_ / "make-run", "#!/bin/sh\nmake --no-print-directory -C " + tree_.string() + " -f " KELVORAN_MAKEFILE " run\n"
                                    "echo \"make ended: $?\"\nread line\necho \"read: $line\"\n");
  }

  PtySession::Env Environment() const {
    return support::QuietEnvironment({{"PATH", (tree_ / "bin").string() + ":" + std::getenv("PATH")},
                                      {"KELVORAN_UNDER_TEST", KELVORAN_BINARY},
                                      {"MAKEFLAGS", ""}, {"MAKELEVEL", ""}, {"MFLAGS", ""}, {"GNUMAKEFLAGS", ""}});
  }

  // make run from the script, as a shell's foreground job, up to the title screen.
  std::unique_ptr<PtySession> MakeRun() {
    auto s = std::make_unique<PtySession>((tree_ / "make-run").string(), 25, 80, Environment(), true);
    EXPECT_TRUE(s->WaitFor([&] { return s->Row(21).find(support::kTitlePrompt) != std::string::npos && s->InRawMode(); }))
        << "no title screen:\n" << s->Output();
    return s;
  }

  // The script goes on after make: its status, then a line read from the terminal.
  void ExpectScriptGoesOn(PtySession& s, const std::string& make_status) {
    ASSERT_TRUE(s.WaitFor([&] { return s.Shows("make ended: "); })) << s.Output();
    EXPECT_TRUE(s.Shows("make ended: " + make_status)) << s.Output();
    if (make_status == "0") {
      EXPECT_EQ(s.Output().find("make: ***"), std::string::npos) << s.Output();
    }
    s.Type("ok\r");
    EXPECT_TRUE(s.WaitFor([&] { return s.Shows("read: ok"); })) << "the terminal was not given back";
    const auto status = s.WaitExit();
    ASSERT_TRUE(status.has_value()) << "the script still runs";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(s.TermiosRestored());
    EXPECT_TRUE(s.Term().CursorVisible());
  }

  support::QuietHome tree_home_{"make-targets"};
  fs::path tree_ = tree_home_.Path();
};

TEST_F(MakeTargets, CtrlBackslashWhileANumberIsTypedEndsTheProgramAlone) {
  auto s = MakeRun();
  ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
  s->Type("12");
  ASSERT_TRUE(s->WaitForText(12, "MONTH? 12"));
  s->Type("\x1c");
  ExpectScriptGoesOn(*s, "0");
}

// A crash gives the terminal back too: make says so and fails, the script reads its line.
TEST_F(MakeTargets, ACrashUnderMakeRunGivesTheTerminalBack) {
  auto s = MakeRun();
  const pid_t program = s->ForegroundGroup();  // the program's own group, led by it
  ASSERT_GT(program, 0);
  ASSERT_NE(program, s->Pid()) << "the program runs in the script's group";
  kill(program, SIGSEGV);
  ExpectScriptGoesOn(*s, "2");
}

TEST_F(MakeTargets, MakeBuildWhileTheProgramRunsFromBuildKelvoran) {
  auto s = MakeRun();
  const std::string log = (tree_ / "build.log").string();
  const std::string command = "env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS -u GNUMAKEFLAGS PATH=" + (tree_ / "bin").string() +
                              ":\"$PATH\" KELVORAN_UNDER_TEST=" KELVORAN_BINARY " make --no-print-directory -C " + tree_.string() +
                              " -f " KELVORAN_MAKEFILE " build >" + log + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // The running program is untouched, and the next make run starts the new file.
  s->Type("x");
  ExpectScriptGoesOn(*s, "0");
  EXPECT_FALSE(fs::exists(tree_ / "build/kelvoran.new"));
}

}  // namespace
}  // namespace kelvoran
