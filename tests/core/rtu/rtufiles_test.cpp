// The RTU file manager's pieces without a device: the write reply, the checksum, the reply
// window, slot names, the file dialogs' presets, the settings and the mode rules.
#include "rtu/rtufiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/errors.h"
#include "common/ini.h"
#include "forms/globals.h"
#include "linkcontrols.h"
#include "opsfakes.h"
#include "tempdir.h"

using namespace vek;
using vektest::FromHex;

namespace {

struct ReplyCase {
  const char* name;
  const char* reply;
  const char* result;  // the count, or the error text
};

class WriteReply : public ::testing::TestWithParam<ReplyCase> {};

// Sent: file $B1, address $000140, 64 bytes.
TEST_P(WriteReply, CountOrError) {
  std::string got;
  try {
    // A successful parse becomes its decimal count and a thrown EVekError becomes its message, so
    // one EXPECT_EQ checks both kinds of row. The arguments are the file, address and length that
    // the comment above names.
    got = std::to_string(ParseRtuWriteReply(FromHex(GetParam().reply), 0xB1, 0x000140, 64));
  } catch (const EVekError& e) {
    got = e.what();
  }
  EXPECT_EQ(got, GetParam().result);
}

// Each reply below starts from the accepted one and changes one thing: the last byte (the count),
// the reply's length, or one echoed byte. Length changes only the third byte and gets the size[+1]
// error, Type changes only the fourth, and File changes only the fifth. A count of zero is
// refused, and so is a count above the 64 sent. A byte too few or too many gives the size error,
// while an empty reply trips the size[+1] check.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteReply,
    ::testing::Values(
        ReplyCase{"All", "01 15 06 05 B1 00 01 40 40", "64"},
        ReplyCase{"One", "01 15 06 05 B1 00 01 40 01", "1"},
        ReplyCase{"Half", "01 15 06 05 B1 00 01 40 20", "32"},
        ReplyCase{"Zero", "01 15 06 05 B1 00 01 40 00", "Block not accepted"},
        ReplyCase{"MoreThanSent", "01 15 06 05 B1 00 01 40 41",
                  "Accepted count too big=65 sent=64"},
        ReplyCase{"NoCount", "01 15 06 05 B1 00 01 40", "Result size mismatch"},
        ReplyCase{"Bare", "01 15 06 05", "Result size mismatch"},
        ReplyCase{"Longer", "01 15 06 05 B1 00 01 40 40 00", "Result size mismatch"},
        ReplyCase{"Length", "01 15 07 05 B1 00 01 40 40", "Result size[+1] mismatch"},
        ReplyCase{"Type", "01 15 06 04 B1 00 01 40 40", "Result subfunction mismatch"},
        ReplyCase{"File", "01 15 06 05 B2 00 01 40 40", "Result file mismatch"},
        ReplyCase{"AddressHigh", "01 15 06 05 B1 01 01 40 40", "Result address mismatch"},
        ReplyCase{"AddressLow", "01 15 06 05 B1 00 01 41 40", "Result address mismatch"},
        ReplyCase{"Empty", "", "Result size[+1] mismatch"}),
    [](const auto& i) { return std::string(i.param.name); });

// A header of 0xAA and a trailer of 0xCC around the body: neither counts.
Bytes File(std::initializer_list<uint8_t> body) {
  // The 64 header bytes and the 8 trailer bytes use different fillers, so a checksum that counted
  // either part would show it.
  Bytes f(64 + body.size() + 8, 0xAA);
  std::copy(body.begin(), body.end(), f.begin() + 64);
  std::fill(f.end() - 8, f.end(), 0xCC);
  return f;
}

TEST(RtuFileChecksum, ComplementOfTheWordSumOfTheBody) {
  // Body words are little-endian, so {1,0,0,0} is the word 1, and its complement ~1 is 0xFFFFFFFE.
  EXPECT_EQ(RtuFileChecksum(File({1, 0, 0, 0})), 0xFFFFFFFEu);
  // 0x12345678 + 1 = 0x12345679, and 0xFFFFFFFF - 0x12345679 = 0xEDCBA986.
  EXPECT_EQ(RtuFileChecksum(File({0x78, 0x56, 0x34, 0x12, 1, 0, 0, 0})), 0xEDCBA986u);
  // A last word shorter than 4 bytes counts zero-padded.
  EXPECT_EQ(RtuFileChecksum(File({0, 0, 0, 0, 0, 1})), 0xFFFFFEFFu);
  // Words wrap modulo 2^32.
  EXPECT_EQ(RtuFileChecksum(File({0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0})), 0xFFFFFFFEu);
  // 72 bytes is exactly header plus trailer, so the sum is 0 and its complement is all ones. An
  // empty input, shorter even than that, gives the same value.
  EXPECT_EQ(RtuFileChecksum(Bytes(72, 9)), 0xFFFFFFFFu);  // no body
  EXPECT_EQ(RtuFileChecksum(Bytes()), 0xFFFFFFFFu);
}

