// Device-side framing and fault injection.
#include "vekemu/wire/frames.h"

#include <algorithm>
#include <cstdlib>

#include "common/errors.h"

namespace vekemu {

// Each byte is xored into the low byte and shifted out bit by bit, with 0xA001 xored in whenever a
// 1 falls out. The request 01 03 00 00 00 01 gives 0x0A84, sent as 84 0A.
uint16_t Crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

Bytes RtuFrame(uint8_t addr, const Bytes& pdu) {
  // The CRC covers the address and the PDU, so the frame ends pdu.size() + 3 bytes long.
  Bytes f(pdu.size() + 1);
  f[0] = addr;
  std::copy(pdu.begin(), pdu.end(), f.begin() + 1);
  const uint16_t crc = Crc16(f.data(), f.size());
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  return f;
}

std::string HexText(const Bytes& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) s += ' ';
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

// Every wins over Rate. n counts from 1, so Every 3 fires on requests 3, 6 and 9. A draw from rng
// is made only when Every is 0 and Rate is above 0.
bool When::Fires(uint64_t n, std::mt19937& rng) const {
  if (Every > 0) return n % static_cast<uint64_t>(Every) == 0;
  if (Rate <= 0) return false;
  return std::uniform_real_distribution<double>(0, 1)(rng) < Rate;
}

When ParseWhen(const std::string& text) {
  When w;
  char* end = nullptr;
  // "25%" gives Rate 0.25 and "3" gives Every 3. An empty number, trailing text, a count of 0 or a
  // rate above 100% is refused.
  if (!text.empty() && text.back() == '%') {
    const std::string num = text.substr(0, text.size() - 1);
    const double p = std::strtod(num.c_str(), &end);
    if (num.empty() || *end || p < 0 || p > 100)
      throw vek::EVekError("'" + text + "' is not a rate (0% to 100%)");
    w.Rate = p / 100;
    return w;
  }
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || n < 1 || n > 1'000'000)
    throw vek::EVekError("'" + text + "' is neither a request count N (every Nth) nor a rate P%");
  w.Every = static_cast<int>(n);
  return w;
}

int64_t LineFormat::FrameGapUs() const {
  // This is 3.5 character times, rounded up. At 9600 Bd 8N1 a character takes 1042 µs, so the gap
  // is (7294 + 1) / 2 = 3647 µs.
  if (Baud > 19200) return 1750;
  return (CharUs() * 7 + 1) / 2;
}

Responder::Responder(Device& dev, Link link, LineFormat line, FaultPlan plan, bool broadcast)
    : dev_(dev), link_(link), line_(line), plan_(plan), rng_(plan.Seed), broadcast_(broadcast) {}

