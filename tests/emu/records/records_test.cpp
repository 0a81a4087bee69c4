// Every model and firmware revision set of the emulator executable, read over Modbus-TCP with
// libmodbus exactly as the master's register map says: the status (or live) record, the
// sequence record, the timers and the event samples, piece by piece, with the record sizes
// of the map, and a record no longer than that.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "common/errors.h"
#include "comms/modops.h"
#include "emuproc.h"
#include "isa/isa18.h"
#include "models/vekcmd.h"
#include "models/vekmodels.h"

using emutest::EmuProcess;
using vek::eBlock;
using vek::eModel;

namespace {

struct Client {
  modbus_t* ctx;
  explicit Client(int port) : ctx(modbus_new_tcp("127.0.0.1", port)) {
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 1, 0);
  }
  ~Client() { modbus_close(ctx), modbus_free(ctx); }
  bool Connect() { return modbus_connect(ctx) == 0; }
  // Registers, or empty when the device refused them; exc gets the exception's errno.
  std::vector<uint16_t> Read(int a, int n, int* exc = nullptr) {
    std::vector<uint16_t> v(static_cast<size_t>(n));
    if (modbus_read_registers(ctx, a, n, v.data()) != n) {
      if (exc) *exc = errno;
      return {};
    }
    return v;
  }
};

// A whole block, read in the pieces the master uses.
std::vector<uint16_t> ReadBlock(Client& c, const vek::tRegBlock& b) {
  std::vector<uint16_t> all;
  for (const auto& p : vek::PiecesOf(b, false)) {
    auto v = c.Read(p.reg, p.words);
    EXPECT_EQ(v.size(), p.words) << b.record << " piece at " << p.reg << " of " << p.words;
    if (v.empty()) return {};
    all.insert(all.end(), v.begin(), v.end());
  }
  return all;
}

// A block read until pred holds: the scripted input is closed from the start, but the panel
// takes its detection time to see it. The limit only ends a broken run.
template <class Pred>
std::vector<uint16_t> ReadBlockUntil(Client& c, const vek::tRegBlock& b, Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    auto w = ReadBlock(c, b);
    if (w.size() != b.words || pred(w) || std::chrono::steady_clock::now() >= end) return w;
    usleep(1000);
  }
}

// The sequence record as the master converts it, chosen by the map's record name.
bool Isa(const std::string& rec, const std::vector<uint16_t>& w, vek::tIsa18& s) {
  using namespace vek;
  if (rec == "tVek752isa") return IsaFromDevice(FromRegs<tVek752isa>(w), s), true;
  if (rec == "tVek753is8") return IsaFromDevice(FromRegs<tVek753is8>(w), s), true;
  if (rec == "tVek752is8") return IsaFromDevice(FromRegs<tVek752is8>(w), s), true;
  if (rec == "tVek384isa") return IsaFromDevice(FromRegs<tVek384isa>(w), s), true;
  if (rec == "tVek383isa") return IsaFromDevice(FromRegs<tVek383isa>(w), s), true;
  if (rec == "tVek383is7") return IsaFromDevice(FromRegs<tVek383is7>(w), s), true;
  if (rec == "tVek383is4") return IsaFromDevice(FromRegs<tVek383is4>(w), s), true;
  if (rec == "tVek272isa") return IsaFromDevice(FromRegs<tVek272isa>(w), s), true;
  if (rec == "tVek272is7") return IsaFromDevice(FromRegs<tVek272is7>(w), s), true;
  return false;
}

struct Case {
  const char* name;
  eModel model;
  int app;  // -1: the emulator's default
};

const Case kCases[] = {
    {"753", eModel::m753, 8},  {"753", eModel::m753, 9},  {"752", eModel::m752, 1},
    {"752", eModel::m752, 0},  {"752", eModel::m752, 9},  {"751", eModel::m751, 8},
    {"751", eModel::m751, 9},  {"384", eModel::m384, 1},  {"384", eModel::m384, 2},
    {"383", eModel::m383, 4},  {"383", eModel::m383, 7},  {"383", eModel::m383, 8},
    {"383", eModel::m383, 11}, {"383", eModel::m383, 12}, {"382", eModel::m382, 17},
    {"382", eModel::m382, 16}, {"381", eModel::m381, 11}, {"381", eModel::m381, 9},
    {"381", eModel::m381, 20}, {"272", eModel::m272, 1},  {"272", eModel::m272, 2},
    {"272", eModel::m272, 9},  {"272", eModel::m272, 11}, {"271", eModel::m271, -1},
    {"493", eModel::m493, -1}, {"494", eModel::m494, -1},
};

