#pragma once
// The rack RTU's live monitor (Dir3sim1, "DORN-9000 Simulator"): one short read per poll in a
// cycle of 15 steps (network, clocks, errors, erase progress, then the eleven sockets), the
// RTU's panel keys and system commands, "SetTime by PC", and the network read that detection
// uses to fill the port window's network page. A step that fails marks its area as failed and
// the cycle moves on, so that one record the RTU refuses never leaves the others stale.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "comms/modops.h"
#include "forms/uimodel.h"
#include "models/dir3type.h"

namespace vek {

constexpr int cDir3Steps = 15;  // poll steps 0..14
constexpr int cDir3Sockets = 11;
constexpr uint16_t cDir3KeyHeld = 1000;  // value of a held test key

// The state text of a status word: code + " - " + its text; 0 gives zeroText, unknown codes
// "Undef".
std::string Dir3State(uint16_t code, const std::string& zeroText);
// The text of an IRIG-B quality figure ("Undefined" for codes without one).
std::string Dir3IrgQuality(uint16_t q);
// "SetTime by PC": the three registers written at 544 for a local time (seconds of the day,
// low word first, then days since 2000-01-01).
std::array<uint16_t, 3> Dir3AdjRegs(TDateTime now);
// The socket grid's captions and one row's nine cells.
extern const std::array<const char*, 9> cDir3SocTitles;
std::array<std::string, 9> Dir3SocRow(int k, const tDir3soc& s);

// The areas of the window, in the order of the poll steps (sockets: one area for all).
enum class TDir3Area { Network, Timing, Status, Erase, Sockets };

// What the monitor needs of the launcher and the master.
class IRtuHost {
 public:
  virtual ~IRtuHost() = default;
  // The launcher's busy check (a click of sender during a transaction is replayed later).
  virtual bool IsBusy(TField* sender, bool autoConnect) = 0;
  // A transaction is running now (no sender is noted).
  virtual bool Busy() = 0;
  virtual TModOps& Ops() = 0;
  // Model code of the last detection; -1 when nothing was detected.
  virtual int BotMod() = 0;
  virtual bool Connected() = 0;
  // Target discovery; raises its error.
  virtual void Discovery() = 0;
  // The port window's "Connect Port" switched off.
  virtual void Disconnect() = 0;
  virtual void StatBar(TField& bar) = 0;
  // The application error handler.
  virtual void HandleError(std::exception_ptr e) = 0;
  virtual TDateTime Now() = 0;
  // Runs f once the current event is done (the window's poll message). Default: at once.
  virtual void Post(std::function<void()> f) { f(); }
};

class TDir3sim1Model : public TFormModel {
 public:
  explicit TDir3sim1Model(IRtuHost& host);

  // "Status Indications"
  TField &SysSta, &CfgErr, &SfmErr, &RamErr, &NvrErr, &EepErr, &RegErr, &RtcErr, &WdtErr, &PrnErr,
      &FilErs, &EvnErs;
  // "Timing Indications"
  TField &SysTime, &RtcTime, &IrgTime, &IrgQlt, &SetTime;
  // "Network Indications"
  TField &IpAdr, &Gateway, &Mask, &Mac;
  // "System Controls"
  TField &Reboot, &RestartPipes, &RestartNetwork, &SafeMode;
  // "Panel Controls"
  TField &StartScan, &Reset, &HornOn, &HornOff, &Ack, &TestHorn, &TestBell, &TestFault, &Thd, &Thu,
      &Tbd, &Tbu, &Tfd, &Tfu, &LampBell, &LampHorn, &LampFault;
  TField &StatusGroup, &TimingGroup, &NetworkGroup, &SocketGroup, &StatusBar;

  // The socket grid: title row and 11 rows of 9 cells.
  using TGrid = std::array<std::array<std::string, 9>, cDir3Sockets + 1>;
  const TGrid& Grid() const { return grid_; }
  // Changes whenever the grid was redrawn.
  int GridVersion() const { return gridVersion_; }
  std::function<void()> OnGrid;

  int Seq() const { return seq_; }
  bool TstOt1() const { return tst_[0]; }
  bool TstOt2() const { return tst_[1]; }
  bool TstFau() const { return tst_[2]; }
  // True when the last read of that area failed (shown in the area).
  bool Failed(TDir3Area a) const { return failed_[size_t(a)]; }
  bool SocketFailed(int k) const { return socFailed_[size_t(k - 1)]; }

  // One poll message: one step of the cycle.
  void Poll();
  void AppIdle() override;
  // The held keys "TEST HORN", "TEST BELL", "TEST FAULT" (k = 0, 1, 2): pressed and released.
  // A release is never lost: it is kept apart from the launcher's replayed click and written
  // as soon as no transaction runs.
  void KeyDown(int k);
  void KeyUp(int k);
  bool ReleasePending(int k) const { return release_[size_t(k)]; }
  // Reads the RTU's network settings and shows them (detection's RTU step).
  tDir3net DoNetVars();
  // Empties every text field and turns the lamps neutral.
  void Cleanup();

 private:
  void Step(int s);
  void Command(TField& sender, uint16_t reg, uint16_t value);
  void TestDown(TField& sender, int k);
  void TestUp(TField& sender, int k);
  void RunReleases();
  void ScanClick();
  void Mark(TDir3Area a, bool failed);
  void ShowNet(const tDir3net& n);

  IRtuHost& host_;
  int seq_ = 0;
  std::array<bool, 3> tst_{}, held_{}, release_{};
  std::array<bool, 5> failed_{};
  std::array<bool, cDir3Sockets> socFailed_{};
  TGrid grid_{};
  int gridVersion_ = 0;
  bool pollPending_ = false, quiet_ = false;
};

}  // namespace vek
