/*
 * Builds a report of what a configuration editor shows, and compares the editor with a file by
 * marking the fields that differ. ReportOfEditor takes the editor's readout fields and its
 * configuration image. It adds the detector's identity only when the editor shows the unit the
 * detector found. TCfgTools hooks the editor's Report, Print and Compare buttons in its
 * constructor and unhooks them in its destructor, so it must not outlive the editor. CompareWith
 * records each field it recolours, with its former colour, in marked_, and ClearMarks restores
 * those colours before the next comparison.
 */
#include "report/cfgtools.h"

#include <algorithm>

#include "common/datetime.h"
#include "common/errors.h"
#include "common/basics.h"
#include "device/detect.h"
#include "editors/vek384cfg.h"
#include "editors/vek7xxcfg.h"

namespace vek {

tCfgReport ReportOfEditor(TCfgEditor& ed, const std::string& when) {
  const tCfgImage im = CfgImageOfEditor(ed, "editor");
  tCfgReport r;
  r.model = ed.EditorDesc().model;
  r.source = "editor";
  r.when = when;
  // The text of "LabeledEdit1" is taken as the shown unit's unique ID; an editor without that
  // field gives an empty string.
  const std::string uniqe = ed.Find("LabeledEdit1") ? ed.Get("LabeledEdit1").Text() : "";
  const TDetector& d = ed.Host().Detector();
  r.identity = {{"Model", r.model}, {"Source", std::string(ed.EditorDesc().title)}};
  // The detector's IDs are added only when its unique ID equals the editor's; an empty editor ID
  // is excluded, so an empty detector ID can never count as a match.
  if (!uniqe.empty() && d.UniqeIdTxt == uniqe) {
    r.identity.push_back({"App ID", d.AppIdTxt});
    r.identity.push_back({"Boot ID", d.BootIdTxt});
    r.identity.push_back({"Boot State", d.BootStateTxt});
    r.identity.push_back({"Modbus ID", d.ModbusIdTxt});
  }
  for (TField* f : ed.ReadoutFields()) r.fields.push_back({f->Caption(), f->Text()});
  // The image built at the start supplies the report's sequences.
  FillSequences(r, im);
  return r;
}

TCfgTools::TCfgTools(TCfgEditor& ed) : ed_(ed) {
  // Each handler first asks the host whether it is busy with the clicked button; a cancelled
  // dialog returns without side effects.
  ed_.Get("ButtonReport").OnClick = [this](TField& s) {
    IEditorHost& h = ed_.Host();
    if (h.IsBusy(&s, false)) return;
    std::string file;
    if (!h.SaveDialog("Save Report", "PDF Files (*.pdf)|*.pdf|HTML Files (*.html)|*.html", "",
                      file))
      return;
    ReportTo(file);
  };
  ed_.Get("ButtonPrint").OnClick = [this](TField& s) {
    // Without an OnPrint handler the click does nothing; the report is stamped with the host's
    // current time.
    if (ed_.Host().IsBusy(&s, false) || !OnPrint) return;
    OnPrint(ReportOfEditor(ed_, FormatDateTime("dd/mm/yyyy hh:nn:ss", ed_.Host().Now())));
  };
  ed_.Get("ButtonCompare").OnClick = [this](TField& s) {
    IEditorHost& h = ed_.Host();
    if (h.IsBusy(&s, false)) return;
    std::string file;
    if (!h.OpenDialog("Compare with",
                      "Model Files (*.eem;*.eep)|*.eem;*.eep|All Files (*.*)|*.*", "", file))
      return;
    CompareWith(file);
  };
}

TCfgTools::~TCfgTools() {
  // Clearing the handlers stops the buttons from calling into this object through the captured
  // this pointer after it is destroyed.
  ed_.Get("ButtonReport").OnClick = nullptr;
  ed_.Get("ButtonPrint").OnClick = nullptr;
  ed_.Get("ButtonCompare").OnClick = nullptr;
}

void TCfgTools::ReportTo(const std::string& file) {
  WriteReport(ReportOfEditor(ed_, FormatDateTime("dd/mm/yyyy hh:nn:ss", ed_.Host().Now())), file);
  ed_.Host().Mesaj("Report saved: " + file);
}

void TCfgTools::ClearMarks() {
  // Each field appears here at most once, because CompareWith records only fields not yet coloured
  // clCompare, so the restored colour is the one from before any marking.
  for (auto& [f, c] : marked_) f->SetColor(c);
  marked_.clear();
  TIsaMaps& m = ed_.Host().IsaMaps();
  // The host's IsaMaps marks are reset only when an earlier comparison left differing entries.
  if (!m.Differing.empty()) m.MarkDiffering({}, "");
}

void TCfgTools::CompareWith(const std::string& file) {
  ClearMarks();
  const tCfgImage a = CfgImageOfEditor(ed_, "editor");
  // The file is read for the editor image's instance, so both sides describe the same unit.
  const tCfgImage b = CfgImageOfFile(file, a.instance);
  Differences = DiffCfg(a, b);
  Compared = file;
  // The per-input number labels of the panel editors ("Horn/Bell  Selection").
  std::vector<tCfgInput>* inputs = nullptr;
  // Only these two editor types have per-input number labels; for any other editor inputs stays
  // null, and "Input " differences go through the key lookup below.
  if (auto* p = dynamic_cast<TVek7xxCfg*>(&ed_)) inputs = &p->Inputs;
  if (auto* p = dynamic_cast<TVek384Cfg*>(&ed_)) inputs = &p->Inputs;
  std::vector<int> differing;  // the configurator's list marks these inputs
  for (const tCfgDiff& d : Differences) {
    if (inputs && d.where.rfind("Input ", 0) == 0) {
      int32_t n = 0;
      // Example: "Input 12, Delay" gives "12"; "Input 7" has no comma, find returns npos, and
      // substr takes the rest, "7".
      const std::string num = d.where.substr(6, d.where.find(',') - 6);
      // Numbers outside 1..inputs->size() mark nothing, but the difference still skips the key
      // lookup through the continue below.
      if (TryStrToInt(num, n) && n >= 1 && size_t(n) <= inputs->size()) {
        // Several differences can concern one input; each input number is listed once.
        if (std::find(differing.begin(), differing.end(), n) == differing.end())
          differing.push_back(n);
        TField& label = (*inputs)[size_t(n - 1)].number;
        if (label.Color() != clCompare) {
          marked_.emplace_back(&label, label.Color());
          label.SetColor(clCompare);
        }
      }
      continue;
    }
    TField* f = d.key.empty() ? nullptr : ed_.Find(d.key);
    // Find may return a field whose name differs from the key, so the name is checked; a field
    // already marked keeps its first recorded colour.
    if (!f || f->Name() != d.key || f->Color() == clCompare) continue;
    marked_.emplace_back(f, f->Color());
    f->SetColor(clCompare);
  }
  // MarkDiffering gets the input numbers in ascending order.
  std::sort(differing.begin(), differing.end());
  if (!differing.empty()) ed_.Host().IsaMaps().MarkDiffering(differing, file);
  // Example: 1 difference gives "Compare: 1 difference with f", 3 give "Compare: 3 differences
  // with f".
  ed_.Host().Mesaj(Differences.empty()
                       ? "Compare: no differences with " + file
                       : "Compare: " + std::to_string(Differences.size()) +
                             (Differences.size() == 1 ? " difference" : " differences") +
                             " with " + file);
  // Differences and Compared are already set when the listener runs.
  if (OnCompared) OnCompared();
}

}  // namespace vek
