// vekemu: a device of the annunciator family as a Modbus slave on a pseudo-terminal or TCP.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "vekemu/device/device.h"
#include "vekemu/options.h"
#include "vekemu/wire/links.h"

int main(int argc, char** argv) {
  using namespace vekemu;
  std::vector<std::string> args(argv + 1, argv + argc);
  EmuConfig cfg;
  try {
    cfg = ParseCommandLine(args);
  } catch (const vek::EVekError& e) {
    std::cerr << "vekemu: " << e.what() << "\nTry 'vekemu --help'.\n";
    return 2;
  }
  if (cfg.Help) {
    std::cout << HelpText();
    return 0;
  }
  try {
    InstallStopSignals();
    // The scripted inputs count from now, on the clock the links serve requests with.
    cfg.Dev.StartMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    // One device, or the units of a bus, each with its own options.
    std::vector<BusUnit> units = cfg.Bus;
    if (units.empty()) units.push_back({cfg.Model, cfg.Dev, cfg.Faults});
    std::vector<std::unique_ptr<Device>> devs;
    std::vector<LineUnit> line;
    for (auto& u : units) {
      u.Dev.StartMs = cfg.Dev.StartMs;
      devs.push_back(std::make_unique<Device>(*u.Model, u.Dev));
      line.push_back({devs.back().get(), u.Faults});
    }
    auto log = [](const std::string& text) { std::cerr << "vekemu: " << text << std::endl; };
    auto ready = [&](const std::string& where) {
      std::cout << where << std::endl;
      if (cfg.Verbose)
        for (const auto& d : devs)
          log(std::string("model ") + d->Model().Name + ", address " +
              std::to_string(d->Node()) + ", boot identity " + std::to_string(d->BotReg()) +
              ", application identity " + std::to_string(d->AppReg()));
    };
    if (cfg.Pty)
      ServePty(cfg, line, ready, log);
    else
      ServeTcp(cfg, line, ready, log);
  } catch (const vek::EVekError& e) {
    std::cerr << "vekemu: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
