#pragma once
// The alarm sequence a panel runs for each of its inputs (ISA-18.1), as one engine for every
// model: the model gives the number of inputs, whether inputs latch into a sequence at all (the
// rack modules only report their inputs), and the stored sequence record as a SeqConfig.
//
// The engine has no clock of its own: every call carries the time (monotonic milliseconds) and
// everything that is due by then (debounced input changes, automatic silence, the end of a held
// TEST key) is worked off in time order. Tests step the time by hand.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vekemu {

// The sequence record as the engine runs it: every per-input setting as a mask (bit n - 1 =
// input n), then the panel-wide options. A record that lacks a setting leaves it 0.
struct SeqConfig {
  // Per state: lamp colour bits, flash bits (Sld alone 1/2 Hz, Bln alone 1 Hz, both 2 Hz,
  // neither steady), buzzer, relay outputs 1 and 2.
  uint64_t AlmRed = 0, AlmGrn = 0, AlmBlu = 0, AlmSld = 0, AlmBln = 0, AlmBuz = 0, AlmRo1 = 0,
           AlmRo2 = 0;
  uint64_t MomRed = 0, MomGrn = 0, MomBlu = 0, MomSld = 0, MomBln = 0, MomBuz = 0, MomRo1 = 0,
           MomRo2 = 0;
  uint64_t AckRed = 0, AckGrn = 0, AckBlu = 0, AckSld = 0, AckBln = 0, AckBuz = 0, AckRo1 = 0,
           AckRo2 = 0;
  uint64_t RngRed = 0, RngGrn = 0, RngBlu = 0, RngSld = 0, RngBln = 0, RngBuz = 0, RngRo1 = 0,
           RngRo2 = 0;
  uint64_t SilLck = 0;              // silence interlock
  uint64_t AutRes = 0;              // automatic reset
  uint64_t InpInv = 0;              // normally-closed contact
  uint16_t AlmTim = 0, RngTim = 0;  // automatic alarm / ring-back silence, seconds (0: off)
  uint16_t TstBtn = 0, HrnBtn = 0;  // TEST and HORN option bits (kTst..., kHrn...)
  // Inputs (1-based, 0: none) that act as the remote RESET, HORN, TEST, ACK and UNMN keys.
  int SelRst = 0, SelHrn = 0, SelTst = 0, SelAck = 0, SelUnm = 0;
};

// Panel keys, whichever code or remote-key input pressed them.
enum class SeqKey : uint8_t { Reset, Horn, Test, TestOff, Ack, Unman };

enum class SeqState : uint8_t { Normal, Alarm, Momentary, Acknowledged, RingBack };

// Event type codes of the family's event records.
constexpr uint16_t kEvnSet = 1, kEvnClear = 2, kEvnPower = 3, kEvnTimeValid = 4, kEvnConfig = 5,
                   kEvnEraseLog = 9, kEvnTimeShift = 10, kEvnAlarm = 16, kEvnMomentary = 17,
                   kEvnAcknowledge = 18, kEvnRingBack = 19, kEvnReset = 20, kEvnNormal = 21;

// One thing that happened: its type, when (monotonic ms), which inputs it concerns (bit n - 1
// = input n) and the debounced input states right after it.
struct SeqEvent {
  uint16_t Typ = 0;
  int64_t AtMs = 0;
  uint64_t Dif = 0;
  uint64_t Onn = 0;
};

// Everything the panel shows and drives at one moment, as input masks.
struct SeqImage {
  uint64_t Onn = 0;  // input abnormal (after inversion and debouncing)
  uint64_t Akt = 0;  // alarm not yet acknowledged (First Alarm or Momentary)
  uint64_t Hld = 0;  // held in any state but Normal
  uint64_t Sil = 0;  // silenced
  uint64_t Alm = 0, Mom = 0, Ack = 0, Rnb = 0;
  uint64_t Red = 0, Grn = 0, Blu = 0;  // lamp colour planes as lit right now (flashing)
  bool Buzzer = false, Relay1 = false, Relay2 = false;
  bool Common = false;    // any input held
  bool HornOn = true;     // the horn is not switched off by a toggling HORN key
  bool Test = false;      // TEST held
  bool Unmanned = false;  // the UNMN key's toggle
};

class AlarmSequence {
 public:
  static constexpr int kMaxInputs = 64;
  // How long a pressed TEST key stays held without being pressed again.
  static constexpr int64_t kTestHoldMs = 2000;
  // Events kept until taken.
  static constexpr size_t kMaxPending = 10000;

  // latching false: inputs are only reported (SET / CLEAR events), no sequence runs.
  AlarmSequence(int inputs, bool latching);

  int Inputs() const { return inputs_; }
  // Takes a new sequence record and detection / clearance times (ms). Inputs keep their state.
  void Configure(const SeqConfig& isa, int setTmo, int clrTmo);
  const SeqConfig& Isa() const { return isa_; }

  // The raw contact of input n (1-based) changed at time t (before inversion).
  void SetContact(int n, bool on, int64_t t);
  bool Contact(int n) const { return in_[size_t(n - 1)].contact; }
  // A key pressed at time t.
  void Press(SeqKey k, int64_t t);
  // Works off everything due up to t.
  void Advance(int64_t t);

  SeqState State(int n) const { return in_[size_t(n - 1)].state; }
  // The panel at time t (call Advance(t) first).
  SeqImage Image(int64_t t) const;
  // Events since the last call, oldest first.
  std::vector<SeqEvent> TakeEvents();
  // A held TEST key that ran out (not pressed again within kTestHoldMs) since the last call.
  bool TakeTestLapse() {
    const bool l = testLapsed_;
    testLapsed_ = false;
    return l;
  }

 private:
  struct Input {
    bool contact = false;
    bool det = false;      // debounced abnormal state
    int64_t pending = -1;  // when the debounced state follows the contact (-1: in step)
    SeqState state = SeqState::Normal;
    int64_t since = 0;  // when the state was entered
    bool silBuz = false, silRo1 = false, silRo2 = false;
    bool autoSilenced = false;  // the automatic silence for the current state has run
  };

  bool Abnormal(int i) const;
  std::optional<SeqKey> KeyOf(int i) const;  // the key input i presses, if any
  void Enter(int i, SeqState s, int64_t t);
  void Detected(int i, int64_t t);
  int64_t NextDue() const;
  void RunDue(int64_t t);
  void Emit(uint16_t typ, uint64_t dif, int64_t t);
  bool Has(uint64_t SeqConfig::*m, int i) const { return (isa_.*m >> i) & 1; }

  int inputs_;
  bool latching_;
  SeqConfig isa_{};
  int setTmo_ = 0, clrTmo_ = 0;
  std::array<Input, kMaxInputs> in_{};
  bool muted_ = false;
  bool test_ = false;
  int64_t testUntil_ = 0;
  bool testLapsed_ = false;
  bool unmanned_ = false;
  int64_t now_ = 0;
  std::vector<SeqEvent> events_;
};

}  // namespace vekemu
