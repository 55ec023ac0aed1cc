// The analysis of a recorded sound, one for every sound test: the recording (48 kHz, mono,
// signed 16-bit samples) cut into stretches of sound, each with its length and its pitch. The
// terminal's sound tests call it in-process; the page's run it through the recorded_stretches
// tool on their recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kelvoran::support {

inline constexpr int kRecordingRate = 48000;

// A stretch of sound in a recording: samples, with gaps of a few samples bridged.
struct Stretch {
  std::size_t begin, frames;
  double hz;
  double Ms() const { return frames * 1000.0 / kRecordingRate; }
};

// A tone that starts from silence starts its square wave afresh, so where a server has joined two
// tones (a sink rewinds the silence it rendered ahead when a stream starts, and its monitor then
// never delivers that silence) the join shows as a half-wave cut short: a stretch is split there.
inline std::vector<Stretch> Stretches(const std::vector<std::int16_t>& s, std::size_t from = 0) {
  constexpr int kQuiet = 256;
  constexpr std::size_t kBridge = 4;     // a square wave never rests; silence longer than this is a gap
  constexpr std::size_t kShortRun = 20;  // a half-wave of the beep is 30 samples
  std::vector<Stretch> out;
  // The pitch from the crossings between the first and the last, each counted from one side's
  // loud samples to the other's: a band-limited square wave (a browser's) has quiet samples near
  // its edges now and then, which must not hide a crossing; and its ringing at the first edge
  // after silence swings across for a sample or two, which is no half-wave: a side counts once
  // it holds for kHold loud samples.
  constexpr std::size_t kHold = 3;
  auto add = [&](std::size_t begin, std::size_t end) {  // [begin, end)
    std::size_t crossings = 0, first = 0, last = 0, run = 0, run_from = 0;
    int side = 0, candidate = 0;
    for (std::size_t k = begin; k < end; ++k) {
      const int now = s[k] > kQuiet ? 1 : s[k] < -kQuiet ? -1 : 0;
      if (now == 0) continue;
      if (now != candidate) {
        candidate = now;
        run = 0;
        run_from = k;
      }
      if (++run != kHold || candidate == side) continue;
      if (side != 0) {
        if (crossings++ == 0) first = run_from;
        last = run_from;
      }
      side = candidate;
    }
    const double hz = crossings > 1 ? (crossings - 1) / 2.0 / (static_cast<double>(last - first) / kRecordingRate) : 0;
    out.push_back({begin, end - begin, hz});
  };
  std::size_t i = from;
  while (i < s.size()) {
    while (i < s.size() && std::abs(s[i]) <= kQuiet) ++i;
    if (i == s.size()) break;
    const std::size_t begin = i;
    std::size_t end = i;
    for (std::size_t quiet = 0; i < s.size() && quiet <= kBridge; ++i) {
      if (std::abs(s[i]) <= kQuiet) {
        ++quiet;
      } else {
        quiet = 0;
        end = i;
      }
    }
    // Same-sign runs inside the stretch; a short one between two full ones is a join.
    std::vector<std::pair<std::size_t, std::size_t>> runs;  // start, length
    for (std::size_t k = begin; k <= end; ++k) {
      if (runs.empty() || (s[k] > 0) != (s[runs.back().first] > 0)) runs.push_back({k, 0});
      ++runs.back().second;
    }
    std::size_t part = begin;
    for (std::size_t r = 1; r + 1 < runs.size(); ++r) {
      if (runs[r].second < kShortRun && runs[r - 1].second >= kShortRun && runs[r + 1].second >= kShortRun) {
        add(part, runs[r + 1].first);
        part = runs[r + 1].first;
      }
    }
    add(part, end + 1);
    i = end + 1;
  }
  return out;
}

}  // namespace kelvoran::support
