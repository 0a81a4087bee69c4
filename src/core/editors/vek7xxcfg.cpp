// Configuration editor of the panels: the 7xx and the small panels.
#include "editors/vek7xxcfg.h"

#include "common/basics.h"
#include "common/errors.h"
#include "forms/routines.h"
#include "models/vek271type.h"
#include "models/vek272type.h"
#include "models/vek381type.h"
#include "models/vek382type.h"
#include "models/vek383type.h"
#include "models/vek751type.h"
#include "models/vek752type.h"
#include "models/vek753type.h"

namespace vek {

// Row of the 753 editor. The fields after `name` keep their defaults: not small, four groups,
// Modbus IDs up to 255, state register 51 and every option box offered. The remote-key ranges are
// five inputs each, ending at inputs 28 and 36. Button99Click hands these ends to SetRemote.
const tVek7xxDesc cVek753Desc = {
    .model = eModel::m753,
    .instance = "Vek753cfg1",
    .windowClass = "TVek753cfg1",
    .title = "Vek753 - Configuration",
    .inputs = cVek753Inputs,
    .fid = cVek753Fid,
    .rbs1 = 28,
    .rbs2 = 36,
    .folder = cVek753Model,
    .config = cVek753Config,
    .button5 = "Load Stored",
    .name = "Vek753",
};
// Row of the 752 editor. It differs from the 753 in its input count, its fid and the remote-key
// ends 24 and 32, and its Button5 reads "Load File".
const tVek7xxDesc cVek752Desc = {
    .model = eModel::m752,
    .instance = "Vek752cfg1",
    .windowClass = "TVek752cfg1",
    .title = "Vek752 - Configuration",
    .inputs = cVek752Inputs,
    .fid = cVek752Fid,
    .rbs1 = 24,
    .rbs2 = 32,
    .folder = cVek752Model,
    .config = cVek752Config,
    .button5 = "Load File",
    .name = "Vek752",
};
// Row of the 751 editor, with remote-key ranges ending at inputs 18 and 24.
const tVek7xxDesc cVek751Desc = {
    .model = eModel::m751,
    .instance = "Vek751cfg1",
    .windowClass = "TVek751cfg1",
    .title = "Vek751 - Configuration",
    .inputs = cVek751Inputs,
    .fid = cVek751Fid,
    .rbs1 = 18,
    .rbs2 = 24,
    .folder = cVek751Model,
    .config = cVek751Config,
    .button5 = "Load Stored",
    .name = "Vek751",
};

// The small panels. Their record variants, timer registers and older firmware come from the
// register map (models/regmap.cpp) by the attached application revision.
constexpr uint8_t cRedGreen = (1 << lcRed) | (1 << lcGreen);
// The 271 is the only row that sets botReg, so DoIdle compares the whole boot identity and not
// only the low byte kept in fid. With options false, Button10 stays disabled and the configurator
// is never shown. With empty revision sets, "Setup Cfg" enables none of the three option boxes.
const tVek7xxDesc cVek271Desc = {
    .model = eModel::m271,
    .instance = "Vek271cfg1",
    .windowClass = "TVek271cfg1",
    .title = "Vek272 - Configuration",
    .inputs = cVek271Inputs,
    .fid = uint8_t(cVek271Bid & 0xFF),
    .rbs1 = 0,
    .rbs2 = 0,
    .folder = cVek271Model,
    .config = cVek271Config,
    .button5 = "Load Stored",
    .name = "Vek271",
    .small = true,
    .botReg = cVek271Bid,
    .groups = 2,
    .button99 = "Setup Cfg",
    .modbusMax = 31,
    .uniqeDigits = 6,
    .stateReg = cRegFlgOld,
    .inv = {},
    .dia = {},
    .dxm = {},
    .key = {},
    .colors = cRedGreen,
    .options = false,
};
// Row of the 272. Its monitor names the live window that store and restart stop, and its option
// boxes follow the revisions in cVek272Inv and cVek272Dia.
const tVek7xxDesc cVek272Desc = {
    .model = eModel::m272,
    .instance = "Vek272cfg1",
    .windowClass = "TVek272cfg1",
    .title = "Vek272v2 - Configuration",
    .inputs = cVek272Inputs,
    .fid = cVek272Fid,
    .rbs1 = 0,
    .rbs2 = 0,
    .folder = cVek272Model,
    .config = cVek272Config,
    .button5 = "Load File",
    .name = "Vek272",
    .small = true,
    .groups = 2,
    .button99 = "#Set.Cfg",
    .modbusMax = 31,
    .uniqeDigits = 6,
    .stateReg = cRegFlgOld,
    .inv = cVek272Inv,
    .dia = cVek272Dia,
    .dxm = {},
    .key = {},
    .colors = cRedGreen,
    .monitor = "Vek272sim1",
};
// Row of the 381, the only small panel with a single group label for its horn/bell boxes.
const tVek7xxDesc cVek381Desc = {
    .model = eModel::m381,
    .instance = "Vek381cfg1",
    .windowClass = "TVek381cfg1",
    .title = "Vek381 - Configuration",
    .inputs = cVek381Inputs,
    .fid = cVek381Fid,
    .rbs1 = 0,
    .rbs2 = 0,
    .folder = cVek381Model,
    .config = cVek381Config,
    .button5 = "Load Stored",
    .name = "Vek381",
    .small = true,
    .groups = 1,
    .button99 = "#Set.Cfg",
    .modbusMax = 31,
    .uniqeDigits = 6,
    .stateReg = cRegFlgOld,
    .inv = cVek381Inv,
    .dia = cVek381Dia,
    .dxm = {},
    .key = {},
    .colors = cRedGreen,
};
// Row of the 382. seqGridOff disables the horn/bell grid on the sequence path. optionBoxesOff
// keeps "InvIO Mini Config" and "Comm Diagnostic" disabled, although Setup still receives the
// inversion and diagnostic flags.
const tVek7xxDesc cVek382Desc = {
    .model = eModel::m382,
    .instance = "Vek382cfg1",
    .windowClass = "TVek382cfg1",
    .title = "Vek382 - Configuration",
    .inputs = cVek382Inputs,
    .fid = cVek382Fid,
    .rbs1 = 0,
    .rbs2 = 0,
    .folder = cVek382Model,
    .config = cVek382Config,
    .button5 = "Load Stored",
    .name = "Vek382",
    .small = true,
    .groups = 2,
    .button99 = "Setup Cfg",
    .modbusMax = 31,
    .uniqeDigits = 6,
    .stateReg = cRegFlgOld,
    .inv = cVek382Inv,
    .dia = cVek382Dia,
    .dxm = {},
    .key = {},
    .colors = cRedGreen,
    .seqGridOff = true,
    .optionBoxesOff = true,
    .monitor = "Vek382sim1",
};
// Row of the 383. It reads its EEPROM state from cRegStaFlg and shows the register-46 sizes after
// it. It adds dimming and delay options by revision and offers every colour but colour 0.
const tVek7xxDesc cVek383Desc = {
    .model = eModel::m383,
    .instance = "Vek383cfg1",
    .windowClass = "TVek383cfg1",
    .title = "Vek383 - Configuration",
    .inputs = cVek383Inputs,
    .fid = cVek383Fid,
    .rbs1 = 0,
    .rbs2 = 0,
    .folder = cVek383Model,
    .config = cVek383Config,
    .button5 = "Load Stored",
    .name = "Vek383",
    .small = true,
    .groups = 2,
    .button99 = "#Set.Cfg",
    .modbusMax = 31,
    .uniqeDigits = 5,
    .stateReg = cRegStaFlg,
    .eepSize = true,
    .inv = cVek383Inv,
    .dia = cVek383Dia,
    .dxm = {},
    .key = {},
    .dim = cVek383Dim,
    .dly = cVek383Dly,
    .colors = 0xFE,
};

// Looks only through the three 7xx rows and returns the first whose fid equals the model code. A
// small-panel code, or a code of 0, gets nullptr.
const tVek7xxDesc* Vek7xxDescOf(uint8_t botMod) {
  for (const tVek7xxDesc* d : {&cVek753Desc, &cVek752Desc, &cVek751Desc})
    if (d->fid == botMod) return d;
  return nullptr;
}

namespace {

// The four remote-key ranges are five inputs each; every key function is offered.
constexpr int cRemCount = 5;
// Mask of the five key functions that Button99Click passes to SetRemote for both remote ranges.
constexpr uint8_t cAllRemKeys =
    (1 << kReset) | (1 << kHorn) | (1 << kTest) | (1 << kAck) | (1 << kUnman);
// Colour mask that Setup receives for the 7xx editors; the small panels pass their own `colors`.
constexpr uint8_t cAllColors = 0xFF;
// Expected EEPROM image: the 238-byte record plus 14 bytes of its own.
constexpr int32_t cOwnSize = 238, cOwnDiff = -14;

}  // namespace

// Each Add names a field after its window control, so WriteKeys and ReadKeys use the same names as
// model-file keys. The references are bound in the order the header declares them. The Modbus
// label is built from modbusMax: 31 gives "Modbus ID <1~31>:".
TVek7xxCfg::TVek7xxCfg(const tVek7xxDesc& desc, IEditorHost& host)
    : TCfgEditor({desc.instance, desc.title, desc.folder, desc.config, desc.name, desc.fid,
                  desc.botReg, desc.uniqeDigits, desc.monitor},
                 host),
      Desc(desc),
      UniqeId(Add("LabeledEdit1", TFieldKind::Edit, "Uniqe ID:")),
      MfgDate(Add("LabeledEdit2", TFieldKind::Edit, "Mfg Date:")),
      EpromState(Add("LabeledEdit3", TFieldKind::Edit, "Eprom State:")),
      ModbusId(Add("LabeledEdit10", TFieldKind::Edit,
                   "Modbus ID <1~" + IntToStr(desc.modbusMax) + ">:")),
      Detection(Add("LabeledEdit11", TFieldKind::Edit, "Detection <3~250mS>:")),
      Clearance(Add("LabeledEdit12", TFieldKind::Edit, "Clearance <3~250ms>:")),
      CommDiag(Add("CheckBox1", TFieldKind::CheckBox, "Comm Diagnostic")),
      DxMode(Add("CheckBox2", TFieldKind::CheckBox, "DX Mode Locked")),
      InvIO(Add("CheckBox3", TFieldKind::CheckBox, "InvIO Mini Config")),
      StatusBar(Add("StatusBar1", TFieldKind::StatusBar)) {
  BindIdentity(UniqeId, MfgDate);
  Add("GroupBox1", TFieldKind::Group, "System Constants");
  Add("GroupBox2", TFieldKind::Group, "Configuration");
  Add("GroupBox3", TFieldKind::Group, "Options");
  Add("GroupBox4", TFieldKind::Group, "Horn/Bell  Selection");
  InvIO.SetHint("Inverted Inputs selection enabled by panel configuration");
  // The three option boxes share OptionClick, which receives the box and the checked state the
  // click left it in.
  for (TField* b : {&CommDiag, &DxMode, &InvIO})
    b->OnClick = [this](TField& f) { OptionClick(f, f.Checked()); };

  // Position i in this table becomes control "Button(i+1)". Reordering the table renames the
  // buttons that Get("Button3") and the others look up.
  const std::pair<const char*, void (TVek7xxCfg::*)()> buttons[] = {
      {"Read Config", &TVek7xxCfg::Button1Click},
      {"Write Config", &TVek7xxCfg::Button2Click},
      {"Set Eeprom", &TVek7xxCfg::Button3Click},
      {"Restart", &TVek7xxCfg::Button4Click},
      {desc.button5, &TVek7xxCfg::Button5Click},
      {"Backup", &TVek7xxCfg::Button6Click},
      {"Restore", &TVek7xxCfg::Button7Click},
      {"Load Model", &TVek7xxCfg::Button8Click},
      {"Save Model", &TVek7xxCfg::Button9Click},
      {"ISA 18.1 Configurator", &TVek7xxCfg::Button10Click}};
  for (size_t i = 0; i < std::size(buttons); ++i) {
    const auto fn = buttons[i].second;
    // The member pointer is captured by value, so each lambda keeps its own handler after the loop
    // moves on.
    Add("Button" + IntToStr(int64_t(i) + 1), TFieldKind::Button, buttons[i].first).OnClick =
        [this, fn](TField&) { (this->*fn)(); };
  }
  // Kept out of the table because it is named Button99, not the next number, and takes its caption
  // from the row.
  TField& setup = Add("Button99", TFieldKind::Button, desc.button99);
  setup.OnClick = [this](TField&) { Button99Click(); };
  setup.SetHint(
      "Fit the options and the configurator to the firmware revision of the attached unit");
  // Disabled from the start when the row has no options (the 271). For small panels, Button99Click
  // later decides again from the attached revision.
  if (!desc.options) Get("Button10").SetEnabled(false);

  // The loop below indexes Inputs from 0 to inputs-1, so AddHornBell must create at least
  // desc.inputs entries.
  Inputs = AddHornBell(
      [this](const std::string& n, TFieldKind k, const std::string& c) -> TField& {
        return Add(n, k, c);
      },
      desc.inputs, desc.groups);
  // The 1-based input number n is captured by value, so each handler reports its own input to the
  // bounds-checked click methods.
  for (int n = 1; n <= desc.inputs; ++n) {
    tCfgInput& in = Inputs[size_t(n - 1)];
    in.number.OnClick = [this, n](TField&) { NumberClick(n); };
    in.inverse.OnClick = [this, n](TField&) { InverseClick(n); };
    in.horn.OnClick = [this, n](TField& f) { HornClick(n, f.Checked()); };
    in.bell.OnClick = [this, n](TField& f) { BellClick(n, f.Checked()); };
  }
}

bool TVek7xxCfg::ShortRecord() const {
  // True when the attached application revision belongs to cVek7xxis8. The short is8 layouts are
  // then used in place of the full tVek752isa record.
  return cVek7xxis8.Has(host_.Detector().AppSof);
}

const tRegBlock* TVek7xxCfg::SeqBlock() const {
  // The register map is searched by model, block kind and revision. It yields nullptr when the
  // revision keeps no alarm-sequence record, which selects the older-firmware path.
  return FindBlock(Desc.model, eBlock::Sequence, host_.Detector().AppSof);
}

const tRegBlock* TVek7xxCfg::TimerBlock() const {
  return FindBlock(Desc.model, eBlock::Timers, host_.Detector().AppSof);
}

bool TVek7xxCfg::SequencePath() const {
  return SeqBlock() != nullptr;
}

bool TVek7xxCfg::BitsPath() const {
  const tRegBlock* t = TimerBlock();
  // Only a small panel whose timer block is four words qualifies. ReadSmall then takes words 0-1
  // as HrnSel and BelSel and words 2-3 as the times.
  return Desc.small && t && t->words == 4;
}

void TVek7xxCfg::ZeroImages() {
  // Called before each read and write, so that no image from a previous transfer or unit survives.
  Cfg = {};
  Full = {};
  Short753 = {};
  Short752 = {};
}

void TVek7xxCfg::Cleanup() {
  // Only the six text fields are reset; option and horn/bell boxes keep their state until Refresh.
  for (TField* f : {&UniqeId, &MfgDate, &EpromState, &ModbusId, &Detection, &Clearance}) {
    f->SetText("");
    f->SetColor(clWindow);
    f->SetFontSize(0);
  }
}

// ---- "Setup Cfg" ----------------------------------------------------------------------------

void TVek7xxCfg::Button99Click() {
  // The feature flags are taken from the row's revision sets for the revision now attached.
  // InverseClick and DoInverse depend on them, so Setup runs before any read fills the record.
  const int sof = Det().AppSof;
  inv_ = Desc.inv.Has(sof);
  dia_ = Desc.dia.Has(sof);
  dxm_ = Desc.dxm.Has(sof);
  key_ = Desc.key.Has(sof);
  // optionBoxesOff only disables the boxes; inv_ and dia_ still go to Setup below.
  InvIO.SetEnabled(inv_ && !Desc.optionBoxesOff);
  CommDiag.SetEnabled(dia_ && !Desc.optionBoxesOff);
  DxMode.SetEnabled(dxm_);
  TIsaMaps& m = host_.IsaMaps();
  // Small panels offer only their row's colours (red and green on the 271 to 382); the 7xx get all
  // eight bits.
  m.Setup(Desc.inputs, dia_, dxm_, inv_, Desc.dim.Has(sof), Desc.small ? Desc.colors : cAllColors,
          &Detection, &Clearance);
  // Two remote ranges of five inputs, ending at rbs1 and rbs2: on the 753, inputs 24-28 and 32-36.
  if (key_) m.SetRemote(cAllRemKeys, cRemCount, Desc.rbs1, cRemCount, Desc.rbs2);
  // Up to eight delayed inputs ending at input 12 and up to eight ending at input 24.
  if (Desc.dly.Has(sof)) m.SetDelays(8, 12, 8, 24);
  // On small panels Button10 follows the revision: it is enabled only with options and a sequence
  // record. On the 7xx it keeps the constructor's state.
  if (Desc.small) Get("Button10").SetEnabled(Desc.options && SequencePath());
  DoInverse();
  if (Desc.small) DoColors();
}

// ---- "Read Config" --------------------------------------------------------------------------

void TVek7xxCfg::Button1Click() {
  // Small panels take a separate flow with a different register order, so nothing below runs for
  // them.
  if (Desc.small) return ReadSmall();
  if (host_.IsBusy(&Get("Button1"), false)) return;
  Det().Discovery();
  RequireAttached();
  // An identification read lost on the link would leave the unit number or the date empty
  // (and the next backup named after unit 00000), or the wrong record variant chosen.
  Det().RequireFields({"App ID:", "Uniqe ID:", "Mfg Date:", "Modbus ID:"});
  // Set up after the detection, so that a panel swapped for one with other firmware gets the
  // options and remote keys of its own revision.
  Button99Click();
  EpromState.SetColor(clWindow);
  Cleanup();
  TIsaMaps& m = host_.IsaMaps();
  // The configurator's record is reset before the read, so a read that fails partway does not
  // leave the previous unit's options on show.
  m.Isa = tIsa18{};
  ZeroImages();

  UniqeId.SetText(Det().UniqeIdTxt);
  MfgDate.SetText(Det().MfgDateTxt);

  TModOps& ops = Ops();
  // Two words, enough for the detection and clearance pair; the buffer is reused for single reads.
  uint16_t w[2] = {0, 0};
  ops.ModReadMulti(cRegModIdf, 1, std::span<uint16_t>(w, 1), true);
  Cfg.ModIdf = w[0];
  ModbusId.SetText(IntToStr(Cfg.ModIdf));
  // Detection and clearance are adjacent: w[0] is detection, w[1] is clearance.
  ops.ModReadMulti(cRegSetTmo, 2, std::span<uint16_t>(w, 2), true);
  Cfg.SetTmo = w[0];
  Cfg.ClrTmo = w[1];
  Detection.SetText(IntToStr(Cfg.SetTmo));
  Clearance.SetText(IntToStr(Cfg.ClrTmo));

  const int sof = Det().AppSof;
  const tRegBlock* b = FindBlock(Desc.model, eBlock::Sequence, sof);
  // A revision missing from the register map stops the read after the identity and times are
  // already shown.
  if (!b) throw EVekError("No sequence record for application revision " + IntToStr(sof));
  std::vector<uint16_t> regs(b->words, 0);
  // The record is read in pieces of readPiece words and fills regs in register order.
  ops.ModReadMultiPart(b->reg, b->words, regs, b->readPiece, true);
  // Full record unless the revision is in the is8 set. Of the short layouts, the 753 has its own
  // and the 751 and 752 share tVek752is8.
  if (!ShortRecord()) {
    Full = FromRegs<tVek752isa>(regs);
    m.WriteIsa(Full);
    // Older firmware has no EEPROM descriptor; the size check is then left out.
    try {
      ops.ModReadMulti(cRegEepSiz, 1, std::span<uint16_t>(w, 1), true);
      // The descriptor word is split into bytes: 0x1234 gives EepSiz 0x34 and EepReg 0x12.
      Cfg.EepSiz = uint8_t(w[0] & 0xFF);
      Cfg.EepReg = uint8_t(w[0] >> 8);
    } catch (const EVekError&) {
      Cfg.EepSiz = Cfg.EepReg = 0;
    }
  } else if (Desc.model == eModel::m753) {
    Short753 = FromRegs<tVek753is8>(regs);
    m.WriteIsa(Short753);
  } else {
    Short752 = FromRegs<tVek752is8>(regs);
    m.WriteIsa(Short752);
  }

  // Only the low three bits hold the state: a reply of 0x0D gives 5.
  Cfg.EepSta = ops.ModRead(cRegStaFlg, true) & 7;
  EepState(EpromState, Cfg.EepSta, cOwnSize, cOwnDiff, Cfg.EepReg, Cfg.EepSiz);
  // Refresh runs once the record is written to the configurator, so the boxes, swatches and
  // inversion labels show what was read.
  Refresh();
  host_.Mesaj("Read Config Complete");
}

// ---- "Write Config" -------------------------------------------------------------------------

std::vector<uint16_t> TVek7xxCfg::SequenceRegs() {
  // Builds the register image of the record from the configurator's current options. Any exception
  // from ReadIsa, such as an option out of range, is rethrown as EVekError with the write-failure
  // text. Button2Click therefore stops before sending anything.
  TIsaMaps& m = host_.IsaMaps();
  const int sof = Det().AppSof;
  const tRegBlock* b = FindBlock(Desc.model, eBlock::Sequence, sof);
  if (!b) throw EVekError("No sequence record for application revision " + IntToStr(sof));
  std::vector<uint16_t> regs;
  try {
    if (!ShortRecord()) {
      Full = m.ReadIsa<tVek752isa>();
      regs = ToRegs(Full);
    } else if (Desc.model == eModel::m753) {
      Short753 = m.ReadIsa<tVek753is8>();
      regs = ToRegs(Short753);
    } else {
      Short752 = m.ReadIsa<tVek752is8>();
      regs = ToRegs(Short752);
    }
  } catch (const std::exception& e) {
    throw EVekError(WriteFailText("the check of the alarm sequence options", e.what(), {}));
  }
  // Pads with zeros or trims to the block's word count; a 100-word record for a 104-word block
  // gets four zero words.
  regs.resize(b->words, 0);
  return regs;
}

void TVek7xxCfg::WriteSequence(const std::vector<uint16_t>& regs, TWriteSteps& steps) {
  // No null check here: Button2Click calls SequenceRegs first, and SequenceRegs already found this
  // block for the same revision.
  const tRegBlock* b = FindBlock(Desc.model, eBlock::Sequence, Det().AppSof);
  // Block by block as ModWriteMultiPart sends them, so that a failure can name what was
  // written before it.
  const std::vector<int32_t> sizes = PartSplit(b->words, b->writePiece);
  TModOps::TPieces run(Ops(), int(sizes.size()), true);
  int32_t at = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    run.Step(int(i) + 1);
    // Start of this block: the record start plus the words of earlier blocks. A block of 16 at
    // register 100 is named "registers 100-115".
    const uint32_t a = uint32_t(b->reg + at);
    const std::string what = "registers " + IntToStr(a) + "-" + IntToStr(a + sizes[i] - 1);
    steps.Step("the alarm sequence record, " + what + " (block " + IntToStr(int64_t(i) + 1) +
                   " of " + IntToStr(int64_t(sizes.size())) + ")",
               "alarm sequence " + what, [&] {
                 // The span begins at the words not yet written; ModWriteMulti takes sizes[i] of
                 // them.
                 Ops().ModWriteMulti(a, sizes[i],
                                     std::span<const uint16_t>(regs).subspan(size_t(at)), true);
               });
    // Advanced after the Step call, so the next block's address and slice follow on directly.
    at += sizes[i];
  }
}

