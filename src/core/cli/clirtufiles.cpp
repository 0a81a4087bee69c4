// "rtu files / upload / download / erase" over the file manager's model.
#include "cli/clirtufiles.h"

#include <ostream>

#include "common/basics.h"
#include "comms/master.h"
#include "rtu/rtufiles.h"

namespace vek {

namespace {

// Maps an erase word to the code passed to the file model's Erase.
struct tEraseName {
  const char* what;
  uint16_t code;
};
constexpr tEraseName kErase[] = {{"applic", 0xEAF1}, {"config", 0xEAF2}, {"encaps", 0xEAF3},
                                 {"files", 0xEAE0},  {"flash", 0xEAEF},  {"events", 0xEBB0}};

// A reply window for links that are not the master (test doubles): kept, never used.
class TPlainWindow : public IReplyWindow {
 public:
  int32_t ReplyWindow() const override { return ms_; }
  void SetReplyWindow(int32_t ms) override { ms_ = ms; }
  bool Network() const override { return true; }
  int32_t LineBaud() const override { return 0; }

 private:
  int32_t ms_ = 200;
};

}  // namespace

// Empty arguments give false before args[0] is read.
bool IsRtuFilesCommand(const tCliOptions& o) {
  if (o.command != "rtu" || o.args.empty()) return false;
  const std::string& s = o.args[0];
  return s == "files" || s == "upload" || s == "download" || s == "erase";
}

void CheckRtuFilesArgs(const tCliOptions& o) {
  const auto& g = o.args;
  const std::string& sub = g[0];
  // The expected counts include the subcommand itself: files 1, erase 2, and upload and download 3
  // (slot and file).
  const size_t want = sub == "files" ? 1 : sub == "erase" ? 2 : 3;
  if (g.size() != want) throw EUsage("wrong number of arguments for 'rtu " + sub + "'");
  if (sub == "upload" || sub == "download") {
    const tRtuSlot* s = FindRtuSlot(g[1]);
    if (!s) throw EUsage("rtu " + sub + ": unknown slot '" + g[1] + "' (F1 B1 F2 B2 F3 B3)");
    // Slot names starting with 'B' are the back copies. An upload into any other slot is refused
    // here, before any link traffic.
    if (sub == "upload" && s->name[0] != 'B')
      throw EUsage("rtu upload: files are uploaded into a back copy (B1, B2 or B3), not " +
                   std::string(s->name));
    if (g[2].empty()) throw EUsage("rtu " + sub + ": the file name is empty");
  } else if (sub == "erase") {
    bool known = false;
    for (const auto& e : kErase) known = known || g[1] == e.what;
    if (!known)
      throw EUsage("rtu erase: expected applic, config, encaps, files, flash or events, not '" +
                   g[1] + "'");
    // An erase without --yes fails at argument checking, so erasing always needs the confirmation
    // on the command line.
    if (!o.yes) throw EUsage("rtu erase " + g[1] + " erases on the RTU; confirm with --yes");
  }
  if (o.yes && sub != "erase") throw EUsage("--yes applies to 'rtu erase' only");
}

void RunRtuFiles(const tCliOptions& o, TModOps& ops, TDetector& det, const tCliLink& l,
                 IReport& report, std::ostream& out) {
  // With the CLI report, progress goes through its Progress, Line and EndProgress calls. With any
  // other report, raw progress lines go to out.
  auto* cr = dynamic_cast<TCliReport*>(&report);
  std::ostream& err = cr ? cr->ErrStream() : out;
  TPlainWindow plain;
  std::unique_ptr<TMasterReplyWindow> master;
  IReplyWindow* window = &plain;
  // Only a TModMaster transport gets a TMasterReplyWindow bound to it; every other transport uses
  // TPlainWindow.
  if (auto* m = dynamic_cast<TModMaster*>(l.tx.get()))
    window = (master = std::make_unique<TMasterReplyWindow>(*m)).get();
  TDir3file1Model fm(ops, det, *l.link, *l.clock, report, *window);
  fm.Confirm = [&o](const std::string&) { return o.yes; };
  // The block counter rewritten in place on one line of stderr; other status lines whole.
  std::string last;
  bool inPlace = false;
  // Called on status changes; repeated or empty texts are skipped. Upload and download texts
  // without 'Complete.' count as the counter and overwrite one line with '\r'. Any other text gets
  // its own line, after a newline that ends a pending counter line.
  fm.OnProgress = [&] {
    const std::string t = fm.Status.Text();
    if (t == last || t.empty()) return;
    last = t;
    const bool counter = (t.rfind("Uploading ", 0) == 0 || t.rfind("Downloading ", 0) == 0) &&
                         t.find("Complete.") == std::string::npos;
    if (cr) {
      counter ? cr->Progress(t) : cr->Line(t);
    } else if (counter) {
      err << '\r' << t << std::flush;
    } else {
      if (inPlace) err << '\n';
      err << t << '\n' << std::flush;
    }
    inPlace = counter;
  };
  // Ends a pending counter line before the result is printed, so the result starts on a fresh
  // terminal line.
  const auto done = [&] {
    if (cr)
      cr->EndProgress();
    else if (inPlace)
      err << '\n' << std::flush;
    inPlace = false;
  };
  const auto& g = o.args;
  const std::string& sub = g[0];
  try {
    if (sub == "files") {
      fm.CheckFiles();
      for (const auto& row : fm.Grid) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) line += (c ? "\t" : "") + row[c];
        out << line << '\n';
      }
    } else if (sub == "upload") {
      const tRtuSlot* s = FindRtuSlot(g[1]);
      fm.FileUpload(s->reg, s->file, g[2]);
      done();
      out << fm.Status.Text() << '\n';
    } else if (sub == "download") {
      const tRtuSlot* s = FindRtuSlot(g[1]);
      fm.FileDownload(s->reg, s->file, g[2]);
      done();
      out << fm.Status.Text() << '\n' << "Saved " << g[2] << " (" << fm.MemSiz << " bytes)\n";
    } else if (sub == "erase") {
      for (const auto& e : kErase)
        if (g[1] == e.what) fm.Erase(e.code);
      done();
      out << fm.Status.Text() << '\n';
    }
  } catch (...) {
    done();
    throw;
  }
}

}  // namespace vek
