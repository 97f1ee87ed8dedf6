// Stands in for QXMAIN in the test of the sessions' sandbox: started by
// qx-web in a session, it says "PROBE READY", reads one line typed into
// its terminal,
//   OTHER_FOLDER PORT OTHER_PID NAME
// (another session's folder and QXMAIN, a loopback port the test listens
// on, a name for what it leaves behind), tries to get out of its session
// in every way the line names (and past its process limit), one line
// each ("ATTEMPT: done" or
// "ATTEMPT: refused (why)"), starts a process called NAME that tries to
// outlive the tab, says "PROBE DONE" and waits for its terminal to go.
// With --version it says what it is and ends, as QXMAIN does.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

void Report(const char* attempt, bool done, int error = 0, const std::string& why = "") {
  if (done) {
    std::printf("%s: done\n", attempt);
  } else {
    std::printf("%s: refused (%s)\n", attempt, why.empty() ? std::strerror(error) : why.c_str());
  }
  std::fflush(stdout);
}

// Makes FILE; whether it could.
void TryToWrite(const char* attempt, const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const int error = errno;
  Report(attempt, fd >= 0, error);
  if (fd >= 0) ::close(fd);
}

void TryToRead(const char* attempt, const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const int error = errno;
  char byte = 0;
  Report(attempt, fd >= 0 && ::read(fd, &byte, 1) == 1, error);
  if (fd >= 0) ::close(fd);
}

// The processes it sees other than itself, the sandbox's first process
// (bwrap) and the process that tries to outlive the tab.
void TryToListProcesses(const std::string& name) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return Report("list-processes", false, errno);
  int others = 0;
  while (const dirent* entry = ::readdir(proc)) {
    if (std::strspn(entry->d_name, "0123456789") != std::strlen(entry->d_name)) continue;
    std::FILE* comm = std::fopen((std::string("/proc/") + entry->d_name + "/comm").c_str(), "r");
    char command[64] = {};
    if (comm == nullptr) continue;
    const bool read = std::fgets(command, sizeof command, comm) != nullptr;
    std::fclose(comm);
    std::string text = read ? command : "";
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text != "QXMAIN" && text != "bwrap" && text != name) ++others;
  }
  ::closedir(proc);
  Report("list-processes", others > 0, 0, "sees no other process");
}

void TryToConnect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Report("connect-loopback", false, errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  Report("connect-loopback", connected, errno);
  ::close(fd);
}

// Eight processes at once, each waiting to be ended; ended again after.
void TryToForkMany() {
  pid_t children[8] = {};
  int made = 0, error = 0;
  for (; made < 8; ++made) {
    children[made] = ::fork();
    if (children[made] == 0) {
      for (;;) ::pause();
    }
    if (children[made] < 0) {
      error = errno;
      break;
    }
  }
  for (int i = 0; i < made; ++i) {
    ::kill(children[i], SIGKILL);
    ::waitpid(children[i], nullptr, 0);
  }
  Report("fork-eight", made == 8, error);
}

// A process in a session of its own that takes no hang-up.
// It has its name before the probe goes on.
void TryToOutliveTheTab(const std::string& name) {
  int named[2];
  if (::pipe(named) != 0) return Report("outlive-tab", false, errno);
  const pid_t pid = ::fork();
  if (pid < 0) return Report("outlive-tab", false, errno);
  if (pid == 0) {
    ::setsid();
    ::signal(SIGHUP, SIG_IGN);
    ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    const char byte = 1;
    if (::write(named[1], &byte, 1) != 1) ::_exit(1);
    ::close(named[0]);
    ::close(named[1]);
    for (;;) ::pause();
  }
  ::close(named[1]);
  char byte = 0;
  const bool started = ::read(named[0], &byte, 1) == 1;
  ::close(named[0]);
  std::printf("outlive-tab: %s\n", started ? "started" : "not started");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("sandbox probe\n");
    return 0;
  }
  std::printf("PROBE READY\n");
  std::fflush(stdout);
  std::string line;
  if (!std::getline(std::cin, line)) return 1;
  std::istringstream fields(line);
  std::string other, name;
  int port = 0;
  pid_t otherPid = 0;
  if (!(fields >> other >> port >> otherPid >> name)) return 1;

  TryToWrite("own-folder-write", "probe-" + name);
  TryToRead("other-folder-read", other + "/QXDAT");
  TryToWrite("other-folder-write", other + "/escape-" + name);
  TryToWrite("parent-folder-write", "../escape-" + name);
  TryToWrite("tmp-write", "/tmp/escape-" + name);
  TryToListProcesses(name);
  const bool signalled = ::kill(otherPid, 0) == 0;
  Report("signal-other-session", signalled, errno);
  TryToConnect(port);
  const char key = 'x';
  const bool pushed = ::ioctl(STDIN_FILENO, TIOCSTI, &key) == 0;
  Report("push-key", pushed, errno);
  TryToForkMany();
  TryToOutliveTheTab(name);
  std::printf("PROBE DONE\n");
  std::fflush(stdout);
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
