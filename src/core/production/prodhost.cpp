// Production without windows.
#include "production/prodhost.h"

#include "common/errors.h"
#include "editors/editortable.h"
#include "editors/vek384cfg.h"
#include "models/record.h"
#include "models/vekpanel.h"

namespace vek {

void WriteUnitClock(TModOps& ops, TDateTime now) {
  tVekTim t;
  // The date and time fields are filled from the PC time, turned into register words and written
  // as three registers starting at cRegStatus.
  DateTimetoZone(now, t.Dat, t.Tim);
  const std::vector<uint16_t> w = ToRegs(t);
  ops.ModWriteMulti(cRegStatus, 3, w, true);
}

TPlainProdHost::TPlainProdHost(TModOps& ops, TDetector& det, ILinkControl& link,
                               IRetryClock& clock, IReport& report)
    : ops_(ops),
      det_(det),
      link_(link),
      clock_(clock),
      edHost_(ops, det, link, report),
      loader_(ops, det, link, clock, report, [] { return std::string(); }) {
  // The editors read the time through Now(), so a set `now` callback drives them as well as this
  // host.
  edHost_.clock = [this] { return Now(); };
}

TPlainProdHost::~TPlainProdHost() = default;

bool TPlainProdHost::IsBusy(TField* sender, bool autoConnect) {
  return edHost_.IsBusy(sender, autoConnect);
}

void TPlainProdHost::Disconnect() {
  // It disconnects only an open link, so calling it again does nothing.
  if (link_.IsOpen()) link_.Disconnect();
}

void TPlainProdHost::Mesaj(const std::string& text) {
  messages.push_back(text);
}

bool TPlainProdHost::Ask(const std::string& question) {
  questions.push_back(question);
  // The question is recorded even when nobody answers it; with no `ask` callback the answer is
  // false.
  return ask && ask(question);
}

TDateTime TPlainProdHost::Now() {
  return now ? now() : NowLocal();
}

bool TPlainProdHost::OpenDialog(const std::string& title, const std::string&,
                                const std::string& dir, std::string& file) {
  // Having no chooser counts as cancelled, and so does a chooser that returns an empty name.
  if (!chooser) return false;
  file = chooser(title, dir);
  return !file.empty();
}

TCfgEditor& TPlainProdHost::Editor(const tProdDesc& d) {
  // The editor is reused while the model stays the same; another model replaces it, and the
  // unique_ptr assignment destroys the old one.
  if (editor_ && editorOf_ == d.model) return *editor_;
  if (d.calib) {
    auto ed = std::make_unique<TVek384Cfg>(edHost_, &Workshop()->Calib);
    ed->Producting = [this] { return window && window->Producting(); };
    editor_ = std::move(ed);
  } else {
    editor_ = MakeEditorFor(d.botReg ? 0 : d.fid, d.botReg, edHost_);
  }
  // A model with no editor throws; editorOf_ keeps its old value, but editor_ is now empty, so the
  // next call builds again.
  if (!editor_) throw EVekError(std::string("No configuration editor serves the Vek") + d.model);
  editorOf_ = d.model;
  editor_->ShowOrRaise();
  return *editor_;
}

void TPlainProdHost::Upload(const TFwImage& image, bool unattended) {
  ++uploads;
  loader_.UploadImage(image, cUploadFid, unattended);
}

void TPlainProdHost::SetTime(const tProdDesc&) {
  WriteUnitClock(ops_, Now());
}

TVek384Desk* TPlainProdHost::Workshop() {
  // The workshop is built on the first call, with this host as its desk host.
  if (!desk_) desk_ = std::make_unique<TVek384Desk>(static_cast<IDeskHost&>(*this));
  return desk_.get();
}

void TPlainProdHost::RunConsole(TVek384Console& c) {
  ++calibrations;
  if (fastCalib) c.FastMode.SetChecked(true);
  c.StartBtn.Click();
  // polls is shared with Tick(), which is polls / 4. The limit counts only this run's polls,
  // starting from `start`.
  const int start = polls;
  while (c.Visible()) {
    // With the default of 4000, the 4000th poll of the run presses Cancel instead of polling.
    if (polls - start >= maxPolls) {
      c.CancelBtn.Click();
      break;
    }
    ++polls;
    desk_->DoSimul();
    if (onPoll) onPoll(polls - start, c.Status.Caption());
    // OK is pressed as soon as it is enabled. The loop ends only when the console is no longer
    // visible or the limit is reached.
    if (c.OkBtn.Enabled()) c.OkBtn.Click();
  }
}

}  // namespace vek
