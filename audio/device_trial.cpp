// The trial's two sides: the parent starts this program's file again with the variable set to
// its own pid and waits for it within a bound; the child opens the device and says whether it
// could. A fresh image, not a bare fork: a child forked from threads inherits the locks other
// threads held at that moment (the allocator's, the sanitizer's), which nobody in the child will
// ever release, and libpulse refuses to work in a child forked after it was used. The variable names the parent, so that one set by chance in a
// user's environment never turns the program into a trial.
#include "audio/device_trial.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/alsa_pcm.h"

namespace kelvoran {
namespace {

constexpr char kTrialVariable[] = "KELVORAN_SOUND_TRIAL";
// The trial's status when its process could not be started at all (this program's file cannot
// be run again here, as under an emulator without a handler for it).
constexpr int kTrialNotRun = 127;

}  // namespace

void RunDeviceTrialIfAsked() {
  const char* asked_by = std::getenv(kTrialVariable);
  if (asked_by == nullptr || std::strtol(asked_by, nullptr, 10) != static_cast<long>(getppid())) return;
  SilenceAlsaErrors();
  long frames = 0;
  snd_pcm_t* pcm = OpenAlsaPcm(frames);
  if (pcm != nullptr) snd_pcm_close(pcm);
  _exit(pcm != nullptr ? 0 : 1);
}

bool DeviceOpensInTime(std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.push_back(std::string(kTrialVariable) + "=" + std::to_string(getpid()));
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {  // only async-signal-safe calls until the exec
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the thread that waits for it
    if (getppid() != parent) _exit(1);
    execve(self, argv, envp.data());
    _exit(kTrialNotRun);
  }
  const auto deadline = Clock::now() + bound;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kTrialNotRun);
    if (r < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace kelvoran
