#pragma once
// A heard transaction in this device family's words. Where the model of an address is known
// (given as "753@1", or learnt from the identification reads the listener overhears: the boot
// identity in register 2 or 0, the application revision in register 1), the registers, coils
// and file records are named from the model's register map and records:
//   753@1 read status 48..84: inputs 3, 9 in alarm; horn on
//   753@1 write 15 = $5AA5 unlock
//   753@1 read sequence record 188..217 piece 3 of 4
//   rtu@1 read file F1 piece 2 of 4
// Other addresses are decoded as plain Modbus: "read 48..84: 0x0000 0x0001 ...".
#include <cstdint>
#include <map>
#include <string>

#include "comms/buspair.h"
#include "models/regmap.h"

namespace vek {

// The model names of "--model 753@1" and of the decoded texts: 271 ... 753, 493, 494, rtu
// (the models' own names, Vek753, Karv55, Loma60, Dorn9000, are taken too). Raises EVekError
// for an unknown name.
eModel BusModelOf(const std::string& name);
const char* BusModelName(eModel m);

class TBusDecoder {
 public:
  // "MODEL@ADDRESS", such as "753@1" or "rtu@$10": the model at that address. Raises EVekError
  // with a clear text for a malformed one.
  void Given(const std::string& modelAt);
  void Given(uint8_t node, eModel m);
  // The transaction in words (without the address and function columns); learns from it.
  std::string Decode(const tBusTx& t);

  struct tNode {
    eModel model;
    int appSof = -1;  // -1: not heard
    bool learnt = false;
  };
  // What is known of an address; nullptr when nothing.
  const tNode* NodeOf(uint8_t node) const;
  // "753@1" for a known address, empty otherwise.
  std::string Label(uint8_t node) const;

 private:
  void Learn(uint8_t node, uint16_t reg, const std::vector<uint16_t>& words);
  std::map<uint8_t, tNode> nodes_;
  // File sizes of the RTU's slots, by address and file number, from the descriptors heard.
  std::map<std::pair<uint8_t, uint8_t>, uint32_t> fileSizes_;
};

}  // namespace vek
