#pragma once
// Starts the built emulator as a child process, waits for its ready line and stops it again.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace emutest {

class EmuProcess {
 public:
  // errFile: where its stderr goes (its verbose log, with --verbose); empty: the test's own.
  explicit EmuProcess(std::vector<std::string> args, const std::string& errFile = "") {
    int out[2];
    if (pipe(out) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // A test that dies (a sanitizer's abort) takes its child along: an orphan would hold
      // the test's output open and keep the test runner waiting.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      if (!errFile.empty()) {
        const int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (e >= 0) dup2(e, 2);
      }
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      static std::string exe = VEKEMU_PATH;
      argv.push_back(exe.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    fd_ = out[0];
    ready_ = ReadLine(10'000);
  }
  ~EmuProcess() { Stop(); }

  // The line the emulator printed once ready (pty path or HOST:PORT); empty on failure.
  const std::string& Ready() const { return ready_; }
  int Port() const { return std::stoi(ready_.substr(ready_.rfind(':') + 1)); }

  // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
  int Stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    if (fd_ >= 0) close(fd_), fd_ = -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return status_;
  }

 private:
  std::string ReadLine(int timeoutMs) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(fd_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return "";
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
  std::string ready_;
};

// Runs a shell command and returns what it printed on stdout.
inline std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

}  // namespace emutest