void TVek7xxCfg::Button2Click() {
  // Small panels write their timer block and pieces differently.
  if (Desc.small) return WriteSmall();
  if (host_.IsBusy(&Get("Button2"), true)) return;
  RequireAttached();
  ZeroImages();
  // The 7xx accept IDs 1 to 255. Every field is checked before any write, so a bad entry sends
  // nothing.
  const int32_t id = FieldValue(ModbusId, 1, 255);
  const int32_t det = FieldValue(Detection, 3, 250);
  const int32_t clr = FieldValue(Clearance, 3, 250);
  // The sequence options are checked before anything is sent, so a bad option never leaves
  // the address and times written without their record.
  const std::vector<uint16_t> regs = SequenceRegs();
  TModOps& ops = Ops();
  TWriteSteps steps(ops);
  // Unlock comes first, then ID, times and record, each as a named step.
  steps.Unlock();
  steps.Step("the Modbus ID (register 14)", "Modbus ID " + IntToStr(id),
             [&] { ops.ModWrite(cRegModIdf, uint16_t(id), true); });
  const uint16_t t[2] = {uint16_t(det), uint16_t(clr)};
  steps.Step("the detection and clearance times (registers 16-17)",
             "detection " + IntToStr(det) + " ms and clearance " + IntToStr(clr) + " ms",
             [&] { ops.ModWriteMulti(cRegSetTmo, 2, t, true); });
  // The images are updated only after the ID and time steps have run.
  Cfg.ModIdf = uint16_t(id);
  Cfg.SetTmo = uint16_t(det);
  Cfg.ClrTmo = uint16_t(clr);
  WriteSequence(regs, steps);
  // The panel now holds values that the last state read did not see.
  EepromStateUnknown();
  host_.Mesaj("Write Config Complete");
}

