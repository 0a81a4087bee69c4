// Every device record against its published offsets and sizes: one row per record, its byte
// size and "field@offset/size" for each field in order.
#include <gtest/gtest.h>

#include <sstream>

#include "models/vekmodels.h"

namespace {

using namespace vek;

// One expected layout: the record's name for failure messages, its kSize, a function that lists
// its fields, and the field list written as space-separated "name@offset/size" entries.
struct Row {
  const char* record;
  size_t size;
  // A plain function pointer lets records of unrelated types share one Row type, so that kRows can
  // be a single array; F<R> supplies the function.
  std::vector<tFieldInfo> (*fields)();
  const char* expected;
};

// Wraps FieldsOf<R> in an ordinary function template whose address fits Row::fields.
template <class R>
std::vector<tFieldInfo> F() {
  return FieldsOf<R>();
}
// Reads R::kSize as a constant, so each ROW takes the record's declared size without an instance.
template <class R>
constexpr size_t S() {
  return R::kSize;
}

// #R turns the record type into its name string, so a failing row names its record. The spaces in
// "S < R>" are only formatting; these are still template argument lists.
#define ROW(R, exp)            \
  Row {                        \
#R, S < R>(), &F < R>, exp \
  }

// 34 two-byte fields, ending at byte 68. Records whose Grp is 204 bytes are three times this
// length, and those with 136 bytes are twice it.
const char* const kGrp =
    "AlmRed@0/2 AlmGrn@2/2 AlmBlu@4/2 AlmSld@6/2 AlmBln@8/2 AlmBuz@10/2 AlmRo1@12/2 "
    "AlmRo2@14/2 MomRed@16/2 MomGrn@18/2 MomBlu@20/2 MomSld@22/2 MomBln@24/2 MomBuz@26/2 "
    "MomRo1@28/2 MomRo2@30/2 AckRed@32/2 AckGrn@34/2 AckBlu@36/2 AckSld@38/2 AckBln@40/2 "
    "AckBuz@42/2 AckRo1@44/2 AckRo2@46/2 AckSil@48/2 RngRed@50/2 RngGrn@52/2 RngBlu@54/2 "
    "RngSld@56/2 RngBln@58/2 RngBuz@60/2 RngRo1@62/2 RngRo2@64/2 RnbRes@66/2";
// The same kinds of fields in a different order, with no blue entries: 30 two-byte fields ending
// at byte 60, the size of Grp in the 272 records.
const char* const kShort =
    "AlmRed@0/2 AlmGrn@2/2 AlmSld@4/2 AlmBln@6/2 AlmBuz@8/2 AlmRo1@10/2 AlmRo2@12/2 "
    "AckRed@14/2 AckGrn@16/2 AckSld@18/2 AckBln@20/2 AckBuz@22/2 AckRo1@24/2 AckRo2@26/2 "
    "RngRed@28/2 RngGrn@30/2 RngSld@32/2 RngBln@34/2 RngBuz@36/2 RngRo1@38/2 RngRo2@40/2 "
    "MomRed@42/2 MomGrn@44/2 MomSld@46/2 MomBln@48/2 MomBuz@50/2 MomRo1@52/2 MomRo2@54/2 "
    "AckSil@56/2 RnbRes@58/2";
const char* const kStaHead = "Tim@0/4 Dat@4/2 StaFlg@6/2 ";

// Each row is checked on its own, so the order of rows does not matter. For example, tVek752isa
// ends with GrbClr@236/2, which reaches byte 238; that must equal its kSize, and kSizes also pins
// that size to 238.
const Row kRows[] = {
    ROW(tIsaGrp, kGrp),
    ROW(tIsaShort, kShort),
    ROW(tVekGir,
        "Onn@0/2 Akt@2/2 Hld@4/2 Sil@6/2 Alm@8/2 Mom@10/2 Ack@12/2 Rnb@14/2 Red@16/2 "
        "Grn@18/2 Blu@20/2"),
    ROW(tVekTim, "Tim@0/4 Dat@4/2"),
    // 7xx
    ROW(tVek753cfg,
        "EepSta@0/2 ModIdf@2/2 SetTmo@4/2 ClrTmo@6/2 CalSiz@8/1 CalReg@9/1 "
        "Unused@10/2 EepSiz@12/1 EepReg@13/1 CalSta@14/2"),
    ROW(tVek753sta, "Tim@0/4 Dat@4/2 StaFlg@6/2 Gir@8/66"),
    ROW(tVek752sta, "Tim@0/4 Dat@4/2 StaFlg@6/2 Gir@8/44"),
    ROW(tVek753dxs,
        "GirRem@0/2 GirAkt@2/2 Gi2Rem@4/2 Gi2Akt@6/2 SumRem@8/2 SumAkt@10/2 "
        "Gi3Rem@12/2 Gi3Akt@14/2"),
    ROW(tVek752dxs, "GirRem@0/2 GirAkt@2/2 Gi2Rem@4/2 Gi2Akt@6/2 SumRem@8/2 SumAkt@10/2"),
    ROW(tVek753dxb, "GirRem@0/2 GirAkt@2/2 Gi2Rem@4/2 Gi2Akt@6/2 Gi3Rem@8/2 Gi3Akt@10/2"),
    ROW(tVek752dxb, "GirRem@0/2 GirAkt@2/2 Gi2Rem@4/2 Gi2Akt@6/2"),
    ROW(tVek752isa,
        "Grp@0/204 AlmTim@204/2 RngTim@206/2 TstBtn@208/1 HrnBtn@209/1 SelRst@210/1 "
        "SelHrn@211/1 SelTst@212/1 SelAck@213/1 SelUnm@214/1 SelFut@215/1 InpInv@216/2 "
        "In2Inv@218/2 In3Inv@220/2 DimTim@222/1 DimFut@223/1 DimBrg@224/1 DimLev@225/1 "
        "GraChn@226/1 GraFut@227/1 GraDet@228/2 GraClr@230/2 GrbChn@232/1 GrbFut@233/1 "
        "GrbDet@234/2 GrbClr@236/2"),
    ROW(tVek753is8, "Grp@0/204 AlmTim@204/2 RngTim@206/2 TstBtn@208/1 HrnBtn@209/1"),
    ROW(tVek752is8, "Grp@0/136 AlmTim@136/2 RngTim@138/2 TstBtn@140/1 HrnBtn@141/1"),
    // 384
    ROW(tVek384cfg,
        "EepSta@0/2 ModIdf@2/2 SetTmo@4/2 ClrTmo@6/2 MdlFut@8/2 MdlFu2@10/2 "
        "CalSiz@12/1 CalReg@13/1 BuzLow@14/1 BuzHig@15/1 EepSiz@16/1 EepReg@17/1 "
        "CalSta@18/2"),
    ROW(tVek384sta, "Tim@0/4 Dat@4/2 StaFlg@6/2 Gir@8/66 KeySta@74/1 RmkSta@75/1"),
    ROW(tVek384val,
        "BzvAdc@0/2 Pv1Adc@2/2 Pv2Adc@4/2 ThmAdc1@6/2 ThmAdc2@8/2 ThmAdc3@10/2 "
        "CurAdc@12/2 FvrAdc@14/2 PwmVal1@16/2 PwmVal2@18/2 PwmVal3@20/2 "
        "BuzLow@22/1 BuzHig@23/1 CalDif@24/1 CalQnz@25/1 ChnAdc@26/72"),
    ROW(tVek384dsk,
        "CcpVal1@0/2 CcpVal2@2/2 PwmSet1@4/2 PwmSet2@6/2 PwmSet3@8/2 DimSim@10/2 "
        "AdcRng@12/2 ThmRef1@14/2 ThmRef2@16/2 ThmRef3@18/2 ThmHig1@20/2 "
        "ThmHig2@22/2 ThmHig3@24/2 CurSet@26/2"),
    ROW(tVek384cal,
        "ThsLow@0/36 ThsHig@36/36 ThmLow@72/3 ThmHig@75/3 ClrVoL@78/1 ClrVoH@79/1 "
        "SetVoL@80/1 SetVoH@81/1 ClrMuL@82/1 ClrMuH@83/1 SetMuL@84/1 SetMuH@85/1 "
        "ImpReL@86/1 ImpReH@87/1 OcpReL@88/1 OcpReH@89/1 LosVoL@90/1 LosVoH@91/1 "
        "RefCuL@92/2 RefCuH@94/2 PsuVol@96/1 BacVol@97/1 BluPwm@98/1 RedPwm@99/1 "
        "GrnPwm@100/1 FvrCal@101/1 FutUs2@102/20"),
    ROW(tVek384isa,
        "Grp@0/204 AlmTim@204/2 RngTim@206/2 TstBtn@208/2 HrnBtn@210/2 "
        "InpInv@212/2 In2Inv@214/2 In3Inv@216/2 DimFut@218/1 DimTim@219/1 "
        "DimBrg@220/1 DimLev@221/1 GraChn@222/1 GraFut@223/1 GraDet@224/2 "
        "GraClr@226/2 GrbChn@228/1 GrbFut@229/1 GrbDet@230/2 GrbClr@232/2"),
    // 383
    ROW(tVek383cfg, "EepSta@0/2 ModIdf@2/2 SetTmo@4/2 ClrTmo@6/2 EepSiz@8/1 EepReg@9/1"),
    ROW(tVek383sta, "Tim@0/4 Dat@4/2 StaFlg@6/2 Gir@8/44"),
    ROW(tVek383isa,
        "Grp@0/136 AlmTim@136/2 RngTim@138/2 TstBtn@140/1 HrnBtn@141/1 "
        "InpInv@142/2 In2Inv@144/1 DimTim@145/1 DimBrg@146/1 DimLev@147/1 "
        "GraChn@148/1 GraFun@149/1 GraDet@150/2 GraClr@152/2 GrbChn@154/1 "
        "GrbFun@155/1 GrbDet@156/2 GrbClr@158/2"),
    ROW(tVek383is7,
        "Grp@0/136 AlmTim@136/2 RngTim@138/2 TstBtn@140/1 HrnBtn@141/1 "
        "InpInv@142/2 In2Inv@144/1 DimTim@145/1 DimBrg@146/1 DimLev@147/1"),
    ROW(tVek383is4, "Grp@0/136 AlmTim@136/2 RngTim@138/2 TstBtn@140/1 HrnBtn@141/1"),
    // 271, 272, 381, 382
    ROW(tVek272cfg, "EepSta@0/2 ModIdf@2/2 HrnSel@4/2 BelSel@6/2 SetTmo@8/2 ClrTmo@10/2"),
    ROW(tVek272sta,
        "Tim@0/4 Dat@4/2 StaFlg@6/2 GirOnn@8/2 GirAkt@10/2 GirHld@12/2 "
        "GirSil@14/2 GirAlm@16/2 GirMom@18/2 GirAck@20/2 GirRnb@22/2 GirRed@24/2 "
        "GirGrn@26/2"),
    ROW(tVek272rtu,
        "GirOnn@0/2 GirAkt@2/2 GirHld@4/2 StaFlg@6/2 SelHrn@8/2 SelBel@10/2 "
        "SelBlu@12/2 GirRed@14/2 GirGrn@16/2"),
    ROW(tVek271sim, "GirOnn@0/2 GirAkt@2/2 GirHld@4/2 StaFlg@6/2 SelHrn@8/2 SelBel@10/2"),
    ROW(tVek272exo, "OscCon1@0/2 OscCon2@2/2 OscCon3@4/2 OscStat@6/2 OscEnb@8/2 OscFrq@10/2"),
    ROW(tVek272tun,
        "EepSiz@0/2 OscTun@2/2 TimDif@4/2 TimLap@6/2 TimVar@8/2 OscNxt@10/2 "
        "OscNx1@12/2 OscNx2@14/2 OscNx3@16/2 TimMnr@18/2 OscErr@20/2 OscOfs@22/2 "
        "TimMea@24/2"),
    ROW(tVek272smp, "xxx@0/2 Tim@2/2 Sqq@4/2 Dat@6/32"),
    ROW(tVek272isa, "Grp@0/60 AlmTim@60/1 RngTim@61/1 TstBtn@62/1 HrnBtn@63/1 InpInv@64/2"),
    ROW(tVek272is7, "Grp@0/60 AlmTim@60/1 RngTim@61/1 TstBtn@62/1 HrnBtn@63/1"),
    ROW(tVek382val,
        "GirRaw@0/32 NtcRaw@32/8 RefSet@40/2 RefAdc@42/2 RefVal@44/2 LthAdc@46/2 "
        "LthVal@48/2 CurSet@50/2 CurVal@52/2 DvsCur@54/2 PwmVal@56/2 CecAdc@58/2 "
        "CecVal@60/2 CtrVal@62/2 PwrVal@64/2 SupAdc@66/2 SupVal@68/2"),
    ROW(tVek382set, "FvrSet@0/2 VolSet@2/2 EmpSet@4/2 DvsSet@6/2"),
    // events
    ROW(tVekEvn,
        "Smp@0/2 Seq@2/4 Typ@6/2 Dat@8/2 Tim@10/4 Reg01@14/2 Reg23@16/2 Reg45@18/2 "
        "Dif01@20/2 Dif23@22/2 Dif45@24/2"),
    ROW(tVekSek, "Seq@0/4 Typ@4/2 Dat@6/2 Tim@8/4 Dif01@12/2 Dif23@14/2 Dif45@16/2"),
    // rack modules
    ROW(tVek493cfg,
        "EepSta@0/2 ModIdf@2/2 SetTmo@4/2 ClrTmo@6/2 PulTim@8/2 PulTi1@10/2 "
        "PulTi2@12/2 PulTi3@14/2"),
    ROW(tVek494cfg, "EepSta@0/2 ModIdf@2/2 SetTmo@4/2 ClrTmo@6/2"),
    ROW(tVek493sta,
        "Tim@0/4 Dat@4/2 StaFlg@6/2 GirOnn@8/2 GirOn2@10/2 GirOn3@12/2 OutOnn@14/2 "
        "OutOn2@16/2 OutOn3@18/2 FaiOnn@20/2 FaiOn2@22/2 FaiOn3@24/2 XxxOnn@26/2 "
        "XxxOn2@28/2 XxxOn3@30/2 CmdOnn@32/2 CmdOn2@34/2 CmdOn3@36/2 TypId1@38/2 "
        "TypId2@40/2 TypId3@42/2 PulOt1@44/2 PulOt2@46/2 PulOt3@48/2"),
    ROW(tVek494sta, "Tim@0/4 Dat@4/2 StaFlg@6/2 GirOnn@8/2 GirOn2@10/2 GirOn3@12/2"),
    ROW(tVek494sek,
        "UnqIdf@0/2 Tim@2/4 Dat@6/2 StaFlg@8/2 GirOnn@10/2 GirOn2@12/2 "
        "GirOn3@14/2 Sek@16/108"),
    // RTU
    ROW(tDir3net,
        "IpnAdr@0/4 GatWay@4/4 MskAdr@8/4 PriDns@12/4 SecDns@16/4 MacAd0@20/2 "
        "MacAd1@22/2 MacAd2@24/2"),
    ROW(tDir3tim,
        "TimBas@0/4 TimDat@4/2 XX1@6/2 RtcSec@8/4 RtcDat@12/2 RtcCyc@14/2 "
        "IrgBas@16/4 IrgDat@20/2 IrgDif@22/2 IrgMin@24/2 IrgMax@26/2 IrgSft@28/2 "
        "IrgQlt@30/2"),
    ROW(tDir3adj, "TimBas@0/4 TimDat@4/2"),
    ROW(tDir3ers, "FilErs@0/2 EvnErs@2/2"),
    ROW(tDir3soc,
        "SocIdf@0/2 SocSta@2/2 TrnNum@4/2 RemIdf@6/2 RemIpn@8/4 RemPor@12/2 "
        "PtcNum@14/2 TrnCnt@16/4 TrnErr@20/4"),
    ROW(tDir3err,
        "RegIni@0/2 RegErr@2/2 RamErr@4/2 NvrErr@6/2 EepErr@8/2 EepSta@10/2 "
        "SfmErr@12/2 SfmSta@14/2 CfgErr@16/2 RtcErr@18/2 WdtErr@20/2 WdtCnt@22/2 "
        "PrnErr@24/2 PrnSta@26/2 SysSta@28/2"),
    ROW(tDir3file, "Spc@0/4 Siz@4/4 Age@8/4 Sum@12/4 Ver@16/2 Sta@18/2 Ban@20/4 Cal@24/4"),
    ROW(tDir3hed,
        "Idf@0/40 Age@40/4 Siz@44/4 Sum@48/4 Ver@52/2 Hsz@54/2 x1@56/2 Vrc@58/2 "
        "Vsz@60/2 Crc@62/2"),
    ROW(tDir3ver, "Ver@0/2 Siz@2/2 Ofs@4/4"),
};

// Compares kSize against a published byte count. This also covers records that have no field list
// in kRows, such as tVek751sta, tVek271cfg, tVek493sek and tVek753tim.
struct SizeRow {
  const char* record;
  size_t size;
  // The byte count given in the record's published layout, typed in by hand rather than computed.
  size_t bytes;  // published size
};
const SizeRow kSizes[] = {
    {"tVek753cfg", tVek753cfg::kSize, 16},  {"tVek753sta", tVek753sta::kSize, 74},
    {"tVek752sta", tVek752sta::kSize, 52},  {"tVek751sta", tVek751sta::kSize, 52},
    {"tVek753dxs", tVek753dxs::kSize, 16},  {"tVek752dxs", tVek752dxs::kSize, 12},
    {"tVek753dxb", tVek753dxb::kSize, 12},  {"tVek752dxb", tVek752dxb::kSize, 8},
    {"tVek752isa", tVek752isa::kSize, 238}, {"tVek753is8", tVek753is8::kSize, 210},
    {"tVek752is8", tVek752is8::kSize, 142}, {"tVek384cfg", tVek384cfg::kSize, 20},
    {"tVek384sta", tVek384sta::kSize, 76},  {"tVek384val", tVek384val::kSize, 98},
    {"tVek384dsk", tVek384dsk::kSize, 28},  {"tVek384cal", tVek384cal::kSize, 122},
    {"tVek384isa", tVek384isa::kSize, 234}, {"tVek383cfg", tVek383cfg::kSize, 10},
    {"tVek383sta", tVek383sta::kSize, 52},  {"tVek383isa", tVek383isa::kSize, 160},
    {"tVek383is7", tVek383is7::kSize, 148}, {"tVek383is4", tVek383is4::kSize, 142},
    {"tVek272cfg", tVek272cfg::kSize, 12},  {"tVek271cfg", tVek271cfg::kSize, 12},
    {"tVek272sta", tVek272sta::kSize, 28},  {"tVek271sta", tVek271sta::kSize, 28},
    {"tVek272rtu", tVek272rtu::kSize, 18},  {"tVek271sim", tVek271sim::kSize, 12},
    {"tVek272exo", tVek272exo::kSize, 12},  {"tVek272tun", tVek272tun::kSize, 26},
    {"tVek272smp", tVek272smp::kSize, 38},  {"tVek272isa", tVek272isa::kSize, 66},
    {"tVek272is7", tVek272is7::kSize, 64},  {"tVek382val", tVek382val::kSize, 70},
    {"tVek382set", tVek382set::kSize, 8},   {"tVekEvn", tVekEvn::kSize, 26},
    {"tVekSek", tVekSek::kSize, 18},        {"tVek493cfg", tVek493cfg::kSize, 16},
    {"tVek494cfg", tVek494cfg::kSize, 8},   {"tVek493sta", tVek493sta::kSize, 50},
    {"tVek494sta", tVek494sta::kSize, 14},  {"tVek494sek", tVek494sek::kSize, 124},
    {"tVek493sek", tVek493sek::kSize, 124}, {"tDir3net", tDir3net::kSize, 26},
    {"tDir3tim", tDir3tim::kSize, 32},      {"tDir3adj", tDir3adj::kSize, 6},
    {"tDir3ers", tDir3ers::kSize, 4},       {"tDir3soc", tDir3soc::kSize, 24},
    {"tDir3err", tDir3err::kSize, 30},      {"tDir3file", tDir3file::kSize, 28},
    {"tDir3hed", tDir3hed::kSize, 64},      {"tVek753tim", tVek753tim::kSize, 6},
};

// For each row, rebuilds the layout string from FieldsOf and compares it with the expected string.
// It then checks that the last field ends exactly at kSize.
TEST(RecordLayout, FieldsAtTheirOffsets) {
  for (const auto& r : kRows) {
    std::ostringstream got;
    size_t end = 0;
    for (const auto& f : r.fields()) {
      // tellp() is above 0 only after something has been written, so spaces go between entries
      // only. Expected strings must therefore have no leading or trailing space.
      if (got.tellp() > 0) got << ' ';
      got << f.name << '@' << f.offset << '/' << f.size;
      // Only the last field's end survives the loop. A gap or overlap between earlier fields is
      // caught by the string comparison, not by this value.
      end = f.offset + f.size;
    }
    EXPECT_EQ(got.str(), r.expected) << r.record;
    // If a record lists no fields, end stays 0 and this check fails against any nonzero kSize.
    EXPECT_EQ(end, r.size) << r.record;
  }
}

// Catches a change to kSize even for records whose fields are not spelled out above.
TEST(RecordLayout, PublishedSizes) {
  for (const auto& r : kSizes) EXPECT_EQ(r.size, r.bytes) << r.record;
}

// Byte order: the even offset of a register is its low byte; 32-bit fields low word first.
TEST(RecordLayout, RegisterImages) {
  // The expected words follow from the layout: ModIdf@2 is word 1. EepSiz@12 and EepReg@13 share
  // word 6, giving (0x77 << 8) | 0xFC = 0x77FC. The record's 16 bytes make 8 words.
  tVek753cfg c;
  c.EepSiz = 0xFC;  // offset 12 (low byte of word 6)
  c.EepReg = 0x77;  // offset 13 (high byte)
  c.ModIdf = 0x1234;
  auto w = ToRegs(c);
  ASSERT_EQ(w.size(), 8u);
  EXPECT_EQ(w[1], 0x1234);
  EXPECT_EQ(w[6], 0x77FC);
  EXPECT_EQ(FromRegs<tVek753cfg>(w).EepSiz, 0xFC);

  // The record is 74 bytes, so it has 37 words. Tim@0/4 is stored low word first: 0x00ABCDEF gives
  // w[0] = 0xCDEF and w[1] = 0x00AB.
  tVek753sta s;
  s.Tim = 0x00ABCDEF;
  s.Dat = 9162;
  // Each group in Gir is 22 bytes (66 / 3). Gir[2] therefore starts at byte 8 + 44 = 52, and Blu
  // at offset 20 puts it at byte 72, which is word 36, written here as 84 - 48.
  s.Gir[2].Blu = 0x000F;  // Gi3Blu, register 84
  w = ToRegs(s);
  ASSERT_EQ(w.size(), 37u);
  EXPECT_EQ(w[0], 0xCDEF);
  EXPECT_EQ(w[1], 0x00AB);
  EXPECT_EQ(w[2], 9162);
  EXPECT_EQ(w[84 - 48], 0x000F);
  EXPECT_EQ(FromRegs<tVek753sta>(w).Gir[2].Blu, 0x000F);

  tVekEvn e;
  // Seq@2/4 with its low word first puts bytes 02 00 01 00 at offsets 2..5. Dif45@24/2 puts 0x01
  // at byte 24 and 0x80 at byte 25.
  e.Seq = 0x00010002;
  e.Dif45 = 0x8001;
  const auto b = ToBytes(e);
  EXPECT_EQ(b[2], 0x02);
  EXPECT_EQ(b[4], 0x01);
  EXPECT_EQ(b[24], 0x01);
  EXPECT_EQ(b[25], 0x80);
  EXPECT_EQ(FromBytes<tVekEvn>(b).Seq, 0x00010002u);
}

// A shorter image read into a larger record leaves the rest 0; a record reads back whole.
TEST(RecordLayout, ShortReadsLeaveZeros) {
  // 26 words are 52 bytes, the size of tVek752sta. In the 753 layout, bytes 8..29 hold Gir[0] and
  // bytes 30..51 hold Gir[1]. Gir[1].Blu is at byte 50, which is word 25 and the last word of the
  // image.
  std::vector<uint16_t> w(26, 0xFFFF);  // a 752-sized status read
  const auto s = FromRegs<tVek753sta>(w);
  EXPECT_EQ(s.Gir[1].Blu, 0xFFFF);
  // Gir[2] begins at byte 52, past the end of the image, so its fields must come out 0 rather than
  // 0xFFFF.
  EXPECT_EQ(s.Gir[2].Onn, 0);
  EXPECT_EQ(s.Gir[2].Blu, 0);
}

TEST(RecordLayout, CheckWordsOfRemoteInputs) {
  // In every case below, the expected sums equal the bitwise complement of the XOR of the words
  // they cover. First case: ~0x0001 = 0xFFFE for the Rem words, and ~0 = 0xFFFF for the Akt words,
  // which are all zero.
  tVek753dxs d;
  d.GirRem = 0x0001;
  d.Seal();
  EXPECT_EQ(d.SumRem, 0xFFFE);
  EXPECT_EQ(d.SumAkt, 0xFFFF);
  d.Gi3Akt = 0x000F;
  d.GirAkt = 0x0100;
  d.Seal();
  // ~(0x0100 ^ 0x000F) = 0xFEF0. Gi2Akt is still 0, so it does not change the result.
  EXPECT_EQ(d.SumAkt, uint16_t(0x0100 ^ 0 ^ 0xFFF0));
  tVek752dxs e;
  e.GirRem = 0x00F0;
  e.Gi2Rem = 0x0F00;
  e.Seal();
  // The 752 record has two inputs per sum: ~(0x00F0 ^ 0x0F00) = ~0x0FF0 = 0xF00F.
  EXPECT_EQ(e.SumRem, uint16_t(0x00F0 ^ 0xF0FF));
}

// In these cases input n is bit (n - 1) % 16 of Gir[(n - 1) / 16]. Its colour index adds 1 for
// red, 2 for green and 4 for blue.
TEST(RecordLayout, LampColourIndex) {
  tVek752sta s;
  s.Gir[0].Red = 0x0001;      // input 1 red
  s.Gir[0].Grn = 0x0003;      // inputs 1, 2 green
  s.Gir[1].Blu = 0x8000;      // input 32 blue
  // Input 1 has its red and green bits set, so 1 + 2 = 3.
  EXPECT_EQ(s.Color(1), 3);   // yellow
  EXPECT_EQ(s.Color(2), 2);   // green
  // Input 32 is bit 15 of Gir[1], and only its blue mask has that bit set, giving 4.
  EXPECT_EQ(s.Color(32), 4);  // blue
  EXPECT_EQ(s.Color(3), 0);
  // With all three masks full, the result is 7, the sum of the three weights.
  EXPECT_EQ(LampColor(0xFFFF, 0xFFFF, 0xFFFF, 15), 7);
}

// Idf is 40 bytes, and its first byte holds the text length.
TEST(RecordLayout, RtuBannerText) {
  tDir3hed h;
  h.SetIdf("Dorn9000 Application");
  // The banner has 20 characters, so SetIdf stores 20 in the length byte.
  EXPECT_EQ(h.Idf[0], 20);
  EXPECT_EQ(h.IdfText(), "Dorn9000 Application");
  // A 40-byte field leaves 39 bytes after the length byte. IdfText keeps to that limit even when
  // the stored length is larger.
  h.Idf[0] = 200;  // a corrupt length byte reads at most 39 characters
  EXPECT_EQ(h.IdfText().size(), 39u);
}

}  // namespace
