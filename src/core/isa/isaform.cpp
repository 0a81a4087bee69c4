// The configurator window's own behaviour: the state lists and how a selection of inputs reads
// and writes them, the input list lines, the remote-key buttons, the enabling rules and the
// state diagram's transitions.
#include <algorithm>

#include "common/basics.h"
#include "isa/isamaps.h"

namespace vek {

// The twelve arrows of the state diagram as label, source state and target state. Their positions
// matter: UpdateEnabling fills TransBlack entry by entry in this order, and TransColor(i) reads
// the flag at the same index, so inserting or moving a row shifts every colour after it.
const std::array<tIsaTransition, 12> cIsaTransitions = {{
    {"Abnormal", ibNormal, ibAlarm},
    {"Normal", ibAlarm, ibMomentary},
    {"Abnormal", ibMomentary, ibAlarm},
    {"Ack", ibAlarm, ibAck},
    {"Ack", ibMomentary, ibAck},
    {"Normal", ibAck, ibRingBack},
    {"Abnormal", ibRingBack, ibAlarm},
    {"Ack", ibMomentary, ibRingBack},
    {"Reset while Normal", ibAck, ibNormal},
    {"Reset", ibRingBack, ibNormal},
    {"Normal", ibAlarm, ibNormal},
    {"Ack", ibMomentary, ibNormal},
}};

// One shared instance, built on the first call and kept for the rest of the run.
TIsaMaps& IsaMaps1() {
  static TIsaMaps m;
  return m;
}

namespace {

template <size_t N>
std::vector<std::string> Texts(const std::array<const char*, N>& t) {
  // Copies each C string of a constant table into a list item, in table order.
  return {t.begin(), t.end()};
}

// The first character of a text (the flash texts begin with a two-byte "½").
std::string First(const char* t) {
  // Returns the first UTF-8 character: the first byte plus every following continuation byte
  // (10xxxxxx). A "½" text therefore yields two bytes, and an empty text yields an empty string.
  std::string s(t);
  if (s.empty()) return s;
  size_t n = 1;
  while (n < s.size() && (uint8_t(s[n]) & 0xC0) == 0x80) ++n;
  return s.substr(0, n);
}

bool Bit(uint64_t m, int input) {
  // Inputs are numbered from 1, so input 1 is bit 0 and input 64 is bit 63. The input must lie in
  // 1..64.
  return ((m >> (input - 1)) & 1) != 0;
}
void Put(uint64_t& m, int input, bool v) {
  // Sets the input's bit when v is true and clears it otherwise. All other bits are kept.
  const uint64_t b = uint64_t(1) << (input - 1);
  m = v ? (m | b) : (m & ~b);
}

// Agreement of the selected inputs on one value: the common value, or none.
struct tAgree {
  // seen means at least one value was added. same means every value added so far equals v.
  bool seen = false, same = false;
  int v = 0;
  // Feeding 2, then 2, then 3 leaves v = 2 and same = false.
  void Add(int x) {
    if (!seen) {
      seen = same = true;
      v = x;
    } else if (v != x) {
      same = false;
    }
  }
  // Returns -1 both when the values differ and when nothing was added, because same is still false
  // in that case. A list shows -1 as blank.
  int Index() const { return same ? v : -1; }
};

}  // namespace

void TIsaMaps::InitWindow() {
  for (auto& st : Lists) {
    // Flash, sound and relay texts are fixed tables. The colour lists depend on the panel's Colors
    // and are filled by FillColors.
    st[ilFlash].items = Texts(cBlink);
    st[ilSound].items = Texts(cSound);
    st[ilRelay].items = Texts(cRelay);
  }
  LockList.items = Texts(cLock);
  ResetList.items = Texts(cReset);
  for (size_t i = 0; i < SeqBoxes.size(); ++i) SeqBoxes[i].caption = cIsaSeqCaps[i];
  for (size_t i = 0; i < OptDescs.size(); ++i) OptDescs[i].caption = cIsaOptCaps[i];
  // Listed in TRemKey order (kNone first), so RemRadios[f] is the radio of key f.
  const char* radios[6] = {"Input", "Reset Key", "Horn Key", "Test Key", "Ack Key", "Unmanned"};
  for (size_t i = 0; i < RemRadios.size(); ++i) RemRadios[i].caption = radios[i];
  Lines.assign(size_t(Siz), std::string());
  Selected.assign(size_t(Siz), false);
  // Starts with input 1 selected. This needs Siz of at least 1.
  Selected[0] = true;
  AlmCaption = "First Alarm";
  FillColors();
}

// The colour lists offer "Disabled" (black) plus each colour whose bit is set in Colors. ColorPos
// maps a list position to a colour number. For example, Colors = 0b110 gives ColorPos {0, 1, 2}:
// Disabled, Red, Green.
void TIsaMaps::FillColors() {
  ColorPos.clear();
  std::vector<std::string> names;
  for (int c = 0; c < 8; ++c)
    if (c == lcBlack || (Colors >> c) & 1) {
      ColorPos.push_back(c);
      names.push_back(cRenks[size_t(c)]);
    }
  for (auto& st : Lists) {
    st[ilColor].items = names;
    // No position is shown until ReadSelection sets the common colour of the selection.
    st[ilColor].index = -1;
  }
}

void TIsaMaps::MarkDiffering(std::vector<int> inputs, const std::string& file) {
  Differing = std::move(inputs);
  // The file name is kept only while some inputs differ.
  DifferingFrom = Differing.empty() ? std::string() : file;
  if (OnChange) OnChange();
}

std::vector<int> TIsaMaps::SelectedInputs() const {
  // Returns the selected inputs as 1-based numbers in ascending order.
  std::vector<int> r;
  for (size_t i = 0; i < Selected.size(); ++i)
    if (Selected[i]) r.push_back(int(i) + 1);
  return r;
}

std::string TIsaMaps::KeyCaption(TRemKey f) const {
  switch (f) {
    case kReset:
      return "RESET Key";
    case kHorn:
      // The horn key's caption follows HrnBoxes[0], the "Toggle Silence" box.
      return HrnBoxes[0].checked ? "HORN Switch" : "Silence Key";
    case kTest:
      return "TEST Key";
    case kAck:
      return "ACK Key";
    case kUnman:
      return "UnManned Sw.";
    default:
      return "Invalid";
  }
}

std::string TIsaMaps::LineText(int n) const {
  const std::string num = InttoZero(n, 2);
  // Builds the four-letter code of a state from the first characters of its colour, flash, sound
  // and relay texts. With plain set, the last three fall back to the texts at position 0, so only
  // the colour varies.
  auto code = [&](eIsaState st, bool plain) {
    tIsaSet v = GetState(Isa, st, n);
    if (plain) v.flash = v.sound = v.relay = 0;
    return First(cRenks[size_t(v.color)]) + First(cBlink[size_t(v.flash)]) +
           First(cSound[size_t(v.sound)]) + First(cRelay[size_t(v.relay)]);
  };
  const bool inv = Bit(Isa.InpInv, n);
  // A remote-key input shows only its alarm colour and the key's name, and never a sequence.
  if (const TRemKey k = IsRemKey(n); k != kNone) {
    std::string name;
    switch (k) {
      case kReset:
        name = "Reset Key";
        break;
      case kHorn:
        name = HrnBoxes[0].checked ? "HORN Switch" : "Silence Key";
        break;
      case kTest:
        name = "Test Key";
        break;
      case kAck:
        name = "Ack Key";
        break;
      default:
        name = "UnManned Switch";
        break;
    }
    return num + " = Remote-Key." + code(isAlm, true) + "." + name + (inv ? ".NC" : "");
  }
  // An input whose alarm colour is Disabled shows no settings.
  if (GetColor(Isa, isAlm, n) == lcBlack) return num + " ---";
  std::string seq;
  // Sequence letters are appended in the order F1, F2, F3, A, M, R. Option numbers follow as "-01"
  // to "-13".
  const std::pair<uint64_t, const char*> seqs[] = {{Isa.IsaFF1, "F1"}, {Isa.IsaFF2, "F2"},
                                                   {Isa.IsaFF3, "F3"}, {Isa.IsaAA1, "A"},
                                                   {Isa.IsaMM1, "M"},  {Isa.IsaRR1, "R"}};
  for (const auto& [m, l] : seqs)
    if (Bit(m, n)) seq += l;
  if (seq.empty()) seq = "Custom";
  for (int o = 0; o < 13; ++o)
    if (Bit(Isa.IsaS[size_t(o)], n)) {
      seq += '-';
      seq += InttoZero(o + 1, 2);
    }
  std::string t = num + " = " + seq + " = " + code(isAlm, false) +
                  First(cLock[Bit(Isa.SilLck, n)]) + "." + code(isMom, false) + "." +
                  code(isAck, false) + First(cReset[Bit(Isa.AutRes, n)]) + "." + code(isRng, false);
  if (inv) t += ".NC";
  // A delay group covers the last chn inputs ending at input end. With chn = 4 and end = 16, that
  // is inputs 13..16. Group A is tested first, so an input in both groups shows ".DA".
  auto inGroup = [&](int chn, int end) { return chn > 0 && n > end - chn && n <= end; };
  if (inGroup(Isa.GraChn, Dbs[0]))
    t += ".DA";
  else if (inGroup(Isa.GrbChn, Dbs[1]))
    t += ".DB";
  return t;
}

void TIsaMaps::ReadSelection() {
  // Collects the agreement of every selected input per state and list, so a list shows a value
  // only when all selected inputs share it.
  std::array<std::array<tAgree, 4>, 4> lists{};
  tAgree lock, reset, inv;
  std::array<tAgree, 6> seq{};
  std::array<tAgree, 13> opt{};
  const uint64_t* seqMasks[6] = {&Isa.IsaAA1, &Isa.IsaMM1, &Isa.IsaRR1,
                                 &Isa.IsaFF1, &Isa.IsaFF2, &Isa.IsaFF3};
  for (int n : SelectedInputs()) {
    for (int st = 0; st < 4; ++st) {
      const tIsaSet v = GetState(Isa, eIsaState(st), n);
      const auto pos = std::find(ColorPos.begin(), ColorPos.end(), v.color);
      // A colour is recorded as its list position. A colour that the panel does not offer counts
      // as -1, which makes the list blank.
      lists[size_t(st)][ilColor].Add(pos == ColorPos.end() ? -1 : int(pos - ColorPos.begin()));
      lists[size_t(st)][ilFlash].Add(v.flash);
      lists[size_t(st)][ilSound].Add(v.sound);
      lists[size_t(st)][ilRelay].Add(v.relay);
    }
    lock.Add(Bit(Isa.SilLck, n));
    reset.Add(Bit(Isa.AutRes, n));
    inv.Add(Bit(Isa.InpInv, n));
    for (size_t i = 0; i < 6; ++i) seq[i].Add(Bit(*seqMasks[i], n));
    for (size_t i = 0; i < 13; ++i) opt[i].Add(Bit(Isa.IsaS[i], n));
  }
  for (size_t st = 0; st < 4; ++st)
    for (size_t l = 0; l < 4; ++l) Lists[st][l].index = lists[st][l].Index();
  LockList.index = lock.Index();
  ResetList.index = reset.Index();
  auto tri = [](const tAgree& a) {
    // Differing values show grey. No selected input shows off. A common value shows on if it is 1
    // and off if it is 0.
    return !a.same ? (a.seen ? tsGrey : tsOff) : a.v ? tsOn : tsOff;
  };
  InvBox.state = tri(inv);
  for (size_t i = 0; i < 6; ++i) SeqBoxes[i].state = tri(seq[i]);
  for (size_t i = 0; i < 13; ++i) OptDescs[i].state = tri(opt[i]);
}

void TIsaMaps::UpdateRemote() {
  // Works only on the focused input.
  const int n = Focus + 1;
  auto inRange = [n](int count, int end) { return count > 0 && n > end - count && n <= end; };
  // The radios are usable only when remote keys are enabled and the focused input lies in one of
  // the two remote ranges. Each range works like the delay groups: count inputs ending at Rbs.
  const bool input = RemEnb && (inRange(Rem1, Rbs1) || inRange(Rem2, Rbs2));
  const TRemKey cur = IsRemKey(n);
  for (size_t f = 0; f < RemRadios.size(); ++f) {
    // "Input" is always offered within a range. Any other key needs its bit in RemKeys. For
    // example, RemKeys = 0x06 offers Reset and Horn.
    RemRadios[f].enabled = input && (f == kNone || ((RemKeys >> f) & 1));
    RemRadios[f].checked = f == size_t(cur);
  }
  RemRadios[kHorn].caption = HrnBoxes[0].checked ? "HORN Switch" : "Silence Key";
}

// The steps run in this order because each one reads enabled flags set by the steps before it. For
// example, details(isAck, ...) must run before LockList and the Momentary colour test
// ack[ilFlash].enabled.
void TIsaMaps::UpdateEnabling() {
  const TRemKey key = IsRemKey(Focus + 1);
  const bool k = key != kNone;
  AlmCaption = k ? KeyCaption(key) : "First Alarm";
  auto lit = [&](const tIsaCombo& c) {  // a colour other than "Disabled" is selected
    return c.index >= 0 && size_t(c.index) < ColorPos.size() && ColorPos[size_t(c.index)] != 0;
  };
  auto off = [&](const tIsaCombo& c) {  // "Disabled" is selected
    return c.index >= 0 && size_t(c.index) < ColorPos.size() && ColorPos[size_t(c.index)] == 0;
  };
  auto details = [&](eIsaState st, bool on) {
    for (int l = ilFlash; l <= ilRelay; ++l) Lists[st][size_t(l)].enabled = on;
  };
  auto& alm = Lists[isAlm];
  auto& mom = Lists[isMom];
  auto& ack = Lists[isAck];
  auto& rng = Lists[isRng];
  alm[ilColor].enabled = true;
  // The Alarm details and the Ack colour are available only on a non-key input whose alarm colour
  // is lit.
  const bool A = !k && lit(alm[ilColor]);
  details(isAlm, A);
  ack[ilColor].enabled = A;
  const bool K = ack[ilColor].enabled && !off(ack[ilColor]);
  details(isAck, K);
  const bool toggle = HrnBoxes[0].checked;
  LockList.enabled = !toggle && alm[ilColor].enabled && ack[ilFlash].enabled && lit(alm[ilColor]);
  // A blank list (index -1) is neither lit nor off. Ring Back is therefore still offered while the
  // Alarm or Ack colour differs across the selection.
  rng[ilColor].enabled = !k && !off(alm[ilColor]) && !off(ack[ilColor]);
  const bool R = rng[ilColor].enabled && !off(rng[ilColor]);
  details(isRng, R);
  // A reset choice exists only while Ring Back has no details. With a Ring Back state, the reset
  // goes through that state.
  ResetList.enabled = !rng[ilFlash].enabled && ack[ilColor].enabled && !off(ack[ilColor]);
  mom[ilColor].enabled = !k && ack[ilFlash].enabled;
  const bool M = mom[ilColor].enabled && !off(mom[ilColor]);
  details(isMom, M);
  UpdateOptEnabling();  // HORN "Buzzer" and the silence timers' outputs
  PresetRKEnb = RemEnb;
  PresetNEnb = DlyEnb;

  // Each flag lights the transition at the same index of cIsaTransitions. For example, index 10
  // (Alarm to Normal directly) is black only when Alarm is active and neither Ack nor Momentary
  // is.
  const bool fa = alm[ilFlash].enabled, fm = mom[ilFlash].enabled, fk = ack[ilFlash].enabled,
             fr = rng[ilFlash].enabled;
  // A disabled reset list counts as manual reset.
  const bool manual = !ResetList.enabled || ResetList.index == 0;
  const bool autoRes = ResetList.enabled && ResetList.index == 1;
  TransBlack = {fa, fm,       fm,        fk, fm && fk && !fr && manual, fr,
                fr, fm && fr, fk && !fr, fr, fa && !fk && !fm,          fm && !fr && autoRes};
}

void TIsaMaps::Refresh() {
  // When Siz has changed, the selection starts again at input 1.
  if (Selected.size() != size_t(Siz)) {
    Selected.assign(size_t(Siz), false);
    Selected[0] = true;
  }
  Lines.resize(size_t(Siz));
  Focus = std::clamp(Focus, 0, Siz - 1);
  // The lines read the derived masks in Isa, so they are current only after Classify (see Reload).
  for (int n = 1; n <= Siz; ++n) Lines[size_t(n - 1)] = LineText(n);
  ReadSelection();
  UpdateRemote();
  UpdateEnabling();
  if (OnChange) OnChange();
}

void TIsaMaps::ListClick(const std::vector<int>& inputs, int focus) {
  // Inputs outside 1..Siz are dropped. A focus outside that range keeps the previous focus.
  Selected.assign(size_t(Siz), false);
  for (int n : inputs)
    if (n >= 1 && n <= Siz) Selected[size_t(n - 1)] = true;
  if (focus >= 1 && focus <= Siz) Focus = focus - 1;
  // Remote-key inputs cannot be part of a multiple selection. If only keys were selected, the
  // selection ends up empty.
  if (SelectedInputs().size() > 1) {
    for (int n = 1; n <= Siz; ++n)
      if (IsRemKey(n) != kNone) Selected[size_t(n - 1)] = false;
    // The lists follow the focused input's kind: keep the focus on an input still selected.
    const auto left = SelectedInputs();
    if (!left.empty() && !Selected[size_t(Focus)]) Focus = left.front() - 1;
  }
  Refresh();
}

void TIsaMaps::SetChannel(int input) {
  // Ignored while the window is hidden.
  if (!Visible || input < 1 || input > Siz) return;
  ListClick({input}, input);
}

void TIsaMaps::WriteSelection() {
  // Only lists marked changed are applied. An untouched blank list therefore keeps each input's
  // own value instead of overwriting it.
  for (int n : SelectedInputs()) {
    for (int st = 0; st < 4; ++st) {
      auto& l = Lists[size_t(st)];
      tIsaSet v = GetState(Isa, eIsaState(st), n);
      // The cast turns a -1 position into a huge value, so a blank colour list fails the size
      // check and leaves the colour as it is.
      if (l[ilColor].changed && size_t(l[ilColor].index) < ColorPos.size())
        v.color = ColorPos[size_t(l[ilColor].index)];
      if (l[ilFlash].changed) v.flash = l[ilFlash].index;
      if (l[ilSound].changed) v.sound = l[ilSound].index;
      if (l[ilRelay].changed) v.relay = l[ilRelay].index;
      SetState(Isa, eIsaState(st), n, v);
    }
    // Position 1 sets the bit and position 0 clears it.
    if (LockList.changed) Put(Isa.SilLck, n, LockList.index == 1);
    if (ResetList.changed) Put(Isa.AutRes, n, ResetList.index == 1);
  }
  for (auto& st : Lists)
    for (auto& l : st) l.changed = false;
  LockList.changed = ResetList.changed = false;
  // Bumping IsaTag marks Isa as edited. Reload then reclassifies and redraws.
  ++IsaTag;
  Reload();
}

void TIsaMaps::ListChange(eIsaState st, eIsaList which, int index, bool ctrl) {
  auto& c = Lists[st][which];
  if (index < 0 || size_t(index) >= c.items.size()) return;
  c.index = index;
  c.changed = true;
  // With Ctrl held, the chosen colour position goes to all four states at once.
  if (which == ilColor && ctrl)
    for (auto& s : Lists) {
      s[ilColor].index = index;
      s[ilColor].changed = true;
    }
  WriteSelection();
}

void TIsaMaps::LockChange(int index) {
  if (index < 0 || size_t(index) >= LockList.items.size()) return;
  LockList.index = index;
  LockList.changed = true;
  WriteSelection();
}

void TIsaMaps::ResetChange(int index) {
  if (index < 0 || size_t(index) >= ResetList.items.size()) return;
  ResetList.index = index;
  ResetList.changed = true;
  WriteSelection();
}

void TIsaMaps::InverseClick(eTriState state) {
  if (!InvEnb) return;
  for (int n : SelectedInputs()) {
    const uint64_t b = uint64_t(1) << (n - 1);
    // A grey state toggles each selected input's bit separately.
    if (state == tsOn)
      Isa.InpInv |= b;
    else if (state == tsOff)
      Isa.InpInv &= ~b;
    else
      Isa.InpInv ^= b;
  }
  ++IsaTag;
  Reload();
}

void TIsaMaps::RemoteKeyClick(TRemKey f) {
  const int s = Focus + 1;
  // Ignores keys outside the radio range or not offered for this input, and ignores picking the
  // key the input already has.
  if (size_t(f) >= RemRadios.size() || !RemRadios[f].enabled) return;
  if (IsRemKey(s) == f) return;  // already so
  // Indexed by TRemKey. Entry kNone has no selector and is never dereferenced.
  int32_t* sel[6] = {nullptr, &Isa.SelRst, &Isa.SelHrn, &Isa.SelTst, &Isa.SelAck, &Isa.SelUnm};
  // The key's previous holder becomes a normal input again, lit like its Momentary state.
  if (f != kNone)
    for (int n = 1; n <= 64; ++n)
      if (IsRemKey(n) == f) {
        // The former holder gets back a visible Alarm colour copied from its Momentary colour.
        SetColor(Isa, isAlm, n, GetColor(Isa, isMom, n));
        *sel[f] = 0;
      }
  // Clears every key the focused input held before, so each input holds at most one key.
  for (int i = 1; i < 6; ++i)
    if (*sel[i] == s) *sel[i] = 0;
  if (f != kNone)
    *sel[f] = s;
  else
    SetColor(Isa, isAlm, s, GetColor(Isa, isMom, s));
  ++IsaTag;
  Reload();
}

void TIsaMaps::OptionChanged() {
  try {
    // An invalid field stops ReadOpt at that field. The settings read before it stay in Isa.
    ReadOpt();
  } catch (const std::exception&) {
    // shown as the failure colour on the field; the message comes when an editor saves
  }
  ++IsaTag;
  Reload();
}

void TIsaMaps::SetTstOption(uint16_t bit, bool checked) {
  // A bit not found in TstBoxes falls back to the first box.
  Box(TstBoxes, bit).checked = checked;
  OptionChanged();
}

void TIsaMaps::StepClick(PlainField& f, int step, tShift mods) {
  // Only the four stepped fields are handled, each with its own range. Any other field is ignored.
  int mn = 0, mx = 0;
  if (&f == &DimBrgEdit)
    mn = 1, mx = DimMid;
  else if (&f == &DimLevEdit)
    mn = DimMid + 1, mx = 30;
  else if (&f == &GraChnEdit)
    mx = Dly[0];
  else if (&f == &GrbChnEdit)
    mx = Dly[1];
  else
    return;
  int32_t v = 0;
  // Text that is not a number steps from 0.
  if (!TryStrToInt(TrimSpace(f.Text()), v)) v = 0;
  // Shift steps by 10 and Ctrl by 5. From 3 with step +1 and Shift held, the value is 13, clamped
  // to the range.
  const int mul = mods.Shift ? 10 : mods.Ctrl ? 5 : 1;
  // max keeps the range non-empty. When Dly[0] is 0, GraChn can only be 0.
  const int32_t nv = std::clamp(v + step * mul, mn, std::max(mn, mx));
  // Nothing happens only when the value is unchanged and the text is already its plain form. A
  // text such as " 7" is rewritten as "7".
  if (nv == v && f.Text() == IntToStr(v)) return;
  f.SetText(IntToStr(nv));
  OptionChanged();
}

void TIsaMaps::DelayEdited(PlainField& f) {
  bool ok = false;
  const std::string t = TrimSpace(f.Text());
  try {
    const double v = StrtoDelay(t);
    // Accepts 0.003..60 s. A text that StrtoDelay rejects shows the failure colour and changes
    // nothing.
    ok = !t.empty() && v >= 0.003 && v <= 60;
  } catch (const std::exception&) {
  }
  f.SetColor(ok ? clWindow : clFail);
  if (ok) OptionChanged();
}

TColor TIsaMaps::Swatch(eIsaState st) const {
  const auto& c = Lists[st][ilColor];
  // Button face means the list is disabled or shows no single colour.
  if (!c.enabled || c.index < 0 || size_t(c.index) >= ColorPos.size()) return clBtnFace;
  // The Alarm swatch also stays plain while its details are disabled, which happens on a key input
  // or a Disabled colour.
  if (st == isAlm && !Lists[st][ilFlash].enabled) return clBtnFace;
  return cRenk[size_t(ColorPos[size_t(c.index)])];
}

TColor TIsaMaps::TransColor(int i) const {
  // An index outside 0..11 shows silver.
  return i >= 0 && i < 12 && TransBlack[size_t(i)] ? clBlack : clSilver;
}

}  // namespace vek