// ---- the small panels ------------------------------------------------------------------------

namespace {

// The sequence records of the small panels, by the register map's record name.
struct tSmallRecord {
  // Matched against the record name that the register map gives for the block.
  const char* name;
  void (*toIsa)(TIsaMaps& m, const std::vector<uint16_t>& regs);
  std::vector<uint16_t> (*fromIsa)(TIsaMaps& m);
};
// Converts the read registers to record type R and puts them into the configurator.
template <class R>
void ToIsa(TIsaMaps& m, const std::vector<uint16_t>& regs) {
  m.WriteIsa(FromRegs<R>(regs));
}
// Reads record type R from the configurator, which checks its options, and returns its registers.
template <class R>
std::vector<uint16_t> FromIsa(TIsaMaps& m) {
  return ToRegs(m.ReadIsa<R>());
}
// Each record variant the register map can name for a small panel needs an entry here, or
// SmallRecord throws.
const tSmallRecord cSmallRecords[] = {
    {"tVek272isa", &ToIsa<tVek272isa>, &FromIsa<tVek272isa>},
    {"tVek272is7", &ToIsa<tVek272is7>, &FromIsa<tVek272is7>},
    {"tVek383is4", &ToIsa<tVek383is4>, &FromIsa<tVek383is4>},
    {"tVek383is7", &ToIsa<tVek383is7>, &FromIsa<tVek383is7>},
    {"tVek383isa", &ToIsa<tVek383isa>, &FromIsa<tVek383isa>},
};
// Linear search by name. An unknown name raises an error that names the record.
const tSmallRecord& SmallRecord(const tRegBlock& b) {
  for (const tSmallRecord& r : cSmallRecords)
    if (std::string(r.name) == b.record) return r;
  throw EVekError(std::string("No conversion for the sequence record ") + b.record);
}

// The EEPROM descriptor of the 383 as its editor shows it.
constexpr int cOwn383 = 126;

}  // namespace

