/*
 * Compares two configurations, each a model file or the attached unit, and writes the
 * commissioning report. RunDiff opens a link only when a side is "device", runs discovery once,
 * and then takes one of two paths. A unit whose boot model is cDir3Fid goes through DiffRtu, which
 * compares one of its files with the matching RTU slot. Any other pair is read into two tCfgImage
 * values and compared by DiffCfg. tDeviceRead keeps the ops, detector, host and editor of one
 * device read together, so the editor stays alive in it after ReadDevice returns. RunReport builds
 * its report either from the file given by --from or from the unit over the link.
 */
#include "cli/clidiff.h"

#include <memory>
#include <ostream>

#include "common/errors.h"
#include "comms/modops.h"
#include "device/detect.h"
#include "editors/editortable.h"
#include "common/basics.h"
#include "common/datetime.h"
#include "report/cfgdiff.h"
#include "report/cfgreport.h"
#include "report/rtudiff.h"
#include "common/ini.h"
#include "device/modeltable.h"

namespace vek {

namespace {

// The attached unit read as "Read Config" reads it, by the editor of its model.
struct tDeviceRead {
  // Members are initialised in declaration order: det is built from ops, and host from ops and
  // det, so reordering these fields would hand unconstructed objects to the constructors.
  TModOps ops;
  TDetector det;
  TPlainEditorHost host;
  std::unique_ptr<TCfgEditor> ed;
  tDeviceRead(const tCliLink& l, IReport& report)
      : ops(*l.tx), det(ops, *l.link, *l.clock, report), host(ops, det, *l.link, report) {}
};

// "Read Config" of the detected unit by its model's editor.
tCfgImage ReadDevice(tDeviceRead& d) {
  // The editor is chosen by the boot model and register found by Discovery; a null result means no
  // editor serves this model, and the boot ID is put in the error.
  d.ed = MakeEditorFor(d.det.BotMod, d.det.BotReg, d.host);
  if (!d.ed)
    throw EVekError("No configuration editor serves the attached device (Boot ID: " +
                    d.det.BootIdTxt + ")");
  d.ed->ShowOrRaise();
  // The identification just read stands for the editor's own detection.
  d.det.KeepIdentity();
  d.ed->ReadConfig();
  // The editor's values become an image whose source is "device".
  return CfgImageOfEditor(*d.ed, "device");
}

// The RTU and one of its files: the slot of the file's kind against the file.
std::vector<tCfgDiff> DiffRtu(tDeviceRead& d, const std::string& A, const std::string& B,
                              tCfgImage& a, tCfgImage& b) {
  // deviceFirst records which side is the unit, so the RTU comparison keeps the A-before-B order;
  // the other side must then be a file.
  const bool deviceFirst = IsDeviceSide(A);
  const std::string& file = deviceFirst ? B : A;
  // "diff device device" on an RTU has no file to compare, so it is refused here.
  if (IsDeviceSide(file))
    throw EVekError("The Dorn9000 keeps files, not a configuration: compare it with one of its "
                    "application or module firmware files");
  // A model file of a panel or rack module names its own model.
  std::string other;
  // A file that does not parse as a model file throws, and the throw is swallowed, leaving other
  // empty; only a file that parses and names a model is refused, and everything else is taken as
  // an RTU file.
  try {
    other = CfgImageOfFile(file).model;
  } catch (const std::exception&) {
  }
  if (!other.empty())
    throw EVekError(file + " holds a " + other + " configuration; the attached unit is a Dorn9000");
  const std::string text = ReadWholeFile(file);
  // bytes only views text's buffer, so text must stay alive until DiffRtuFile returns; both are
  // locals of this call.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const tRtuSlot& slot = RtuSlotOfFile(bytes, file);
  // Fourteen registers are read from the slot's start register, and RtuDescriptor builds from them
  // what the unit holds in that slot.
  std::vector<uint16_t> w(14);
  d.ops.ModReadMulti(slot.reg, 14, w, true);
  // Only the model and source are filled in, so the JSON output can name both sides; nothing else
  // of a and b is set on this path.
  a.model = b.model = "Dorn9000";
  a.source = A;
  b.source = B;
  return DiffRtuFile(slot, RtuDescriptor(w), bytes, deviceFirst);
}

}  // namespace

// o.args must hold at least two entries, the two sides A and B.
int RunDiff(const tCliOptions& o, const tLinkFactory& factory, std::ostream& out,
            std::ostream& err) {
  const std::string& A = o.args[0];
  const std::string& B = o.args[1];
  TCliReport report(err, o.trace);
  try {
    tCliLink link;
    // The port is closed again whatever happens.
    struct tClose {
      tCliLink* l;
      ~tClose() {
        try {
          if (l->link && l->link->IsOpen()) l->link->Disconnect();
        } catch (const std::exception&) {
        }
      }
    } close{&link};
    // Two files need no port, so the factory is called only when a side is the unit.
    if (IsDeviceSide(A) || IsDeviceSide(B)) {
      link = factory(o, report);
      if (!link.tx || !link.link || !link.clock) throw EVekError("No link available");
    }
    tCfgImage a, b;
    std::vector<tCfgDiff> d;
    std::unique_ptr<tDeviceRead> dev;
    if (link.tx) {
      dev = std::make_unique<tDeviceRead>(link, report);
      dev->det.Discovery();
    }
    // dev is null when both sides are files, which sends them to the else branch; a "device" side
    // there always has dev set, because the link was made for it.
    if (dev && dev->det.BotMod == cDir3Fid) {
      d = DiffRtu(*dev, A, B, a, b);
    } else {
      a = IsDeviceSide(A) ? ReadDevice(*dev) : CfgImageOfFile(A);
      if (IsDeviceSide(B)) {
        // "diff device device" reads the unit once and compares that read with itself.
        b = IsDeviceSide(A) ? a : ReadDevice(*dev);
        // A file that holds several editors' sections is compared by the unit's.
        if (!IsDeviceSide(A)) a = CfgImageOfFile(A, b.instance);
      } else {
        // Passing a.instance makes B's file choose the same editor's section as A.
        b = CfgImageOfFile(B, a.instance);
      }
      d = DiffCfg(a, b);
    }
    if (o.json) {
      out << DiffJson(a, b, d);
    } else {
      for (const tCfgDiff& x : d) out << x.Text() << '\n';
    }
    out.flush();
    // 0 means equal and 1 means they differ; the catch below returns 2.
    return d.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    // out is flushed first, so any lines already written come before the error message on err.
    out.flush();
    err << e.what() << '\n';
    return 2;
  }
}

std::string LinkText(const tCliOptions& o) {
  if (o.tcp)
    return "Modbus-TCP " + o.host + ":" + IntToStr(o.tcpPort) + ", node " + IntToStr(o.node);
  return "Modbus RTU " + o.port + ", " + IntToStr(o.baud) + " baud, " + o.format + ", node $" +
         IntToHex(uint32_t(o.node), 2);
}

// l is dereferenced only when --from is empty; with --from it is never used.
void RunReport(const tCliOptions& o, const tCliLink* l, IReport& report, std::ostream& out) {
  const std::string when = FormatDateTime("dd/mm/yyyy hh:nn:ss", NowLocal());
  tCfgReport r;
  if (!o.from.empty()) {
    r = ReportOfFile(o.from, when);
  } else {
    TModOps ops(*l->tx);
    TDetector det(ops, *l->link, *l->clock, report);
    r = ReportOfDevice(ops, det, *l->link, report, LinkText(o), when);
  }
  WriteReport(r, o.out);
  out << "Report " << o.out << " [" << r.model << "]\n";
  // One line per part of the unit that the report could not read.
  for (const std::string& m : r.missing) out << "Incomplete: " << m << '\n';
}

}  // namespace vek
