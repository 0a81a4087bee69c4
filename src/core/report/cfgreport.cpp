/*
 * Builds a unit's or a model file's commissioning report and renders it. ReportOfFile reads keys
 * from a model file; ReportOfDevice reads the attached unit through detection, its editor's "Read
 * Config" and its event registers. Both fill one tCfgReport with identity rows, fields, sequences
 * (FillSequences, which groups inputs and draws one diagram per distinct sequence via
 * IsaDiagramOf), calibration and events. ReportHtml turns that record into a standalone page or
 * into rich-text HTML. WriteReport picks the output by file extension, and a PDF needs the writer
 * installed earlier with SetPdfWriter.
 */
#include "report/cfgreport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"
#include "common/quote.h"
#include "editors/editortable.h"
#include "editors/vek384cfg.h"
#include "isa/isamaps.h"
#include "isa/event.h"
#include "models/record.h"
#include "models/vekpanel.h"
#include "monitors/monitor.h"
#include "rtu/rtufiles.h"

namespace vek {

// ---- the state diagram -----------------------------------------------------------------------

namespace {

// Boxes in eIsaBox order: x, y, w, h.
constexpr int kBox[5][4] = {
    {10, 150, 120, 70}, {210, 40, 170, 95}, {470, 40, 170, 95}, {210, 245, 170, 95},
    {470, 245, 170, 95}};

// One arrow's drawing: the polyline with its head at the last point, and the label's left
// baseline. kArrows is read by index in step with cIsaTransitions, so every transition index must
// have an entry here.
struct tArrowPlace {
  std::vector<std::pair<int, int>> points;
  int lx, ly;
};
// The transitions in the order of cIsaTransitions.
const tArrowPlace kArrows[12] = {
    {{{95, 150}, {210, 60}}, 92, 100},                          // Abnormal N -> FA
    {{{380, 62}, {470, 62}}, 400, 56},                          // Normal FA -> Mom
    {{{470, 112}, {380, 112}}, 398, 128},                       // Abnormal Mom -> FA
    {{{265, 135}, {265, 245}}, 270, 195},                       // Ack FA -> Ack
    {{{495, 135}, {365, 245}}, 480, 178},                       // Ack Mom -> Ack
    {{{380, 292}, {470, 292}}, 398, 286},                       // Normal Ack -> Rng
    {{{495, 245}, {365, 135}}, 402, 232},                       // Abnormal Rng -> FA
    {{{600, 135}, {600, 245}}, 605, 195},                       // Ack Mom -> Rng
    {{{210, 300}, {75, 220}}, 60, 290},                         // Reset while Normal Ack -> N
    {{{555, 340}, {555, 368}, {40, 368}, {40, 220}}, 250, 363},  // Reset Rng -> N
    {{{210, 110}, {130, 170}}, 150, 155},                       // Normal FA -> N
    {{{555, 40}, {555, 14}, {40, 14}, {40, 150}}, 250, 11},      // Ack Mom -> N
};

// The low 24 bits as "#RRGGBB" in upper-case hex; for example 0x00FF8000 gives "#FF8000". Seven
// characters plus the terminator fit the 8-byte buffer.
std::string Rgb(uint32_t c) {
  char b[8];
  std::snprintf(b, sizeof b, "#%06X", unsigned(c & 0xFFFFFF));
  return b;
}

// A configurator set up for a model of siz inputs, holding s, with input n selected.
std::unique_ptr<TIsaMaps> MapsOf(const tIsa18& s, int siz, int input) {
  // The steps run in the configurator's own order: set up for siz inputs, load s, write the
  // options, reload, then click the input. The lists' enabled flags, LockList, ResetList,
  // AlmCaption and TransBlack read by IsaDiagramOf then belong to that input.
  auto m = std::make_unique<TIsaMaps>();
  m->Setup(siz, true, true, true, true, 0xFF, nullptr, nullptr);
  m->Isa = s;
  m->WriteOpt();
  m->Reload();
  m->ListClick({input}, input);
  return m;
}

}  // namespace

// Each box takes its fixed place from kBox. The box contents and the arrow colours come from a
// configurator that holds s with input selected. Each arrow pairs its kArrows place with the
// transition's label.
tIsaDiagram IsaDiagramOf(const tIsa18& s, int siz, int input) {
  const auto m = MapsOf(s, siz, input);
  tIsaDiagram d;
  // The input's bit in the per-input masks (SilLck, AutRes): input 1 is bit 0 and input 3 is
  // 0b100. Inputs run from 1 to 64.
  const uint64_t bit = uint64_t(1) << (input - 1);
  for (int b = 0; b < 5; ++b) {
    tDiaBox box{kBox[b][0], kBox[b][1], kBox[b][2], kBox[b][3], "", {}, 0, false};
    // Normal is always drawn lit and white, with no setting lines.
    if (b == ibNormal) {
      box.title = "Normal";
      box.lit = true;
      box.swatch = 0xFFFFFF;
    } else {
      // Every box after Normal shows state b − 1, so box 1 is state 0 (First Alarm) and box 4 is
      // Ring Back.
      const eIsaState st = eIsaState(b - 1);
      // The First Alarm box takes the configurator's caption, which names a remote key when the
      // input is one.
      box.title = st == isAlm ? m->AlmCaption : cStateNames[size_t(st)];
      const tIsaSet v = GetState(s, st, input);
      // What the configurator lets the state hold: its flash list is enabled.
      box.lit = v.color != 0 && (st == isAlm ? m->Lists[0][ilColor].enabled
                                             : m->Lists[size_t(st)][ilColor].enabled);
      // The swatch is set even when the box is unlit; DiagramSvg draws it only for lit boxes.
      box.swatch = cRenk[size_t(v.color)];
      if (!box.lit) {
        box.lines.push_back("Disabled");
      } else {
        box.lines.push_back(cRenks[size_t(v.color)]);
        // Flash, sound and output lines appear only while that state's flash list is enabled.
        // Otherwise the box shows the colour alone.
        if (m->Lists[size_t(st)][ilFlash].enabled) {
          box.lines.push_back(cBlink[size_t(v.flash)]);
          box.lines.push_back(cSound[size_t(v.sound)]);
          box.lines.push_back(cRelay[size_t(v.relay)]);
        }
        // Lock is shown only in the First Alarm box, and reset only in the Acknowledged box. The
        // bool index picks the first or second text of cLock and cReset.
        if (st == isAlm && m->LockList.enabled) box.lines.push_back(cLock[(s.SilLck & bit) != 0]);
        if (st == isAck && m->ResetList.enabled)
          box.lines.push_back(cReset[(m->Isa.AutRes & bit) != 0]);
      }
    }
    d.boxes.push_back(box);
  }
  // Arrows are black when the configurator marks the transition as possible, and silver otherwise.
  for (size_t i = 0; i < cIsaTransitions.size(); ++i)
    d.arrows.push_back({kArrows[i].points, cIsaTransitions[i].label, kArrows[i].lx, kArrows[i].ly,
                        m->TransBlack[i]});
  return d;
}

// Arrows are written before boxes, so the box fills paint over arrow tails that start inside a
// box. Two markers exist because an SVG marker carries its own fill: "hb" gives black heads and
// "hs" gives silver ones.
std::string DiagramSvg(const tIsaDiagram& d) {
  std::string o = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                  IntToStr(tIsaDiagram::kWidth) + "\" height=\"" + IntToStr(tIsaDiagram::kHeight) +
                  "\" viewBox=\"0 0 " + IntToStr(tIsaDiagram::kWidth) + " " +
                  IntToStr(tIsaDiagram::kHeight) +
                  "\" font-family=\"sans-serif\" font-size=\"11\">\n"
                  "<defs><marker id=\"hb\" markerWidth=\"8\" markerHeight=\"8\" refX=\"7\" "
                  "refY=\"4\" orient=\"auto\"><path d=\"M0,0 L8,4 L0,8 z\" fill=\"#000\"/>"
                  "</marker><marker id=\"hs\" markerWidth=\"8\" markerHeight=\"8\" refX=\"7\" "
                  "refY=\"4\" orient=\"auto\"><path d=\"M0,0 L8,4 L0,8 z\" fill=\"#C0C0C0\"/>"
                  "</marker></defs>\n";
  for (const tDiaArrow& a : d.arrows) {
    const std::string col = a.black ? "#000000" : "#C0C0C0";
    o += "<polyline fill=\"none\" stroke=\"" + col + "\" stroke-width=\"3\" marker-end=\"url(#" +
         (a.black ? "hb" : "hs") + ")\" points=\"";
    // Points are written as "x,y x,y", separated by single spaces.
    for (size_t i = 0; i < a.points.size(); ++i)
      o += (i ? " " : "") + IntToStr(a.points[i].first) + "," + IntToStr(a.points[i].second);
    o += "\"/>\n<text x=\"" + IntToStr(a.lx) + "\" y=\"" + IntToStr(a.ly) + "\" fill=\"" + col +
         "\">" + HtmlText(a.label) + "</text>\n";
  }
  for (const tDiaBox& b : d.boxes) {
    o += "<rect x=\"" + IntToStr(b.x) + "\" y=\"" + IntToStr(b.y) + "\" width=\"" + IntToStr(b.w) +
         "\" height=\"" + IntToStr(b.h) + "\" fill=\"" + (b.lit ? "#FFFFFF" : "#EEEEEE") +
         "\" stroke=\"#000000\"/>\n";
    // The swatch is a 16 px square, 6 px in from the top-right corner. For the box at 210,40 with
    // width 170, it sits at 358,46.
    if (b.lit && b.title != "Normal")
      o += "<rect x=\"" + IntToStr(b.x + b.w - 22) + "\" y=\"" + IntToStr(b.y + 6) +
           "\" width=\"16\" height=\"16\" fill=\"" + Rgb(b.swatch) + "\" stroke=\"#000000\"/>\n";
    // The title baseline is 17 px below the top, and the lines follow at 32 + 13·i. Five lines end
    // at 84, inside a 95 px box.
    o += "<text x=\"" + IntToStr(b.x + 6) + "\" y=\"" + IntToStr(b.y + 17) +
         "\" font-weight=\"bold\">" + HtmlText(b.title) + "</text>\n";
    for (size_t i = 0; i < b.lines.size(); ++i)
      o += "<text x=\"" + IntToStr(b.x + 6) + "\" y=\"" + IntToStr(b.y + 32 + int(i) * 13) +
           "\">" + HtmlText(b.lines[i]) + "</text>\n";
  }
  return o + "</svg>";
}

// ---- the sequences ---------------------------------------------------------------------------

std::string InputsText(const std::vector<int>& inputs) {
  // Joins runs of consecutive inputs. A run of two is written "a, b", and a run of three or more
  // uses the range separator. {1,2,3,5,6,9} gives "Inputs 1–3, 5, 6, 9". Only a single input gets
  // "Input"; an empty list gives "Inputs " with nothing after it.
  std::string t;
  for (size_t i = 0; i < inputs.size();) {
    size_t j = i;
    while (j + 1 < inputs.size() && inputs[j + 1] == inputs[j] + 1) ++j;
    if (!t.empty()) t += ", ";
    t += IntToStr(inputs[i]);
    if (j > i) t += (j == i + 1 ? ", " : "\xE2\x80\x93") + IntToStr(inputs[j]);
    i = j + 1;
  }
  return (inputs.size() == 1 ? "Input " : "Inputs ") + t;
}

namespace {

// The parts of a configurator list line "03 = R-10 = R2A1N.R1A1.R½SNM.RSSN.NC.DA".
void LineParts(const std::string& line, std::string& letters, std::string& code) {
  // Splits at the first two " = ". For the line above, letters becomes "R-10" and code becomes
  // "R2A1N.R1A1.R½SNM.RSSN.NC.DA" before trimming. With one separator, letters is the rest and
  // code is empty; with none, both are empty.
  const size_t a = line.find(" = ");
  const size_t b = a == std::string::npos ? a : line.find(" = ", a + 3);
  if (b == std::string::npos) {
    letters = a == std::string::npos ? "" : line.substr(a + 3);
    code.clear();
  } else {
    letters = line.substr(a + 3, b - a - 3);
    code = line.substr(b + 3);
  }
  // Only a suffix at the very end is removed, tested in this order. ".DA" goes first, which leaves
  // ".NC" at the end to be removed next; so "RSSN.NC.DA" becomes "RSSN". A line ending ".DA.NC"
  // keeps its ".DA".
  for (const char* tail : {".DA", ".DB", ".NC"}) {
    for (std::string* s : {&letters, &code}) {
      const size_t p = s->rfind(tail);
      if (p != std::string::npos && p + 3 == s->size()) s->erase(p);
    }
  }
}

}  // namespace

// A configuration without an "AlmRed" key has no sequences, and the report is left unchanged.
void FillSequences(tCfgReport& r, const tCfgImage& im) {
  if (!im.Has("AlmRed")) return;
  r.hasSequences = true;
  // This is 0 when no editor has the section, and then the loop below does not run.
  r.inputs = CfgInputs(im.instance);
  const tIsa18 s = CfgIsa(im, r.inputs);
  TIsaMaps m;
  m.Setup(r.inputs, true, true, true, true, 0xFF, nullptr, nullptr);
  m.Isa = s;
  m.WriteOpt();
  m.Reload();
  std::vector<int> unused, inverted;
  std::map<std::string, size_t> byKey;
  for (int n = 1; n <= r.inputs; ++n) {
    const uint64_t bit = uint64_t(1) << (n - 1);
    // Inverted inputs are listed only when the image itself carries an InpInv key.
    if (im.Has("InpInv") && (m.Isa.InpInv & bit)) inverted.push_back(n);
    const TRemKey key = m.IsRemKey(n);
    // An input whose First Alarm colour is 0 and which is not a remote key counts as unused. It is
    // neither grouped nor drawn.
    if (GetColor(m.Isa, isAlm, n) == 0 && key == kNone) {
      unused.push_back(n);
      continue;
    }
    tSeqGroup g;
    for (int st = 0; st < 4; ++st) g.states[size_t(st)] = GetState(m.Isa, eIsaState(st), n);
    g.lock = cLock[(m.Isa.SilLck & bit) != 0];
    g.reset = cReset[(m.Isa.AutRes & bit) != 0];
    g.key = key == kNone ? "" : m.KeyCaption(key);
    LineParts(m.LineText(n), g.letters, g.code);
    // Inputs with the same key share a group. The key joins the letters, code, lock, reset, key
    // name, and each state's colour, flash, sound and output digits. Since n ascends, each group's
    // inputs come out ascending.
    std::string k = g.letters + "|" + g.code + "|" + g.lock + "|" + g.reset + "|" + g.key;
    for (const tIsaSet& v : g.states)
      k += "|" + IntToStr(v.color) + IntToStr(v.flash) + IntToStr(v.sound) + IntToStr(v.relay);
    auto it = byKey.find(k);
    if (it != byKey.end()) {
      r.groups[it->second].inputs.push_back(n);
      continue;
    }
    // Descriptions are gathered only for a group's first input, from the six sequence masks and
    // the 13 option masks that have this input's bit set.
    const uint64_t* seq[6] = {&m.Isa.IsaAA1, &m.Isa.IsaMM1, &m.Isa.IsaRR1,
                              &m.Isa.IsaFF1, &m.Isa.IsaFF2, &m.Isa.IsaFF3};
    for (size_t i = 0; i < 6; ++i)
      if (*seq[i] & bit) g.descriptions.push_back(cIsaSeqCaps[i]);
    for (size_t i = 0; i < 13; ++i)
      if (m.Isa.IsaS[i] & bit) g.descriptions.push_back(cIsaOptCaps[i]);
    g.inputs.push_back(n);
    // Each new group gets the next diagram index. The diagram is drawn from s by a separate
    // configurator with this input selected.
    g.diagram = int(r.diagrams.size());
    r.diagrams.push_back(IsaDiagramOf(s, r.inputs, n));
    // The index is groups.size() taken before the push, which is the position this group is about
    // to take.
    byKey[k] = r.groups.size();
    r.groups.push_back(g);
  }
  for (tSeqGroup& g : r.groups) g.inputsText = InputsText(g.inputs);
  if (!unused.empty()) r.unusedInputs.push_back(InputsText(unused));
  if (!inverted.empty()) r.invertedText = InputsText(inverted);
  // Options are read from the record after the configurator has reloaded it.
  for (const tCfgOption& o : CfgOptions(im, m.Isa)) r.options.push_back({o.name, o.value});
}

// ---- the two sources -------------------------------------------------------------------------

namespace {

// Compared without regard to case. These keys feed the identity rows, so ReportOfFile keeps them
// out of the fields.
bool IsIdentity(const std::string& k) {
  for (const char* n : {"SaveDateTime", "ModelID", "BootID", "Program", "LabeledEdit1",
                        "LabeledEdit2"})
    if (UpperCase(k) == UpperCase(n)) return true;
  return false;
}

// The 384's calibration record as a model file carries it, named by the calibration's own
// captions (a range's fields with the range's name); values the record does not hold are left
// out.
void FillCalibration(tCfgReport& r, const tCfgImage& im, TCfgEditor* ed) {
  // Only a configuration with a ThsLow key has a calibration. The four range keys are always
  // named; the per-field names are added only when ed is a 384 editor. Without one, only those
  // four keys can appear.
  if (!im.Has("ThsLow")) return;
  auto* e384 = dynamic_cast<TVek384Cfg*>(ed);
  std::map<std::string, std::string> names = {
      {"THSLOW", "Input thresholds, low range"}, {"THSHIG", "Input thresholds, high range"},
      {"TRMLOW", "Thermistor references A,B,C, low range"},
      {"TRMHIG", "Thermistor references A,B,C, high range"}};
  if (e384) {
    TVek384Calib& c = e384->Calib();
    for (TField* f : {&c.Blue, &c.Red, &c.Green, &c.FvrOfs, &c.BuzzHz, &c.PsuGood, &c.PsuLow})
      names[UpperCase(f->Name())] = CaptionName(f->Caption());
    for (const auto& R : c.Range)
      for (TField* f : {R.ClrV, R.SetV, R.ClrMu, R.SetMu, R.InpK, R.LosV, R.OptK, R.RefUa})
        names[UpperCase(f->Name())] = R.Group->Caption() + " " + CaptionName(f->Caption());
  }
  // Rows follow the file's key order. A key with no name, or with an empty value, is skipped.
  for (const auto& [k, v] : im.keys) {
    const auto it = names.find(UpperCase(k));
    if (it == names.end() || v.empty()) continue;
    std::string shown;  // lists with a space after each comma, so that they wrap
    // "1,2,3" is shown as "1, 2, 3".
    for (char ch : v) shown += ch == ',' ? std::string(", ") : std::string(1, ch);
    r.calibration.push_back({it->second, shown});
  }
}

}  // namespace

// Every identity value comes from the file's keys and is empty when the key is absent.
tCfgReport ReportOfFile(const std::string& file, const std::string& when) {
  const tCfgImage im = CfgImageOfFile(file);
  tCfgReport r;
  r.model = im.model;
  r.source = file;
  r.when = when;
  r.identity = {{"Model", im.model},
                {"Source", "model file " + file},
                {"App ID", im.Value("ModelID", "")},
                {"Boot ID", im.Value("BootID", "")},
                {"Uniqe ID", im.Value("LabeledEdit1", "")},
                {"Mfg Date", im.Value("LabeledEdit2", "")},
                {"Saved", im.Value("SaveDateTime", "")},
                {"Program", im.Value("Program", "")}};
  TOfflineEditorHost host;
  std::unique_ptr<TCfgEditor> ed = MakeEditorNamed(im.instance, host);
  for (const auto& [k, v] : im.keys) {
    // A key becomes a field row only when an editor exists, the key is not an identity key, and
    // the found field's name equals the key exactly. The row holds the caption and the file's raw
    // value.
    TField* f = ed && !IsIdentity(k) ? ed->Find(k) : nullptr;
    if (f && f->Name() == k) r.fields.push_back({f->Caption(), v});
  }
  FillSequences(r, im);
  FillCalibration(r, im, ed.get());
  return r;
}

namespace {

// "Dorn9000" of "60.101, Model= Dorn9000, Boot= 101, Segment=64"; the whole text without a
// model in it.
std::string ModelOfBootId(const std::string& bootId) {
  // For the example above, p finds "Model= " and e finds the comma after the name, giving
  // "Dorn9000". Without a later comma the rest of the text is taken; without the tag, the whole
  // text is.
  const std::string tag = "Model= ";
  const size_t p = bootId.find(tag);
  if (p == std::string::npos) return bootId;
  const size_t e = bootId.find(',', p);
  return bootId.substr(p + tag.size(), e == std::string::npos ? std::string::npos : e - p - tag.size());
}

// The 494's stored log, from its oldest record: each read brings the records after the highest
// sequence number so far, six at most; a read that is not full was the last. Returns the
// number of records read (the log view keeps the newest of them).
int ReadWholeLog(TModOps& ops, TEventLog& log) {
  // One block is a 16-byte head plus six 18-byte records: 16 + 6·18 = 124. A reply of c = 88 bytes
  // holds (88 − 16)/18 = 4 whole records. Only records lying fully inside c are parsed.
  constexpr int kBlock = 124, kHead = 16, kRecord = 18;
  uint32_t next = 0;
  int total = 0;
  std::vector<uint8_t> b(kBlock);
  for (;;) {
    const int c = ops.ModReadSekans(next, kBlock, b, true);
    int got = 0;
    for (int at = kHead; at + kRecord <= c; at += kRecord) {
      const tVekSek s = FromBytes<tVekSek>(std::vector<uint8_t>(b.begin() + at, b.begin() + at + kRecord));
      // a unit that answers with records already read has nothing newer
      if (s.Seq < next) continue;
      log.ShowSekans(s);
      ++got;
      // Stops at UINT32_MAX instead of wrapping to 0, which would ask for the log from its start
      // again.
      next = s.Seq == UINT32_MAX ? s.Seq : s.Seq + 1;
    }
    total += got;
    // The read ends on a short reply, a reply with nothing newer, or an exhausted sequence number.
    // Each pass otherwise asks again from next.
    if (c < kBlock || got == 0 || next == UINT32_MAX) return total;
  }
}

}  // namespace

tCfgReport ReportOfDevice(TModOps& ops, TDetector& det, ILinkControl& link, IReport& report,
                          const std::string& linkText, const std::string& when) {
  // Discovery runs first, since the editor choice, the model and every identity value below come
  // from what it found.
  det.Discovery();
  tCfgReport r;
  r.source = "device";
  r.when = when;
  TPlainEditorHost host(ops, det, link, report);
  std::unique_ptr<TCfgEditor> ed = MakeEditorFor(det.BotMod, det.BotReg, host);
  const std::string vekModel = det.VekModel();
  // The model is taken in this order: the unit's own model text, then the editor's model, then the
  // "Model= " part of the boot id.
  r.model = !vekModel.empty() ? vekModel
            : ed             ? ed->EditorDesc().model
                             : ModelOfBootId(det.BootIdTxt);
  // A register the unit does not have (the RTU keeps no unit number) is left out; one lost on
  // the link is said to be missing.
  const tRow rows[] = {{"Model", r.model},
                       {"App ID", det.AppIdTxt},
                       {"Boot ID", det.BootIdTxt},
                       {"Boot State", det.BootStateTxt},
                       {"Uniqe ID", det.UniqeIdTxt},
                       {"Mfg Date", det.MfgDateTxt},
                       {"Modbus ID", det.ModbusIdTxt},
                       {"Link", linkText}};
  for (const tRow& row : rows)
    if (!row.value.empty()) r.identity.push_back(row);
  for (const tIdentMiss& m : det.LostReads()) {
    std::string field = m.field;
    // A caption such as "Modbus ID:" is reported as "Modbus ID".
    if (!field.empty() && field.back() == ':') field.pop_back();
    r.missing.push_back("Identity: " + field + " not read (" + m.error + ")");
  }
  // For the RTU, the title row has nine cells and each slot reads 14 registers. Any failure clears
  // the whole table, so no partial table is printed.
  if (det.BotMod == cDir3Fid) {
    // The RTU keeps files, not an alarm-sequence configuration: its six slots as "Check
    // Files" shows them.
    try {
      r.fileSlots.push_back({"", "Version", "Status", "Size", "Space", "Sum", "Calc", "Ban",
                             "Age"});
      for (const tRtuSlot& slot : cRtuSlots) {
        std::vector<uint16_t> w(14);
        ops.ModReadMulti(slot.reg, 14, w, true);
        const auto cells = RtuDescriptorCells(RtuDescriptor(w));
        std::vector<std::string> row{slot.title};
        row.insert(row.end(), cells.begin(), cells.end());
        r.fileSlots.push_back(row);
      }
    } catch (const std::exception& e) {
      r.fileSlots.clear();
      r.missing.push_back(std::string("File slots: not read (") + e.what() + ")");
    }
  } else if (!ed) {
    r.missing.push_back("Configuration: no configuration editor serves this unit");
  } else {
    try {
      // The identity found above is kept before "Read Config", which then runs on the editor's own
      // terms. The fields are the texts of its readout fields after the read.
      ed->ShowOrRaise();
      // The identification just read stands for the editor's own detection.
      det.KeepIdentity();
      ed->ReadConfig();
      const tCfgImage im = CfgImageOfEditor(*ed, "device");
      for (TField* f : ed->ReadoutFields()) r.fields.push_back({f->Caption(), f->Text()});
      FillSequences(r, im);
      FillCalibration(r, im, ed.get());
    } catch (const std::exception& e) {
      r.missing.push_back(std::string("Configuration: not read (") + e.what() + ")");
      // On failure the fields are cleared, so that a partly read configuration is not shown as if
      // complete.
      r.fields.clear();
    }
  }
  // The events, read as the live monitor reads them and shown as the event viewer shows
  // them, oldest first: the 494's whole log by sequence number, six records a read; the other
  // models' newest, where they keep them (the rack modules their four newest).
  const tMonitorDesc* md = MonitorDescOf(det.BotMod, det.BotReg);
  // Events are read only for units whose monitor description has a clock.
  if (md && md->clock) {
    try {
      TEventLog log;
      // The whole-log read is used only on the 494 with AppSof above 4. Other units give 13
      // registers per record: four records on rack modules, one otherwise. Those are sorted by Seq
      // so that the oldest comes first.
      if (md->status == tStatusKind::Rack494 && det.AppSof > 4) {
        r.eventsTotal = ReadWholeLog(ops, log);
      } else {
        const int records = md->rack ? 4 : 1;
        std::vector<uint16_t> w(size_t(13 * records));
        ops.ModReadMulti(cRegEvent, 13 * records, w, true);
        std::vector<tVekEvn> evs;
        for (int k = 0; k < records; ++k)
          evs.push_back(FromRegs<tVekEvn>(
              std::vector<uint16_t>(w.begin() + 13 * k, w.begin() + 13 * (k + 1))));
        std::sort(evs.begin(), evs.end(),
                  [](const tVekEvn& a, const tVekEvn& b) { return a.Seq < b.Seq; });
        for (const tVekEvn& e : evs) log.ShowEvent(e);
        r.eventsTotal = int(log.Lines().size());
      }
      // The shown lines are the log's lines, which may be fewer than eventsTotal.
      r.events.assign(log.Lines().begin(), log.Lines().end());
      r.eventsRead = true;
    } catch (const std::exception& e) {
      r.missing.push_back(std::string("Events: not read (") + e.what() + ")");
    }
  }
  return r;
}

// ---- HTML ------------------------------------------------------------------------------------

namespace {

// Styles for the Page kind only. The rich-text layout gets attributes on its tables instead.
const char* kCss =
    "body{font-family:sans-serif;font-size:10pt;color:#000;margin:2em}"
    "h1{font-size:16pt;margin-bottom:0.2em}h2{font-size:12pt;margin-top:1.2em;"
    "border-bottom:1px solid #888}h3{font-size:10.5pt;margin-bottom:0.2em}"
    "table{border-collapse:collapse;margin:0.3em 0}td,th{border:1px solid #999;"
    "padding:2px 6px;text-align:left;vertical-align:top}th{background:#eee}"
    ".warn{border:2px solid #C00;background:#FEE;padding:6px;font-weight:bold}"
    ".sw{display:inline-block;width:1em;height:0.8em;border:1px solid #000;margin-right:4px}"
    ".sig td{height:2.2em;min-width:16em}";

// In rich mode, borders and padding are set as table attributes, because that layout gets no
// stylesheet.
std::string Table(const std::vector<tRow>& rows, bool rich) {
  std::string o = rich ? "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n"
                       : "<table>\n";
  for (const tRow& r : rows)
    o += "<tr><th>" + HtmlText(r.caption) + "</th><td>" + HtmlText(r.value) + "</td></tr>\n";
  return o + "</table>\n";
}

// rich pads a coloured span with spaces. The page uses the "sw" class box.
std::string Swatch(int color, bool rich) {
  const std::string c = Rgb(cRenk[size_t(color)]);
  if (rich)
    return "<span style=\"background-color:" + c + "\">&nbsp;&nbsp;&nbsp;&nbsp;</span>&nbsp;";
  return "<span class=\"sw\" style=\"background:" + c + "\"></span>";
}

}  // namespace

std::string ReportHtml(const tCfgReport& r, eReportHtml kind) {
  const bool rich = kind == eReportHtml::RichText;
  const std::string tab =
      rich ? "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n" : "<table>\n";
  std::string o = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" +
                  HtmlText(r.model) + " commissioning report</title>\n";
  if (!rich) o += "<style>" + std::string(kCss) + "</style>\n";
  o += "</head><body>\n<h1>" + HtmlText(r.model) + " commissioning report</h1>\n";
  // Any entry in missing puts a warning at the top, listing each item.
  if (!r.Complete()) {
    o += rich ? "<table border=\"2\" cellpadding=\"6\" bgcolor=\"#FFEEEE\"><tr><td><b>"
              : "<div class=\"warn\">";
    o += "Incomplete: this unit could not be read completely; what is missing is left out.";
    for (const std::string& m : r.missing) o += "<br>" + HtmlText(m);
    o += rich ? "</b></td></tr></table>\n" : "</div>\n";
  }
  o += "<h2>Identity</h2>\n" + Table(r.identity, rich);
  o += "<p>Report made " + HtmlText(r.when) + "</p>\n";
  if (!r.fields.empty()) o += "<h2>Configuration</h2>\n" + Table(r.fields, rich);
  if (r.hasSequences) {
    o += "<h2>Alarm sequences</h2>\n";
    for (const std::string& u : r.unusedInputs)
      o += "<p>" + HtmlText(u) + ": First Alarm lamp Disabled (not used)</p>\n";
    if (!r.invertedText.empty())
      o += "<p>Inverse Input Logic (NC contact): " + HtmlText(r.invertedText) + "</p>\n";
    for (const tSeqGroup& g : r.groups) {
      // The heading reads like "Inputs 1–3: R-10 = R2A1N…". A remote key replaces the letters with
      // "Remote Key, " and the key's name.
      o += "<h3>" + HtmlText(g.inputsText) + ": " +
           HtmlText(g.key.empty() ? g.letters : "Remote Key, " + g.key) +
           (g.code.empty() ? "" : " = " + HtmlText(g.code)) + "</h3>\n";
      if (!g.descriptions.empty()) {
        std::string d;
        for (const std::string& x : g.descriptions) d += (d.empty() ? "" : "; ") + x;
        o += "<p>" + HtmlText(d) + "</p>\n";
      }
      o += tab + "<tr><th>State</th><th>Colour</th><th>Flash</th><th>Sound</th>"
                 "<th>Output</th></tr>\n";
      for (size_t st = 0; st < 4; ++st) {
        const tIsaSet& v = g.states[st];
        // The colour name is always written. Flash, sound and output cells stay empty when the
        // colour is 0.
        o += "<tr><td>" + std::string(cStateNames[st]) + "</td><td>" +
             (v.color ? Swatch(v.color, rich) : "") + cRenks[size_t(v.color)] + "</td>";
        if (v.color)
          o += "<td>" + HtmlText(cBlink[size_t(v.flash)]) + "</td><td>" + cSound[size_t(v.sound)] +
               "</td><td>" + cRelay[size_t(v.relay)] + "</td></tr>\n";
        else
          o += "<td></td><td></td><td></td></tr>\n";
      }
      o += "</table>\n<p>Lock: " + HtmlText(g.lock) + "; reset: " + HtmlText(g.reset) + "</p>\n";
      // In the rich layout, the diagram is an image reference scaled to three quarters: 660×380
      // gives 495×285. The page embeds the SVG itself.
      if (g.diagram >= 0) {
        if (rich)
          o += "<p><img src=\"isadiagram:" + IntToStr(g.diagram) + "\" width=\"" +
               IntToStr(tIsaDiagram::kWidth * 3 / 4) + "\" height=\"" +
               IntToStr(tIsaDiagram::kHeight * 3 / 4) + "\"></p>\n";
        else
          o += "<div>" + DiagramSvg(r.diagrams[size_t(g.diagram)]) + "</div>\n";
      }
    }
  }
  if (!r.options.empty()) {
    o += "<h2>Options</h2>\n";
    std::vector<tRow> on;
    for (const tRow& x : r.options) on.push_back(x);
    o += Table(on, rich);
  }
  if (!r.calibration.empty()) o += "<h2>Calibration</h2>\n" + Table(r.calibration, rich);
  if (!r.fileSlots.empty()) {
    o += "<h2>File slots</h2>\n" + tab;
    // The title row and the slot titles are headings.
    for (size_t i = 0; i < r.fileSlots.size(); ++i) {
      o += "<tr>";
      for (size_t j = 0; j < r.fileSlots[i].size(); ++j) {
        // The first row and the first column (the slot titles) are header cells.
        const std::string cell = i == 0 || j == 0 ? "th" : "td";
        o += "<" + cell + ">" + HtmlText(r.fileSlots[i][j]) + "</" + cell + ">";
      }
      o += "</tr>\n";
    }
    o += "</table>\n";
  }
  if (r.eventsRead) {
    o += "<h2>Last events</h2>\n";
    // When more records were read than lines shown, the count is stated with the number shown.
    if (r.events.empty()) o += "<p>The unit holds no events.</p>\n";
    else if (r.eventsTotal > int(r.events.size()))
      o += "<p>" + IntToStr(r.eventsTotal) + " events read from the unit's log; the newest " +
           IntToStr(int64_t(r.events.size())) + " lines are shown.</p>\n";
    for (const std::string& e : r.events) o += HtmlText(e) + "<br>\n";
  }
  // The heading is the table's first row in the rich-text layout, so that a page break does
  // not part them.
  if (rich)
    o += "<br><table border=\"1\" cellspacing=\"0\" cellpadding=\"12\" width=\"70%\">"
         "<tr><th colspan=\"2\"><big>Signature</big></th></tr>";
  else
    o += "<h2>Signature</h2>\n<table class=\"sig\">";
  // Name, date and signature rows, left blank for handwriting.
  o += "<tr><th>Name</th><td>&nbsp;</td></tr><tr><th>Date</th><td>&nbsp;</td></tr>"
       "<tr><th>Signature</th><td>&nbsp;</td></tr></table>\n</body></html>\n";
  return o;
}

}  // namespace vek

namespace vek {

namespace {
// The PDF writer for the whole process, set by SetPdfWriter; WriteReport reads it for ".pdf"
// files.
tPdfWriter gPdfWriter = nullptr;

// Compares the tail without regard to case, so "REPORT.HTML" counts as ".html".
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() &&
         UpperCase(s.substr(s.size() - tail.size())) == UpperCase(tail);
}
}  // namespace

void SetPdfWriter(tPdfWriter w) { gPdfWriter = w; }
tPdfWriter PdfWriter() { return gPdfWriter; }

// ".html" and ".htm" are written as the standalone page through WriteFileAtomic. ".pdf" goes
// through the installed writer, and any other extension raises.
void WriteReport(const tCfgReport& r, const std::string& file) {
  if (EndsWith(file, ".html") || EndsWith(file, ".htm")) {
    WriteFileAtomic(file, ReportHtml(r, eReportHtml::Page));
  } else if (EndsWith(file, ".pdf")) {
    if (!gPdfWriter) throw EVekError("No PDF writer in this program: " + file + " not written");
    gPdfWriter(r, file);
  } else {
    throw EVekError("A report is written as FILE.pdf or FILE.html, not " + file);
  }
}

}  // namespace vek
