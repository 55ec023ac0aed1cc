// The built program in a real tmux and a real GNU screen, each in an 80 x 24 terminal with its
// status line, which leaves the program 80 x 23: the whole calculation (1/1/1995 to 3/1/2000,
// 1886 days), typed on the keypad in tmux (driven by `tmux send-keys`, as its keys reach a pane
// in either keypad mode), typed through screen's own input in the other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_environment.h"
#include "support/pty_session.h"

extern char** environ;

namespace kelvoran {
namespace {

using support::PtySession;
namespace fs = std::filesystem;

// A folder of the test's own, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "kelvoran-mux-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Runs a command to its end, without a shell; its standard output. `quiet`: its standard error
// is thrown away.
std::string Run(const std::vector<std::string>& args, bool quiet = false) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while (spawned == 0 && (n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  if (spawned == 0) waitpid(pid, nullptr, 0);
  return text;
}

// A tmux server of the test's own (its own socket, no configuration), its one session running
// the program in a client's 80 x 24 terminal.
class Tmux {
 public:
  explicit Tmux(const std::string& command) {
    client_ = std::make_unique<PtySession>(
        "/usr/bin/tmux", 24, 80, support::QuietEnvironment({{"TMUX", ""}}), false,
        std::vector<std::string>{"-S", Socket(), "-f", "/dev/null", "new-session", "-s", "k", command});
  }
  ~Tmux() { Run({"tmux", "-S", Socket(), "kill-server"}, true); }  // mostly gone with its session
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // `tmux send-keys`, each argument a key name or text.
  void SendKeys(std::vector<std::string> keys) {
    std::vector<std::string> args = {"tmux", "-S", Socket(), "send-keys", "-t", "k"};
    args.insert(args.end(), keys.begin(), keys.end());
    Run(args);
  }
  std::string Display(const std::string& format) {
    std::string text = Run({"tmux", "-S", Socket(), "display-message", "-p", "-t", "k", format});
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  PtySession& Client() { return *client_; }

 private:
  std::string Socket() const { return (dir_.Path() / "socket").string(); }

  ScratchDir dir_;
  std::unique_ptr<PtySession> client_;
};

// The keys of a number on the keypad, then its Enter.
std::vector<std::string> OnTheKeypad(const std::string& number) {
  std::vector<std::string> keys;
  for (char c : number) keys.push_back(std::string("KP") + c);
  keys.push_back("KPEnter");
  return keys;
}

struct KeypadCase {
  const char* name;
  const char* before;  // what the pane's shell writes before it runs the program
};

void PrintTo(const KeypadCase& c, std::ostream* os) { *os << c.name; }

// The terminal's rows, for a failure's message.
std::string Screen(PtySession& s) {
  std::string text;
  for (int r = 1; r <= 24; ++r) text += s.Row(r) + "\n";
  return text;
}

class InTmux : public ::testing::TestWithParam<KeypadCase> {};

// A pane left in application keypad mode (ESC =) gets "ESC O M" and "ESC O q" from tmux for
// the keypad's Enter and 1; in normal mode, LF and "1".
TEST_P(InTmux, TheWholeCalculationOnTheKeypad) {
  const std::string command = std::string("printf '") + GetParam().before + "'; exec " KELVORAN_BINARY;
  Tmux tmux(command);
  PtySession& s = tmux.Client();
  ASSERT_TRUE(support::WaitForTitle(s)) << s.Row(21);
  EXPECT_EQ(tmux.Display("#{pane_height} #{status}"), "23 on");
  EXPECT_EQ(tmux.Display("#{keypad_flag}"), std::string(GetParam().before).empty() ? "0" : "1");
  EXPECT_FALSE(s.Shows("needs a terminal"));
  EXPECT_NE(s.Row(24).find("[k]"), std::string::npos) << s.Row(24);  // tmux's status line
  tmux.SendKeys({"Space"});
  ASSERT_TRUE(s.WaitForText(12, "MONTH? "));
  const std::pair<const char*, const char*> entries[] = {
      {"1", "DAY  ?"},   {"1", "YEAR ?"},  {"1995", "2ND DATE"},
      {"3", "DAY   ?"},  {"1", "YEAR  ?"}, {"2000", "<R>estart"}};
  for (const auto& [number, next] : entries) {
    tmux.SendKeys(OnTheKeypad(number));
    ASSERT_TRUE(s.WaitFor([&, next = next] { return s.Shows(next); }))
        << number << " then " << next << "\n" << Screen(s);
  }
  ASSERT_TRUE(s.WaitForText(15, "KELVORAN:    1886")) << Screen(s);
  EXPECT_NE(s.Row(24).find("[k]"), std::string::npos) << s.Row(24);
  tmux.SendKeys({"d"});
  EXPECT_TRUE(s.WaitExit().has_value());  // the session ends with the program, and tmux with it
}

INSTANTIATE_TEST_SUITE_P(Keypad, InTmux,
                         ::testing::Values(KeypadCase{"Normal", ""}, KeypadCase{"Application", "\\033="}),
                         [](const auto& info) { return std::string(info.param.name); });

// GNU screen with a status line always on its last row; its sessions in a folder of the test's own.
TEST(InScreen, TheWholeCalculationUnderItsStatusLine) {
  ScratchDir dir;
  const fs::path sessions = dir.Path() / "sessions";
  fs::create_directory(sessions);
  chmod(sessions.c_str(), 0700);  // screen refuses a sessions folder others may enter
  const fs::path rc = dir.Path() / "screenrc";
  std::ofstream(rc) << "startup_message off\nhardstatus alwayslastline \"status %n %t\"\n";
  PtySession s("/usr/bin/screen", 24, 80,
               support::QuietEnvironment({{"SCREENDIR", sessions.string()}, {"STY", ""}, {"SCREENRC", ""}}), false,
               {"-c", rc.string(), "-S", "k", "-t", "kelvoran", KELVORAN_BINARY});
  ASSERT_TRUE(support::WaitForTitle(s)) << s.Row(21);
  EXPECT_FALSE(s.Shows("needs a terminal"));
  EXPECT_NE(s.Row(24).find("status 0 kelvoran"), std::string::npos) << s.Row(24);
  s.Type(" ");
  ASSERT_TRUE(s.WaitForText(12, "MONTH? "));
  // Enter as CR, and as the LF alacritty sends for the keypad's Enter.
  s.Type("1\r1\n1995\r");
  ASSERT_TRUE(s.WaitForText(8, "2ND DATE"));
  s.Type("3\n1\r2000\n");
  ASSERT_TRUE(s.WaitForText(15, "KELVORAN:    1886")) << Screen(s);
  EXPECT_NE(s.Row(24).find("status 0 kelvoran"), std::string::npos) << s.Row(24);
  s.Type("d");
  EXPECT_TRUE(s.WaitExit().has_value());
}

}  // namespace
}  // namespace kelvoran
