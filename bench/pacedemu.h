#pragma once
// An emulated device served on a paced pseudo-terminal in a thread of the benchmark: it sends
// its replies byte by byte at the line speed and starts them only once the request would have
// crossed the line. The device is stopped and its thread joined when this goes.
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "vekemu/options.h"
#include "vekemu/wire/links.h"

struct TPacedEmu {
  // args: the emulator's command line without the link ("--model", "753", ...).
  TPacedEmu(std::vector<std::string> args, int baud)
      : cfg([&] {
          args.insert(args.end(), {"--pty", "--baud", std::to_string(baud), "--pace"});
          return vekemu::ParseCommandLine(args);
        }()),
        dev(*cfg.Model, cfg.Dev) {
    std::promise<std::string> ready;
    std::future<std::string> got = ready.get_future();
    thread = std::thread([this, &ready] {
      vekemu::ServePty(
          cfg, dev, [&ready](const std::string& p) { ready.set_value(p); },
          [](const std::string&) {});
    });
    pty = got.get();
  }
  ~TPacedEmu() {
    vekemu::RequestStop();
    thread.join();
  }
  TPacedEmu(const TPacedEmu&) = delete;
  TPacedEmu& operator=(const TPacedEmu&) = delete;

  vekemu::EmuConfig cfg;
  vekemu::Device dev;
  std::thread thread;
  std::string pty;  // the pseudo-terminal's name
};