// "$01, Good" etc.: the state alone in the window colour when good or saved, bright green while
// edited and not stored, light red otherwise; the 383 adds its EEPROM sizes.
void TVek7xxCfg::SmallEepState() {
  // The state is already masked to three bits, so two hex digits suffice: 4 shows "$04, Edited" in
  // lime, and 3 shows "$03, Undefined" in clFail.
  const uint16_t st = Cfg.EepSta;
  std::string t = "$" + IntToHex(st & 0xFF, 2);
  TColor c = clFail;
  switch (st) {
    case 1:
      t += ", Good";
      c = clWindow;
      break;
    case 2:
      t += ", Saved";
      c = clWindow;
      break;
    case 4:
      t += ", Edited";
      c = clLime;
      break;
    default:
      t += ", Undefined";
      break;
  }
  // Only for rows with eepSize and after the descriptor answered. EepSiz 120 with EepReg 126 gives
  // "$01, Good 126,120"; EepReg 100 adds ",100".
  if (Desc.eepSize && eepRead_) {
    t += " " + IntToStr(cOwn383) + "," + IntToStr(Cfg.EepSiz);
    if (Cfg.EepReg != cOwn383) t += "," + IntToStr(Cfg.EepReg);
  }
  EpromState.SetText(t);
  EpromState.SetColor(c);
}

