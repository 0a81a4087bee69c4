/*
 * Adapts the detector, the Modbus master's operations and the diagnostic mirror to the port
 * window's model, and builds them into one wiring object. TPortDetection and TPortOps stand
 * between the window's buttons and the detector and master. TPortDiag writes each test group's
 * request and reply into the window's fields. TPumpedRetryClock cuts fixed waits into slices so
 * the event pump keeps being told. TPortWiring builds all of these around one master, hands them
 * to the TPorts1Model and takes them back when it is destroyed; ServiceSocket lets the socket run
 * while the master is idle.
 */
#include "shell/portwiring.h"

#include <algorithm>

#include "common/errors.h"

namespace vek {

// ---- detection ------------------------------------------------------------------------------

void TPortDetection::Fake() {
  // Copies the "Fake BootID:" field's visibility and text into the detector, so each run sees the
  // window's current choice.
  const TField& f = p_.FakeBootId;
  d_.FakeVisible = f.Visible();
  d_.FakeBootID = f.Text();
}

void TPortDetection::AutoDetection() {
  Fake();
  d_.AutoDetection();
}

void TPortDetection::DetectorB51() {
  Fake();
  d_.Detector();
}

void TPortDetection::Discovery() {
  Fake();
  d_.Discovery();
}

// Runs without Fake(), so the detector keeps whatever fake boot ID the last other run gave it.
void TPortDetection::FindAPP() {
  d_.FindAPP();
}

void TPortDetection::InspectFiles() {
  Fake();
  d_.InspectFiles();
}

TPortIdent TPortDetection::Ident() const {
  TPortIdent id;
  id.appId = d_.AppIdTxt;
  id.uniqeId = d_.UniqeIdTxt;
  id.mfgDate = d_.MfgDateTxt;
  id.bootId = d_.BootIdTxt;
  id.bootState = d_.BootStateTxt;
  id.modbusId = d_.ModbusIdTxt;
  id.files = d_.FileTxt;
  // Before anything was read there is no model to tell.
  id.botMod = d_.BotReg == 0 && d_.BootIdTxt.empty() ? -1 : d_.BotMod;
  // A segment size the detector has not confirmed is reported as 0 (undetermined), not as its
  // stale value.
  id.segSiz = d_.SegKnown ? d_.SegSiz : 0;
  return id;
}

// ---- operations -----------------------------------------------------------------------------

namespace {
// Packed coil bytes, bit 0 of the first byte first.
std::vector<bool> Unpack(const std::vector<uint8_t>& bytes, int count) {
  std::vector<bool> v(static_cast<size_t>(count));
  // Bit i comes from byte i/8, shift i%8: for count 10, coil 9 is bit 1 of the second byte.
  for (int i = 0; i < count; ++i) v[size_t(i)] = (bytes[size_t(i / 8)] >> (i % 8)) & 1;
  return v;
}
int Positive(int n) {
  return n < 0 ? 0 : n;
}
}  // namespace

std::vector<bool> TPortOps::ModReadCoils(int start, int count) {
  // One byte per eight coils, rounded up: a count of 10 gives 2 bytes, 8 gives 1. Positive keeps a
  // negative count from sizing the buffer below zero.
  std::vector<uint8_t> buf(size_t((Positive(count) + 7) / 8));
  ops_.ModReadCoils(uint16_t(start), count, buf, true);
  return Unpack(buf, count);
}

std::vector<bool> TPortOps::ModReadInputs(int start, int count) {
  std::vector<uint8_t> buf(size_t((Positive(count) + 7) / 8));
  ops_.ModReadInputs(uint16_t(start), count, buf, true);
  return Unpack(buf, count);
}

std::vector<uint16_t> TPortOps::ModReadMulti(int start, int count) {
  // The register buffer holds one word per requested register and is returned as filled by the
  // master.
  std::vector<uint16_t> v(size_t(Positive(count)));
  ops_.ModReadMulti(uint32_t(start), count, v, true);
  return v;
}

std::vector<uint16_t> TPortOps::ModReadMulti0x04(int start, int count) {
  std::vector<uint16_t> v(size_t(Positive(count)));
  ops_.ModReadMulti0x04(uint32_t(start), count, v, true);
  return v;
}

void TPortOps::ModWriteMulti(int start, const std::vector<uint16_t>& values) {
  // The quantity sent is always the number of values given, so the caller cannot ask for more
  // registers than it supplies.
  ops_.ModWriteMulti(uint32_t(start), int32_t(values.size()), values, true);
}

void TPortOps::ModWrite(int address, uint16_t value) {
  ops_.ModWrite(uint32_t(address), value, true);
}

void TPortOps::ModWriteCoil(int address, uint8_t value) {
  ops_.ModWriteCoil(uint16_t(address), value, true);
}

uint16_t TPortOps::ModEcho(uint16_t value) {
  return ops_.ModEcho(0, value, true);
}

// ---- diagnostic mirror ------------------------------------------------------------------------

TPorts1Model::TTestGroup& TPortDiag::Group(tDiagGroup g) {
  switch (g) {
    case tDiagGroup::Coils:
      return p_.Test01;
    case tDiagGroup::ReadRegs:
      return p_.Test03;
    case tDiagGroup::WriteRegs:
      return p_.Test10;
    case tDiagGroup::WriteReg:
      return p_.Test06;
    case tDiagGroup::WriteCoil:
      return p_.Test05;
    case tDiagGroup::Echo:
      return p_.Test08;
  }
  // Keeps every control path returning a reference when g holds a value outside the enumerators.
  return p_.Test08;  // not reached: every group has its case
}

TField* TPortDiag::ValuesField(tDiagGroup g) {
  switch (g) {
    case tDiagGroup::Coils:
    case tDiagGroup::ReadRegs:
    case tDiagGroup::WriteRegs:
      // Only the three multi-value groups have a "Values:" field; every other group gets null, so
      // ClearValues and AddValues then do nothing.
      return g == tDiagGroup::Coils      ? &p_.Values01
             : g == tDiagGroup::ReadRegs ? &p_.Values03
                                         : &p_.Values10;
    default:
      return nullptr;
  }
}

void TPortDiag::ClearValues(tDiagGroup g) {
  TField* f = ValuesField(g);
  if (!f) return;
  // An edit field holds all values on one line; any other kind shows one item per line.
  if (f->Kind() == TFieldKind::Edit)
    f->SetText("");
  else
    f->SetItems({});
}

void TPortDiag::AddValues(tDiagGroup g, const std::string& line) {
  TField* f = ValuesField(g);
  if (!f) return;
  if (f->Kind() == TFieldKind::Edit)
    f->SetText(f->Text().empty() ? line : f->Text() + " " + line);
  else
    f->AddItem(line);
}

void TPortDiag::SetField(tDiagGroup g, tDiagField f, const std::string& text) {
  // Where each group shows the values of a request; a value a group does not show is dropped.
  using F = tDiagField;
  TField* target = nullptr;
  switch (g) {
    case tDiagGroup::Coils:
      target = f == F::Address ? &p_.Adr01 : f == F::Count ? &p_.Cnt01 : nullptr;
      break;
    case tDiagGroup::ReadRegs:
      target = f == F::Address ? &p_.Adr03 : f == F::Count ? &p_.Cnt03 : nullptr;
      break;
    case tDiagGroup::WriteRegs:
      target = f == F::Address ? &p_.Adr10 : f == F::Count ? &p_.Cnt10 : nullptr;
      break;
    case tDiagGroup::WriteReg:
      target = f == F::Address ? &p_.Adr06 : f == F::Value ? &p_.Val06 : nullptr;
      break;
    case tDiagGroup::WriteCoil:
      target = f == F::Address ? &p_.Adr05 : f == F::Value ? &p_.Val05 : nullptr;
      break;
    case tDiagGroup::Echo:
      target = f == F::Value ? &p_.Val08 : f == F::Reply ? &p_.Reply08 : nullptr;
      break;
  }
  if (target) target->SetText(text);
}

void TPortDiag::CopyQuery(tDiagGroup g) {
  TPorts1Model::TTestGroup& t = Group(g);
  // Shows the last request and reply as the "Transmit:" and "Receive:" lines hold them when this
  // runs.
  t.Query.SetText(p_.Transmit.Text());
  t.Result.SetText(p_.Receive.Text());
}

// ---- fixed waits ----------------------------------------------------------------------------

void TPumpedRetryClock::Delay(int64_t ms) {
  // A zero or negative wait returns at once and does not call WaitOver.
  if (ms <= 0) return;
  constexpr int64_t kSlice = 40;  // ms between two reports to the pump
  const int64_t start = NowMs();
  for (int64_t waited = 0; waited < ms; waited = NowMs() - start) {
    // Each slice is at most 40 ms and never past the end: a 100 ms wait sleeps about 40, 40, then
    // 20. The elapsed time is measured again after each slice, so a slow slice shortens what is
    // left.
    base_->Delay(std::min(kSlice, ms - waited));
    pump_.Waiting(NowMs() - start);
  }
  pump_.WaitOver();
}

// ---- all together ---------------------------------------------------------------------------

TPortWiring::TPortWiring(TPorts1Model& ports, IEventPump& pump,
                         std::function<void(const std::string&)> activateTab)
    : master(&ports),
      ops(master, &diag_),
      clock(pump),
      ports_(ports),
      link_(master),
      control_(ports, pump),
      diag_(ports),
      portOps_(ops),
      detector(ops, control_, clock, ports),
      detection_(detector, ports) {
  master.SetPump(&pump);
  // Every master transaction reaches the window's counters, which "Clear" resets.
  master.OnTransaction = [this](int64_t ns, const std::string& error) {
    ports_.CountTransaction(ns, error);
  };
  // The window's session becomes the link's untick handler: the socket going away or failing
  // unticks "Connect Port" and closes the link.
  detector.Changed = [this] { ports_.ShowIdent(); };
  detector.ActivateTab = std::move(activateTab);
  // The model receives the wiring's own objects, so it must not use them after this object is
  // destroyed.
  ports.SetLink(&link_);
  ports.SetDetection(&detection_);
  ports.SetOps(&portOps_);
}

TPortWiring::~TPortWiring() {
  // Detaches the link only if the model still points at this wiring's link, leaving any link set
  // later in place.
  if (ports_.LinkPtr() == &link_) ports_.SetLink(nullptr);
  ports_.SetDetection(nullptr);
  ports_.SetOps(nullptr);
  master.SetReport(nullptr);
}

void TPortWiring::ServiceSocket() {
  // Skips servicing while the master is busy with a transfer or the socket is closed.
  if (master.ComBsy() || master.Sock1.GetState() == TTcpClient::tsClosed) return;
  try {
    master.Sock1.Service(0);
  } catch (const std::exception&) {
    // The error event has already reported it and unticked the box.
  }
}

}  // namespace vek
