#pragma once
// A temporary folder for one test, removed afterwards; VEKSIM_HOME points into it so that
// nothing a test does touches the user's own files.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vektest {

class TempHome {
 public:
  TempHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vektest-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    const char* old = std::getenv("VEKSIM_HOME");
    if (old) old_ = old, hadOld_ = true;
    setenv("VEKSIM_HOME", dir_.c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
    if (hadOld_)
      setenv("VEKSIM_HOME", old_.c_str(), 1);
    else
      unsetenv("VEKSIM_HOME");
  }
  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_, old_;
  bool hadOld_ = false;
};

}  // namespace vektest
