// A real sound server for a test, PulseAudio or PipeWire's PulseAudio service: started headless
// in a folder of its own (its HOME and XDG_RUNTIME_DIR) with a null sink that plays in real
// time, ALSA's default routed to it, its monitor recorded with parec. Everything it starts is
// stopped by pid whatever the outcome.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/sound_stretches.h"

namespace kelvoran::support {

class PulseServer {
 public:
  using Env = std::map<std::string, std::string>;

  // PulseAudio itself, or PipeWire serving the PulseAudio protocol (pipewire-pulse, with
  // wireplumber and a session bus of its own): ALSA's `type pulse` reaches either the same way.
  // PipeWireAlsa: the same PipeWire reached through its own ALSA plugin, as Debian's PipeWire
  // desktops route ALSA; the plugin is taken from the pipewire-alsa package into the build's
  // folder (never installed: that package makes PipeWire every ALSA program's default).
  enum class Kind { PulseAudio, PipeWire, PipeWireAlsa };
  friend void PrintTo(Kind kind, std::ostream* os) { *os << Name(kind); }
  static const char* Name(Kind kind) {
    return kind == Kind::PulseAudio ? "PulseAudio" : kind == Kind::PipeWire ? "PipeWire" : "PipeWireAlsa";
  }

  explicit PulseServer(Kind kind = Kind::PulseAudio) : kind_(kind) {
    dir_ = std::filesystem::temp_directory_path() / ("kelvoran-pulse-" + std::to_string(getpid()) + "-" +
                                                     std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    if (kind_ == Kind::PipeWireAlsa) {
      const std::string lib = PipeWireAlsaPlugin();
      if (lib.empty()) {
        why_ = "PipeWire's ALSA plugin could not be fetched (apt-get download pipewire-alsa)";
        return;
      }
      std::ofstream(dir_ / ".asoundrc") << "pcm_type.pipewire { lib \"" << lib << "/libasound_module_pcm_pipewire.so\" }\n"
                                        << "ctl_type.pipewire { lib \"" << lib << "/libasound_module_ctl_pipewire.so\" }\n"
                                        << "pcm.!default { type pipewire }\nctl.!default { type pipewire }\n";
    } else {
      std::ofstream(dir_ / ".asoundrc") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
    }
    if (kind_ == Kind::PulseAudio) {
      servers_.push_back(Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                "--disable-shm=yes", "--log-target=file:" + (dir_ / "server.log").string(),
                                "-L", "module-null-sink sink_name=cap rate=48000 channels=1",
                                "-L", "module-native-protocol-unix socket=" + Socket().string() + " auth-anonymous=1"}));
      ready_ = WaitUntil([&] { return std::filesystem::exists(Socket()) && Run({"pactl", "info"}) == 0; });
      if (!ready_) why_ = "no server";
      return;
    }
    // PipeWire's three processes and the session bus now and then come up without the sink
    // taking hold on a loaded machine: everything is started afresh, a few times over.
    for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
      if (attempt > 0) {
        for (auto it = servers_.rbegin(); it != servers_.rend(); ++it) End(*it);
        servers_.clear();
        std::error_code ignored;
        std::filesystem::remove(dir_ / "bus", ignored);
        std::filesystem::remove_all(dir_ / "pulse", ignored);
      }
      ready_ = StartPipeWire();
    }
  }
  ~PulseServer() {
    StopRecording();
    for (auto it = servers_.rbegin(); it != servers_.rend(); ++it) End(*it);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool Ready() const { return ready_; }
  // Why it is not ready: the step that failed last.
  const std::string& Why() const { return why_; }
  const std::filesystem::path& Dir() const { return dir_; }
  // What a client of this server needs.
  Env Environment() const {
    Env env = {{"HOME", dir_.string()}, {"XDG_RUNTIME_DIR", dir_.string()}, {"PULSE_SERVER", "unix:" + Socket().string()}};
    if (kind_ != Kind::PulseAudio) env["DBUS_SESSION_BUS_ADDRESS"] = Bus();
    if (kind_ == Kind::PipeWireAlsa) env["PIPEWIRE_RUNTIME_DIR"] = dir_.string();
    return env;
  }

  // Records the sink's monitor, then plays a warm-up tone; the measure starts after it.
  // `with_stream`: a stream of silence plays beside the program all the while, as on a desktop
  // where something else is playing. Without it the sink is idle but for the recorder, as on a
  // desktop where this program alone makes sound: the null sink then renders in blocks of up to
  // 2 s and can rewind only 5 ms of them, so a stream started then waits for the block's end and
  // may lose a few ms of its start in the recording (aplay's and the program's tones alike). A
  // recorder that has just connected also gets nothing until the block it came in ends: the
  // recording counts as live once data flows.
  bool StartRecording(bool with_stream) {
    if (with_stream)
      silence_ = Spawn({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                        "--latency-msec=20", "/dev/zero"});
    recorder_ = Spawn({"parec", "-d", "cap.monitor", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                       "--latency-msec=10"},
                      dir_ / "rec.raw");
    if (!WaitUntil([&] { return RecordedFrames() >= 4800; })) return false;
    std::vector<std::int16_t> warm(48000 / 5);
    for (std::size_t i = 0; i < warm.size(); ++i) warm[i] = (i / 60) % 2 ? 8192 : -8192;  // 400 Hz
    std::ofstream(dir_ / "warm.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(warm.data()), static_cast<std::streamsize>(warm.size() * 2));
    if (Run({"aplay", "-q", "-t", "raw", "-f", "S16_LE", "-r", "48000", "-c", "1", (dir_ / "warm.raw").string()}) != 0)
      return false;
    return WaitUntil([&] {
      const auto s = Stretches(Recording());
      if (s.empty() || s.back().begin + s.back().frames + 480 > Recording().size()) return false;
      measure_from_ = s.back().begin + s.back().frames;
      return true;
    });
  }
  // Plays the beep's square wave (`frames` of it, 799.7 Hz) with aplay and returns its stretch
  // as recorded, after those already measured: the chain's own figure for a tone of that length.
  std::optional<Stretch> PlayWithAplay(std::size_t frames) {
    const std::size_t before = Measured().size();
    std::vector<std::int16_t> tone(frames);
    double phase = 0;
    for (std::int16_t& t : tone) {
      t = phase < 0.5 ? 8192 : -8192;
      phase += 1193182.0 / 1492 / 48000;
      if (phase >= 1) phase -= 1;
    }
    std::ofstream(dir_ / "aplay.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size() * 2));
    if (Run({"aplay", "-q", "-t", "raw", "-f", "S16_LE", "-r", "48000", "-c", "1", (dir_ / "aplay.raw").string()}) != 0)
      return std::nullopt;
    std::vector<Stretch> s;
    if (!WaitUntil([&] {
          s = Measured();
          return s.size() > before && Recording().size() > s.back().begin + s.back().frames + 4800;
        }))
      return std::nullopt;
    measure_from_ = s.back().begin + s.back().frames;
    return s.back();
  }
  // Frames recorded so far.
  std::size_t RecordedFrames() const {
    std::error_code ignored;
    const auto bytes = std::filesystem::file_size(dir_ / "rec.raw", ignored);
    return ignored ? 0 : static_cast<std::size_t>(bytes / 2);
  }
  std::vector<std::int16_t> Recording() const {
    std::ifstream in(dir_ / "rec.raw", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
  }
  // The server stopped (SIGSTOP), as one that stops answering, or let go again.
  void Freeze(bool frozen) {
    // The session bus (PipeWire's first process) is left running: only the sound server hangs.
    for (std::size_t i = kind_ == Kind::PulseAudio ? 0 : 1; i < servers_.size(); ++i) kill(servers_[i], frozen ? SIGSTOP : SIGCONT);
  }
  // Whether a thread of the sound server runs at real-time priority, as a desktop's rtkit lets it
  // (the server takes it itself where the machine allows it). Without it busy cores starve the
  // server too, and what it drops cannot be told from what a client failed to write in time.
  bool RunsRealTime() const {
    namespace fs = std::filesystem;
    for (std::size_t i = kind_ == Kind::PulseAudio ? 0 : 1; i < servers_.size(); ++i) {
      std::error_code ignored;
      for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(servers_[i]) + "/task", ignored)) {
        std::ifstream in(task.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto name_end = stat.rfind(')');
        if (name_end == std::string::npos) continue;
        // After the name: the state is the 3rd field; the policy is the 41st.
        std::istringstream fields(stat.substr(name_end + 1));
        std::string field;
        int number = 2;
        while (number < 41 && fields >> field) ++number;
        if (number == 41 && (field == "1" || field == "2")) return true;  // SCHED_FIFO, SCHED_RR
      }
    }
    return false;
  }
  // The stretches recorded since the warm-up.
  std::vector<Stretch> Measured() const { return Stretches(Recording(), measure_from_); }
  void StopRecording() {
    End(recorder_);
    End(silence_);
  }

  template <class Condition>
  static bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  // The folder of PipeWire's ALSA plugin, taken from the package once for the build (into a
  // folder of its own, renamed into place whole, so that runs side by side never see half of
  // it); empty when it cannot be had.
  static std::string PipeWireAlsaPlugin() {
    namespace fs = std::filesystem;
    const fs::path root = KELVORAN_PIPEWIRE_ALSA_DIR;
    const fs::path lib = root / "lib";
    if (!fs::exists(lib / "libasound_module_pcm_pipewire.so")) {
      const fs::path work = root.string() + ".part-" + std::to_string(getpid());
      std::error_code ignored;
      fs::remove_all(work, ignored);
      fs::create_directories(work);
      const std::string script =
          "cd '" + work.string() + "' && apt-get download pipewire-alsa >/dev/null 2>&1 && "
          "dpkg-deb -x pipewire-alsa_*.deb x && mkdir -p '" + root.string() + "' && "
          "mv x/usr/lib/$(gcc -print-multiarch)/alsa-lib '" + work.string() + "/lib' && "
          "mv -T '" + work.string() + "/lib' '" + lib.string() + "'";
      const int status = std::system(script.c_str());
      fs::remove_all(work, ignored);
      if (status != 0 && !fs::exists(lib / "libasound_module_pcm_pipewire.so")) return {};
    }
    return lib.string();
  }
  pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& out = "/dev/null") const {
    const Env env = Environment();
    const pid_t pid = fork();
    if (pid == 0) {
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, STDOUT_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }
  // The session bus, PipeWire, its session manager and its PulseAudio service, and a null sink
  // that plays in real time, made the default. The failed step, if one fails, is in why_.
  bool StartPipeWire() {
    auto failed = [&](const char* step) {
      why_ = step;
      return false;
    };
    constexpr std::chrono::milliseconds kStep(20000);
    servers_.push_back(Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + Bus()}));
    if (!WaitUntil([&] { return std::filesystem::exists(dir_ / "bus"); }, kStep)) return failed("no session bus");
    servers_.push_back(Spawn({"pipewire"}, dir_ / "server.log"));
    servers_.push_back(Spawn({"wireplumber"}));
    servers_.push_back(Spawn({"pipewire-pulse"}));
    if (!WaitUntil([&] { return std::filesystem::exists(Socket()) && Run({"pactl", "info"}) == 0; }, kStep))
      return failed("no PulseAudio service");
    if (!WaitUntil([&] {
          return Run({"pw-cli", "create-node", "adapter",
                      "{ factory.name=support.null-audio-sink node.name=cap media.class=Audio/Sink "
                      "object.linger=true audio.position=[MONO] audio.rate=48000 }"}) == 0;
        }, kStep))
      return failed("no null sink");
    if (!WaitUntil([&] {
          return Run({"pw-metadata", "0", "default.audio.sink", "{ \"name\": \"cap\" }"}) == 0 &&
                 Run({"pactl", "get-default-sink"}, dir_ / "default-sink") == 0 && [&] {
                   std::ifstream in(dir_ / "default-sink");
                   std::string name;
                   return in >> name && name == "cap";
                 }();
        }, kStep))
      return failed("the null sink not the default");
    return true;
  }
  std::filesystem::path Socket() const { return kind_ == Kind::PulseAudio ? dir_ / "native" : dir_ / "pulse" / "native"; }
  std::string Bus() const { return "unix:path=" + (dir_ / "bus").string(); }
  int Run(const std::vector<std::string>& args, const std::filesystem::path& out = "/dev/null") const {
    const pid_t pid = Spawn(args, out);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static void End(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGCONT);  // a frozen server hears the SIGTERM too
    kill(pid, SIGTERM);
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::milliseconds(3000))) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    pid = -1;
  }

  static inline int counter_ = 0;
  std::filesystem::path dir_;
  Kind kind_;
  std::vector<pid_t> servers_;  // in the order started
  pid_t recorder_ = -1, silence_ = -1;
  bool ready_ = false;
  std::string why_;
  std::size_t measure_from_ = 0;
};

}  // namespace kelvoran::support
