/*
 * Provides the real poll control. It supplies a monotonic clock for schedules, a local wall-clock
 * stamp, and a stop flag raised by SIGINT or SIGTERM. The constructor creates a non-blocking
 * self-pipe and installs OnSignal for both signals, saving the old handlers; the destructor
 * restores them and closes the pipe. All state lives in file-scope globals, so only one instance
 * may exist at a time. WaitUntil sleeps in ppoll on the pipe's read end, so a signal both sets
 * gStop and cuts the wait short; every later WaitUntil and Stopped then report the stop.
 */
#include "cli/clipoll.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "common/errors.h"

namespace vek {

namespace {

// The self-pipe: the handler writes a byte, the wait polls the read end.
int gPipe[2] = {-1, -1};
volatile sig_atomic_t gStop = 0;
struct sigaction gOldInt, gOldTerm;

// Does only async-signal-safe work: it sets the flag and writes one byte. errno is saved and
// restored so that the call the signal interrupted still sees its own errno.
void OnSignal(int) {
  const int saved = errno;
  gStop = 1;
  const char b = 1;
  if (gPipe[1] >= 0 && ::write(gPipe[1], &b, 1) < 0) {
    // Pipe full: a wake-up is already waiting.
  }
  errno = saved;
}

}  // namespace

std::string LocalStamp(int64_t epochUs) {
  const time_t s = time_t(epochUs / 1000000);
  tm t{};
  localtime_r(&s, &t);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, int(epochUs / 1000 % 1000));
  return buf;
}

TSignalPollControl::TSignalPollControl() {
  if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw EVekError("Unable to create a pipe");
  gStop = 0;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // Interrupted reads and writes of a transaction carry on; the stop is seen between polls.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &gOldInt);
  sigaction(SIGTERM, &sa, &gOldTerm);
}

TSignalPollControl::~TSignalPollControl() {
  sigaction(SIGINT, &gOldInt, nullptr);
  sigaction(SIGTERM, &gOldTerm, nullptr);
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

int64_t TSignalPollControl::NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string TSignalPollControl::Stamp() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return LocalStamp(int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000);
}

bool TSignalPollControl::WaitUntil(int64_t untilUs) {
  for (;;) {
    if (gStop) return false;
    const int64_t left = untilUs - NowUs();
    if (left <= 0) return true;
    pollfd p{gPipe[0], POLLIN, 0};
    const timespec ts{time_t(left / 1000000), long(left % 1000000) * 1000};
    ppoll(&p, 1, &ts, nullptr);
  }
}

bool TSignalPollControl::Stopped() {
  return gStop != 0;
}

}  // namespace vek