// Same opening as the 7xx read. It also clears HrnSel, BelSel and eepRead_, so old bits and sizes
// never show for a new unit.
void TVek7xxCfg::ReadSmall() {
  if (host_.IsBusy(&Get("Button1"), false)) return;
  Det().Discovery();
  RequireAttached();
  Det().RequireFields({"App ID:", "Uniqe ID:", "Mfg Date:", "Modbus ID:"});
  Button99Click();
  EpromState.SetColor(clWindow);
  Cleanup();
  TIsaMaps& m = host_.IsaMaps();
  m.Isa = tIsa18{};
  ZeroImages();
  HrnSel = BelSel = 0;
  eepRead_ = false;

  UniqeId.SetText(Det().UniqeIdTxt);
  MfgDate.SetText(Det().MfgDateTxt);

  TModOps& ops = Ops();
  // Read from the row's own state register before anything else.
  Cfg.EepSta = ops.ModRead(Desc.stateReg, true) & 7;
  // Four words cover both timer-block sizes; the span below assumes a block of at most four words.
  uint16_t w[4] = {0, 0, 0, 0};
  if (Desc.eepSize) {
    // Firmware without the descriptor refuses it; the size text is then left out.
    try {
      ops.ModReadMulti(cRegEepSiz, 1, std::span<uint16_t>(w, 1), true);
      Cfg.EepSiz = uint8_t(w[0] & 0xFF);
      Cfg.EepReg = uint8_t(w[0] >> 8);
      eepRead_ = true;
    } catch (const EVekError&) {
      Cfg.EepSiz = Cfg.EepReg = 0;
    }
  }
  ops.ModReadMulti(cRegModIdf, 1, std::span<uint16_t>(w, 1), true);
  Cfg.ModIdf = w[0];
  ModbusId.SetText(IntToStr(Cfg.ModIdf));

  const tRegBlock* t = TimerBlock();
  if (!t) throw EVekError("No timer registers for application revision " + IntToStr(Det().AppSof));
  ops.ModReadMulti(t->reg, t->words, std::span<uint16_t>(w, t->words), true);
  // A four-word block is HrnSel, BelSel, detection, clearance; a two-word block is only the times,
  // so `at` is 2 or 0.
  const size_t at = t->words == 4 ? 2 : 0;
  if (t->words == 4) {
    HrnSel = w[0];
    BelSel = w[1];
  }
  Cfg.SetTmo = w[at];
  Cfg.ClrTmo = w[at + 1];
  Detection.SetText(IntToStr(Cfg.SetTmo));
  Clearance.SetText(IntToStr(Cfg.ClrTmo));

  // Without a sequence record the configurator stays at its defaults, and the boxes show the
  // HrnSel and BelSel bits.
  if (const tRegBlock* b = SeqBlock()) {
    std::vector<uint16_t> regs;
    // The pieces are read one by one and appended in order, so regs ends as the record in register
    // order.
    const std::vector<tPiece> pieces = PiecesOf(*b, false);
    TModOps::TPieces run(ops, int(pieces.size()), false);
    for (const tPiece& p : pieces) {
      // The step number is the piece's position, found from its address in the vector.
      run.Step(int(&p - pieces.data()) + 1);
      std::vector<uint16_t> part(p.words, 0);
      ops.ModReadMulti(p.reg, p.words, part, true);
      regs.insert(regs.end(), part.begin(), part.end());
    }
    // An unknown record name throws here, after the ID and times are already shown.
    SmallRecord(*b).toIsa(m, regs);
  }
  SmallEepState();
  Refresh();
  // The 383 takes the record back once: the configurator's option check runs on what was read.
  if (Desc.eepSize && SeqBlock()) SmallRecord(*SeqBlock()).fromIsa(m);
  host_.Mesaj("Read Config Complete");
}