// The link kind, the line's baud, the window already set and the window RtuTransferWindow should
// return.
struct WindowCase {
  bool network;
  int32_t baud, current, expect;
};

TEST(RtuTransferWindow, NetworkShortSerialFitsTheLine) {
  // A network link gets 50 whatever its baud or current value. On a serial line, a current value
  // of 10 gives 218, 134 and 64 as the baud rises through 9600, 19200 and 115200. A current 300,
  // above the 134 worked out for 19200, is kept. A zero baud returns the current value unchanged.
  const WindowCase cases[] = {
      {true, 0, 2000, 50},     {true, 9600, 10, 50},    {false, 9600, 10, 218},
      {false, 19200, 10, 134}, {false, 115200, 10, 64}, {false, 19200, 300, 300},
      {false, 0, 123, 123},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RtuTransferWindow(c.network, c.baud, c.current), c.expect)
        << c.network << " " << c.baud << " " << c.current;
}

TEST(RtuSlots, NamesAndTitles) {
  // ASSERT rather than EXPECT, because the lines after it dereference the result and would crash
  // on null.
  ASSERT_NE(FindRtuSlot("b2"), nullptr);
  // Lookup ignores case, as b2 and B2 show, and also accepts a slot's full title. An unknown name
  // such as B4, or an empty one, gives null.
  EXPECT_EQ(FindRtuSlot("b2")->reg, 0x0B20);
  EXPECT_EQ(FindRtuSlot("B2")->file, 0xB2);
  EXPECT_EQ(FindRtuSlot("F3- Encaps File")->reg, 0x0F30);
  EXPECT_EQ(FindRtuSlot("B4"), nullptr);
  EXPECT_EQ(FindRtuSlot(""), nullptr);
  std::vector<std::string> titles;
  // The order of cRtuSlots is part of what is checked: each file slot comes just before its backup
  // slot.
  for (const auto& s : cRtuSlots) titles.push_back(s.title);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"F1- Applic File", "B1- Applic Back", "F2- Config File",
                                      "B2- Config Back", "F3- Encaps File", "B3- Encaps Back"}));
}

// A fixed reply window of 200 on a network link with baud 0. SetReplyWindow discards its value, so
// ReplyWindow reads 200 all through a test.
class NoWindow : public IReplyWindow {
 public:
  int32_t ReplyWindow() const override { return 200; }
  void SetReplyWindow(int32_t) override {}
  bool Network() const override { return true; }
  int32_t LineBaud() const override { return 0; }
};

// Members are built in declaration order, and ops, det and fm take earlier members as constructor
// arguments. Moving one of them above what it is given would hand it an unbuilt object.
struct Model {
  vektest::ScriptedTransactor tx;
  TModOps ops{tx};
  vektest::CountingLinkControl link;
  TSteadyRetryClock clock;
  CollectingReport report;
  TDetector det{ops, link, clock, report};
  NoWindow window;
  TDir3file1Model fm{ops, det, link, clock, report, window};
};

// The arguments of the most recent dialog call, overwritten by each call.
struct DialogCall {
  bool save = false;
  std::string title, filter, start;
};

