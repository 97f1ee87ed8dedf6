#include "web/server/session_sandbox.h"

#include <elf.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "web/server/qxmain_process.h"

namespace qx::web {

namespace fs = std::filesystem;

namespace {

// Where ncurses looks for a terminal type's entry, in its order (after
// $TERMINFO and ~/.terminfo, which a session does not have).
constexpr const char* kTerminalDatabases[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
// The locale of LANG=C.UTF-8, as glibc keeps it.
constexpr char kUtf8Locale[] = "/usr/lib/locale/C.utf8";
// The dynamic loader's cache: with it a library is found where it was
// found outside.
constexpr char kLoaderCache[] = "/etc/ld.so.cache";

// Runs IN_CHILD in a child whose standard output is read back; its exit
// status and all it wrote. Standard input and error are /dev/null.
std::pair<int, std::string> ChildOutput(const std::function<void()>& inChild) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw SandboxError(std::string("no pipe for a child: ") + std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw SandboxError(std::string("no child process: ") + std::strerror(errno));
  }
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    inChild();
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output};
}

// The program interpreter (the dynamic loader) an ELF program names;
// empty for a program linked statically.
std::string ProgramInterpreter(const fs::path& program) {
  std::ifstream in(program, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) {
    throw SandboxError(program.string() + " is not a program of this machine");
  }
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr entry{};
    in.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof entry));
    if (!in.read(reinterpret_cast<char*>(&entry), sizeof entry)) break;
    if (entry.p_type != PT_INTERP || entry.p_filesz == 0 || entry.p_filesz > 4096) continue;
    std::string interpreter(entry.p_filesz, '\0');
    in.seekg(static_cast<std::streamoff>(entry.p_offset));
    if (!in.read(interpreter.data(), static_cast<std::streamsize>(interpreter.size()))) break;
    interpreter.resize(std::strlen(interpreter.c_str()));
    return interpreter;
  }
  return "";
}

// The files OBJECT loads, as its dynamic loader lists them (the loader
// itself among them): "name => /path (address)" or "/path (address)".
std::vector<std::string> LoadedBy(const std::string& loader, const fs::path& object) {
  const std::string objectPath = object.string();
  const auto [status, listing] = ChildOutput([&] {
    char* const argv[] = {const_cast<char*>(loader.c_str()), const_cast<char*>("--list"),
                          const_cast<char*>(objectPath.c_str()), nullptr};
    char* const envp[] = {nullptr};
    ::execve(loader.c_str(), argv, envp);
  });
  std::vector<std::string> files;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    line.erase(0, start);
    const std::size_t arrow = line.find(" => ");
    std::string path = arrow == std::string::npos ? line : line.substr(arrow + 4);
    if (path.rfind("not found", 0) == 0) {
      throw SandboxError(object.string() + " needs " + line.substr(0, arrow) +
                         ", which the dynamic loader does not find");
    }
    path = path.substr(0, path.find(" ("));
    if (!path.empty() && path.front() == '/') files.push_back(path);
  }
  if (status != 0 || files.empty()) {
    throw SandboxError("the dynamic loader " + loader + " could not list the libraries of " + object.string());
  }
  return files;
}

}  // namespace

std::vector<std::string> SanitizerSettings() {
  std::vector<std::string> settings;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) settings.push_back(std::string(name) + "=" + value);
  }
  return settings;
}

