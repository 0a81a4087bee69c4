// The listener's rows as text, JSON and CSV lines, its statistics per address, and its loop
// over a line heard on a clock of its own: what was queued before is dropped, bytes are cut by
// their arrival, nothing is ever written, and the loop ends when asked.
#include "busmon/sniffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "heardline.h"

namespace vek {
namespace {

using vektest::FromHex;
using vektest::WithCrc;

constexpr int64_t kMs = 1000000;

tBusRow Row(uint8_t node, const std::string& request, const std::string& reply, double ms,
            eBusError e = eBusError::None, const std::string& text = "") {
  tBusRow r;
  r.time = EncodeDateTime(2026, 12, 13, 10, 15, 2, 117);
  r.tx.node = node;
  if (!request.empty()) r.tx.request = WithCrc(FromHex(request));
  if (!reply.empty()) r.tx.reply = WithCrc(FromHex(reply));
  r.tx.function = r.tx.request.size() > 1 ? r.tx.request[1] : r.tx.reply[1];
  r.tx.replyMs = ms;
  r.tx.error = e;
  r.tx.errorText = text.empty() ? BusErrorName(e) : text;
  return r;
}

TEST(Sniffer, LinesOfARow) {
  tBusRow r = Row(1, "01 10 00 0F 00 01 02 5A A5", "01 10 00 0F 00 01", 6.25);
  r.decoded = "753@1 write 15 = $5AA5 unlock";
  EXPECT_EQ(BusTextLine(r), "10:15:02.117  1  10  753@1 write 15 = $5AA5 unlock  6.2 ms");
  EXPECT_EQ(BusJsonLine(r),
            "{\"time\": \"2026-12-13 10:15:02.117\", \"node\": 1, \"function\": 16, "
            "\"request\": \"01 10 00 0F 00 01 02 5A A5 5C 74\", \"reply\": \"01 10 00 0F 00 01 "
            "31 CA\", \"replyMs\": 6.250, \"decoded\": \"753@1 write 15 = $5AA5 unlock\", "
            "\"error\": null}");
  EXPECT_EQ(BusCsvHeader(), "time,node,function,request,reply,replyMs,decoded,error");
  EXPECT_EQ(BusCsvLine(r),
            "2026-12-13 10:15:02.117,1,16,01 10 00 0F 00 01 02 5A A5 5C 74,01 10 00 0F 00 01 31 "
            "CA,6.250,753@1 write 15 = $5AA5 unlock,");
  tBusRow n = Row(2, "02 03 00 30 00 02", "", -1, eBusError::NoReply);
  n.decoded = "read 48..49, \"status\"";
  EXPECT_EQ(BusTextLine(n), "10:15:02.117  2  03  read 48..49, \"status\"  -  no reply");
  EXPECT_EQ(BusJsonLine(n),
            "{\"time\": \"2026-12-13 10:15:02.117\", \"node\": 2, \"function\": 3, \"request\": "
            "\"02 03 00 30 00 02 C4 37\", \"reply\": null, \"replyMs\": null, \"decoded\": "
            "\"read 48..49, \\\"status\\\"\", \"error\": \"no reply\"}");
  EXPECT_EQ(BusCsvLine(n),
            "2026-12-13 10:15:02.117,2,3,02 03 00 30 00 02 C4 37,,,\"read 48..49, "
            "\"\"status\"\"\",no reply");
}

TEST(Sniffer, StatisticsPerAddress) {
  TBusStats s;
  EXPECT_TRUE(s.Lines().empty());
  s.Add(Row(1, "01 03 00 30 00 02", "01 03 04 00 00 00 00", 8.0));
  s.Add(Row(1, "01 03 00 30 00 02", "01 03 04 00 00 00 00", 12.5));
  s.Add(Row(1, "01 03 00 30 00 02", "01 83 02", 4.0, eBusError::Exception, "Modbus Register not Present"));
  s.Add(Row(1, "01 03 00 30 00 02", "", -1, eBusError::NoReply));
  // The late reply of that request: no transaction of its own, its time not a reply time.
  s.Add(Row(1, "01 03 00 30 00 02", "01 03 04 00 00 00 00", 300.0, eBusError::Late));
  s.Add(Row(7, "07 03 00 30 00 02", "", -1, eBusError::NoReply));
  EXPECT_EQ(s.Lines(), (std::vector<std::string>{
                           "address 1: 4 transactions, 2 failed (no reply 1, exception 1, late "
                           "reply 1), reply min/mean/max 4.0/8.2/12.5 ms",
                           "address 7: 1 transaction, 1 failed (no reply 1), reply min/mean/max "
                           "-/-/- ms"}));
  s.Clear();
  EXPECT_TRUE(s.Lines().empty());
}

TEST(Sniffer, ListensOnTheLineByArrivalTime) {
  vektest::HeardLine line;
  line.queued = {0x01, 0x03, 0x02};  // heard before listening started
  const int64_t t0 = line.now;
  const Bytes q = WithCrc(FromHex("01 03 00 30 00 02")), r = WithCrc(FromHex("01 03 04 00 11 00 22"));
  // The request in two pieces 1 ms apart; the reply 3 ms after it (19200 Bd 8n1: gap 1.82 ms).
  line.At(t0 + 10 * kMs, Bytes(q.begin(), q.begin() + 4));
  line.At(t0 + 11 * kMs, Bytes(q.begin() + 4, q.end()));
  line.At(t0 + 14 * kMs, r);
  // A request nobody answers.
  line.At(t0 + 50 * kMs, WithCrc(FromHex("02 03 00 30 00 02")));
  TBusDecoder decoder;
  decoder.Given("753@1");
  TBusSniffer sniffer(19200, 10, 200, decoder);
  std::vector<std::string> rows;
  int started = 0;
  tListenHooks h;
  h.stop = [&] { return line.now > t0 + 400 * kMs; };
  h.started = [&] { ++started, rows.push_back("started"); };
  h.row = [&](const tBusRow& row) { rows.push_back(BusTextLine(row).substr(14)); };
  ListenBus(line, line, sniffer, h);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "started", "1  03  753@1 read status 48..49  3.0 ms",
                      "2  03  read 48..49  -  no reply"}));
  EXPECT_EQ(line.writes, 0);
  EXPECT_TRUE(line.queued.empty());
}

}  // namespace
}  // namespace vek