TEST(EmuRecords, EveryModelServesItsRecordsWithTheSizesOfTheMap) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " app " + std::to_string(c.app));
    std::vector<std::string> args = {"--model", c.name, "--tcp", "127.0.0.1:0", "--inputs", "1:on"};
    if (c.app >= 0) args.push_back("--app-rev"), args.push_back(std::to_string(c.app));
    EmuProcess emu(args);
    ASSERT_NE(emu.Ready(), "");
    Client cl(emu.Port());
    ASSERT_TRUE(cl.Connect());
    const auto app = cl.Read(1, 1);
    ASSERT_EQ(app.size(), 1u);
    const int appSof = c.model == eModel::m271 ? 0 : vek::AppSofOf(app[0]);
    if (c.app >= 0) {
      EXPECT_EQ(appSof, c.app);
    }

    int blocks = 0;
    for (eBlock k :
         {eBlock::Timers, eBlock::Sequence, eBlock::Status, eBlock::Live, eBlock::Events}) {
      const vek::tRegBlock* b = vek::FindBlock(c.model, k, appSof);
      if (!b || b->read == vek::eOp::None) continue;
      // The 272's earliest firmware has its whole status record at 32, in place of the image.
      const vek::tRegBlock* st = vek::FindBlock(c.model, eBlock::Status, appSof);
      if (k == eBlock::Live && st && st->reg == b->reg) continue;
      SCOPED_TRACE(b->record);
      ++blocks;
      // Input 1 seen: closed in the status record, in alarm in the live image, its event
      // recorded.
      const auto w = ReadBlockUntil(cl, *b, [&](const std::vector<uint16_t>& r) {
        switch (k) {
          case eBlock::Status:
            return (r[4] & 1) == 1;
          case eBlock::Live:
            return (r[0] & 1) == 1 && (r[1] & 1) == 1;
          case eBlock::Events:
            return vek::FromRegs<vek::tVekEvn>(std::vector<uint16_t>(r.end() - 13, r.end()))
                       .Dif01 == 1;
          default:
            return true;
        }
      });
      ASSERT_EQ(w.size(), b->words);
      // The record ends where the map says: the register after it is not there.
      int exc = 0;
      EXPECT_TRUE(cl.Read(b->reg + b->words, 1, &exc).empty());
      EXPECT_EQ(exc, EMBXILADD);

      switch (k) {
        case eBlock::Sequence: {
          vek::tIsa18 s;
          ASSERT_TRUE(Isa(b->record, w, s));
          // The factory sequence: First Alarm red with horn, TEST and HORN buttons 7.
          EXPECT_EQ(s.AlmRed & 1, 1u);
          EXPECT_EQ(s.AlmBuz & 1, 1u);
          EXPECT_EQ(s.TstBtn, 7);
          EXPECT_EQ(s.HrnBtn, 7);
          break;
        }
        case eBlock::Status: {
          // Clock, then the flag word (EEPROM "Good") and input 1 closed by the pattern.
          EXPECT_EQ(w[3] & 7, 1);
          EXPECT_EQ(w[4] & 1, 1);
          EXPECT_GT(w[2], 9000);  // days since 2000: the PC's date
          break;
        }
        case eBlock::Live:
          EXPECT_EQ(w[3] & 7, 1);
          EXPECT_EQ(w[0] & 1, 1);
          EXPECT_EQ(w[1] & 1, 1);  // in alarm
          break;
        case eBlock::Events: {
          // The power-up and the alarm of input 1 are numbered events.
          const auto e = vek::FromRegs<vek::tVekEvn>(std::vector<uint16_t>(w.end() - 13, w.end()));
          EXPECT_GE(e.Seq, 2u);
          EXPECT_EQ(e.Dif01, 1);
          EXPECT_EQ(e.Typ, c.model == eModel::m493 || c.model == eModel::m494 ? 1 : 16);
          break;
        }
        default:
          break;
      }
    }
    EXPECT_GE(blocks, 2);
    EXPECT_EQ(emu.Stop(), 0);
  }
}

// The master's typed operations over libmodbus's raw requests, noting the register blocks of
// every read (0x03) and write (0x10) request they send.
class RecordingTransactor : public vek::ITransactor {
 public:
  explicit RecordingTransactor(Client& c) : c_(c) {}
  std::vector<vek::tPiece> sent;
  vek::Bytes ModTxRx(const vek::Bytes& q, bool) override {
    if (q.at(1) == 0x03 || q.at(1) == 0x10)
      sent.push_back({static_cast<uint16_t>(q.at(2) << 8 | q.at(3)),
                      static_cast<uint16_t>(q.at(4) << 8 | q.at(5))});
    if (modbus_send_raw_request(c_.ctx, q.data(), static_cast<int>(q.size())) < 0)
      throw vek::EVekError("send failed");
    uint8_t rsp[MODBUS_TCP_MAX_ADU_LENGTH];
    const int n = modbus_receive_confirmation(c_.ctx, rsp);
    const int head = modbus_get_header_length(c_.ctx) - 1;  // the unit identifier stays
    if (n <= head + 1) throw vek::EVekError("no reply");
    vek::Bytes r(rsp + head, rsp + n);
    if (r[1] & 0x80) throw vek::EVekError("exception " + std::to_string(r.at(2)));
    return r;
  }
  uint8_t ComNod() const override { return 1; }
  bool ComBsy() const override { return false; }

 private:
  Client& c_;
};

