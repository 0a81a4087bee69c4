/*
 * Builds the 382 inspector's form: four set fields whose accepted edits are staged in Set and
 * Pending, and two grids filled from one block read per poll. DoSimul first writes each pending
 * set value to its register from cRegSet, then reads 35 words from cRegVal and splits them into 16
 * input readings, 4 NTC readings and 15 values. It then derives the mean, maximum and minimum of
 * the inputs and the "Copy Values:" line, and calls OnGrid. Step and AppClean change the same
 * fields and arrays between polls.
 */
#include "calib/vek382desk.h"

#include <algorithm>

#include "common/basics.h"

namespace vek {

namespace {
struct tSetDef {
  const char* name;
  const char* caption;
  int32_t mn, mx;
};
// The index of each entry matches the order of the field arrays and of Set and Pending; mn and mx
// serve both the OnChange check and the clamping in Step.
const tSetDef cSets[4] = {{"LabeledEdit1", "Fvr Calibration (mV):", 3900, 4200},
                          {"LabeledEdit2", "Input Voltage (V):", 0, 300},
                          {"LabeledEdit3", "Input Resistor (K):", 0, 100},
                          {"LabeledEdit4", "Divisor Resistor (K):", 0, 10000}};
// Value rows: caption and decimals.
const std::pair<const char*, int> cValueRows[15] = {
    {"RefSet b", 0},  {"RefAdc b", 0},  {"RefVal mV", 3}, {"LthAdc b", 0}, {"LthVal mV", 3},
    {"CurSet uA", 1}, {"CurVal uA", 1}, {"DvsCur uA", 1}, {"PwmVal %", 1}, {"CecAdc b", 0},
    {"CecVal uA", 1}, {"CtrVal %", 2},  {"PwrVal mW", 3}, {"SupAdc b", 0}, {"SupVal mV", 3}};
}  // namespace

TVek382Desk::TVek382Desk(TModOps& ops)
    : TFormModel("Vek382desk1", "Vek382 Inspector"),
      Fvr(Add(cSets[0].name, TFieldKind::Edit, cSets[0].caption)),
      Voltage(Add(cSets[1].name, TFieldKind::Edit, cSets[1].caption)),
      Resistor(Add(cSets[2].name, TFieldKind::Edit, cSets[2].caption)),
      Divisor(Add(cSets[3].name, TFieldKind::Edit, cSets[3].caption)),
      Copy(Add("LabeledEdit5", TFieldKind::Edit, "Copy Values:")),
      ops_(ops) {
  // i is captured by value, so each handler writes only its own Set and Pending slot.
  TField* f[4] = {&Fvr, &Voltage, &Resistor, &Divisor};
  for (int i = 0; i < 4; ++i)
    f[i]->OnChange = [this, i](TField& s) {
      // A value the field refuses is not stored and nothing is written.
      Set[size_t(i)] = uint16_t(LbEdttoIntStrict(s, cSets[i].mn, cSets[i].mx));
      Pending[size_t(i)] = true;
    };
  for (int n = 1; n <= 16; ++n) InputNames.push_back(IntToStr(n));
  for (const char* r : {"* Mean *", "* Max *", "* Min *", "1.Opto", "2.Down", "3.Fix", "4.Top"})
    InputNames.push_back(r);
  for (const auto& r : cValueRows) ValueNames.push_back(r.first);
  // 23 input rows: 0..15 the inputs, 16..18 mean, max and min, 19..22 the NTC readings, which are
  // the indices DoSimul fills.
  InputValues.assign(InputNames.size(), "");
  Values.assign(ValueNames.size(), "");
}

void TVek382Desk::DoSimul() {
  for (int i = 0; i < 4; ++i)
    if (Pending[size_t(i)]) {
      ops_.ModWrite(uint32_t(cRegSet + i), Set[size_t(i)], true);
      // Cleared only once written: a failed write is tried again by the next poll.
      Pending[size_t(i)] = false;
    }
  // Word layout: 0..15 the inputs, 16..19 the NTC readings, 20..34 the fifteen values in the order
  // of cValueRows.
  std::vector<uint16_t> w(cValWords);
  ops_.ModReadMulti(cRegVal, cValWords, w, true);
  for (int i = 0; i < 16; ++i) Val.GirRaw[size_t(i)] = w[size_t(i)];
  for (int i = 0; i < 4; ++i) Val.NtcRaw[size_t(i)] = w[size_t(16 + i)];
  uint16_t* v[15] = {&Val.RefSet, &Val.RefAdc, &Val.RefVal, &Val.LthAdc, &Val.LthVal,
                     &Val.CurSet, &Val.CurVal, &Val.DvsCur, &Val.PwmVal, &Val.CecAdc,
                     &Val.CecVal, &Val.CtrVal, &Val.PwrVal, &Val.SupAdc, &Val.SupVal};
  for (int i = 0; i < 15; ++i) *v[i] = w[size_t(20 + i)];

  int64_t sum = 0;
  int cnt = 0, mx = 0, mn = 0;
  for (int n = 0; n < 16; ++n) {
    const int r = Val.GirRaw[size_t(n)];
    InputValues[size_t(n)] = IntToStr(r);
    // A reading of 5 or less is still shown but left out of the mean, maximum and minimum.
    if (r <= 5) continue;
    // The first counted reading seeds both the maximum and the minimum.
    mx = cnt ? std::max(mx, r) : r;
    mn = cnt ? std::min(mn, r) : r;
    sum += r, ++cnt;
  }
  std::string mean, max, min;
  // With no reading above 5 the three summary cells stay empty, and so do their places in the copy
  // line.
  if (cnt) {
    const int m = int(sum / cnt);
    mean = IntToStr(m);
    // The deviation from the mean is in whole percent, truncated toward zero: mean 100, max 112
    // gives "112 %12", min 95 gives "95 %-5".
    max = IntToStr(mx) + " %" + IntToStr(m ? (mx - m) * 100 / m : 0);
    min = IntToStr(mn) + " %" + IntToStr(m ? (mn - m) * 100 / m : 0);
  }
  InputValues[16] = mean, InputValues[17] = max, InputValues[18] = min;
  for (int i = 0; i < 4; ++i) InputValues[size_t(19 + i)] = IntToStr(Val.NtcRaw[size_t(i)]);
  for (int i = 0; i < 15; ++i)
    Values[size_t(i)] =
        cValueRows[i].second ? InttoDot(*v[i], cValueRows[i].second) : IntToStr(*v[i]);
  // Values 4, 11 and 9 are LthVal, CtrVal and CecAdc; ClipboardText later turns these commas into
  // tabs.
  Copy.SetText(Values[4] + "," + Values[11] + "," + Values[9] + "," + mean + "," + max + "," + min);
  if (OnGrid) OnGrid();
}

void TVek382Desk::Step(TField& f, int dir) {
  TField* f4[4] = {&Fvr, &Voltage, &Resistor, &Divisor};
  for (int i = 0; i < 4; ++i) {
    if (f4[i] != &f) continue;
    int32_t v = 0;
    // A positive dir is one step up, zero or negative one step down: an empty Fvr field starts at
    // 3900 and steps up to 3901, while 4200 stepped up stays 4200.
    const int32_t now = TryStrToInt(TrimSpace(f.Text()), v) ? v : cSets[i].mn;
    f.SetText(IntToStr(std::clamp(now + (dir > 0 ? 1 : -1), cSets[i].mn, cSets[i].mx)));
    return;
  }
}

void TVek382Desk::WindowClick() {
  if (PortsVisible && PortsVisible() && BringToFront) BringToFront();
}

void TVek382Desk::AppClean() {
  std::fill(InputValues.begin(), InputValues.end(), "");
  std::fill(Values.begin(), Values.end(), "");
  // Clearing Pending as well means nothing staged before the clean is written by the next poll.
  Set = {};
  Pending = {};
  if (OnGrid) OnGrid();
}

std::string TVek382Desk::ClipboardText() const {
  std::string t = Copy.Text();
  std::replace(t.begin(), t.end(), ',', '\t');
  return t;
}

}  // namespace vek