// Bit n-1 stands for input n, capped at 16 inputs to fit a word: horn boxes on inputs 1 and 3 give
// 0x0005.
uint16_t TVek7xxCfg::BitsOfBoxes(bool horn) const {
  uint16_t v = 0;
  for (int n = 1; n <= Desc.inputs && n <= 16; ++n) {
    const tCfgInput& in = Inputs[size_t(n - 1)];
    if ((horn ? in.horn : in.bell).Checked()) v = uint16_t(v | (1u << (n - 1)));
  }
  return v;
}

void TVek7xxCfg::WriteSmall() {
  if (host_.IsBusy(&Get("Button2"), true)) return;
  RequireAttached();
  ZeroImages();
  // The ID range follows the row: 1 to 31 on the small panels.
  const int32_t id = FieldValue(ModbusId, 1, Desc.modbusMax);
  const int32_t det = FieldValue(Detection, 3, 250);
  const int32_t clr = FieldValue(Clearance, 3, 250);
  const tRegBlock* t = TimerBlock();
  // Required before anything is sent; a revision without timer registers leaves the device
  // untouched.
  if (!t) throw EVekError("No timer registers for application revision " + IntToStr(Det().AppSof));
  // The record is taken from the configurator before anything is sent: an option out of range
  // stops the write with the device untouched.
  const tRegBlock* b = SeqBlock();
  std::vector<uint16_t> regs;
  if (b) {
    try {
      regs = SmallRecord(*b).fromIsa(host_.IsaMaps());
    } catch (const std::exception& e) {
      throw EVekError(WriteFailText("the check of the alarm sequence options", e.what(), {}));
    }
    regs.resize(b->words, 0);
  }
  TModOps& ops = Ops();
  TWriteSteps steps(ops);
  steps.Unlock();
  steps.Step("the Modbus ID (register 14)", "Modbus ID " + IntToStr(id),
             [&] { ops.ModWrite(cRegModIdf, uint16_t(id), true); });
  const std::string range = "registers " + IntToStr(t->reg) + "-" + IntToStr(t->reg + t->words - 1);
  // Four-word block: the horn/bell words from the boxes and the two times go in one write. HrnSel
  // and BelSel then match what was sent.
  if (t->words == 4) {
    const uint16_t h = BitsOfBoxes(true), bl = BitsOfBoxes(false);
    const uint16_t v[4] = {h, bl, uint16_t(det), uint16_t(clr)};
    steps.Step("the horn/bell selection and the times (" + range + ")",
               "horn/bell selection and detection " + IntToStr(det) + " ms and clearance " +
                   IntToStr(clr) + " ms",
               [&] { ops.ModWriteMulti(t->reg, 4, v, true); });
    HrnSel = h;
    BelSel = bl;
  } else {
    const uint16_t v[2] = {uint16_t(det), uint16_t(clr)};
    steps.Step("the detection and clearance times (" + range + ")",
               "detection " + IntToStr(det) + " ms and clearance " + IntToStr(clr) + " ms",
               [&] { ops.ModWriteMulti(t->reg, 2, v, true); });
  }
  Cfg.ModIdf = uint16_t(id);
  Cfg.SetTmo = uint16_t(det);
  Cfg.ClrTmo = uint16_t(clr);
  if (b) {
    // Write pieces may differ from read pieces. `at` keeps the offset into regs, so each piece
    // sends its own words.
    const std::vector<tPiece> pieces = PiecesOf(*b, true);
    TModOps::TPieces run(ops, int(pieces.size()), true);
    size_t at = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      run.Step(int(i) + 1);
      const tPiece& p = pieces[i];
      const std::string what = "registers " + IntToStr(p.reg) + "-" + IntToStr(p.reg + p.words - 1);
      steps.Step("the alarm sequence record, " + what + " (block " + IntToStr(int64_t(i) + 1) +
                     " of " + IntToStr(int64_t(pieces.size())) + ")",
                 "alarm sequence " + what, [&] {
                   ops.ModWriteMulti(p.reg, p.words, std::span<const uint16_t>(regs).subspan(at),
                                     true);
                 });
      at += p.words;
    }
  }
  EepromStateUnknown();
  host_.Mesaj("Write Config Complete");
}