TEST(EmuRecords, SequenceRecordsMoveInThePiecesOfTheMap) {
  const struct {
    const char* name;
    eModel model;
    int app;
    std::vector<vek::tPiece> reads, writes;
  } cases[] = {
      {"753", eModel::m753, 9, {{128, 30}, {158, 30}, {188, 30}, {218, 29}}, {}},
      {"751", eModel::m751, 9, {{128, 30}, {158, 30}, {188, 30}, {218, 29}}, {}},
      {"753", eModel::m753, 8, {{128, 27}, {155, 27}, {182, 27}, {209, 24}}, {}},
      {"752", eModel::m752, 1, {{128, 24}, {152, 24}, {176, 23}}, {}},
      {"384",
       eModel::m384,
       2,
       {{128, 59}, {187, 58}},
       {{128, 30}, {158, 30}, {188, 30}, {218, 27}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " app " + std::to_string(c.app));
    const vek::tRegBlock* b = vek::FindBlock(c.model, eBlock::Sequence, c.app);
    ASSERT_NE(b, nullptr);
    const auto& writes = c.writes.empty() ? c.reads : c.writes;
    EXPECT_EQ(vek::PiecesOf(*b, false), c.reads);
    EXPECT_EQ(vek::PiecesOf(*b, true), writes);

    EmuProcess emu({"--model", c.name, "--tcp", "127.0.0.1:0", "--app-rev", std::to_string(c.app)});
    ASSERT_NE(emu.Ready(), "");
    Client cl(emu.Port());
    ASSERT_TRUE(cl.Connect());
    RecordingTransactor tx(cl);
    vek::TModOps ops(tx);

    // Read as the editors read it: the same requests as the map's pieces, the same words.
    std::vector<uint16_t> got(b->words, 0);
    ops.ModReadMultiPart(b->reg, b->words, got, b->readPiece, false);
    EXPECT_EQ(tx.sent, c.reads);
    EXPECT_EQ(got, ReadBlock(cl, *b));

    // Written as the editors write it, after the unlock word.
    ops.ModWrite(vek::cRegCmd, 0, false);
    ops.ModWrite(vek::cRegCmd, vek::xCmdEnb, false);
    std::vector<uint16_t> put(b->words);
    for (size_t i = 0; i < put.size(); ++i) put[i] = static_cast<uint16_t>(0x0100 + i);
    tx.sent.clear();
    ops.ModWriteMultiPart(b->reg, b->words, put, b->writePiece, false);
    EXPECT_EQ(tx.sent, writes);
    EXPECT_EQ(ReadBlock(cl, *b), put);
    EXPECT_EQ(emu.Stop(), 0);
  }
}

TEST(EmuRecords, Vek494LogBySequenceNumberOverTcp) {
  EmuProcess emu({"--model", "494", "--tcp", "127.0.0.1:0", "--inputs", "2:on,3:pulse=100ms"});
  ASSERT_NE(emu.Ready(), "");
  {
    // Let the pulse end (its CLEAR is the newest event), then close: one client at a time.
    Client cl(emu.Port());
    ASSERT_TRUE(cl.Connect());
    bool cleared = false;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !cleared && std::chrono::steady_clock::now() < end;) {
      const auto w = cl.Read(2560, 52);
      ASSERT_EQ(w.size(), 52u);
      cleared = vek::FromRegs<vek::tVekEvn>(std::vector<uint16_t>(w.end() - 13, w.end())).Typ == 2;
      if (!cleared) usleep(5'000);
    }
    ASSERT_TRUE(cleared);
  }
  // libmodbus does not know the reply length of this form: send and receive it on a socket.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(emu.Port()));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  const uint8_t req[] = {0, 7, 0, 0, 0, 9, 1, 0x14, 6, 5, 0, 0, 0, 2, 124};
  ASSERT_EQ(send(fd, req, sizeof req, 0), static_cast<ssize_t>(sizeof req));
  std::vector<uint8_t> rsp;
  const size_t want = 7 + 3 + 16 + 3 * 18;  // MBAP, function, n + 1, n, head, three entries
  while (rsp.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    uint8_t buf[512];
    const ssize_t got = recv(fd, buf, sizeof buf, 0);
    if (got <= 0) break;
    rsp.insert(rsp.end(), buf, buf + got);
  }
  close(fd);
  ASSERT_EQ(rsp.size(), want);
  EXPECT_EQ(rsp[1], 7);  // transaction number echoed
  EXPECT_EQ(rsp[7], 0x14);
  EXPECT_EQ(rsp[8], 16 + 3 * 18 + 1);
  const int n = static_cast<int>(rsp.size());
  const uint8_t* raw = rsp.data();
  const auto sek = vek::FromBytes<vek::tVek494sek>(std::vector<uint8_t>(raw + 10, raw + n));
  EXPECT_EQ(sek.GirOnn, 0x2);
  EXPECT_EQ(sek.Sek[0].Seq, 2u);
  EXPECT_EQ(sek.Sek[2].Seq, 4u);
  EXPECT_EQ(sek.Sek[2].Typ, 2);
  EXPECT_EQ(sek.Sek[2].Dif01, 0x4);
}

}  // namespace
