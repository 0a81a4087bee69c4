#pragma once
// Where the utility keeps its files on Linux.
//   data folders ("\Vek753\Config", "\Dorn9\Encaps", ...): $XDG_DATA_HOME/veksim/...
//                                                         (default ~/.local/share/veksim)
//   settings INI:                                          $XDG_CONFIG_HOME/veksim/veksim.ini
// VEKSIM_HOME moves both: data under $VEKSIM_HOME/data, settings at $VEKSIM_HOME/veksim.ini.
#include <string>

namespace vek::paths {

std::string DataDir();
std::string ConfigDir();
std::string SettingsIni();
// Maps a system folder name ("\Vek753\Config") onto the data directory without creating it.
// Raises EVekError for a name that would leave the data directory.
std::string DataFolder(const std::string& name);
// The same, creating the folder and its parents; raises EFileError when that fails.
std::string ForceDataFolder(const std::string& name);
// Creates a directory and its parents; raises EFileError naming it on failure.
void MakeDirs(const std::string& dir);
// A plain file name with no folder part and nothing that could leave a folder.
bool IsPlainFileName(const std::string& name);

}  // namespace vek::paths