// ---- commands and files: the family's flows ---------------------------------------------------

void TVek7xxCfg::Button3Click() {
  // These buttons pass their own control to the shared family flows of TCfgEditor.
  StoreEeprom(Get("Button3"));
}
void TVek7xxCfg::Button4Click() {
  RestartDevice(Get("Button4"));
}
void TVek7xxCfg::Button5Click() {  // "Load Stored"
  LoadStored(Get("Button5"));
}
void TVek7xxCfg::Button6Click() {  // "Backup"
  Backup(Get("Button6"));
}
void TVek7xxCfg::Button7Click() {  // "Restore"
  Restore(Get("Button7"));
}
void TVek7xxCfg::Button8Click() {  // "Load Model"
  LoadModel(Get("Button8"));
}
void TVek7xxCfg::Button9Click() {  // "Save Model"
  SaveModel(Get("Button9"));
}

// The 7xx keys of a model file, after the identity.
void TVek7xxCfg::WriteKeys(TIniFile& ini, const std::string& sec) {
  // Keys are named after the controls, as the constructor named them.
  ini.WriteString(sec, "LabeledEdit10", ModbusId.Text());
  ini.WriteString(sec, "LabeledEdit11", Detection.Text());
  ini.WriteString(sec, "LabeledEdit12", Clearance.Text());
  // Validates the options first; on an error nothing reaches the disk.
  host_.IsaMaps().SaveIni(sec, ini);
  // The older small-panel firmware keeps its horn/bell selection outside the sequence record:
  // kept under keys of this program's own (other readers ignore them).
  if (BitsPath()) {
    // Four hex digits after "$": boxes on inputs 1 and 3 give "$0005".
    ini.WriteString(sec, "HornSelect", "$" + IntToHex(BitsOfBoxes(true), 4));
    ini.WriteString(sec, "BellSelect", "$" + IntToHex(BitsOfBoxes(false), 4));
  }
}

void TVek7xxCfg::ReadKeys(const TIniFile& ini, const std::string& sec) {
  ModbusId.SetText(ini.ReadString(sec, "LabeledEdit10", ""));
  Detection.SetText(ini.ReadString(sec, "LabeledEdit11", ""));
  Clearance.SetText(ini.ReadString(sec, "LabeledEdit12", ""));
  host_.IsaMaps().LoadIni(sec, ini);
  if (Desc.small) {
    // Read for every small panel, though only the bits path writes them; a missing key gives 0.
    HrnSel = uint16_t(StrToInt(ini.ReadString(sec, "HornSelect", "0")));
    BelSel = uint16_t(StrToInt(ini.ReadString(sec, "BellSelect", "0")));
  }
}

void TVek7xxCfg::Button10Click() {  // "ISA 18.1 Configurator"
  // Setup runs first so that the configurator matches the attached revision. Small panels without
  // options or a sequence record stop before it is shown.
  Button99Click();
  if (Desc.small && !(Desc.options && SequencePath())) return;
  if (!host_.ConfigVisible()) host_.ShowConfig();
}

// ---- indicators -----------------------------------------------------------------------------

