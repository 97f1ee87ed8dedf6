// Preloaded into qx-web by a test: on SIGUSR1 it takes every descriptor
// the server could still open but two, as a process whose descriptors run
// short for a while; on SIGUSR2 it gives them back.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kMostHeld = 65536;
int held[kMostHeld];
int heldCount = 0;

void Take(int) {
  while (heldCount < kMostHeld) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    held[heldCount++] = fd;
  }
  for (int left = 0; left < 2 && heldCount > 0; ++left) ::close(held[--heldCount]);
}

void GiveBack(int) {
  while (heldCount > 0) ::close(held[--heldCount]);
}

__attribute__((constructor)) void Install() {
  struct sigaction action {};
  action.sa_flags = SA_RESTART;
  action.sa_handler = Take;
  ::sigaction(SIGUSR1, &action, nullptr);
  action.sa_handler = GiveBack;
  ::sigaction(SIGUSR2, &action, nullptr);
}

}  // namespace
