#pragma once
// A bounds-checked little-endian cursor over borrowed bytes. Every read fails instead of running past the end.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace krev_replays::detail {

static_assert(std::endian::native == std::endian::little, "the readers assume a little-endian host");

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : data_(bytes.data()), left_(bytes.size()) {}

  std::size_t remaining() const { return left_; }
  bool empty() const { return left_ == 0; }
  const std::uint8_t* position() const { return data_; }

  template <class T>
  std::optional<T> read() {
    static_assert(std::is_trivially_copyable_v<T>);
    if (left_ < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, data_, sizeof(T));
    data_ += sizeof(T);
    left_ -= sizeof(T);
    return value;
  }

  // Copies straight into `out`; cheaper than read() for wide values, which would go through an optional.
  template <class T>
  bool read_into(T& out) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (left_ < sizeof(T)) return false;
    std::memcpy(&out, data_, sizeof(T));
    data_ += sizeof(T);
    left_ -= sizeof(T);
    return true;
  }

  std::optional<std::span<const std::uint8_t>> take(std::size_t count) {
    if (left_ < count) return std::nullopt;
    std::span<const std::uint8_t> out(data_, count);
    data_ += count;
    left_ -= count;
    return out;
  }

  std::optional<std::string_view> take_text(std::size_t count) {
    auto bytes = take(count);
    if (!bytes) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  }

 private:
  const std::uint8_t* data_;
  std::size_t left_;
};

}  // namespace krev_replays::detail
