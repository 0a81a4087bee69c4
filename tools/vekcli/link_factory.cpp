// Placeholder transport: this build carries no serial or TCP engine yet.
#include "link_factory.h"

#include "common/errors.h"

vek::tCliLink MakeCliLink(const vek::tCliOptions& options, vek::IReport&) {
  throw vek::EVekError(std::string(options.tcp ? "Modbus-TCP" : "Serial port") +
                       ": not available in this build");
}
