#pragma once
// vekcli run as a process (the built executable) with its stdout, stderr and exit status, its
// stderr and status passed through files of the test's home; or started in the background
// (CliProcess) with its output in files, to be signalled and waited for.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emuproc.h"
#include "tempdir.h"

namespace emutest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::vector<std::string> LinesOf(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Waits until cond holds, up to 20 s; true when it did.
inline bool WaitFor(const std::function<bool()>& cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

// vekcli started in the background with stdout and stderr in files.
class CliProcess {
 public:
  explicit CliProcess(std::vector<std::string> args)
      : out_(tmp_.Path("stdout")), err_(tmp_.Path("stderr")) {
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // A test that dies (a sanitizer's abort) takes its child along: an orphan would hold
      // the test's output open and keep the test runner waiting.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      const int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv;
      static std::string exe = VEKCLI_PATH;
      argv.push_back(exe.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
  }
  ~CliProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }
  void Signal(int sig) { kill(pid_, sig); }
  // Waits for the exit and returns the status (-1 when it did not exit by itself).
  int Wait() {
    int st = 0;
    const bool done = WaitFor([&] { return waitpid(pid_, &st, WNOHANG) == pid_; });
    if (!done) return -1;
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

 private:
  vektest::TempHome tmp_;
  std::string out_, err_;
  pid_t pid_ = -1;
};


struct CliRun {
  int status = -1;
  std::string out, err;
};

inline CliRun Vekcli(const vektest::TempHome& home, const std::string& args) {
  const std::string errFile = home.Path("err.txt"), statusFile = home.Path("status.txt");
  CliRun r;
  r.out = Shell(std::string(VEKCLI_PATH) + " " + args + " 2>" + errFile + "; echo $? >" +
                statusFile);
  std::ifstream e(errFile), s(statusFile);
  std::stringstream b;
  b << e.rdbuf();
  r.err = b.str();
  s >> r.status;
  return r;
}

}  // namespace emutest
