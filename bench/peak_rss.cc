// peak-rss: runs a command and reports its peak resident set size and its peak footprint (private
// dirty memory + swap, what a phone's per-process memory limit counts).
//
// The private dirty memory is read as smaps' "Anonymous": the pages the process itself wrote
// (heap, stacks, anonymous mappings, copied-on-write pages of mapped files). Its "Private_Dirty"
// also counts file pages that are dirty only in the page cache (a library linked a moment ago and
// not yet written back), which are no memory of the process.
//
// The peak RSS is the kernel's own high-water mark. The footprint has none, so the command runs
// traced: a seccomp filter stops it at every call that can shrink its private memory (munmap,
// mremap, madvise, brk, mmap over an existing range, thread and process exit), and
// /proc/PID/smaps_rollup is read at each stop. Between such calls private memory only grows, so the
// largest reading is the exact peak.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cli/command_line.h"

namespace {

constexpr const char* kDescription =
    "Runs COMMAND [ARGS...] (everything after the options) and prints on stderr when it ends:\n"
    "  peak-rss-kib N         the peak resident set size\n"
    "  peak-footprint-kib N   the peak of private dirty memory + swap (when it can be traced)\n"
    "Usage: peak-rss [--breakdown] COMMAND [ARGS...]";

// The calls after which a process may hold less private memory than before.
void installShrinkTrap() {
  const unsigned kTrace = SECCOMP_RET_TRACE, kAllow = SECCOMP_RET_ALLOW;
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, kAllow),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (int nr : {SYS_munmap, SYS_mremap, SYS_madvise, SYS_brk, SYS_exit, SYS_exit_group}) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, kTrace));
  }
  // mmap replaces what lies under it only with MAP_FIXED.
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, 0, 3));
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[3])));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, MAP_FIXED, 0, 1));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, kTrace));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, kAllow));
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    std::perror("peak-rss: seccomp");
    _exit(127);
  }
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value in KiB of the field `name` ("Anonymous:") in smaps-style text, from `from` on.
long field(const std::string& text, const char* name, std::size_t from = 0) {
  std::size_t at = text.find(name, from);
  return at == std::string::npos ? 0
                                 : std::strtol(text.c_str() + at + std::strlen(name), nullptr, 10);
}

struct Mapping {
  long rss = 0, privateDirty = 0;
};

// Sums /proc/PID/smaps by mapped file (anonymous mappings by kind) and prints the largest first.
void printBreakdown(const std::string& smaps) {
  std::map<std::string, Mapping> byName;
  std::istringstream lines(smaps);
  std::string line;
  Mapping* current = nullptr;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // A mapping's header: "start-end perms offset dev inode [name]"; its fields have no '-'
    // in the first word but end it with ':'.
    std::size_t space = line.find(' ');
    if (space != std::string::npos && line[space - 1] != ':') {
      std::istringstream header(line);
      std::string range, perms, offset, device, inode, name;
      header >> range >> perms >> offset >> device >> inode;
      std::getline(header >> std::ws, name);
      if (name.empty()) name = "[anonymous]";
      if (name.rfind("[stack", 0) == 0) name = "[stack]";
      current = &byName[name];
      continue;
    }
    if (!current) continue;
    if (line.rfind("Rss:", 0) == 0) current->rss += field(line, "Rss:");
    if (line.rfind("Anonymous:", 0) == 0) current->privateDirty += field(line, "Anonymous:");
  }
  std::vector<std::pair<std::string, Mapping>> rows(byName.begin(), byName.end());
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.second.rss > b.second.rss; });
  std::fprintf(stderr, "%10s %10s  %s\n", "rss-kib", "dirty-kib", "mapping");
  long rss = 0, dirty = 0;
  for (const auto& [name, mapping] : rows) {
    rss += mapping.rss;
    dirty += mapping.privateDirty;
    if (mapping.rss == 0) continue;
    std::fprintf(stderr, "%10ld %10ld  %s\n", mapping.rss, mapping.privateDirty, name.c_str());
  }
  std::fprintf(stderr, "%10ld %10ld  total\n", rss, dirty);
}

}  // namespace

int main(int argc, char** argv) {
  bool breakdown = false;
  CLI::App app{kDescription, "peak-rss"};
  platform::cli::configure(app,
                           "Exit status: COMMAND's, 2 bad usage, 127 when COMMAND cannot be run.");
  app.add_flag("--breakdown", breakdown,
               "also a table of the mappings at the footprint peak: resident and private dirty "
               "KiB per file (anonymous memory, heap and stacks by their kind)");
  app.prefix_command();  // the first argument that is no option starts the command
  if (auto status = platform::cli::parse(app, argc, argv)) return *status;
  std::vector<std::string> command = app.remaining();
  if (command.empty()) return platform::cli::usageError(app, "COMMAND is needed");
  // Options end at the command; an option before it that peak-rss does not know is an error.
  if (command.front().size() > 1 && command.front()[0] == '-')
    return platform::cli::usageError(app, "unknown option " + command.front());
  std::vector<char*> commandArgv;
  for (auto& arg : command) commandArgv.push_back(arg.data());
  commandArgv.push_back(nullptr);

  pid_t child = fork();
  if (child < 0) {
    std::perror("peak-rss: fork");
    return 1;
  }
  if (child == 0) {
    // Where tracing is not allowed the command runs untraced: its peak RSS is still known.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0) {
      raise(SIGSTOP);  // lets the parent set the trace options first
      installShrinkTrap();
    } else {
      std::perror("peak-rss: cannot trace the command, so its footprint stays unknown");
    }
    execvp(commandArgv[0], commandArgv.data());
    std::perror("peak-rss: exec");
    _exit(127);
  }

  const std::string rollupPath = "/proc/" + std::to_string(child) + "/smaps_rollup";
  const std::string smapsPath = "/proc/" + std::to_string(child) + "/smaps";
  long peakFootprint = 0;
  std::string peakSmaps;
  bool traced = false, execed = false;
  int status = 0;
  rusage usage{};
  int exitCode = 1;
  for (;;) {
    rusage threadUsage{};
    pid_t pid = wait4(-1, &status, __WALL, &threadUsage);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (pid == child) {
        usage = threadUsage;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    if (!traced) {  // the child's own SIGSTOP: it is traced from here on
      traced = true;
      ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
      ptrace(PTRACE_CONT, pid, nullptr, nullptr);
      continue;
    }
    int event = status >> 16;
    int signal = 0;
    if (event == PTRACE_EVENT_EXEC) {
      execed = true;
    } else if (event == PTRACE_EVENT_SECCOMP) {
      if (execed) {
        std::string rollup = readFile(rollupPath);
        long footprint = field(rollup, "Anonymous:") + field(rollup, "Swap:");
        if (footprint > peakFootprint) {
          peakFootprint = footprint;
          if (breakdown) peakSmaps = readFile(smapsPath);
        }
      }
    } else if (event == 0 && WSTOPSIG(status) != SIGSTOP && WSTOPSIG(status) != SIGTRAP) {
      signal = WSTOPSIG(status);  // a signal meant for the command: deliver it
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  std::fprintf(stderr, "peak-rss-kib %ld\n", usage.ru_maxrss);
  if (traced) std::fprintf(stderr, "peak-footprint-kib %ld\n", peakFootprint);
  if (breakdown && !peakSmaps.empty()) printBreakdown(peakSmaps);
  return exitCode;
}
