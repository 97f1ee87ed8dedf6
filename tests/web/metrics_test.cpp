// The server's metrics as Prometheus reads them: the gauges and counters
// by name, and the key echo histogram's cumulative buckets, each echo
// counted in the first bucket whose bound it does not exceed.
#include <gtest/gtest.h>

#include <string>

#include "web/server/server_metrics.h"

namespace qx::web {
namespace {

using namespace std::chrono_literals;

TEST(ServerMetrics, CountersGaugesAndCumulativeEchoBuckets) {
  ServerMetrics metrics;
  metrics.sessionsStarted = 7;
  metrics.sessionsRefused = 2;
  metrics.sessionsFailed = 1;
  metrics.sentBytes = 123456;
  for (const auto echo : {500us, 1000us, 3000us, 3000000us}) metrics.CountKeyEcho(echo);
  const std::string text = MetricsText(metrics, 3, 40);
  for (const char* line : {
           "# TYPE qx_web_sessions_open gauge\nqx_web_sessions_open 3\n",
           "# HELP qx_web_sessions_max The session limit: sessions that may be open at once (--max-sessions).\n"
           "# TYPE qx_web_sessions_max gauge\nqx_web_sessions_max 40\n",
           "# TYPE qx_web_sessions_started_total counter\nqx_web_sessions_started_total 7\n",
           "\nqx_web_sessions_refused_total 2\n",
           "\nqx_web_sessions_failed_total 1\n",
           "\nqx_web_sent_bytes_total 123456\n",
           "# TYPE qx_web_key_echo_seconds histogram\n"
           "qx_web_key_echo_seconds_bucket{le=\"0.001\"} 2\n"
           "qx_web_key_echo_seconds_bucket{le=\"0.002\"} 2\n"
           "qx_web_key_echo_seconds_bucket{le=\"0.005\"} 3\n"
           "qx_web_key_echo_seconds_bucket{le=\"0.01\"} 3\n",
           "qx_web_key_echo_seconds_bucket{le=\"2.5\"} 3\n"
           "qx_web_key_echo_seconds_bucket{le=\"+Inf\"} 4\n"
           "qx_web_key_echo_seconds_sum 3.0045\n"
           "qx_web_key_echo_seconds_count 4\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing:\n" << line << "\nin:\n" << text;
  }
}

}  // namespace
}  // namespace qx::web
