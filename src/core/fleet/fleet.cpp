/*
 * Applies a plan of configurations to units on several links at once, and takes an inventory of
 * the addresses the plan lists. TFleetRun starts one worker thread per link. Each worker opens its
 * link once through tWorkerLink and walks that link's rows in plan order; it copies each row out
 * under mu_, works on it unlocked, writes it back, then bumps version_ and calls OnRowDone.
 * ApplyUnit detects the unit, checks the model file against the unit's editor and backs up what
 * the unit holds. It then compares that with the file's settings at the unit's node, and only if
 * they differ writes, reads back with a fresh editor and optionally stores. MakeFleetConn builds
 * the connection those workers use, and every one of its pointers keeps one engine alive.
 */
#include "fleet/fleet.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/basics.h"
#include "common/errors.h"
#include "common/ini.h"
#include "comms/master.h"
#include "comms/modops.h"
#include "comms/session.h"
#include "comms/socket.h"
#include "device/detect.h"
#include "editors/editortable.h"
#include "models/regmap.h"
#include "report/cfgdiff.h"

namespace vek {

namespace {

// Case is folded byte by byte in the C locale's sense, and different lengths are never equal.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A worker's report: the flows' status and log lines are not shown anywhere.
class TQuietReport : public IReport {
 public:
  void Log(const std::string&) override {}
  void Error(const std::string&) override {}
  void Mesaj(const std::string&) override {}
  void Trace(const std::string&, bool) override {}
  void ShowTransmit(const std::string&) override {}
  void ShowReceive(const std::string&) override {}
};

// One link's master and session; the session refers to the master, so they live together.
struct tFleetEngine {
  explicit tFleetEngine(IReport& report) : master(&report) {}
  TModMaster master;
  // Members are built in declaration order, so master exists by the time the session is
  // constructed from it.
  TLinkSession session{master};
  TSteadyRetryClock clock;
};

// The model numbers of the model table's rows.
const char* ModelNumber(eModel m) {
  switch (m) {
    case eModel::m271:
      return "271";
    case eModel::m272:
      return "272";
    case eModel::m381:
      return "381";
    case eModel::m382:
      return "382";
    case eModel::m383:
      return "383";
    case eModel::m384:
      return "384";
    case eModel::m751:
      return "751";
    case eModel::m752:
      return "752";
    case eModel::m753:
      return "753";
    case eModel::m493:
      return "493";
    case eModel::m494:
      return "494";
    case eModel::mDir3:
      return "rtu";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

// The 271 row is matched on the whole boot word, every other row on the model byte; a boot word of
// 0x4316 is kept out of the other rows' match. The first row in table order that matches wins.
const tModelInfo* InfoOf(uint8_t botMod, uint16_t botReg) {
  for (const auto& i : ModelTable())
    if (i.model == eModel::m271 ? botReg == i.fid : (botMod == i.fid && botReg != 0x4316))
      return &i;
  return nullptr;
}

// Keys of a model file section that say who saved it, not what the unit is set to.
bool IdentityKey(const std::string& k) {
  static const char* const kIdentity[] = {"SaveDateTime", "ModelID",      "BootID",
                                          "Program",      "LabeledEdit1", "LabeledEdit2"};
  for (const char* i : kIdentity)
    if (SameText(k, i)) return true;
  return false;
}

// Keys an editor saves that "Write Config" does not carry, so the unit keeps its own, per
// editor. The 384 keeps its calibration record (thresholds, trims, the calibration console's
// fields LabeledEdit401-409 and the four ranges' LabeledEdit5nn-8nn), written only by the
// calibration flows, and its buzzer PWM pair (LabeledEdit40), which is read only.
struct tEditorRules {
  const char* instance;
  bool (*kept)(const std::string& key);
};
// Besides the listed names, any LabeledEdit followed by exactly three characters whose first is 4
// to 8 is kept. LabeledEdit401 and LabeledEdit512 are kept; LabeledEdit10 and LabeledEdit901 are
// not.
bool Kept384(const std::string& k) {
  for (const char* n : {"ThsLow", "ThsHig", "TrmLow", "TrmHig", "LabeledEdit40"})
    if (SameText(k, n)) return true;
  const std::string p = "LabeledEdit";
  if (k.size() != p.size() + 3 || !SameText(k.substr(0, p.size()), p)) return false;
  const char g = k[p.size()];
  return g == '4' || (g >= '5' && g <= '8');
}
// An editor not listed here has every non-identity key compared.
const tEditorRules cEditorRules[] = {
    {"Vek384cfg1", Kept384},
};
const tEditorRules* RulesOf(const std::string& instance) {
  for (const auto& r : cEditorRules)
    if (SameText(instance, r.instance)) return &r;
  return nullptr;
}

// The editor's section of a model file, key by key, in the file's order.
std::vector<std::pair<std::string, std::string>> SectionKeys(const std::string& file,
                                                             const std::string& sec) {
  const TIniFile ini(file);
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& k : ini.Keys(sec)) out.emplace_back(k, ini.ReadString(sec, k, ""));
  return out;
}

// A missing key and an empty value both read as "", so they compare equal.
std::string ValueOf(const std::vector<std::pair<std::string, std::string>>& keys,
                    const std::string& key) {
  for (const auto& [k, v] : keys)
    if (SameText(k, key)) return v;
  return "";
}

// Editors' sections a model file holds ("Vek753cfg1"), history sections left out.
std::string EditorSections(const std::string& file) {
  std::string s;
  for (const std::string& sec : TIniFile(file).Sections())
    if (sec.find('.') == std::string::npos) s += (s.empty() ? "[" : ", [") + sec + "]";
  return s.empty() ? "no editor's section" : s;
}

// A scratch folder for the flows' own files, removed with the run.
class TScratch {
 public:
  TScratch() {
    std::string t = (std::filesystem::temp_directory_path() / "vekfleet-XXXXXX").string();
    // mkdtemp fills in the X's and creates the folder. If it fails, dir_ stays empty and File
    // throws, so only a flow that needs a scratch file fails.
    if (mkdtemp(t.data())) dir_ = t;
  }
  ~TScratch() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  std::string File(const std::string& name) const {
    if (dir_.empty()) throw EVekError("No scratch folder for the comparison");
    return dir_ + "/" + name;
  }

 private:
  std::string dir_;
};

// A name fit for a file: letters, digits, '-', '_' and '.'; anything else becomes '_'.
std::string FileSafe(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  // An empty name or one starting with '.' gets a leading '_': "" gives "_", ".x" gives "_.x" and
  // "Pump 1/A" gives "Pump_1_A".
  if (r.empty() || r[0] == '.') r.insert(r.begin(), '_');
  return r;
}

// Connects when needed and addresses node.
void Address(tFleetConn& c, int32_t node) {
  // setNode is optional. When present it runs both before and after Connect, so the node is in
  // place whether or not the link had to open.
  if (c.setNode) c.setNode(node);
  if (!c.link->IsOpen()) c.link->Connect();
  if (c.setNode) c.setNode(node);
}

// One unit: detect, refuse a model mismatch, compare, write, read back, store.
void ApplyUnit(tFleetConn& c, TModOps& ops, TDetector& det, IReport& rep, const tFleetUnit& u,
               const tFleetOptions& o, TScratch& scratch, tFleetResult& r) {
  Address(c, u.node);
  det.Discovery();
  r.model = FleetModelName(det.BotMod, det.BotReg);
  // Every check up to ShowOrRaise throws before anything reaches the unit, which each message
  // states.
  if (u.modelPath.empty())
    throw EVekError("The plan gives no ModelFile for this unit; nothing was written");
  TPlainEditorHost host(ops, det, *c.link, rep);
  std::unique_ptr<TCfgEditor> ed = MakeEditorFor(det.BotMod, det.BotReg, host);
  if (!ed)
    throw EVekError("No configuration editor serves the unit (Boot ID: " + det.BootIdTxt +
                    "); nothing was written");
  const std::string instance = ed->EditorDesc().instance;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(u.modelPath, ec))
    throw EVekError("Model File not Found, " + u.modelPath + "; nothing was written");
  if (!TIniFile(u.modelPath).SectionExists(instance))
    throw EVekError("Model mismatch: the unit is a " +
                    (r.model.empty() ? std::string(ed->EditorDesc().model) : r.model) + " ([" +
                    instance + "]) but " + u.modelFile + " holds " + EditorSections(u.modelPath) +
                    "; nothing was written");
  ed->ShowOrRaise();

  // What the unit holds now; kept as the backup.
  ed->ReadConfig();
  const std::string stem = FileSafe(u.name);
  const std::string beforeFile =
      o.backupDir.empty() ? scratch.File(stem + ".before.eem") : o.backupDir + "/" + stem + ".eem";
  if (!o.backupDir.empty()) std::filesystem::create_directories(o.backupDir, ec);
  ed->SaveConfig(beforeFile);
  if (!o.backupDir.empty()) r.backup = beforeFile;
  const auto before = SectionKeys(beforeFile, instance);

  // What it must hold: the model file as this editor reads it, at the unit's own address.
  ed->SetupConfig();
  ed->LoadModelFrom(u.modelPath);
  // The plan's node replaces whatever address the model file carries, so the wanted state keeps
  // the unit at its own node.
  if (TField* id = ed->Find("LabeledEdit10")) id->SetText(std::to_string(u.node));
  const std::string wantFile = scratch.File(stem + ".want.eem");
  ed->SaveConfig2(wantFile, "");
  const auto want = SectionKeys(wantFile, instance);

  const tEditorRules* rules = RulesOf(instance);
  // Identity keys and the editor's kept keys are left out of the comparison, the readable changes
  // and the read-back check alike.
  const auto compared = [&](const std::string& k) {
    return !IdentityKey(k) && !(rules && rules->kept(k));
  };
  for (const auto& [k, v] : want)
    if (compared(k) && ValueOf(before, k) != v) r.diffs.push_back({k, ValueOf(before, k), v});
  // With no difference, nothing is written and the unit is left as it is.
  if (r.diffs.empty()) {
    r.state = eFleetState::Unchanged;
    return;
  }
  // Named as the user knows the settings; the keys above stay the record of what differs.
  try {
    // An entry without a key is always listed. If DiffCfg fails, the readable list is emptied
    // while r.diffs still records the differences.
    for (const tCfgDiff& d :
         DiffCfg(CfgImageOfFile(beforeFile, instance), CfgImageOfFile(wantFile, instance)))
      if (d.key.empty() || compared(d.key)) r.changes.push_back(d.Text());
  } catch (const std::exception&) {
    r.changes.clear();
  }
  if (o.dryRun) {
    r.state = eFleetState::WouldChange;
    return;
  }
  // The write comes only after the dry-run check. The read-back then uses a new host and editor,
  // so the comparison rests on what the unit returns.
  ed->WriteConfig();

  // Read back with an editor of its own and compare every key.
  TPlainEditorHost host2(ops, det, *c.link, rep);
  std::unique_ptr<TCfgEditor> back = MakeEditorFor(det.BotMod, det.BotReg, host2);
  back->ShowOrRaise();
  back->ReadConfig();
  const std::string afterFile = scratch.File(stem + ".after.eem");
  back->SaveConfig2(afterFile, "");
  const auto after = SectionKeys(afterFile, instance);
  std::string bad;
  for (const auto& [k, v] : want) {
    if (!compared(k)) continue;
    const std::string got = ValueOf(after, k);
    // Each mismatch is listed as, for example, "Mode wrote '2', read '1'", with "; " between
    // entries.
    if (got != v) bad += (bad.empty() ? "" : "; ") + k + " wrote '" + v + "', read '" + got + "'";
  }
  if (!bad.empty()) throw EVekError("Read back differs: " + bad);
  // Storing happens only once every compared key has read back as written.
  if (o.store) {
    back->StoreEeprom(back->Get("Button3"));
    r.stored = true;
  }
  r.state = eFleetState::Written;
}

// One address of the inventory: the identity registers, and the EEPROM state from the model's
// flag word.
void Identify(tFleetConn& c, TModOps& ops, TDetector& det, int32_t node, tFleetIdent& row) {
  Address(c, node);
  // Any failure of Detector goes to the caller before answered is set, so a silent address never
  // shows as answered.
  det.Detector();
  row.answered = true;
  row.model = FleetModelName(det.BotMod, det.BotReg);
  row.boot = InttoTerso(det.BotReg);
  row.app = InttoTerso(det.AppReg);
  row.serial = det.UniqeIdTxt;
  row.mfgDate = det.MfgDateTxt;
  if (const tModelInfo* i = InfoOf(det.BotMod, det.BotReg); i && i->flagReg) {
    try {
      // Only the low three bits are read: 1, 2 and 4 name a state, and every other value (0, 3, 5,
      // 6, 7) is undefined, in the spelling the model's row asks for. A failed read leaves the
      // field empty instead of failing the row.
      switch (ops.ModRead(i->flagReg, true) & 7) {
        case 1:
          row.eeprom = "Good";
          break;
        case 2:
          row.eeprom = "Saved";
          break;
        case 4:
          row.eeprom = "Edited";
          break;
        default:
          row.eeprom = i->longUndef ? "Undefined" : "Undef";
          break;
      }
    } catch (const EVekError&) {
      row.eeprom = "";
    }
  }
}

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// Each shared pointer uses the aliasing constructor: it points into the engine but owns the
// engine, which lives until tx, link and clock are all released.
tFleetConn MakeFleetConn(const tFleetLink& l, IReport& report) {
  auto e = std::make_shared<tFleetEngine>(report);
  TLinkSession& s = e->session;
  const tLinkFields& f = s.Fields();
  if (l.tcp) {
    s.SelectNetwork();
    // The host is resolved to an IPv4 address here, once; the network node starts at 1 until
    // setNode changes it.
    f.NetIp->SetText(ResolveIpv4(l.host));
    f.NetPort->SetText(std::to_string(l.tcpPort));
    f.NetNode->SetText("1");
  } else {
    s.SelectSerial();
    s.SetSerial(l.port, l.baud, l.format);
  }
  tFleetConn c;
  c.tx = std::shared_ptr<ITransactor>(e, &e->master);
  c.link = std::shared_ptr<ILinkControl>(e, &e->session);
  c.clock = std::shared_ptr<IRetryClock>(e, &e->clock);
  const bool tcp = l.tcp;
  tFleetEngine* raw = e.get();
  // The lambda holds a raw engine pointer, so it may only run while one of the connection's
  // pointers still holds the engine. The node is cut to a byte for the master, so 257 becomes 1.
  c.setNode = [raw, tcp](int32_t node) {
    (tcp ? raw->session.Fields().NetNode : raw->session.Fields().Node)
        ->SetText(std::to_string(node));
    raw->master.SetComNod(uint8_t(node));
  };
  return c;
}

const char* FleetStateText(eFleetState s) {
  switch (s) {
    case eFleetState::Pending:
      return "pending";
    case eFleetState::Running:
      return "running";
    case eFleetState::Unchanged:
      return "unchanged";
    case eFleetState::Written:
      return "written and verified";
    case eFleetState::WouldChange:
      return "would change";
    case eFleetState::Failed:
      return "failed";
    case eFleetState::NotRun:
      return "not run";
  }
  return "";
}

std::string FleetModelName(uint8_t botMod, uint16_t botReg) {
  const tModelInfo* i = InfoOf(botMod, botReg);
  return i ? ModelNumber(i->model) : "";
}

TFleetRun::TFleetRun(tFleetPlan plan, tFleetConnFactory factory)
    : plan_(std::move(plan)), factory_(std::move(factory)) {}

// Setting stop_ lets each worker mark its remaining rows without traffic; the workers only look at
// it between rows, so Wait still lasts until each one finishes its current row.
TFleetRun::~TFleetRun() {
  stop_ = true;
  Wait();
}

bool TFleetRun::Running() const {
  // active_ counts the workers that have not finished yet.
  return active_ > 0;
}

void TFleetRun::Wait() {
  for (auto& t : workers_)
    if (t.joinable()) t.join();
  workers_.clear();
}

void TFleetRun::StartInventory() {
  // The previous run's threads are joined first, so no worker still writes ident_ while it is
  // rebuilt.
  Wait();
  {
    std::lock_guard<std::mutex> g(mu_);
    ident_.clear();
    for (const auto& l : plan_.links)
      for (int32_t n : l.nodes) {
        tFleetIdent row;
        row.link = l.name;
        row.node = n;
        // A row takes the name of the plan unit on the same link and node; if several match, the
        // last one wins.
        for (const auto& u : plan_.units)
          if (u.link == l.name && u.node == n) row.unit = u.name;
        ident_.push_back(row);
      }
  }
  Launch(false);
}

void TFleetRun::StartApply(const tFleetOptions& options) {
  Wait();
  options_ = options;
  {
    std::lock_guard<std::mutex> g(mu_);
    results_.clear();
    // One result per plan unit, in plan order; ApplyWorker relies on a result's index being the
    // unit's index in plan_.units.
    for (const auto& u : plan_.units) {
      tFleetResult r;
      r.unit = u.name;
      r.link = u.link;
      r.node = u.node;
      r.modelFile = u.modelFile;
      results_.push_back(r);
    }
  }
  Launch(true);
}

void TFleetRun::Launch(bool apply) {
  stop_ = false;
  // active_ is set before any thread starts, so Running is true as soon as Launch returns; with no
  // links it stays 0 and no thread starts. Bumping version_ tells watchers a new run began.
  active_ = int(plan_.links.size());
  ++version_;
  for (size_t i = 0; i < plan_.links.size(); ++i)
    workers_.emplace_back([this, i, apply] {
      QuietReportsInThisThread();
      if (apply)
        ApplyWorker(i);
      else
        InventoryWorker(i);
      --active_;
      ++version_;
    });
}

std::vector<tFleetIdent> TFleetRun::Inventory() const {
  std::lock_guard<std::mutex> g(mu_);
  return ident_;
}

std::vector<tFleetResult> TFleetRun::Results() const {
  std::lock_guard<std::mutex> g(mu_);
  return results_;
}

// version_ changes on every call. The callback runs on the worker's thread, and cb_ keeps calls
// from different links from overlapping.
void TFleetRun::RowDone(size_t index) {
  ++version_;
  if (!OnRowDone) return;
  std::lock_guard<std::mutex> g(cb_);
  OnRowDone(index);
}

namespace {

// A worker's link: opened once for its units, with the operations and the detection over it,
// and closed when the worker ends. A link that did not open fails each of its units with the
// reason.
struct tWorkerLink {
  TQuietReport rep;
  tFleetConn c;
  std::string openError;
  std::unique_ptr<TModOps> ops;
  std::unique_ptr<TDetector> det;
  // If the factory fails, the message is kept and ops and det stay null; each worker checks
  // openError before it uses them.
  tWorkerLink(const tFleetConnFactory& factory, const tFleetLink& l) {
    try {
      c = factory(l, rep);
    } catch (const std::exception& e) {
      openError = e.what();
      return;
    }
    ops = std::make_unique<TModOps>(*c.tx);
    det = std::make_unique<TDetector>(*ops, *c.link, *c.clock, rep);
  }
  // Errors from the disconnect are swallowed, so ending a worker never throws.
  ~tWorkerLink() {
    try {
      if (c.link && c.link->IsOpen()) c.link->Disconnect();
    } catch (const std::exception&) {
    }
  }
  tWorkerLink(const tWorkerLink&) = delete;
  tWorkerLink& operator=(const tWorkerLink&) = delete;
};

}  // namespace

void TFleetRun::InventoryWorker(size_t li) {
  const tFleetLink& l = plan_.links[li];
  std::vector<size_t> rows;
  {
    std::lock_guard<std::mutex> g(mu_);
    for (size_t i = 0; i < ident_.size(); ++i)
      if (ident_[i].link == l.name) rows.push_back(i);
  }
  tWorkerLink w(factory_, l);
  tFleetConn& c = w.c;
  // Each row is copied out under mu_, worked on with no lock during traffic, and written back
  // under it. Once stopped, the remaining rows end as not answered with "Not tried: stopped".
  for (size_t i : rows) {
    tFleetIdent row;
    {
      std::lock_guard<std::mutex> g(mu_);
      row = ident_[i];
    }
    try {
      if (stop_) throw EVekError("Not tried: stopped");
      if (!w.openError.empty()) throw EVekError(w.openError);
      Identify(c, *w.ops, *w.det, row.node, row);
    } catch (const std::exception& e) {
      row.answered = false;
      row.error = e.what();
    }
    row.done = true;
    {
      std::lock_guard<std::mutex> g(mu_);
      ident_[i] = row;
    }
    RowDone(i);
  }
}

void TFleetRun::ApplyWorker(size_t li) {
  const tFleetLink& l = plan_.links[li];
  std::vector<size_t> rows;
  // The plan is read without the lock because nothing changes it while workers run.
  for (size_t i = 0; i < plan_.units.size(); ++i)
    if (plan_.units[i].link == l.name) rows.push_back(i);
  tWorkerLink w(factory_, l);
  tFleetConn& c = w.c;
  TScratch scratch;
  for (size_t i : rows) {
    tFleetResult r;
    {
      std::lock_guard<std::mutex> g(mu_);
      if (stop_) {
        results_[i].state = eFleetState::NotRun;
      } else {
        results_[i].state = eFleetState::Running;
      }
      r = results_[i];
    }
    // Bumped outside the lock so a watcher sees the row turn Running before its traffic starts.
    ++version_;
    if (r.state == eFleetState::NotRun) {
      RowDone(i);
      continue;
    }
    const auto t0 = std::chrono::steady_clock::now();
    try {
      if (!w.openError.empty()) throw EVekError(w.openError);
      ApplyUnit(c, *w.ops, *w.det, w.rep, plan_.units[i], options_, scratch, r);
    } catch (const std::exception& e) {
      r.state = eFleetState::Failed;
      r.error = e.what();
      // A port that failed is opened again for the next unit.
      try {
        // Only communication errors drop the link; the next unit's Address then opens it again.
        // Other failures keep it open.
        if (dynamic_cast<const eCommError*>(&e) && c.link && c.link->IsOpen()) c.link->Disconnect();
      } catch (const std::exception&) {
      }
    }
    // The time is recorded for failed units as well as finished ones.
    r.seconds = Since(t0);
    {
      std::lock_guard<std::mutex> g(mu_);
      results_[i] = r;
    }
    RowDone(i);
  }
}

// Returns 0 only when every row is Unchanged, Written or WouldChange, and also for no rows at all;
// Failed, NotRun, Pending or Running gives 1.
int FleetExitStatus(const std::vector<tFleetResult>& rows) {
  for (const auto& r : rows)
    if (r.state != eFleetState::Unchanged && r.state != eFleetState::Written &&
        r.state != eFleetState::WouldChange)
      return 1;
  return 0;
}

}  // namespace vek