SessionSandbox SessionSandbox::For(const std::vector<fs::path>& programs) {
  if (::access(kBubblewrap, X_OK) != 0) {
    throw SandboxError(std::string("bubblewrap, which walls each session in, is not installed here (") + kBubblewrap +
                       ": " + std::strerror(errno) + "; Debian's package bubblewrap)");
  }
  if (::access(kPrlimit, X_OK) != 0) {
    throw SandboxError(std::string("prlimit, which sets each sandbox's process limit, is not installed here (") +
                       kPrlimit + ": " + std::strerror(errno) + "; Debian's package util-linux)");
  }
  SessionSandbox sandbox;
  std::vector<std::string> files;
  auto add = [&files](const std::string& file) {
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  };
  for (const fs::path& program : programs) {
    add(program.string());
    const std::string interpreter = ProgramInterpreter(program);
    if (interpreter.empty()) continue;
    for (const std::string& file : LoadedBy(interpreter, program)) add(file);
  }
  // prlimit itself is bound alone (its folder holds every program), its
  // libraries with the others; it has a loader of its own to list them
  // also where the programs are linked statically and name none.
  if (const std::string prlimitLoader = ProgramInterpreter(kPrlimit); !prlimitLoader.empty()) {
    for (const std::string& file : LoadedBy(prlimitLoader, kPrlimit)) add(file);
  }
  for (const char* database : kTerminalDatabases) {
    const fs::path entry = fs::path(database) / std::string(1, kTerminalType[0]) / kTerminalType;
    if (::access(entry.c_str(), R_OK) == 0) {
      add(entry.string());
      break;
    }
  }
  // Bound folder by folder: every bind is a mount, and the kernel makes
  // the mounts of all sandboxes one at a time, so a class starting
  // together would wait for one mount a file (some thirty a session);
  // the folders of these files (the program's, the libraries', the
  // terminal entries') are few, and hold nothing but such files.
  std::vector<std::string> folders;
  for (const std::string& file : files) {
    if (file == kPrlimit) continue;
    const std::string folder = fs::path(file).parent_path().string();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  std::sort(folders.begin(), folders.end());
  std::vector<std::string> outermost;
  for (const std::string& folder : folders) {
    if (outermost.empty() || folder.rfind(outermost.back() + "/", 0) != 0) outermost.push_back(folder);
  }
  sandbox.readOnly_ = outermost;
  sandbox.qxmain_ = programs.front().string();
  return sandbox;
}

std::vector<std::string> SessionSandbox::Command(const fs::path& folder, const std::vector<std::string>& command,
                                                 int infoFd, long processes, int blockFd) const {
  // Namespaces of its own for everything but the cgroups; the
  // pseudo-terminal stays its controlling terminal (no --new-session).
  std::vector<std::string> line = {kBubblewrap,     "--unshare-user", "--unshare-ipc", "--unshare-pid",
                                   "--unshare-net", "--unshare-uts",  "--die-with-parent"};
  if (infoFd >= 0) line.insert(line.end(), {"--info-fd", std::to_string(infoFd)});
  if (blockFd >= 0) line.insert(line.end(), {"--block-fd", std::to_string(blockFd)});
  line.insert(line.end(), {"--ro-bind-try", kLoaderCache, kLoaderCache});
  for (const std::string& view : readOnly_) line.insert(line.end(), {"--ro-bind", view, view});
  line.insert(line.end(), {"--ro-bind", kPrlimit, kPrlimit});
  line.insert(line.end(), {"--ro-bind-try", kUtf8Locale, kUtf8Locale, "--dev-bind", "/dev/null", "/dev/null"});
#if defined(__SANITIZE_ADDRESS__)
  // A sanitized QXMAIN of a test build reads its own memory maps at start.
  line.insert(line.end(), {"--proc", "/proc"});
#endif
  if (folder.empty()) {
    line.insert(line.end(), {"--chdir", "/"});
  } else {
    line.insert(line.end(), {"--bind", folder.string(), folder.string(), "--chdir", folder.string()});
  }
  // The root that holds the mount points is made read-only last: the
  // folder bound into it stays writable.
  line.insert(line.end(), {"--remount-ro", "/", "--"});
  if (processes > 0) {
    const std::string bound = std::to_string(processes);
    line.insert(line.end(), {kPrlimit, "--nproc=" + bound + ":" + bound, "--"});
  }
  line.insert(line.end(), command.begin(), command.end());
  return line;
}

void SessionSandbox::Try() const {
  std::vector<std::string> arguments = Command("", {qxmain_, "--version"}, -1, kProcessesInASandbox);
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", std::string("LANG=") + kLocaleName};
  for (std::string& setting : SanitizerSettings()) environment.push_back(std::move(setting));
  std::vector<char*> argv, envp;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // bwrap's own words come on its standard error: read back as output.
  const auto [status, said] = ChildOutput([&] {
    ::dup2(STDOUT_FILENO, STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close_range(3, ~0U, 0);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &PushedKeysFilter());
    ::execve(kBubblewrap, argv.data(), envp.data());
  });
  if (status == 0) return;
  std::string words = said.substr(0, said.find('\n'));
  if (words.empty()) words = "bwrap ended with status " + std::to_string(status);
  std::string meaning;
  if (words.find("namespace") != std::string::npos || words.find("uid map") != std::string::npos) {
    meaning = ": the kernel refuses the namespaces it needs to a user (unprivileged user namespaces: the sysctl "
              "user.max_user_namespaces, or a service's RestrictNamespaces=)";
  }
  throw SandboxError("each session's sandbox cannot be made here (" + words + ")" + meaning);
}

const sock_fprog& PushedKeysFilter() {
#if defined(__x86_64__)
  constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "the seccomp filter of the sessions knows no other architecture"
#endif
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the request is read as the low half of its argument");
  constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
  static sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, kRefuse),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
      // The x32 calls share the architecture: their numbers have this bit.
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, kRefuse),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      // The request is an unsigned int: the kernel reads the low half only.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + sizeof(std::uint64_t)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCLINUX, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, kRefuse),
  };
  static const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  return filter;
}

}  // namespace qx::web
