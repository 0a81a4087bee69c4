/*
 * Works out where data and settings live: VEKSIM_HOME wins, then an absolute XDG variable, then a
 * folder under HOME, which falls back to /tmp when unset or empty. DataFolder maps a system folder
 * name onto the data folder by turning backslashes into slashes, dropping leading slashes and
 * refusing any "." or ".." part. ForceDataFolder does the same and then creates the folder through
 * MakeDirs.
 */
#include "common/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/errors.h"

namespace fs = std::filesystem;

namespace vek::paths {
namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
std::string Home() {
  std::string h = Env("HOME");
  return h.empty() ? std::string("/tmp") : h;
}
}  // namespace

std::string DataDir() {
  if (auto h = Env("VEKSIM_HOME"); !h.empty()) return h + "/data";
  // A relative XDG_DATA_HOME is passed over and the default under HOME is used.
  if (auto x = Env("XDG_DATA_HOME"); !x.empty() && x[0] == '/') return x + "/veksim";
  return Home() + "/.local/share/veksim";
}

std::string ConfigDir() {
  if (auto h = Env("VEKSIM_HOME"); !h.empty()) return h;
  if (auto x = Env("XDG_CONFIG_HOME"); !x.empty() && x[0] == '/') return x + "/veksim";
  return Home() + "/.config/veksim";
}

std::string SettingsIni() { return ConfigDir() + "/veksim.ini"; }

std::string DataFolder(const std::string& name) {
  std::string rel;
  // Example: "\Vek753\Config" becomes "/Vek753/Config", then "Vek753/Config", giving DataDir() +
  // "/Vek753/Config".
  for (char c : name) rel += c == '\\' ? '/' : c;
  while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
  for (const auto& part : fs::path(rel)) {
    const std::string p = part.string();
    if (p == ".." || p == ".")
      throw EVekError("Folder name \"" + name + "\" leaves the data folder");
  }
  // An empty name, or one of slashes only, gives the data folder itself.
  return rel.empty() ? DataDir() : DataDir() + "/" + rel;
}

void MakeDirs(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The is_directory check also refuses a path that ends up as something other than a folder.
  if (ec || !fs::is_directory(dir))
    throw EFileError("Cannot create folder \"" + dir + "\"" + (ec ? ": " + ec.message() : ""));
}

std::string ForceDataFolder(const std::string& name) {
  const std::string dir = DataFolder(name);
  MakeDirs(dir);
  return dir;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

}  // namespace vek::paths