TEST(RtuDialogs, PresetsTitlesAndFilters) {
  vektest::TempHome home;
  Model m;
  DialogCall last;
  std::string answer;
  // This stands in for the file dialog: it records its arguments and returns answer. An empty
  // answer acts as a cancelled dialog, because the field then keeps its text.
  m.fm.Dialog = [&](bool save, const std::string& t, const std::string& f, const std::string& s) {
    last = {save, t, f, s};
    return answer;
  };
  const std::string data = home.Dir() + "/";
  // Empty: the default name in the default folder, which is created.
  m.fm.DoubleClick(*m.fm.UpFile[0]);
  // Up fields open a file and Down fields save one. Indices 0, 1 and 2 match the application,
  // config and encapsulated titles checked here.
  EXPECT_FALSE(last.save);
  EXPECT_EQ(last.title, "Open DORN Application Files");
  EXPECT_EQ(last.filter, "(*.rtua) Dorn Application Files|*.rtua|(*.*) All Files|*.*");
  // An empty field is offered the default name Stn00001; a Down field adds the suffix -Down, as
  // the save case below shows.
  EXPECT_EQ(std::filesystem::path(last.start).filename(), "Stn00001.rtua");
  // The default folder exists after the double click, so asking for the preset must create it.
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(last.start).parent_path()));
  EXPECT_EQ(std::filesystem::path(last.start).parent_path().filename(), "Aplics");
  EXPECT_EQ(m.fm.UpFile[0]->Text(), "");  // cancelled: the field stays
  m.fm.DoubleClick(*m.fm.DownFile[2]);
  EXPECT_TRUE(last.save);
  EXPECT_EQ(last.title, "Save DORN Encapsulated Modul File");
  EXPECT_EQ(last.filter, "(*.rtum) Encap Modul Files|*.rtum|(*.*) All Files|*.*");
  EXPECT_EQ(std::filesystem::path(last.start).filename(), "Stn00001-Down.rtum");
  EXPECT_EQ(std::filesystem::path(last.start).parent_path().filename(), "Encaps");
  // An existing file: its own folder and name; a missing one: its name in the default folder.
  const std::string existing = home.Path("mine.rtuc");
  std::ofstream(existing) << "x";
  m.fm.UpFile[1]->SetText(existing);
  answer = home.Path("chosen.rtuc");
  m.fm.DoubleClick(*m.fm.UpFile[1]);
  EXPECT_EQ(last.title, "Open DORN Config Files");
  EXPECT_EQ(last.filter, "(*.rtuc) Rtu Config Files|*.rtuc|(*.*) All Files|*.*");
  // An existing file is offered as its own full path, and the non-empty answer then replaces the
  // field's text.
  EXPECT_EQ(last.start, existing);
  EXPECT_EQ(m.fm.UpFile[1]->Text(), answer);
  m.fm.DownFile[1]->SetText("/nowhere/gone.rtuc");
  m.fm.DoubleClick(*m.fm.DownFile[1]);
  EXPECT_EQ(last.title, "Save DORN Config File");
  // For a file that does not exist, only its file name is kept, placed in the default Config
  // folder.
  EXPECT_EQ(std::filesystem::path(last.start).filename(), "gone.rtuc");
  EXPECT_EQ(std::filesystem::path(last.start).parent_path().filename(), "Config");
}

TEST(RtuSettings, SixNamesKeptInTheRtuFilesSection) {
  vektest::TempHome home;
  const std::string ini = home.Path("Dorn9prod.ini");
  {
    Model m;
    m.fm.SetIniPath(ini);
    const char* names[6] = {"a.rtua", "c.rtuc", "m.rtum", "da.rtua", "dc.rtuc", "dm.rtum"};
    for (int i = 0; i < 3; ++i) {
      m.fm.UpFile[size_t(i)]->SetText(names[i]);
      m.fm.DownFile[size_t(i)]->SetText(names[3 + i]);
    }
    // FormClose is the step that writes the six names to the ini file.
    m.fm.FormClose();
  }
  const TIniFile f(ini);
  // Up fields are stored under LabeledEdit31 to 33 and Down fields under 34 to 36. The "?" default
  // would show a missing key.
  EXPECT_EQ(f.ReadString("RtuFiles", "LabeledEdit31", "?"), "a.rtua");
  EXPECT_EQ(f.ReadString("RtuFiles", "LabeledEdit33", "?"), "m.rtum");
  EXPECT_EQ(f.ReadString("RtuFiles", "LabeledEdit34", "?"), "da.rtua");
  EXPECT_EQ(f.ReadString("RtuFiles", "LabeledEdit36", "?"), "dm.rtum");
  Model m;
  m.fm.SetIniPath(ini);
  // With the link marked open, FormShow goes on to the grid read, which fails because the scripted
  // transactor has no replies. The names must already be loaded before that read, and Shw is still
  // set.
  m.link.open = true;
  m.fm.FormShow();  // the grid read fails without replies; the names are read first
  EXPECT_EQ(m.fm.UpFile[1]->Text(), "c.rtuc");
  EXPECT_EQ(m.fm.DownFile[1]->Text(), "dc.rtuc");
  EXPECT_TRUE(m.fm.Shw);
}

