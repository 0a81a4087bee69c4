#pragma once
// The commissioning report of a unit or of a model file: what detection found, when, the
// editor's fields, every input's alarm sequence (inputs with the same sequence grouped, each
// distinct sequence with its state diagram drawn as the configurator draws it), the options,
// the 384's calibration summary, the last events and a signature block. Built without a
// window toolkit; written as one self-contained HTML page (inline CSS, diagrams as inline
// SVG), or as HTML for a rich-text page layout whose diagrams are images named
// "isadiagram:N" that the layout draws from the same diagram model (the PDF).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "comms/linkcontrol.h"
#include "comms/modops.h"
#include "common/report.h"
#include "device/detect.h"
#include "isa/isa18.h"
#include "report/cfgdiff.h"

namespace vek {

// ---- the state diagram of one sequence -------------------------------------------------------

struct tDiaBox {
  int x, y, w, h;
  std::string title;               // "First Alarm" (or the key's name), "Normal", ...
  std::vector<std::string> lines;  // colour, flash, sound, output, lock or reset
  uint32_t swatch = 0;             // screen colour of the lamp (0xRRGGBB)
  bool lit = false;                // the state's lamp is lit (else the box is drawn grey)
};
struct tDiaArrow {
  std::vector<std::pair<int, int>> points;  // polyline, the head at the last point
  std::string label;
  int lx, ly;          // label's left baseline
  bool black = false;  // the transition can happen (black), else silver
};
struct tIsaDiagram {
  static constexpr int kWidth = 660, kHeight = 380;
  std::vector<tDiaBox> boxes;  // Normal, First Alarm, Momentary, Acknowledged, Ring Back
  std::vector<tDiaArrow> arrows;
};
// The diagram of input n of s on a model of siz inputs: the boxes with the state's settings,
// the transitions black or silver by the configurator's rules.
tIsaDiagram IsaDiagramOf(const tIsa18& s, int siz, int input);
// The diagram as an SVG element (inline in HTML).
std::string DiagramSvg(const tIsaDiagram& d);

// ---- the report ------------------------------------------------------------------------------

struct tRow {
  std::string caption, value;
};

// A group of inputs with one sequence.
struct tSeqGroup {
  std::vector<int> inputs;        // 1-based, ascending
  std::string inputsText;         // "Inputs 1–12, 14" / "Input 3"
  std::string letters;            // "R-10" (the configurator's sequence letters and options)
  std::string code;               // "R2A1N.R1A1.R½SNM.RSSN"
  std::vector<std::string> descriptions;  // "R- Ringback", "10- No Ringback Audible", ...
  std::array<tIsaSet, 4> states;  // First Alarm .. Ring Back
  std::string lock, reset;        // "No Locking", "Manual Reset"
  std::string key;                // remote key function ("" for a plain input)
  int diagram = -1;               // index into tCfgReport::diagrams
};

struct tCfgReport {
  std::string model;                  // "Vek753"
  std::string source;                 // "device" or the model file
  std::string when;                   // date and time of the report
  std::vector<std::string> missing;   // what could not be read (said on page 1)
  std::vector<tRow> identity;         // as detection reads it, and the link used
  std::vector<tRow> fields;           // the editor's fields
  bool hasSequences = false;
  int inputs = 0;
  std::vector<tSeqGroup> groups;
  std::vector<std::string> unusedInputs;  // inputs whose First Alarm lamp is off
  std::string invertedText;               // inputs with "Inverse Input Logic" ("" none)
  std::vector<tIsaDiagram> diagrams;
  std::vector<tRow> options;
  std::vector<tRow> calibration;  // the 384's calibration summary
  // The RTU's file slots: a title row, then one row per slot ("F1- Applic File", version,
  // status, size, space, sum, calc, ban, age).
  std::vector<std::vector<std::string>> fileSlots;
  bool eventsRead = false;
  std::vector<std::string> events;  // the last events the unit holds, newest last
  int eventsTotal = 0;              // records read (the 494's whole log may hold more than shown)
  bool Complete() const { return missing.empty(); }
};

// The sequence part of a report from a configuration.
void FillSequences(tCfgReport& r, const tCfgImage& im);
// The report of a model file.
tCfgReport ReportOfFile(const std::string& file, const std::string& when);
// The report of the attached unit: detection, "Read Config" by its model's editor, the
// events through its live monitor. linkText: the link settings used. A part that cannot be
// read is listed in missing and left out; a unit that is not found raises.
tCfgReport ReportOfDevice(TModOps& ops, TDetector& det, ILinkControl& link, IReport& report,
                          const std::string& linkText, const std::string& when);

enum class eReportHtml { Page, RichText };
// The report as HTML: Page is self-contained (inline CSS and SVG); RichText is for a rich-text
// layout (simple tables, diagrams as images "isadiagram:N").
std::string ReportHtml(const tCfgReport& r, eReportHtml kind);
// "Inputs 1–12, 14" from ascending inputs.
std::string InputsText(const std::vector<int>& inputs);

}  // namespace vek

namespace vek {

// The PDF writer of the process (a rich-text layout with a PDF device lives outside the core);
// nullptr while none is installed.
using tPdfWriter = void (*)(const tCfgReport& r, const std::string& file);
void SetPdfWriter(tPdfWriter w);
tPdfWriter PdfWriter();
// Writes the report to file: ".html" as the self-contained page, ".pdf" through the installed
// PDF writer (raises when there is none); any other extension raises.
void WriteReport(const tCfgReport& r, const std::string& file);

}  // namespace vek