void TVek7xxCfg::DoColors() {
  // Older firmware on a small panel: the boxes stand for device bits, not for configurator
  // colours.
  if (Desc.small && !SequencePath()) {
    // Older firmware: the boxes are the device's HrnSel/BelSel bits (a 383 outside its
    // sequence firmware has neither: the boxes are off).
    const bool bits = BitsPath();
    for (int n = 1; n <= Desc.inputs; ++n) {
      tCfgInput& in = Inputs[size_t(n - 1)];
      const bool h = bits && ((HrnSel >> (n - 1)) & 1) != 0;
      // Horn wins when both bits are set. HrnSel 0x0001 with BelSel 0x0003 checks H on input 1 and
      // B on input 2.
      const bool b = bits && !h && ((BelSel >> (n - 1)) & 1) != 0;
      in.horn.SetEnabled(bits);
      in.bell.SetEnabled(bits);
      in.horn.SetChecked(h);
      in.bell.SetChecked(b);
      // Red for horn, green for bell, black for neither.
      in.swatch.SetColor(cRenk[size_t(h ? lcRed : b ? lcGreen : lcBlack)]);
    }
    return;
  }
  // The grid is disabled on small panels with seqGridOff or without options.
  ShowHornBell(Inputs, host_.IsaMaps(), Desc.small && (Desc.seqGridOff || !Desc.options));
}

void TVek7xxCfg::DoInverse() {
  // Inversion labels come from the record's InpInv, shown as such only when the revision has
  // inversion.
  ShowInversion(Inputs, host_.IsaMaps().Isa.InpInv, inv_);
  if (OnInverse) OnInverse();
}

// Maps the three test bits to their boxes; any other bit gives nullptr, which Refresh never
// passes.
TField* TVek7xxCfg::BoxOf(uint16_t bit) {
  switch (bit) {
    case bTstDia:
      return &CommDiag;
    case bTstVir:
      return &DxMode;
    case bTstInv:
      return &InvIO;
    default:
      return nullptr;
  }
}

void TVek7xxCfg::Refresh() {
  TIsaMaps& m = host_.IsaMaps();
  // Copied so that DoIdle refreshes only when the configurator's counter moves on.
  IsaTag = m.IsaTag;
  // Setting the boxes runs their click handlers; with Skip set they write nothing back.
  const bool was = Skip;
  Skip = true;
  DoColors();
  DoInverse();
  for (uint16_t bit : {bTstDia, bTstVir, bTstInv})
    BoxOf(bit)->SetChecked(m.Box(m.TstBoxes, bit).checked);
  Skip = was;
}

void TVek7xxCfg::Paired(TField& clicked, TField& other, bool checked, int input) {
  // Goes on only when PairHornBell returns true for this click.
  if (!PairHornBell(clicked, other, checked, Skip)) return;
  const tCfgInput& in = Inputs[size_t(input - 1)];
  if (Desc.small && !SequencePath()) {
    // On the older firmware only the local words change: input 3 sets or clears 0x0004. They reach
    // the device on the next write.
    const uint16_t bit = uint16_t(1u << (input - 1));
    HrnSel = uint16_t(in.horn.Checked() ? HrnSel | bit : HrnSel & ~bit);
    BelSel = uint16_t(in.bell.Checked() ? BelSel | bit : BelSel & ~bit);
    Refresh();
    return;
  }
  // On the sequence path the choice goes to the configurator's record for this input.
  host_.IsaMaps().SetColors(in.horn.Checked(), in.bell.Checked(), input);
  Refresh();
}

void TVek7xxCfg::HornClick(int input, bool checked) {
  // Out-of-range input numbers are ignored.
  if (input < 1 || input > Desc.inputs) return;
  tCfgInput& in = Inputs[size_t(input - 1)];
  Paired(in.horn, in.bell, checked, input);
}

void TVek7xxCfg::BellClick(int input, bool checked) {
  if (input < 1 || input > Desc.inputs) return;
  tCfgInput& in = Inputs[size_t(input - 1)];
  Paired(in.bell, in.horn, checked, input);
}

void TVek7xxCfg::InverseClick(int input) {
  // Ignored when the revision has no inversion.
  if (input < 1 || input > Desc.inputs || !inv_) return;
  host_.IsaMaps().SetInverse(input);
  Refresh();
}

void TVek7xxCfg::NumberClick(int input) {
  if (input < 1 || input > Desc.inputs) return;
  host_.SetChannel(input);
}

void TVek7xxCfg::OptionClick(TField& box, bool checked) {
  // The box is set first. During Refresh (Skip) or while disabled, nothing is written to the
  // configurator.
  box.SetChecked(checked);
  if (Skip || !box.Enabled()) return;
  TIsaMaps& m = host_.IsaMaps();
  // The bit is chosen by the box's identity; any box other than the first two counts as InvIO.
  const uint16_t bit = &box == &CommDiag ? bTstDia : &box == &DxMode ? bTstVir : bTstInv;
  m.Box(m.TstBoxes, bit).checked = checked;
  host_.ConfigOptionChanged();
  Refresh();
}

// ---- life cycle -----------------------------------------------------------------------------

void TVek7xxCfg::DoIdle() {
  // Picks up changes made in the configurator window.
  if (host_.IsaMaps().IsaTag != IsaTag) Refresh();
  host_.StatBar(StatusBar);
  // The 271 compares the whole boot register. Other rows compare the model code with fid, so a 752
  // attached under the 753 editor closes it. A value of 0, nothing detected, keeps the window
  // open.
  if (Desc.botReg != 0) {
    const uint16_t reg = Det().BotReg;
    if (reg != 0 && reg != Desc.botReg) Close();
    return;
  }
  const uint8_t mod = Det().BotMod;
  if (mod != 0 && mod != Desc.fid) Close();
}

void TVek7xxCfg::Close() {
  // Hides the editor and the configurator together.
  form.SetVisible(false);
  host_.HideConfig();
}

void TVek7xxCfg::FormClose() {
  // Only the configurator is hidden here.
  host_.HideConfig();
}

}  // namespace vek
