/*
 * Sorts key echo times into histogram buckets as they come in, and renders all the counters as one
 * Prometheus text on request. CountKeyEcho raises a single bucket, and MetricsText adds the
 * buckets up only while writing. Nothing here takes a lock, so callers must keep counting and
 * rendering from overlapping on different threads.
 */
#include "web/server/server_metrics.h"

#include <cstdio>

namespace qx::web {

void ServerMetrics::CountKeyEcho(std::chrono::steady_clock::duration echo) {
  const double seconds = std::chrono::duration<double>(echo).count();
  // A time equal to a bound stays in that bound's bucket, as "le" demands: 0.002 s stops at index
  // 1, 0.003 s at index 2 (0.005), and 3 s passes every bound into the extra last slot.
  std::size_t bucket = 0;
  while (bucket < kKeyEchoBucketsSeconds.size() && seconds > kKeyEchoBucketsSeconds[bucket]) ++bucket;
  ++keyEchoCounts[bucket];
  keyEchoSecondsSum += seconds;
}

namespace {

void Metric(std::string& text, const char* name, const char* type, const char* help, std::uint64_t value) {
  text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " +
          std::to_string(value) + "\n";
}

std::string Number(double value) {
  char text[32];
  // Nine significant digits keep the bounds short as labels (0.001, 1, 2.5); the sum is rounded to
  // them too.
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

std::string MetricsText(const ServerMetrics& metrics, int sessionsOpen, int sessionsMax) {
  std::string text;
  Metric(text, "qx_web_sessions_open", "gauge", "Sessions open now.", static_cast<std::uint64_t>(sessionsOpen));
  Metric(text, "qx_web_sessions_max", "gauge", "The session limit: sessions that may be open at once (--max-sessions).",
         static_cast<std::uint64_t>(sessionsMax));
  Metric(text, "qx_web_sessions_started_total", "counter", "Sessions whose QXMAIN was started.",
         metrics.sessionsStarted);
  Metric(text, "qx_web_sessions_refused_total", "counter", "Sessions refused because the server was full.",
         metrics.sessionsRefused);
  Metric(text, "qx_web_sessions_failed_total", "counter", "Sessions that could not be made.", metrics.sessionsFailed);
  Metric(text, "qx_web_sent_bytes_total", "counter", "Terminal bytes sent to the pages.", metrics.sentBytes);
  text +=
      "# HELP qx_web_key_echo_seconds From a typed key's frame read to the first terminal bytes sent back after "
      "it (the page's answers to QX's questions are no keys).\n"
      "# TYPE qx_web_key_echo_seconds histogram\n";
  std::uint64_t cumulative = 0;
  for (std::size_t bucket = 0; bucket < metrics.keyEchoCounts.size(); ++bucket) {
    // Each exposed bucket includes the smaller ones: counts of 2, 0, 1 are written as 2, 2, 3.
    cumulative += metrics.keyEchoCounts[bucket];
    const std::string bound =
        bucket < kKeyEchoBucketsSeconds.size() ? Number(kKeyEchoBucketsSeconds[bucket]) : std::string("+Inf");
    text += "qx_web_key_echo_seconds_bucket{le=\"" + bound + "\"} " + std::to_string(cumulative) + "\n";
  }
  text += "qx_web_key_echo_seconds_sum " + Number(metrics.keyEchoSecondsSum) + "\n";
  // The running total now covers the last slot too, so the count equals the +Inf bucket, as the
  // format requires.
  text += "qx_web_key_echo_seconds_count " + std::to_string(cumulative) + "\n";
  return text;
}

}  // namespace qx::web
