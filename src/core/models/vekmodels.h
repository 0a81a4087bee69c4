#pragma once
// Every model's definitions in one include.
//
// Records: plain structs with named fields, kSize (bytes) and Fields(v, r); move them with
//   ToRegs(rec) / FromRegs<R>(words)   - registers, word k = bytes 2k (low), 2k + 1 (high)
//   ToBytes(rec) / FromBytes<R>(bytes) - the packed little-endian image
//   RegsOf<R>(), FieldsOf<R>()         - register count, field names/offsets/sizes
// A shorter read leaves the remaining fields 0; every conversion starts from a zeroed image.
// Status records group their per-16-input words: Gir[0] = GirOnn.., Gir[1] = Gi2.., Gir[2] =
// Gi3.. (Gir[g].Onn, .Akt, .Hld, .Sil, .Alm, .Mom, .Ack, .Rnb, .Red, .Grn, .Blu); sequence
// records hold their group blocks in Grp[g] (Al2Red = Grp[1].AlmRed, ...).
// Register map: FindBlock(model, kind, AppSof) -> tRegBlock (reg, words, record, operations,
// pieces) and PiecesOf(block, write) for the transfers.
#include "models/dir3type.h"
#include "models/regmap.h"
#include "models/vek271type.h"
#include "models/vek272type.h"
#include "models/vek381type.h"
#include "models/vek382type.h"
#include "models/vek383type.h"
#include "models/vek384type.h"
#include "models/vek493type.h"
#include "models/vek494type.h"
#include "models/vek751type.h"
#include "models/vek752type.h"
#include "models/vek753type.h"
#include "models/vekevn.h"