std::vector<Chunk> Responder::Serve(const Bytes& frame, int64_t nowMs, std::string* log) {
  std::string note;
  heard_ = false;
  auto finish = [&](const std::string& what) {
    if (log) *log = "rx " + HexText(frame) + " | " + what;
  };
  uint8_t addr = 0;
  Bytes pdu;
  uint16_t trn = 0;
  if (link_ == Link::Rtu) {
    // Address, function and two CRC bytes are the least a frame can hold; the CRC is stored low
    // byte first.
    if (frame.size() < 4) {
      finish("ignored: too short");
      return {};
    }
    const uint16_t crc =
        static_cast<uint16_t>(frame[frame.size() - 2] | frame[frame.size() - 1] << 8);
    if (Crc16(frame.data(), frame.size() - 2) != crc) {
      finish("ignored: CRC error");
      return {};
    }
    addr = frame[0];
    pdu.assign(frame.begin() + 1, frame.end() - 2);
  } else {
    // On TCP, bytes 0-1 hold the transaction number, which is echoed in the reply, and byte 6
    // holds the unit address; the PDU follows.
    trn = static_cast<uint16_t>(frame[0] << 8 | frame[1]);
    addr = frame[6];
    pdu.assign(frame.begin() + 7, frame.end());
  }
  if (addr == 0 && broadcast_) {
    if (dev_.Silent(nowMs)) {
      finish("ignored: restarting");
      return {};
    }
    heard_ = true;
    dev_.Handle(pdu, nowMs);
    for (const auto& s : dev_.TakeNotes()) note += " (" + s + ")";
    finish("broadcast taken, no reply" + note);
    return {};
  }
  if (!dev_.Accepts(addr, nowMs)) {
    finish("ignored: address " + std::to_string(addr));
    return {};
  }
  heard_ = true;
  // An addressed frame counts as heard even while the device is restarting and stays silent; a
  // broadcast in that state does not.
  if (dev_.Silent(nowMs)) {
    finish("ignored: restarting");
    return {};
  }
  // Only requests that reach this point are counted, so an Every fault counts served requests, not
  // ignored frames.
  const uint64_t n = ++count_;
  auto fires = [&](const Fault& f) { return f.On && f.At.Fires(n, rng_); };

  std::optional<Bytes> reply;
  // The exception fault answers with the function code's top bit set and the plan's code, and the
  // device is not asked at all.
  if (fires(plan_.Exc) && !pdu.empty()) {
    reply = Bytes{static_cast<uint8_t>(pdu[0] | 0x80), static_cast<uint8_t>(plan_.Exc.Value)};
    note += " [exception fault]";
  } else {
    reply = dev_.Handle(pdu, nowMs);
  }
  for (const auto& s : dev_.TakeNotes()) note += " (" + s + ")";
  if (!reply) {
    finish("no reply" + note);
    return {};
  }
  uint8_t from = addr;
  if (fires(plan_.WrongAddr)) from = static_cast<uint8_t>(addr + 1), note += " [wrong address]";
  Bytes out;
  if (link_ == Link::Rtu) {
    out = RtuFrame(from, *reply);
    if (fires(plan_.BadCrc))
      out[out.size() - 2] ^= 0xFF, out[out.size() - 1] ^= 0xFF, note += " [bad CRC]";
  } else {
    if (fires(plan_.BadCrc)) trn = static_cast<uint16_t>(trn + 1), note += " [bad transaction]";
    // The MBAP length counts the unit byte plus the PDU. Bytes 2-3, the protocol number, stay 0
    // from resize.
    const size_t len = reply->size() + 1;
    out.resize(7 + reply->size());
    out[0] = static_cast<uint8_t>(trn >> 8), out[1] = static_cast<uint8_t>(trn);
    out[4] = static_cast<uint8_t>(len >> 8), out[5] = static_cast<uint8_t>(len), out[6] = from;
    std::copy(reply->begin(), reply->end(), out.begin() + 7);
  }
  if (fires(plan_.Drop)) {
    finish("tx dropped " + HexText(out) + note);
    return {};
  }
  int64_t at = 0;
  // When both fire, Delay and Late add up, in µs.
  if (fires(plan_.Delay)) at += plan_.Delay.Value * 1000LL, note += " [delay]";
  if (fires(plan_.Late)) at += plan_.Late.Value * 1000LL, note += " [late]";
  std::vector<Chunk> chunks;
  const bool pace = fires(plan_.Pace);
  const bool split = fires(plan_.Split) && out.size() > 1;
  // Without pace or split, the whole reply is one chunk at time at. Split makes two chunks, the
  // second half (4 of 8 bytes) Value ms later. Pace makes one chunk per byte, CharUs apart,
  // starting after the request's own length: at 9600 8N1, an 8-byte request puts the first byte at
  // 8 × 1042 = 8336 µs.
  const size_t half = split ? out.size() / 2 : out.size();
  // A paced reply also waits for the request to have crossed the line, as a real device must.
  int64_t t = at + (pace ? static_cast<int64_t>(frame.size()) * line_.CharUs() : 0);
  for (size_t i = 0; i < out.size(); ++i) {
    if (split && i == half) t += plan_.Split.Value * 1000LL;
    if (pace || chunks.empty() || (split && i == half)) {
      chunks.push_back({t, {}});
    }
    chunks.back().Data.push_back(out[i]);
    if (pace) t += line_.CharUs();
  }
  if (split) note += " [split]";
  if (pace) note += " [paced]";
  finish("tx " + HexText(out) + note);
  return chunks;
}

}  // namespace vekemu
