#pragma once
// The stored sequence record (registers from 128) of every panel, read into the engine's
// SeqConfig. The record's length tells its layout.
#include <cstdint>
#include <vector>

#include "vekemu/live/sequence.h"

namespace vekemu {

// words: the record as read from 128 (119, 117, 105, 80, 74, 71, 33 or 32 words); any other
// length gives an empty configuration.
SeqConfig DecodeSequence(const std::vector<uint16_t>& words);

}  // namespace vekemu
