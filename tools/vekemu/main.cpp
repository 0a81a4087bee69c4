// vekemu: a device of the annunciator family as a Modbus slave on a pseudo-terminal or TCP.
#include <chrono>
#include <cstdio>
#include <iostream>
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
    Device dev(*cfg.Model, cfg.Dev);
    auto log = [](const std::string& line) { std::cerr << "vekemu: " << line << std::endl; };
    auto ready = [&](const std::string& where) {
      std::cout << where << std::endl;
      if (cfg.Verbose)
        log(std::string("model ") + cfg.Model->Name + ", address " + std::to_string(dev.Node()) +
            ", boot identity " + std::to_string(dev.BotReg()) + ", application identity " +
            std::to_string(dev.AppReg()));
    };
    if (cfg.Pty)
      ServePty(cfg, dev, ready, log);
    else
      ServeTcp(cfg, dev, ready, log);
  } catch (const vek::EVekError& e) {
    std::cerr << "vekemu: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
