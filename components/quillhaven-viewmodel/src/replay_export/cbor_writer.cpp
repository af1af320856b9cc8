/*
 * Writes an export as CBOR through a buffer. The functions encode_document and encode_vehicle walk
 * the data and call CborEncoder, which turns each call into bytes at once and keeps no nesting
 * state. Records, maps and lists have definite lengths, so the counts given up front must match
 * what follows. A floating-point value takes the shortest of three widths that gives back the same
 * bits.
 */
#include <bit>
#include <cmath>
#include <cstring>

#include "buffered_out.hpp"
#include "encode.hpp"

namespace quillhaven_viewmodel::replay_export {
namespace {

// IEEE half precision from a double, rounding to nearest with ties to even; the caller checks that it
// converts back exactly, so only values that fit need to come out right.
std::optional<std::uint16_t> exact_half(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000);
  if (std::isnan(value)) {
    // The quiet NaN without payload is the only NaN that half precision keeps exactly.
    const std::uint64_t payload = bits & 0x000FFFFFFFFFFFFFull;
    if (payload == 0x0008000000000000ull) return static_cast<std::uint16_t>(sign | 0x7E00);
    return std::nullopt;
  }
  if (std::isinf(value)) return static_cast<std::uint16_t>(sign | 0x7C00);
  // Zero leaves early because frexp gives no fraction in [0.5, 1) for it; returning the sign keeps
  // -0.0 apart from 0.0.
  if (value == 0) return sign;
  const double magnitude = std::fabs(value);
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);  // magnitude = fraction * 2^exponent, fraction in [0.5, 1)
  // Normal halves: exponent - 1 in [-14, 15]; subnormals below with a fixed scale of 2^-24.
  double scaled = 0;
  std::uint16_t biased = 0;
  // For 1.5, frexp gives 0.75 and exponent 1: scaled is 1536, biased is 15, and the result is
  // 0x3E00.
  if (exponent - 1 >= -14) {
    if (exponent - 1 > 15) return std::nullopt;
    scaled = fraction * 2048.0;  // 11 significant bits
    biased = static_cast<std::uint16_t>(exponent - 1 + 15);
  } else {
    scaled = std::ldexp(magnitude, 24);
    biased = 0;
  }
  if (scaled != std::floor(scaled)) return std::nullopt;  // would need rounding: not exact
  const auto mantissa = static_cast<std::uint32_t>(scaled);
  if (biased == 0) return static_cast<std::uint16_t>(sign | mantissa);
  // A normal half implies the top one of its 11 significant bits, so the mask drops it.
  return static_cast<std::uint16_t>(sign | (biased << 10) | (mantissa & 0x3FF));
}

class CborEncoder final : public detail::Encoder {
 public:
  explicit CborEncoder(detail::BufferedOut& out) : out_(out) {}

  void begin_record(std::size_t fields) override { head(5, fields); }
  void end_record() override {}
  void key(std::string_view name) override { text(name); }
  void begin_id_map(std::size_t entries) override { head(5, entries); }
  void id_key(std::int64_t id) override { signed_integer(id); }
  void end_id_map() override {}
  void begin_list(std::size_t elements) override { head(4, elements); }
  void end_list() override {}
  void signed_integer(std::int64_t value) override {
    if (value >= 0) {
      head(0, static_cast<std::uint64_t>(value));
    } else {
      // CBOR stores a negative n as -1 - n: -1 gives 0 and -500 gives 499. The subtraction cannot
      // overflow, even for the smallest std::int64_t.
      head(1, static_cast<std::uint64_t>(-1 - value));
    }
  }
  void unsigned_integer(std::uint64_t value) override { head(0, value); }
  void float32(float value) override { float64(static_cast<double>(value)); }
  void float64(double value) override {
    if (const auto half = exact_half(value)) {
      byte(0xF9);
      big_endian(*half, 2);
      return;
    }
    const auto single = static_cast<float>(value);
    // Bits are compared rather than values, so that a NaN can match itself and its payload counts.
    if (std::bit_cast<std::uint64_t>(static_cast<double>(single)) == std::bit_cast<std::uint64_t>(value)) {
      byte(0xFA);
      big_endian(std::bit_cast<std::uint32_t>(single), 4);
      return;
    }
    byte(0xFB);
    big_endian(std::bit_cast<std::uint64_t>(value), 8);
  }
  void boolean(bool value) override { byte(value ? 0xF5 : 0xF4); }
  void text(std::string_view value) override {
    head(3, value.size());
    out_.append(value);
  }
  void null() override { byte(0xF6); }

 private:
  void byte(std::uint8_t b) { out_.append(static_cast<char>(b)); }
  void big_endian(std::uint64_t value, int bytes) {
    char buffer[8];
    for (int i = 0; i < bytes; ++i) buffer[i] = static_cast<char>(value >> (8 * (bytes - 1 - i)));
    out_.append(std::string_view(buffer, static_cast<std::size_t>(bytes)));
  }
  // The major type fills the top 3 bits. Numbers up to 23 sit in the low 5; larger ones follow in
  // 1, 2, 4 or 8 bytes, most significant first. A list of 3 starts with 83, and the integer 500 is
  // 19 01 F4.
  void head(std::uint8_t major, std::uint64_t n) {
    const auto top = static_cast<std::uint8_t>(major << 5);
    if (n <= 23) {
      byte(static_cast<std::uint8_t>(top | n));
    } else if (n <= 0xFF) {
      byte(top | 24);
      big_endian(n, 1);
    } else if (n <= 0xFFFF) {
      byte(top | 25);
      big_endian(n, 2);
    } else if (n <= 0xFFFFFFFFu) {
      byte(top | 26);
      big_endian(n, 4);
    } else {
      byte(top | 27);
      big_endian(n, 8);
    }
  }

  detail::BufferedOut& out_;
};

}  // namespace

WriteResult serialize_cbor(const ReplayExport& record, ExportSink& out) {
  detail::BufferedOut buffered(out);
  CborEncoder encoder(buffered);
  detail::encode_document(encoder, record);
  // BufferedOut does not flush on destruction, so the tail reaches the sink only through this
  // call, which also returns any earlier write error.
  return buffered.flush();
}

// Vehicles follow each other with no list around them, so an empty span writes no bytes.
WriteResult serialize_vehicles_cbor(std::span<const ExportVehicle> vehicles, ExportSink& out) {
  detail::BufferedOut buffered(out);
  CborEncoder encoder(buffered);
  for (const auto& vehicle : vehicles) detail::encode_vehicle(encoder, vehicle);
  return buffered.flush();
}

}  // namespace quillhaven_viewmodel::replay_export
