// What the server counts for its administrator, and its text in the
// Prometheus exposition format (served at /metrics on --metrics-listen):
//
//   qx_web_sessions_open             gauge: sessions open now
//   qx_web_sessions_max              gauge: the session limit (--max-sessions)
//   qx_web_sessions_started_total    counter: sessions whose QXMAIN was started
//   qx_web_sessions_refused_total    counter: sessions refused, the server being full
//   qx_web_sessions_failed_total     counter: sessions that could not be made (no room
//                                    for a folder, no process)
//   qx_web_sent_bytes_total          counter: terminal bytes sent to the pages
//   qx_web_key_echo_seconds          histogram: from a typed key's frame read to the
//                                    first terminal bytes sent back after it (the
//                                    page's answers to QX's questions are not counted)
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace qx::web {

// The upper bounds of the key echo histogram's buckets, in seconds.
inline constexpr std::array<double, 11> kKeyEchoBucketsSeconds = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05,
                                                                  0.1,   0.2,   0.5,   1.0,  2.5};

struct ServerMetrics {
  std::uint64_t sessionsStarted = 0;
  std::uint64_t sessionsRefused = 0;
  std::uint64_t sessionsFailed = 0;
  std::uint64_t sentBytes = 0;
  // Echoes no longer than each bound (not cumulative); the last counts the rest.
  std::array<std::uint64_t, kKeyEchoBucketsSeconds.size() + 1> keyEchoCounts{};
  double keyEchoSecondsSum = 0;

  void CountKeyEcho(std::chrono::steady_clock::duration echo);
};

// The exposition text, with the gauges given.
std::string MetricsText(const ServerMetrics& metrics, int sessionsOpen, int sessionsMax);

}  // namespace qx::web
