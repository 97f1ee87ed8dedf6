/*
 * Waits once in poll for input or a session event, reads at most one buffer and feeds it to the
 * decoder.
 */
#include "platform/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace qx {

int MsUntil(std::optional<KeyDecoder::Clock::time_point> deadline) {
  if (!deadline) return -1;
  // Rounded up: 0.3 ms left gives 1, not a 0 that would make poll return before the deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - KeyDecoder::Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool ReadInput(TerminalSession& session, KeyDecoder& decoder, int timeoutMs, bool wakeOnEvents) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {session.WakeFd(), POLLIN, 0}};
  // The wake pipe is not drained here; until TakeResumed or TakeWindowChanged empties it, waits
  // that include it return at once.
  const int ready = ::poll(fds, wakeOnEvents ? 2 : 1, timeoutMs);
  bool open = ready >= 0 || errno == EINTR;
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
      const KeyDecoder::Clock::time_point now = KeyDecoder::Clock::now();
      for (ssize_t i = 0; i < got; ++i) decoder.Feed(static_cast<std::uint8_t>(buffer[i]), now);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      open = false;
    }
  }
  // Runs after the feed, so bytes just read can still continue an Esc sequence.
  decoder.Expire(KeyDecoder::Clock::now());
  return open;
}

}  // namespace qx
