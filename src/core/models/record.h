#pragma once
// Device records: packed little-endian byte images whose 16-bit words map one-to-one onto
// consecutive holding registers. A record type is a plain struct with named fields, its byte
// size kSize and a field list Fields(v, r) that calls v(name, offset, field) for every field in
// offset order. Images are built from and written to bytes or registers field by field, so the
// host's struct layout and padding never matter. Two 8-bit fields in one register: the even
// offset is the low byte. 32-bit fields travel low word first (plain little-endian bytes).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace vek {

// One field of a record: VEKF(Name, offset) inside a Fields(v, r) body.
#define VEKF(n, o) v(#n, (o), r.n)

namespace rec {

template <class T>
struct IsStdArray : std::false_type {};
template <class T, size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

template <class T>
concept Record = requires {
  T::kSize;
};

// Byte size of one field.
template <class T>
constexpr size_t SizeOf() {
  if constexpr (std::is_integral_v<T>) {
    return sizeof(T);
  } else if constexpr (IsStdArray<T>::value) {
    return std::tuple_size_v<T> * SizeOf<typename T::value_type>();
  } else {
    return T::kSize;
  }
}

// Checks that the listed fields are contiguous from offset 0 and fill kSize exactly.
struct LayoutChecker {
  size_t end = 0;
  bool ok = true;
  template <class T>
  constexpr void operator()(const char*, size_t off, const T&) {
    if (off != end) ok = false;
    end = off + SizeOf<T>();
  }
};

template <class R>
constexpr bool LayoutOk() {
  R r{};
  LayoutChecker c;
  R::Fields(c, r);
  return c.ok && c.end == R::kSize;
}

struct Writer {
  uint8_t* p;
  template <class T>
  void operator()(const char*, size_t off, const T& f) const {
    if constexpr (std::is_integral_v<T>) {
      using U = std::make_unsigned_t<T>;
      const U u = U(f);
      for (size_t i = 0; i < sizeof(T); ++i) p[off + i] = uint8_t(uint64_t(u) >> (8 * i));
    } else if constexpr (IsStdArray<T>::value) {
      constexpr size_t es = SizeOf<typename T::value_type>();
      for (size_t k = 0; k < f.size(); ++k) (*this)(nullptr, off + k * es, f[k]);
    } else {
      T::Fields(Writer{p + off}, f);
    }
  }
};

struct Reader {
  const uint8_t* p;
  template <class T>
  void operator()(const char*, size_t off, T& f) const {
    if constexpr (std::is_integral_v<T>) {
      uint64_t u = 0;
      for (size_t i = 0; i < sizeof(T); ++i) u |= uint64_t(p[off + i]) << (8 * i);
      f = T(u);
    } else if constexpr (IsStdArray<T>::value) {
      constexpr size_t es = SizeOf<typename T::value_type>();
      for (size_t k = 0; k < f.size(); ++k) (*this)(nullptr, off + k * es, f[k]);
    } else {
      T::Fields(Reader{p + off}, f);
    }
  }
};

}  // namespace rec

// Byte image of a record (always kSize bytes).
template <class R>
std::vector<uint8_t> ToBytes(const R& r) {
  std::vector<uint8_t> b(R::kSize, 0);
  R::Fields(rec::Writer{b.data()}, r);
  return b;
}

// A record from a byte image; missing bytes read as 0, extra bytes are ignored.
template <class R>
R FromBytes(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> b(R::kSize, 0);
  for (size_t i = 0; i < b.size() && i < bytes.size(); ++i) b[i] = bytes[i];
  R r{};
  R::Fields(rec::Reader{b.data()}, r);
  return r;
}

// Registers of a record: word k = bytes 2k (low) and 2k + 1 (high).
template <class R>
std::vector<uint16_t> ToRegs(const R& r) {
  static_assert(R::kSize % 2 == 0, "a register record has an even size");
  const auto b = ToBytes(r);
  std::vector<uint16_t> w(R::kSize / 2);
  for (size_t k = 0; k < w.size(); ++k) w[k] = uint16_t(b[2 * k] | (b[2 * k + 1] << 8));
  return w;
}

// A record from registers read into a zero-filled image: words beyond the ones given (a
// shorter layout) read as 0; words beyond the record are ignored.
template <class R>
R FromRegs(const std::vector<uint16_t>& regs) {
  std::vector<uint8_t> b(R::kSize, 0);
  for (size_t k = 0; k < regs.size() && 2 * k + 1 < b.size(); ++k) {
    b[2 * k] = uint8_t(regs[k]);
    b[2 * k + 1] = uint8_t(regs[k] >> 8);
  }
  return FromBytes<R>(b);
}

template <class R>
constexpr size_t RegsOf() {
  return R::kSize / 2;
}

// Name, offset and size of every field of a record, nested records flattened as
// "Outer.Inner" (used by the layout tests and for display).
struct tFieldInfo {
  std::string name;
  size_t offset = 0, size = 0;
};

namespace rec {
struct Collector {
  std::vector<tFieldInfo>* out;
  std::string prefix;
  size_t base = 0;
  bool flatten = false;
  template <class T>
  void operator()(const char* name, size_t off, const T& f) const {
    if constexpr (Record<T> && !std::is_integral_v<T> && !IsStdArray<T>::value) {
      if (flatten) {
        T::Fields(Collector{out, prefix + name + ".", base + off, true}, f);
        return;
      }
    }
    out->push_back({prefix + name, base + off, SizeOf<T>()});
  }
};
}  // namespace rec

// Top-level fields only (nested records appear as one field).
template <class R>
std::vector<tFieldInfo> FieldsOf() {
  std::vector<tFieldInfo> out;
  R r{};
  R::Fields(rec::Collector{&out, "", 0, false}, r);
  return out;
}

// ---- revision sets ---------------------------------------------------------------------------
// A set of firmware revision numbers 0..255.
struct tRevSet {
  std::array<uint64_t, 4> bits{};
  constexpr tRevSet() = default;
  constexpr tRevSet(std::initializer_list<int> revs) {
    for (int r : revs) Add(r);
  }
  constexpr tRevSet& Add(int r) {
    if (r >= 0 && r < 256) bits[size_t(r) / 64] |= uint64_t(1) << (r % 64);
    return *this;
  }
  constexpr tRevSet& AddRange(int a, int b) {
    for (int r = a; r <= b; ++r) Add(r);
    return *this;
  }
  constexpr bool Has(int r) const {
    return r >= 0 && r < 256 && ((bits[size_t(r) / 64] >> (r % 64)) & 1) != 0;
  }
  constexpr bool Empty() const { return (bits[0] | bits[1] | bits[2] | bits[3]) == 0; }
  friend constexpr bool operator==(const tRevSet&, const tRevSet&) = default;
};

// Revisions a..b plus the listed extras.
constexpr tRevSet Revs(int a, int b, std::initializer_list<int> extra = {}) {
  tRevSet s;
  s.AddRange(a, b);
  for (int r : extra) s.Add(r);
  return s;
}

}  // namespace vek