TEST(RtuModes, DesignerAndServiceButtons) {
  // The three mode flags are globals. They are saved here and put back after the loop, and EXPECT
  // failures do not stop the test, so the restore always runs.
  const bool des = DesMod, adm = AdmMod, srv = SrvMod;
  struct Case {
    bool des, adm, srv, builders, wipes;
  };
  for (const Case c :
       {Case{false, false, false, false, false}, Case{true, false, false, true, false},
        Case{false, true, false, false, true}, Case{false, false, true, false, true}}) {
    // The modes are set before each model is built, and visibility is checked straight after
    // construction.
    DesMod = c.des, AdmMod = c.adm, SrvMod = c.srv;
    Model m;
    EXPECT_EQ(m.fm.EncapBtn.Visible(), c.builders);
    EXPECT_EQ(m.fm.AppBtn.Visible(), c.builders);
    EXPECT_EQ(m.fm.EraseBtn[4]->Caption(), "Erase All Flash");
    EXPECT_EQ(m.fm.EraseBtn[4]->Visible(), c.wipes);
    EXPECT_EQ(m.fm.EraseBtn[5]->Caption(), "Erase Events/NvRam");
    EXPECT_EQ(m.fm.EraseBtn[5]->Visible(), c.wipes);
    // In all four cases erase button 3 stays visible, and Cancel starts disabled.
    EXPECT_TRUE(m.fm.EraseBtn[3]->Visible());
    EXPECT_FALSE(m.fm.CancelBtn.Enabled());
  }
  DesMod = des, AdmMod = adm, SrvMod = srv;
}

TEST(RtuButtons, CaptionsAndSystemCommands) {
  Model m;
  std::vector<std::string> caps;
  for (TField* b : m.fm.SysBtn) caps.push_back(b->Caption());
  EXPECT_EQ(caps, (std::vector<std::string>{"Safe Mode Request", "Reboot System", "Restart Pipes",
                                            "Restart Network"}));
  m.link.open = true;
  // One queued reply for each of the four clicks. Each reply is the echo of a one-register write
  // to 0x0311, which is 785, the register the monitor test writes these same commands to.
  for (int i = 0; i < 4; ++i) m.tx.Reply(FromHex("EE 10 03 11 00 01"));
  for (TField* b : m.fm.SysBtn) b->Click();
  ASSERT_EQ(m.tx.sent.size(), 4u);
  // The command words 0xC022, 0xC10F, 0xC033 and 0xC011 are 49186, 49423, 49203 and 49169 in
  // decimal, the values the monitor test expects for Safe Mode, Reboot, Restart Pipes and Restart
  // Network.
  EXPECT_EQ(vektest::Hex(m.tx.sent[0]), "EE 10 03 11 00 01 02 C0 22");
  EXPECT_EQ(vektest::Hex(m.tx.sent[1]), "EE 10 03 11 00 01 02 C1 0F");
  EXPECT_EQ(vektest::Hex(m.tx.sent[2]), "EE 10 03 11 00 01 02 C0 33");
  EXPECT_EQ(vektest::Hex(m.tx.sent[3]), "EE 10 03 11 00 01 02 C0 11");
  // After the four clicks, the status shows the caption of the last command sent.
  EXPECT_EQ(m.fm.Status.Text(), "Restart Network");
}

}  // namespace

namespace {

// While another transaction runs, no button of the window sends anything.
TEST(RtuButtons, BusyGuardComesFirst) {
  Model m;
  m.link.open = true;
  std::vector<TField*> asked;
  // A global busy check that reports busy for every sender and records who asked.
  SetIsBusyHandler([&](TField* s, bool) {
    asked.push_back(s);
    return true;
  });
  m.fm.UpBtn[0]->Click();
  m.fm.DownBtn[2]->Click();
  m.fm.CheckBtn.Click();
  m.fm.EraseBtn[0]->Click();
  m.fm.SysBtn[1]->Click();
  // The handler is cleared so that later tests do not inherit a line that is always busy.
  SetIsBusyHandler(nullptr);
  EXPECT_TRUE(m.tx.sent.empty());
  // Each button asked once, with itself as the sender, in click order, and nothing reached the
  // transactor.
  EXPECT_EQ(asked, (std::vector<TField*>{m.fm.UpBtn[0], m.fm.DownBtn[2], &m.fm.CheckBtn,
                                         m.fm.EraseBtn[0], m.fm.SysBtn[1]}));
}

}  // namespace
