// The 384's configuration editor.
#include "editors/vek384cfg.h"

#include "common/basics.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "device/modeltable.h"
#include "forms/globals.h"
#include "forms/routines.h"
#include "models/record.h"
#include "models/vekcmd.h"

namespace vek {

// Handed to the base editor: the window instance, title, model and configuration folders, and the
// model code the window stays open for.
const tEditorDesc cVek384EditorDesc = {
    .instance = "Vek384cfg1",
    .title = "Vek384 - Configuration",
    .folder = cVek384Model,
    .config = cVek384Config,
    .model = "Vek384",
    .botMod = cVek384Fid,
    .botReg = 0,
    .uniqeDigits = 5,
    .monitor = "Vek384sim1",
    .saveKeepsId = true,
};

namespace {

// The alarm sequence record's length in registers: 128 to 244 inclusive is 117 words.
constexpr int32_t cIsaWords = 117;
// Bits 14 and 15 of the feature word, the boxes "High.Range" and "High.Threshold", which together
// select the input range.
constexpr uint16_t cRangeBits = bHigRng | bHigThs;

// Index b is the caption of the box for bit b of the feature word.
const char* const cFutureNames[16] = {"Buzzer Multi Tone (12mm)",
                                      "Com2",
                                      "Com3",
                                      "IrigB.2",
                                      "IrigB.3",
                                      "Relay.12",
                                      "Relay.34",
                                      "Relay.5",
                                      "Relay.6",
                                      "Rtcc",
                                      "Event",
                                      "E.128K",
                                      "Remote Keys",
                                      "Backup Supply",
                                      "High.Range",
                                      "High.Threshold"};
// Indexed by bits 14-15 of the feature word: 0 gives 24V, bit 14 alone 110V, bit 15 alone 48V,
// both 220V, as the two range boxes' hints describe.
const char* const cSupply[4] = {", 24V", ", 110V", ", 48V", ", 220V"};

}  // namespace

TVek384Cfg::TVek384Cfg(IEditorHost& host, TVek384Calib* calib)
    : TCfgEditor(cVek384EditorDesc, host),
      UniqeId(Add("LabeledEdit1", TFieldKind::Edit, "Uniqe ID:")),
      MfgDate(Add("LabeledEdit2", TFieldKind::Edit, "Mfg Date:")),
      EpromState(Add("LabeledEdit3", TFieldKind::Edit, "Eprom State:")),
      CalState(Add("LabeledEdit4", TFieldKind::Edit, "Calibration State:")),
      LotNumber(Add("LabeledEdit5", TFieldKind::Edit, "Lot Number:")),
      Detection(Add("LabeledEdit11", TFieldKind::Edit, "Detection <3~250mS>:")),
      Clearance(Add("LabeledEdit12", TFieldKind::Edit, "Clearance <3~250ms>:")),
      ModbusId(Add("LabeledEdit10", TFieldKind::Edit, "Modbus ID <1~255>:")),
      BuzzerPwm(Add("LabeledEdit40", TFieldKind::Edit, "Buzzer Pwm [H,L]:")),
      ModelFutures(Add("LabeledEdit41", TFieldKind::Edit, "Model Futures:")),
      Inspector(Add("CheckBox99", TFieldKind::CheckBox, "Inspector")),
      StatusBar(Add("StatusBar1", TFieldKind::StatusBar)) {
  // With no record passed in, the editor makes and owns one that works through this editor as its
  // host; calib_ points to whichever record is in use.
  if (!calib) own_ = std::make_unique<TVek384Calib>(static_cast<ICalibHost&>(*this));
  calib_ = calib ? calib : own_.get();
  BindIdentity(UniqeId, MfgDate);
  Add("GroupBox1", TFieldKind::Group, "System Constants");
  Add("GroupBox2", TFieldKind::Group, "Configuration");
  Add("GroupBox3", TFieldKind::Group, "Model Futures:");
  Add("GroupBox4", TFieldKind::Group, "Horn/Bell  Selection");
  // These four only show values read from the unit.
  for (TField* f : {&EpromState, &CalState, &LotNumber, &BuzzerPwm}) f->SetEnabled(false);
  // CheckBox1..CheckBox16 stand for bits 0..15, and each click calls FeatureClick with its bit.
  for (int b = 0; b < 16; ++b) {
    TField& box = Add("CheckBox" + IntToStr(b + 1), TFieldKind::CheckBox, cFutureNames[b]);
    box.OnClick = [this, b](TField&) { FeatureClick(b); };
    Futures[size_t(b)] = &box;
  }
  Futures[14]->SetHint("Input Range, Unchecked=24/48V, Checked=110/220V");
  Futures[15]->SetHint(
      "Input Threshold Level, Unchecked=24V or 110V, Checked=48V or 220V  Threshold level");
  // A typed word is the user's own declaration, its range bits included.
  ModelFutures.OnChange = [this](TField&) {
    // skip_ is set wherever the code itself writes the field, so only other changes count as the
    // user's declaration.
    if (skip_) return;
    rangeByUser_ = true;
    FeatureDisplay(true);
  };
  const std::pair<const char*, void (TVek384Cfg::*)()> buttons[] = {
      {"Button1", &TVek384Cfg::Button1Click},   {"Button2", &TVek384Cfg::Button2Click},
      {"Button3", &TVek384Cfg::Button3Click},   {"Button4", &TVek384Cfg::Button4Click},
      {"Button5", &TVek384Cfg::Button5Click},
      {"Button6", &TVek384Cfg::Button6Click},   {"Button7", &TVek384Cfg::Button7Click},
      {"Button8", &TVek384Cfg::Button8Click},   {"Button9", &TVek384Cfg::Button9Click},
      {"Button10", &TVek384Cfg::Button10Click}, {"Button11", &TVek384Cfg::Button11Click},
      {"Button99", &TVek384Cfg::Button99Click}};
  // Parallel to buttons: captions[i] labels buttons[i], so both lists must keep the same order and
  // length.
  const char* const captions[] = {"Read Config", "Write Config", "Set Eeprom",
                                  "Restart",     "Load Stored",  "Backup",       "Restore",
                                  "Load Model",  "Save Model",   "ISA 18.1 Configurator",
                                  "Erase Eep",   "Setup Cfg"};
  for (size_t i = 0; i < std::size(buttons); ++i) {
    const auto fn = buttons[i].second;
    Add(buttons[i].first, TFieldKind::Button, captions[i]).OnClick = [this, fn](TField&) {
      (this->*fn)();
    };
  }
  // The inputs' fields are created through the editor's Add; Inputs[n - 1] is input n.
  Inputs = AddHornBell(
      [this](const std::string& n, TFieldKind k, const std::string& c) -> TField& {
        return Add(n, k, c);
      },
      cVek384Inputs, 3);
  for (int n = 1; n <= cVek384Inputs; ++n) {
    tCfgInput& in = Inputs[size_t(n - 1)];
    in.number.OnClick = [this, n](TField&) { NumberClick(n); };
    in.inverse.OnClick = [this, n](TField&) { InverseClick(n); };
    in.horn.OnClick = [this, n](TField& f) { HornClick(n, f.Checked()); };
    in.bell.OnClick = [this, n](TField& f) { BellClick(n, f.Checked()); };
    // Whether the revision inverts inputs is passed to ShowInversion in Refresh.
    in.inverse.SetEnabled(false);
  }
}

void TVek384Cfg::FormShow() {
  // "Erase Eep" is shown only when AdmMod is set.
  Get("Button11").SetVisible(AdmMod);
}

void TVek384Cfg::Cleanup() {
  for (TField* f : {&UniqeId, &MfgDate, &EpromState, &CalState, &LotNumber, &Detection, &Clearance,
                    &ModbusId, &BuzzerPwm, &ModelFutures}) {
    // Clearing "Model Futures:" with skip_ set keeps its OnChange from marking the range as the
    // user's and from rebuilding the boxes.
    skip_ = f == &ModelFutures;
    f->SetText("");
    f->SetColor(clWindow);
    skip_ = false;
  }
  // Unchecking a box runs FeatureClick, which returns at once while skip_ is set.
  skip_ = true;
  for (TField* b : Futures) b->SetChecked(false);
  Inspector.SetChecked(false);
  skip_ = false;
}

// ---- "Setup Cfg" ----------------------------------------------------------------------------

void TVek384Cfg::Button99Click() {
  // Checks the application software reported by detection against cVek384Isa; the result is passed
  // to the configurator setup in three places.
  const bool e = cVek384Isa.Has(Det().AppSof);
  host_.IsaMaps().Setup(cVek384Inputs, e, false, e, e, 0xFF, &Detection, &Clearance);
}

// ---- the feature word -----------------------------------------------------------------------

void TVek384Cfg::FeatureDisplay(bool fromText) {
  const int32_t v = LbEdttoInt(ModelFutures, 0, 0xFFFF) & 0xFFFF;
  if (fromText) {
    skip_ = true;
    // For example "$C001" checks boxes 0, 14 and 15, and the text below becomes "$C001, 220V".
    for (int b = 0; b < 16; ++b) Futures[size_t(b)]->SetChecked(v >> b & 1);
    skip_ = false;
  }
  skip_ = true;
  // The supply suffix comes from bits 14-15; skip_ keeps this write from running OnChange again.
  ModelFutures.SetText("$" + IntToHex(uint32_t(v), 4) + cSupply[(v >> 14) & 3]);
  skip_ = false;
  // The calibration record's range selection follows the word.
  calib_->AppSetup(uint16_t(v));
}

void TVek384Cfg::FeatureClick(int bit) {
  if (skip_) return;
  // A click on bit 14 or 15 makes the range the user's, so Write Config no longer compares it with
  // the unit's.
  if (bit >= 14) rangeByUser_ = true;
  uint32_t v = 0;
  // The word is rebuilt from all sixteen boxes, not only the clicked one.
  for (int b = 0; b < 16; ++b)
    if (Futures[size_t(b)]->Checked()) v |= 1u << b;
  skip_ = true;
  ModelFutures.SetText("$" + IntToHex(v, 4));
  skip_ = false;
  // The boxes already match, so FeatureDisplay only adds the supply suffix and passes the word on.
  FeatureDisplay(false);
}

// ---- memory states --------------------------------------------------------------------------

void TVek384Cfg::NvmStates() {
  uint16_t w[4] = {};
  // Four consecutive registers are read in one request. The first three each hold two byte values,
  // split as low byte then high byte.
  Ops().ModReadMulti(cRegCalSiz, 4, std::span<uint16_t>(w, 4), true);
  Cfg.CalSiz = uint8_t(w[0]), Cfg.CalReg = uint8_t(w[0] >> 8);
  Cfg.BuzLow = uint8_t(w[1]), Cfg.BuzHig = uint8_t(w[1] >> 8);
  Cfg.EepSiz = uint8_t(w[2]), Cfg.EepReg = uint8_t(w[2] >> 8);
  Cfg.CalSta = w[3];
  const uint16_t sta = Ops().ModRead(cRegStaFlg, true);
  // Only the low three bits are the EEPROM state.
  Cfg.EepSta = sta & 7;
  // The high limit comes first, as the caption [H,L] orders them.
  BuzzerPwm.SetText(IntToStr(Cfg.BuzHig) + ", " + IntToStr(Cfg.BuzLow));
  EepState(EpromState, Cfg.EepSta, 234, 10, Cfg.EepReg, Cfg.EepSiz);
  EepState(CalState, Cfg.CalSta, 122, -4, Cfg.CalReg, Cfg.CalSiz);
}

// ---- "Read Config" --------------------------------------------------------------------------

void TVek384Cfg::Button1Click() {
  if (host_.IsBusy(&Get("Button1"), false)) return;
  Det().Discovery();
  RequireAttached();
  Det().RequireFields({"App ID:", "Uniqe ID:", "Mfg Date:", "Modbus ID:"});
  // Set up after the detection, so that another revision gets its own options.
  Button99Click();
  Cleanup();
  TIsaMaps& m = host_.IsaMaps();
  // The configurator's record and the local copies are reset, so values from an earlier unit are
  // not kept.
  m.Isa = tIsa18{};
  Cfg = tVek384cfg{};
  Isa = tVek384isa{};
  rangeByUser_ = false;
  UniqeId.SetText(Det().UniqeIdTxt);
  MfgDate.SetText(Det().MfgDateTxt);
  LotNumber.SetText(LotnotoStr(uint16_t(Det().LotNum), true));
  TModOps& ops = Ops();
  Cfg.ModIdf = ops.ModRead(cRegModIdf, true);
  ModbusId.SetText(IntToStr(Cfg.ModIdf));
  uint16_t w[2] = {};
  // Detection and clearance are two consecutive registers from cRegSetTmo, 16 and 17 as Write
  // Config names them.
  ops.ModReadMulti(cRegSetTmo, 2, std::span<uint16_t>(w, 2), true);
  Cfg.SetTmo = w[0], Cfg.ClrTmo = w[1];
  Detection.SetText(IntToStr(Cfg.SetTmo));
  Clearance.SetText(IntToStr(Cfg.ClrTmo));
  // w is reused for the feature word pair; the second word is kept only in Cfg.
  ops.ModReadMulti(cRegMdlFut, 2, std::span<uint16_t>(w, 2), true);
  Cfg.MdlFut = w[0], Cfg.MdlFu2 = w[1];
  ModelFutures.SetText("$" + IntToHex(Cfg.MdlFut, 4));
  // Setting the field above ran OnChange, which marked the range as the user's; this undoes that,
  // since the word is the unit's.
  rangeByUser_ = false;  // the unit's own word
  std::vector<uint16_t> regs(cIsaWords, 0);
  // The 117 words are read in parts, with 64 passed as the part length.
  ops.ModReadMultiPart(cRegIsa, cIsaWords, regs, 64, true);
  Isa = FromRegs<tVek384isa>(regs);
  m.WriteIsa(Isa);
  NvmStates();
  // While production runs, the calibration on screen is left as it is.
  if (!(Producting && Producting())) calib_->ReadCalib();
  host_.Mesaj("Read Config/Calib Complete");
}

// ---- "Write Config" -------------------------------------------------------------------------

void TVek384Cfg::Button2Click() {
  if (host_.IsBusy(&Get("Button2"), true)) return;
  RequireAttached();
  Cfg = tVek384cfg{};
  // The caption offers 1-255; the range checked is 1-31.
  const int32_t id = FieldValue(ModbusId, 1, 31);
  const int32_t det = FieldValue(Detection, 3, 250);
  const int32_t clr = FieldValue(Clearance, 3, 250);
  // The range check keeps the value within 16 bits.
  uint16_t fut = uint16_t(FieldValue(ModelFutures, 0, 0xFFFF));
  std::vector<uint16_t> isa;
  try {
    // A record the configurator cannot give is reported as a write failure before any register is
    // touched.
    isa = ToRegs(host_.IsaMaps().ReadIsa<tVek384isa>());
  } catch (const std::exception& e) {
    throw EVekError(WriteFailText("the check of the alarm sequence options", e.what(), {}));
  }
  TModOps& ops = Ops();
  TWriteSteps steps(ops);
  // The input range (bits 14-15) is the hardware's: a model file does not re-declare it, only
  // the user does (a click on its boxes or a typed word). A word whose range differs from the
  // unit's is refused before anything is written; what is written is what the field shows.
  if (!rangeByUser_) {
    // Only a word the user did not declare is checked. For example, a unit at $4000 (110V) and a
    // loaded $0000 (24V) are refused with "110V" and "24V" in the message, the +2 skipping the ",
    // " of cSupply.
    uint16_t unit = 0;
    steps.Step("the read of the unit's feature word (register 8)", "",
               [&] { unit = ops.ModRead(cRegMdlFut, true); });
    if ((fut & cRangeBits) != (unit & cRangeBits))
      throw ERefused("Write Config refused: the unit's input range is " +
                     std::string(cSupply[(unit >> 14) & 3] + 2) + " ($" + IntToHex(unit, 4) +
                     "), the loaded \"Model Futures:\" $" + IntToHex(fut, 4) + " declares " +
                     std::string(cSupply[(fut >> 14) & 3] + 2) +
                     ". Tick \"High.Range\" / \"High.Threshold\" to change the unit's range; "
                     "nothing was written.");
  }
  // Unlock comes after the range read, so a refused word is thrown before the unlock step.
  steps.Unlock();
  steps.Step("the Modbus ID (register 14)", "Modbus ID " + IntToStr(id),
             [&] { ops.ModWrite(cRegModIdf, uint16_t(id), true); });
  const uint16_t t[2] = {uint16_t(det), uint16_t(clr)};
  steps.Step("the detection and clearance times (registers 16-17)",
             "detection " + IntToStr(det) + " ms and clearance " + IntToStr(clr) + " ms",
             [&] { ops.ModWriteMulti(cRegSetTmo, 2, t, true); });
  // The second word of the feature pair is written as 0.
  const uint16_t f[2] = {fut, 0};
  steps.Step("the feature word (registers 8-9)", "feature word $" + IntToHex(fut, 4),
             [&] { ops.ModWriteMulti(cRegMdlFut, 2, f, true); });
  // Written in parts of 32 words.
  steps.Step("the alarm sequence record (registers 128-244)", "alarm sequence record",
             [&] { ops.ModWriteMultiPart(cRegIsa, cIsaWords, isa, 32, true); });
  // Cfg takes the written values only after every step has returned.
  Cfg.ModIdf = uint16_t(id), Cfg.SetTmo = uint16_t(det), Cfg.ClrTmo = uint16_t(clr);
  Cfg.MdlFut = fut;
  // The field is reset without the supply suffix and without counting as the user's.
  // FeatureDisplay(true) then sets the boxes, the suffix and the calibration's range from it.
  skip_ = true;
  ModelFutures.SetText("$" + IntToHex(fut, 4));
  skip_ = false;
  FeatureDisplay(true);
  NvmStates();  // read back: the states shown are the device's own
  host_.Mesaj("Write Config Complete");
}

// ---- stored-data commands -------------------------------------------------------------------

void TVek384Cfg::Stored(uint16_t code, const std::string& pending, const std::string& done) {
  // The monitor's scan is stopped around the command and started again on both the normal and the
  // failing path, and the exception is rethrown.
  host_.Mesaj(pending);
  const bool scanning = StopScan();
  try {
    TModOps& ops = Ops();
    // The command register gets 0, then xCmdEnb, then the command code, in this order.
    ops.ModWrite(cRegCmd, 0, true);
    ops.ModWrite(cRegCmd, xCmdEnb, true);
    ops.ModWrite(cRegCmd, code, true);
    // After the command, the application is found again and the memory states are read again.
    Det().FindAPP();
    NvmStates();
  } catch (...) {
    if (scanning) StartScan();
    throw;
  }
  if (scanning) StartScan();
  host_.Mesaj(done);
}

void TVek384Cfg::StoreEeprom(TField& sender) {
  if (host_.IsBusy(&sender, true)) return;
  Stored(xCmdEep, "Write Eeprom Pending...", "Write Eeprom Complete");
}

void TVek384Cfg::RestartDevice(TField& sender) {
  if (host_.IsBusy(&sender, true)) return;
  Stored(xCmdRes, "Restart Pending...", "Restart Complete");
}

void TVek384Cfg::Button3Click() {
  StoreEeprom(Get("Button3"));
}
void TVek384Cfg::Button4Click() {
  RestartDevice(Get("Button4"));
}
void TVek384Cfg::Button11Click() {
  if (host_.IsBusy(&Get("Button11"), true)) return;
  Stored(xCmdEraseEep, "Erase Eeprom Pending...", "Erase Eeprom Complete");
}

// ---- model files ----------------------------------------------------------------------------

void TVek384Cfg::SaveConfig(const std::string& file) {
  // With production running, the history copy is stamped with the unit's manufacturing time;
  // otherwise the current time is used.
  const bool producing = Producting && Producting();
  const TDateTime stamp = producing ? BasetoDateTime(Det().MfgDtm) : host_.Now();
  // The empty suffix writes the current configuration. The second call writes a copy whose suffix
  // is a dot and the time as fourteen digits, year to second.
  SaveConfig2(file, "");
  // While production runs, a unit with MfgDtm 0 gets no history copy.
  if (!producing || Det().MfgDtm != 0)
    SaveConfig2(file, "." + FormatDateTime("yyyymmddhhnnss", stamp));
  // Marked clean only after both writes have returned.
  MarkClean();
}

void TVek384Cfg::WriteKeys(TIniFile& ini, const std::string& sec) {
  // The keys are the field names LabeledEdit10, 11, 12, 40 and 41. ReadKeys restores all of them
  // except "Buzzer Pwm", which NvmStates fills from the unit.
  for (TField* f : {&ModbusId, &Detection, &Clearance, &BuzzerPwm, &ModelFutures})
    ini.WriteString(sec, f->Name(), f->Text());
  host_.IsaMaps().SaveIni(sec, ini);
  calib_->SaveCalib(ini, sec);
}

void TVek384Cfg::ReadKeys(const TIniFile& ini, const std::string& sec) {
  ModbusId.SetText(ini.ReadString(sec, "LabeledEdit10", ""));
  Detection.SetText(ini.ReadString(sec, "LabeledEdit11", ""));
  Clearance.SetText(ini.ReadString(sec, "LabeledEdit12", ""));
  // Loading the word does not count as the user's, so Write Config will compare its range with the
  // unit's.
  skip_ = true;
  ModelFutures.SetText(ini.ReadString(sec, "LabeledEdit41", ""));
  skip_ = false;
  rangeByUser_ = false;
  calib_->LoadCalib(ini, sec);
  host_.IsaMaps().LoadIni(sec, ini);
}

void TVek384Cfg::Button5Click() {
  LoadStored(Get("Button5"));
}
void TVek384Cfg::Button6Click() {
  Backup(Get("Button6"));
}
void TVek384Cfg::Button7Click() {
  Restore(Get("Button7"));
}
void TVek384Cfg::Button8Click() {
  LoadModel(Get("Button8"));
}
void TVek384Cfg::Button9Click() {
  SaveModel(Get("Button9"));
}
void TVek384Cfg::Button10Click() {
  // The configurator is set up for the attached revision before it is shown.
  Button99Click();
  if (!host_.ConfigVisible()) host_.ShowConfig();
}

void TVek384Cfg::DoIdle() {
  // When the configurator's change counter differs from the copy, the boxes are redrawn.
  if (host_.IsaMaps().IsaTag != IsaTag) Refresh();
  host_.StatBar(StatusBar);
  const uint8_t mod = Det().BotMod;
  // Another attached model hides both this window and the configurator.
  if (mod != 0 && mod != cVek384Fid) {
    form.SetVisible(false);
    host_.HideConfig();
  }
}

// ---- "Horn/Bell  Selection" ------------------------------------------------------------------

bool TVek384Cfg::Inverts() {
  return cVek384Inv.Has(Det().AppSof);
}

void TVek384Cfg::Refresh() {
  TIsaMaps& m = host_.IsaMaps();
  // Copying the counter first stops DoIdle from refreshing again until the next change.
  IsaTag = m.IsaTag;
  // Setting the boxes runs their click handlers; with Skip set they write nothing back.
  const bool was = Skip;
  Skip = true;
  ShowHornBell(Inputs, m, false);
  ShowInversion(Inputs, m.Isa.InpInv, Inverts());
  Skip = was;
  if (OnInverse) OnInverse();
}

void TVek384Cfg::Paired(TField& clicked, TField& other, bool checked, int input) {
  // Nothing happens when PairHornBell refuses the pair. Otherwise the configurator takes the horn
  // and bell states of that input, and the boxes are redrawn from it.
  if (!PairHornBell(clicked, other, checked, Skip)) return;
  const tCfgInput& in = Inputs[size_t(input - 1)];
  host_.IsaMaps().SetColors(in.horn.Checked(), in.bell.Checked(), input);
  Refresh();
}

void TVek384Cfg::HornClick(int input, bool checked) {
  // Input numbers outside 1..cVek384Inputs are ignored.
  if (input < 1 || input > cVek384Inputs) return;
  tCfgInput& in = Inputs[size_t(input - 1)];
  Paired(in.horn, in.bell, checked, input);
}

void TVek384Cfg::BellClick(int input, bool checked) {
  if (input < 1 || input > cVek384Inputs) return;
  tCfgInput& in = Inputs[size_t(input - 1)];
  Paired(in.bell, in.horn, checked, input);
}

void TVek384Cfg::InverseClick(int input) {
  // Ignored unless the attached revision inverts inputs.
  if (input < 1 || input > cVek384Inputs || !Inverts()) return;
  host_.IsaMaps().SetInverse(input);
  Refresh();
}

void TVek384Cfg::NumberClick(int input) {
  if (input < 1 || input > cVek384Inputs) return;
  // The host selects input n as its channel.
  host_.SetChannel(input);
}

}  // namespace vek
