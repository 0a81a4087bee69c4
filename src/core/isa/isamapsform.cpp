// The configurator's form: its fields follow TIsaMaps, and user actions on them go to it.
#include "isa/isamapsform.h"

#include "common/basics.h"
#include "forms/globals.h"

namespace vek {

namespace {

const char* const kStatePrefix[4] = {"Alm", "Mom", "Ack", "Rng"};
const char* const kListSuffix[4] = {"Color", "Flash", "Sound", "Relay"};
const char* const kStateCaps[4] = {"First Alarm", "Momentary", "Acknowledged", "Ring Back"};
const char* const kRadioNames[6] = {"RemInput", "RemReset", "RemHorn",
                                    "RemTest",  "RemAck",   "RemUnman"};

tShift ShiftOf(uint16_t keys) {
  return {(keys & ssCtrl) != 0, (keys & ssShift) != 0, (keys & ssAlt) != 0};
}

}  // namespace

// Field names join a state prefix and a list suffix, so state 1 (Momentary) with ilSound gives
// "MomSound"; kStatePrefix and kListSuffix must stay in eIsaState and eIsaList order.
std::string TIsaMaps1Model::ListName(eIsaState st, eIsaList which) {
  return std::string(kStatePrefix[st]) + kListSuffix[which];
}

// The bit is written as two hex digits after the prefix; for example "Tst" with bit 0x10 gives
// "Tst10", so each option box's name follows from its bit.
std::string TIsaMaps1Model::BoxName(const char* prefix, uint16_t bit) {
  return prefix + IntToHex(bit, 2);
}

// Each field gets a handler that forwards the user's action to isa_ through Act, and a sync_
// closure that copies the model's state back to the field. The closures hold references to fields
// and model members, so isa_ must outlive this form.
TIsaMaps1Model::TIsaMaps1Model(TIsaMaps& isa) : TFormModel("IsaMaps1", cIsaMapsTitle), isa_(isa) {
  // State boxes and their lists.
  Add("StateNormal", TFieldKind::Group, "Normal");
  const char* boxNames[4] = {"StateAlarm", "StateMomentary", "StateAck", "StateRingBack"};
  for (int st = 0; st < 4; ++st) {
    TField& box = Add(boxNames[st], TFieldKind::Group, kStateCaps[st]);
    // Only the First Alarm box takes its caption from the model, because a remote key renames it.
    if (st == isAlm) sync_.push_back([this, &box] { box.SetCaption(isa_.AlmCaption); });
    for (int l = 0; l < 4; ++l) {
      TField& f = Add(ListName(eIsaState(st), eIsaList(l)), TFieldKind::ComboBox);
      tIsaCombo& c = isa_.Lists[size_t(st)][size_t(l)];
      f.OnChange = [this, st, l](TField& s) {
        Act([&] {
          // Ctrl is honoured only on a colour list, where it makes ListChange set all four states.
          const bool ctrl = l == ilColor && (KeyState() & ssCtrl) != 0;
          isa_.ListChange(eIsaState(st), eIsaList(l), s.Index(), ctrl);
        });
      };
      sync_.push_back([&f, &c] {
        // The items are replaced only when the model's entries differ, so an unchanged list is not
        // rebuilt on every sync.
        if (f.Items() != c.items) f.SetItems(c.items);
        f.SetIndex(c.index);
        f.SetEnabled(c.enabled);
      });
    }
  }
  // Lock and reset lists need the same wiring as the state lists but call different model methods;
  // the capture-free lambdas below convert to the function pointer.
  auto single = [this](const std::string& name, tIsaCombo& c, void (*change)(TIsaMaps&, int)) {
    TField& f = Add(name, TFieldKind::ComboBox);
    f.OnChange = [this, change](TField& s) {
      Act([this, change, &s] { change(isa_, s.Index()); });
    };
    sync_.push_back([&f, &c] {
      if (f.Items() != c.items) f.SetItems(c.items);
      f.SetIndex(c.index);
      f.SetEnabled(c.enabled);
    });
  };
  single("AlmLock", isa_.LockList, [](TIsaMaps& m, int i) { m.LockChange(i); });
  single("AckReset", isa_.ResetList, [](TIsaMaps& m, int i) { m.ResetChange(i); });

  // Option edits; the delay fields are drop-downs that can be typed in.
  auto edit = [this](const std::string& name, PlainField& p, bool delay) {
    TField& f = Add(name, delay ? TFieldKind::ComboBox : TFieldKind::Edit, p.caption);
    if (delay) {
      const auto& d = DelayChoices();
      f.SetItems({d.begin(), d.end()});
    }
    f.OnChange = [this, &p, delay](TField& s) {
      Act([&] {
        // The typed text goes into the model's field first, so DelayEdited or OptionChanged
        // validates what the user actually entered.
        p.SetText(s.Text());
        if (delay)
          isa_.DelayEdited(p);
        else
          isa_.OptionChanged();
      });
    };
    sync_.push_back([&f, &p] {
      f.SetText(p.text);
      f.SetColor(p.color);
    });
  };
  edit("AlmTim", isa_.AlmTimEdit, false);
  edit("RngTim", isa_.RngTimEdit, false);
  edit("DimBrg", isa_.DimBrgEdit, false);
  edit("DimLev", isa_.DimLevEdit, false);
  edit("DimTim", isa_.DimTimEdit, false);
  edit("GraChn", isa_.GraChnEdit, false);
  edit("GraDet", isa_.GraDetEdit, true);
  edit("GraClr", isa_.GraClrEdit, true);
  edit("GrbChn", isa_.GrbChnEdit, false);
  edit("GrbDet", isa_.GrbDetEdit, true);
  edit("GrbClr", isa_.GrbClrEdit, true);
  // The hints are re-read on every sync, because the model may rewrite BrightnessHint and
  // DimLevelHint.
  sync_.push_back([this] {
    Get("DimBrg").SetHint(isa_.BrightnessHint);
    Get("DimLev").SetHint(isa_.DimLevelHint);
  });

  // "+"/"-" steppers: the step is the button's tag; Shift or Ctrl at the busy check multiply it.
  auto stepper = [this](const std::string& name, PlainField& p, const bool& enabled) {
    for (int step : {-1, 1}) {
      TField& b = Add(name + (step < 0 ? "Dn" : "Up"), TFieldKind::Button, step < 0 ? "-" : "+");
      b.SetTag(step);
      b.OnClick = [this, &p](TField& s) {
        // A click during a busy state is dropped. ComShf supplies the modifiers, and the tag
        // supplies the step of -1 or +1.
        if (IsBusy(&s, false)) return;
        Act([&] { isa_.StepClick(p, s.Tag(), ShiftOf(ComShf)); });
      };
      // The enabled flag is bound by reference to the model's member, so each sync reads its
      // current value.
      sync_.push_back([&b, &enabled] { b.SetEnabled(enabled); });
    }
  };
  stepper("DimBrg", isa_.DimBrgEdit, isa_.DimStepEnb);
  stepper("DimLev", isa_.DimLevEdit, isa_.DimStepEnb);
  stepper("GraChn", isa_.GraChnEdit, isa_.GraStepEnb);
  stepper("GrbChn", isa_.GrbChnEdit, isa_.GrbStepEnb);

  // Option boxes.
  auto boxes = [this](const char* prefix, auto& arr) {
    for (tOptBox& ob : arr) {
      // Boxes are created in array order and named by their bit. The handler stores the tick in
      // that very tOptBox before OptionChanged revalidates.
      TField& f = Add(BoxName(prefix, ob.bit), TFieldKind::CheckBox, ob.caption);
      f.OnClick = [this, &ob](TField& s) {
        Act([&] {
          ob.checked = s.Checked();
          isa_.OptionChanged();
        });
      };
      sync_.push_back([&f, &ob] {
        f.SetChecked(ob.checked);
        f.SetEnabled(ob.enabled);
      });
    }
  };
  boxes("Tst", isa_.TstBoxes);
  boxes("Hrn", isa_.HrnBoxes);
  boxes("Dim", isa_.DimBoxes);
  boxes("Grp", isa_.GrpBoxes);

  // Groups whose enabling follows the model context.
  Add("TestGroup", TFieldKind::Group, "TEST Button");
  Add("HornGroup", TFieldKind::Group, "HORN Button");
  Add("OptGroup", TFieldKind::Group, "Options");
  TField& invOut = Add("InvOutGroup", TFieldKind::Group, "Inverse Outputs");
  TField& dim = Add("DimGroup", TFieldKind::Group, "Dimmer Options");
  TField& dly = Add("DlyGroup", TFieldKind::Group, "Input Delay Options");
  TField& rem = Add("RemGroup", TFieldKind::Group, "Remote Keys");
  Add("DescGroup", TFieldKind::Group, "Isa-18.1 Sequence Descriptions");
  // These groups follow the model context. GrbEnb covers all three group-B fields, including the
  // two typed delay drop-downs.
  sync_.push_back([this, &invOut, &dim, &dly, &rem] {
    invOut.SetEnabled(isa_.InvEnb);
    dim.SetEnabled(isa_.DimEnb);
    dly.SetEnabled(isa_.DlyEnb);
    for (const char* n : {"GrbChn", "GrbDet", "GrbClr"}) Get(n).SetEnabled(isa_.GrbEnb);
    rem.SetEnabled(isa_.HasRemoteKeys());
  });

  // Remote-key buttons.
  for (int k = 0; k < 6; ++k) {
    tRemRadio& r = isa_.RemRadios[size_t(k)];
    TField& f = Add(kRadioNames[k], TFieldKind::RadioButton, r.caption);
    f.OnClick = [this, k](TField& s) {
      // Only a button turning on is forwarded; the k-th button stands for TRemKey k.
      if (s.Checked()) Act([&] { isa_.RemoteKeyClick(TRemKey(k)); });
    };
    sync_.push_back([&f, &r] {
      f.SetCaption(r.caption);
      f.SetEnabled(r.enabled);
      f.SetChecked(r.checked);
    });
  }

  // Presets: modifiers as held at the busy check.
  const char* presets[5][2] = {{"PresetT", "Default - T"},
                               {"PresetA", "Default - A"},
                               {"PresetN", "Default - N"},
                               {"PresetRK", "Default - RK"},
                               {"PresetCalib", "Default - Calib"}};
  for (int i = 0; i < 5; ++i) {
    TField& b = Add(presets[i][0], TFieldKind::Button, presets[i][1]);
    b.OnClick = [this, i](TField& s) {
      if (IsBusy(&s, false)) return;
      // The modifiers are read at the busy check, before Act, and are passed to the presets that
      // take them.
      const tShift mods = ShiftOf(ComShf);
      Act([&] {
        switch (i) {
          case 0:
            isa_.PresetT(mods);
            break;
          case 1:
            isa_.PresetA();
            break;
          case 2:
            isa_.PresetN();
            break;
          case 3:
            isa_.PresetRK(mods);
            break;
          default:
            // PresetCalib is told the click came from its button.
            isa_.PresetCalib(mods, true);
            break;
        }
      });
    };
  }
  sync_.push_back([this] {
    Get("PresetN").SetEnabled(isa_.PresetNEnb);
    Get("PresetRK").SetEnabled(isa_.PresetRKEnb);
    Get("PresetCalib").SetVisible(isa_.CalibVisible);
  });

  // When the model calls OnChange after a Refresh, the form resyncs. The destructor clears
  // OnChange so the model never calls back into a destroyed form.
  isa_.OnChange = [this] { Sync(); };
  Sync();
}

TIsaMaps1Model::~TIsaMaps1Model() {
  isa_.OnChange = nullptr;
}

void TIsaMaps1Model::Act(const std::function<void()>& action) {
  // Setting fields during Sync can fire their OnChange handlers; this guard keeps those echoes
  // from being written back to the model.
  if (syncing_) return;
  try {
    action();
  } catch (...) {
    // After a failed action the fields are reset to the model's state before the exception
    // continues, so a rejected entry does not stay on screen.
    Sync();
    throw;
  }
  Sync();  // also when the model refused the change
}

void TIsaMaps1Model::Sync() {
  if (syncing_) return;
  // The flag blocks re-entry while the closures run in the order they were added. OnRefresh is
  // called only after the flag is cleared.
  syncing_ = true;
  for (auto& s : sync_) s();
  syncing_ = false;
  if (OnRefresh) OnRefresh();
}

void TIsaMaps1Model::FormShow() {
  // Visible is set before Reload, because SetChannel acts only while the window is showing.
  isa_.Visible = true;
  isa_.Reload();
}

void TIsaMaps1Model::FormClose() {
  isa_.Visible = false;
}

}  // namespace vek
