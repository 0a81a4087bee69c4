#pragma once
// "Report…" and "Compare…" of a configuration editor: what the editor shows, saved as a
// commissioning report, or compared with a model file or a backup (the differing fields marked,
// the differences listed by the window).
#include <functional>
#include <string>
#include <vector>

#include "editors/editor.h"
#include "report/cfgdiff.h"
#include "report/cfgreport.h"

namespace vek {

// The colour of a field that differs from the file compared with.
constexpr TColor clCompare = clOrange;

// The report of what an editor shows: its fields and the configurator's record; the identity
// of detection is added when the editor shows the detected unit (same "Uniqe ID:").
tCfgReport ReportOfEditor(TCfgEditor& ed, const std::string& when);

class TCfgTools {
 public:
  // Takes over the editor's "Report…" and "Compare…" buttons.
  explicit TCfgTools(TCfgEditor& ed);
  ~TCfgTools();
  TCfgTools(const TCfgTools&) = delete;
  TCfgTools& operator=(const TCfgTools&) = delete;

  // "Report…" on a chosen file (.pdf or .html).
  void ReportTo(const std::string& file);
  // "Compare…" with a chosen file: Differences from the editor to the file; the editor's fields
  // that differ get clCompare, the marks of an earlier comparison are taken off first.
  void CompareWith(const std::string& file);
  // Takes the marks off.
  void ClearMarks();

  std::string Compared;              // the file of the last comparison
  std::vector<tCfgDiff> Differences;  // its differences
  std::function<void()> OnCompared;   // the window lists them

 private:
  TCfgEditor& ed_;
  std::vector<std::pair<TField*, TColor>> marked_;  // marked fields and their colour before
};

}  // namespace vek
