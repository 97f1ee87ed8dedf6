// Preloaded into qx-web by a test: the server's first answer to a
// WebSocket handshake ("HTTP/1.1 101 ...") waits 300 ms and then finds the
// socket full (EAGAIN), as a loaded server's socket may be for a moment.
// Meanwhile QXMAIN, if it is running already, writes its first bytes, and
// the server sees its terminal readable before its socket writable again:
// the order of a busy server, made certain.
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kHandshakeAnswer[] = "HTTP/1.1 101";
std::atomic<bool> delayed{false};

bool DelayOnce(const void* bytes, std::size_t size) {
  if (size < sizeof kHandshakeAnswer - 1 || std::memcmp(bytes, kHandshakeAnswer, sizeof kHandshakeAnswer - 1) != 0) {
    return false;
  }
  if (delayed.exchange(true)) return false;
  ::usleep(300 * 1000);
  errno = EAGAIN;
  return true;
}

}  // namespace

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags) {
  using Real = ssize_t (*)(int, const msghdr*, int);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "sendmsg"));
  if (message->msg_iovlen > 0 && DelayOnce(message->msg_iov[0].iov_base, message->msg_iov[0].iov_len)) return -1;
  return real(fd, message, flags);
}

extern "C" ssize_t send(int fd, const void* bytes, std::size_t size, int flags) {
  using Real = ssize_t (*)(int, const void*, std::size_t, int);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "send"));
  if (DelayOnce(bytes, size)) return -1;
  return real(fd, bytes, size, flags);
}
