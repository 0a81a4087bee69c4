// Configuration editor of the rack modules.
#include "editors/rackcfg.h"

#include <iterator>
#include <stdexcept>

#include "common/basics.h"
#include "common/errors.h"
#include "models/vek493type.h"
#include "models/vek494type.h"
#include "models/vekcmd.h"
#include "models/vekpanel.h"

namespace vek {

namespace {

// Each row gives key, caption, register, accepted minimum and maximum, box index and row in that
// box. Apart from the Modbus ID, the registers must follow each other without a gap in array
// order, as the constructor checks. Here that is 18 to 23, a timer block of six words from
// register 18.
constexpr tRackField cVek493Fields[] = {
    {"LabeledEdit10", "Modbus ID <1~31>:", cRegModIdf, 1, 31, 0, 0},
    {"LabeledEdit11", "Detection Time <3~250mS>:", 18, 3, 250, 0, 1},
    {"LabeledEdit12", "Clearance Time <3~250ms>:", 19, 3, 250, 0, 2},
    {"LabeledEdit20", "Pulse Timer <0~65000mS>:", 20, 0, 65000, 1, 0},
    {"LabeledEdit21", "Block-1 Timer <0~65000mS>:", 21, 0, 65000, 1, 1},
    {"LabeledEdit22", "Block-2 Timer <0~65000mS>:", 22, 0, 65000, 1, 2},
    {"LabeledEdit23", "Block-3 Timer <0~65000mS>:", 23, 0, 65000, 1, 3},
};

// The 494 shows the times first and the address last, in one box.
constexpr tRackField cVek494Fields[] = {
    {"LabeledEdit10", "Modbus ID <1~31>:", cRegModIdf, 1, 31, 0, 2},
    {"LabeledEdit11", "Detection Time <3~250mS>:", 18, 3, 250, 0, 0},
    {"LabeledEdit12", "Clearance Time <3~250ms>:", 19, 3, 250, 0, 1},
};

}  // namespace

// The two box captions become GroupBox2 and GroupBox3, and a field's box value indexes this list:
// box 0 holds the ID and the two times, box 1 the four timers. fid is the model code DoIdle
// compares against.
const tRackDesc cVek493Desc = {
    .instance = "Vek493cfg1",
    .windowClass = "TVek493cfg1",
    .title = "Karv-5 - Configuration",
    .name = "Karv55",
    .fid = cVek493Fid,
    .folder = cVek493Model,
    .config = cVek493Config,
    .boxes = {"Basic Configuration", "Pulse Configuration"},
    .fields = cVek493Fields,
};
// One box only, so every field has box 0. Its rows 2, 0, 1 put Detection, Clearance and then the
// Modbus ID in ReadoutFields, while the model-file keys keep the array order.
const tRackDesc cVek494Desc = {
    .instance = "Vek494cfg1",
    .windowClass = "TVek494cfg1",
    .title = "Loma60 - Configuration",
    .name = "Loma60",
    .fid = cVek494Fid,
    .folder = cVek494Model,
    .config = cVek494Config,
    .boxes = {"Configuration"},
    .fields = cVek494Fields,
};

// The reference members are bound in declaration order, so the Add calls run in that order.
// Fields, tmrReg_ and tmrWords_ are already empty and zero when the body runs.
TRackCfg::TRackCfg(const tRackDesc& desc, IEditorHost& host)
    : TCfgEditor({desc.instance, desc.title, desc.folder, desc.config, desc.name, desc.fid, 0},
                 host),
      Desc(desc),
      UniqeId(Add("LabeledEdit1", TFieldKind::Edit, "Uniqe ID:")),
      MfgDate(Add("LabeledEdit2", TFieldKind::Edit, "Mfg Date:")),
      EpromState(Add("LabeledEdit3", TFieldKind::Edit, "Eprom State:")),
      StatusBar(Add("StatusBar1", TFieldKind::StatusBar)) {
  BindIdentity(UniqeId, MfgDate);
  Add("GroupBox1", TFieldKind::Group, "System Constants");
  // Numbering continues after the fixed GroupBox1, so box b becomes GroupBox(b+2).
  for (size_t b = 0; b < desc.boxes.size(); ++b)
    Add("GroupBox" + IntToStr(int64_t(b) + 2), TFieldKind::Group, desc.boxes[b]);

  // The timers are one block of consecutive registers; the row must say so.
  for (const tRackField& f : desc.fields) {
    // Added before the skip below, so Fields[i] always matches Desc.fields[i], the ID included;
    // every later loop relies on that shared index.
    Fields.push_back(&Add(f.key, TFieldKind::Edit, f.caption));
    if (f.reg == cRegModIdf) continue;
    // The first timer row fixes the start of the block.
    if (tmrWords_ == 0) tmrReg_ = f.reg;
    // Each further timer must be the next register: for the 493, register 19 is expected once 18
    // has been counted as one word, and so on. A gap or a reordered row throws here, at
    // construction, so read and write can index the block by reg - tmrReg_.
    if (f.reg != tmrReg_ + tmrWords_)
      throw std::logic_error(std::string(desc.instance) + ": timer registers not consecutive");
    ++tmrWords_;
  }

  // Entry i becomes Button(i+1) with its caption, so the order here fixes which handler each
  // button name gets.
  const std::pair<const char*, void (TRackCfg::*)()> buttons[] = {
      {"Read Config", &TRackCfg::Button1Click},  {"Write Config", &TRackCfg::Button2Click},
      {"Write Eeprom", &TRackCfg::Button3Click}, {"Restart", &TRackCfg::Button4Click},
      {"Load Stored", &TRackCfg::Button5Click},  {"Backup", &TRackCfg::Button6Click},
      {"Restore", &TRackCfg::Button7Click},      {"Load Model", &TRackCfg::Button8Click},
      {"Save as Model", &TRackCfg::Button9Click}};
  for (size_t i = 0; i < std::size(buttons); ++i) {
    const auto fn = buttons[i].second;
    // The handler calls the member through the pointer on this editor and ignores the field passed
    // in.
    Add("Button" + IntToStr(int64_t(i) + 1), TFieldKind::Button, buttons[i].first).OnClick =
        [this, fn](TField&) { (this->*fn)(); };
  }
}

// Only the identity fields, the state and the numeric fields are cleared; the status bar keeps its
// contents.
void TRackCfg::Cleanup() {
  for (TField* f : {&UniqeId, &MfgDate, &EpromState}) {
    f->SetText("");
    f->SetColor(clWindow);
  }
  for (TField* f : Fields) {
    f->SetText("");
    f->SetColor(clWindow);
  }
}

// For the 494 this gives Uniqe ID, Mfg Date, Detection, Clearance, Modbus ID, Eprom State. Rows
// are looked for from 0 up to, not including, the number of fields.
std::vector<TField*> TRackCfg::ReadoutFields() {
  std::vector<TField*> v = {&UniqeId, &MfgDate};
  // In the window's order: box by box, top to bottom.
  for (size_t b = 0; b < Desc.boxes.size(); ++b)
    for (int row = 0; row < int(Fields.size()); ++row)
      for (size_t i = 0; i < Fields.size(); ++i)
        if (Desc.fields[i].box == int(b) && Desc.fields[i].row == row) v.push_back(Fields[i]);
  v.push_back(&EpromState);
  return v;
}

// "$" + the state in two hex digits: Good and Saved on the window colour, Edited bright green,
// anything else Undefined on the failure colour.
void TRackCfg::ShowEepState(uint16_t state) {
  // Only the low byte goes into the hex text, while the switch tests the whole value. From
  // Button1Click the value is already cut to three bits, so 4 gives "$04, Edited" and 0, 3, 5, 6
  // or 7 give Undefined.
  std::string t = "$" + IntToHex(state & 0xFF, 2);
  TColor c = clWindow;
  switch (state) {
    case 1:
      t += ", Good";
      break;
    case 2:
      t += ", Saved";
      break;
    case 4:
      t += ", Edited";
      c = clLime;
      break;
    default:
      t += ", Undefined";
      c = clFail;
      break;
  }
  EpromState.SetText(t);
  EpromState.SetColor(c);
}

// ---- "Read Config" --------------------------------------------------------------------------

void TRackCfg::Button1Click() {
  // Returns at once when the host reports itself busy for this button.
  if (host_.IsBusy(&Get("Button1"), false)) return;
  Det().Discovery();
  RequireAttached();
  // A lost identification read would leave the unit number empty (and the next backup named
  // after unit 00000).
  Det().RequireFields({"Uniqe ID:", "Mfg Date:"});
  // Clearing follows the checks, so a failed discovery or identity check leaves the previous
  // values on screen.
  Cleanup();
  UniqeId.SetText(Det().UniqeIdTxt);
  MfgDate.SetText(Det().MfgDateTxt);

  TModOps& ops = Ops();
  // The low three bits of the status flags register are the EEPROM state shown at the end.
  const uint16_t state = ops.ModRead(cRegStaFlg, true) & 7;
  uint16_t id = 0;
  // The ID sits outside the timer block and is read in a request of its own.
  ops.ModReadMulti(cRegModIdf, 1, std::span<uint16_t>(&id, 1), true);
  std::vector<uint16_t> tmr(size_t(tmrWords_), 0);
  // One request covers the whole block, for example six words from 18 for the 493.
  ops.ModReadMulti(tmrReg_, tmrWords_, tmr, true);
  for (size_t i = 0; i < Fields.size(); ++i) {
    const uint16_t reg = Desc.fields[i].reg;
    // A timer goes to its offset in the block: Pulse Timer, register 20, takes tmr[2].
    Fields[i]->SetText(IntToStr(reg == cRegModIdf ? id : tmr[size_t(reg - tmrReg_)]));
  }
  ShowEepState(state);
  host_.Mesaj("Read Config Complete");
}

// ---- "Write Config" -------------------------------------------------------------------------

void TRackCfg::Button2Click() {
  if (host_.IsBusy(&Get("Button2"), true)) return;
  RequireAttached();
  // Every field is checked (and a bad one marked) before anything is sent: the device takes a
  // value as it comes, and an address outside 1-31 or a timer cut to 16 bits would stay there.
  uint16_t id = 0;
  std::vector<uint16_t> tmr(size_t(tmrWords_), 0);
  std::string refused;
  // The loop goes on after a refusal so that every field is checked; only the first message is
  // kept and thrown.
  for (size_t i = 0; i < Fields.size(); ++i) {
    const tRackField& f = Desc.fields[i];
    int32_t v = 0;
    try {
      v = FieldValue(*Fields[i], f.mn, f.mx);
    } catch (const EVekError& e) {
      if (refused.empty()) refused = e.what();
      continue;
    }
    if (f.reg == cRegModIdf)
      id = uint16_t(v);
    else
      tmr[size_t(f.reg - tmrReg_)] = uint16_t(v);
  }
  // Thrown before Ops() is asked for anything, so a bad field means no register is written.
  if (!refused.empty()) throw EVekError(refused);

  TModOps& ops = Ops();
  TWriteSteps steps(ops);
  steps.Unlock();
  // The ID goes first, in its own write, then the timer block in one request.
  steps.Step("the Modbus ID (register 14)", "Modbus ID " + IntToStr(id),
             [&] { ops.ModWrite(cRegModIdf, id, true); });
  // For the 493 this reads "registers 18-23", for the 494 "registers 18-19".
  const std::string regs =
      "registers " + IntToStr(tmrReg_) + "-" + IntToStr(tmrReg_ + tmrWords_ - 1);
  steps.Step("the timers (" + regs + ")", "the timers (" + regs + ")",
             [&] { ops.ModWriteMulti(tmrReg_, tmrWords_, tmr, true); });
  EepromStateUnknown();
  host_.Mesaj("Write Config Complete");
}

// ---- commands and files: the family's flows ---------------------------------------------------

void TRackCfg::Button3Click() {  // "Write Eeprom"
  // Each button hands its own field to the family's flow as the sender.
  StoreEeprom(Get("Button3"));
}
void TRackCfg::Button4Click() {  // "Restart"
  RestartDevice(Get("Button4"));
}
void TRackCfg::Button5Click() {  // "Load Stored"
  LoadStored(Get("Button5"));
}
void TRackCfg::Button6Click() {  // "Backup"
  Backup(Get("Button6"));
}
void TRackCfg::Button7Click() {  // "Restore"
  Restore(Get("Button7"));
}
void TRackCfg::Button8Click() {  // "Load Model"
  LoadModel(Get("Button8"));
}
void TRackCfg::Button9Click() {  // "Save as Model"
  SaveModel(Get("Button9"));
}

// Each field's text is saved under its row key as it stands, without a range check. ReadKeys reads
// the same keys back, and a missing key gives an empty field.
void TRackCfg::WriteKeys(TIniFile& ini, const std::string& sec) {
  for (size_t i = 0; i < Fields.size(); ++i)
    ini.WriteString(sec, Desc.fields[i].key, Fields[i]->Text());
}

void TRackCfg::ReadKeys(const TIniFile& ini, const std::string& sec) {
  for (size_t i = 0; i < Fields.size(); ++i)
    Fields[i]->SetText(ini.ReadString(sec, Desc.fields[i].key, ""));
}

// ---- life cycle -----------------------------------------------------------------------------

void TRackCfg::DoIdle() {
  host_.StatBar(StatusBar);
  const uint8_t mod = Det().BotMod;
  // A model code of 0 or the row's own fid keeps the window open; any other attached model hides
  // it.
  if (mod != 0 && mod != Desc.fid) form.SetVisible(false);
}

}  // namespace vek
