#include "krev_replay_insights/cap_layout/archive.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"

namespace krev_replay_insights::cap_layout {
namespace {

static_assert(std::endian::native == std::endian::little, "records are copied as little-endian values");

constexpr std::uint64_t kPointSize = 40;
constexpr std::uint64_t kPointAlign = 8;
constexpr std::uint64_t kLayoutSize = 36;
constexpr std::uint64_t kLayoutAlign = 4;
constexpr std::uint64_t kSlotSize = 8 + kLayoutSize;  // key, then the layout
constexpr std::uint64_t kHeaderSize = 12;
constexpr std::uint64_t kGroupWidth = 16;
constexpr std::size_t kInlineText = 8;
constexpr std::uint64_t kMaxTextLength = std::uint64_t{1} << 30;
constexpr std::uint8_t kEmptyControl = 0xFF;

std::unexpected<ArchiveError> fail(std::string message) { return std::unexpected(ArchiveError{std::move(message)}); }

// --- writing

class Out {
 public:
  std::size_t pos() const { return bytes.size(); }
  void align(std::size_t to) { bytes.resize((bytes.size() + to - 1) / to * to, 0); }
  void grow(std::size_t n) { bytes.resize(bytes.size() + n, 0); }
  void append(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
  }
  template <class T>
  void put(std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
  }

  std::vector<std::uint8_t> bytes;
};

std::expected<std::int32_t, ArchiveError> relative(std::size_t from, std::size_t to) {
  const auto diff = static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
  if (diff < std::numeric_limits<std::int32_t>::min() || diff > std::numeric_limits<std::int32_t>::max()) {
    return fail("archive too large for 32-bit offsets");
  }
  return static_cast<std::int32_t>(diff);
}

// Where a layout's out-of-line parts were written.
struct Parts {
  std::size_t map_name = 0;
  std::size_t scenario = 0;
  std::size_t points = 0;
};

std::expected<void, ArchiveError> check_text(const std::string& text) {
  if (text.size() >= kMaxTextLength) return fail(fmt::format("text of {} bytes is too long to store", text.size()));
  if (!krev_core::is_valid_utf8(text)) return fail("text is not valid UTF-8");
  return {};
}

std::expected<Parts, ArchiveError> write_parts(Out& out, const CapLayout& layout) {
  KREV_TRY(check_text(layout.map_name));
  KREV_TRY(check_text(layout.scenario));
  if (layout.points.size() > std::numeric_limits<std::uint32_t>::max()) return fail("too many points to store");
  Parts parts;
  if (layout.map_name.size() > kInlineText) {
    parts.map_name = out.pos();
    out.append(layout.map_name.data(), layout.map_name.size());
  }
  if (layout.scenario.size() > kInlineText) {
    parts.scenario = out.pos();
    out.append(layout.scenario.data(), layout.scenario.size());
  }
  out.align(kPointAlign);
  parts.points = out.pos();
  for (const auto& p : layout.points) {
    const std::size_t at = out.pos();
    out.grow(kPointSize);
    out.put(at, p.index);
    out.put(at + 4, std::bit_cast<std::uint32_t>(p.x));
    out.put(at + 8, std::bit_cast<std::uint32_t>(p.z));
    out.put(at + 12, std::bit_cast<std::uint32_t>(p.radius));
    out.put(at + 16, p.control_point_type);
    out.put(at + 24, p.team_id);
    out.put(at + 32, static_cast<std::uint8_t>(p.enabled ? 1 : 0));
  }
  return parts;
}

std::expected<void, ArchiveError> write_text(Out& out, std::size_t at, const std::string& text, std::size_t bytes_at) {
  if (text.size() <= kInlineText) {
    std::memset(out.bytes.data() + at, 0xFF, kInlineText);
    std::memcpy(out.bytes.data() + at, text.data(), text.size());
    return {};
  }
  const auto n = static_cast<std::uint32_t>(text.size());
  out.put(at, (n & 0x3FU) | 0x80U | ((n >> 6) << 8));
  out.put(at + 4, KREV_TRY(relative(at, bytes_at)));
  return {};
}

// The 36-byte record at `at`, which the caller has made room for.
std::expected<void, ArchiveError> write_record(Out& out, std::size_t at, const CapLayout& layout, const Parts& parts) {
  out.put(at, layout.map_id);
  out.put(at + 4, layout.scenario_config_id);
  KREV_TRY(write_text(out, at + 8, layout.map_name, parts.map_name));
  KREV_TRY(write_text(out, at + 16, layout.scenario, parts.scenario));
  out.put(at + 24, layout.game_mode);
  out.put(at + 28, KREV_TRY(relative(at + 28, parts.points)));
  out.put(at + 32, static_cast<std::uint32_t>(layout.points.size()));
  return {};
}

// Only places entries in the table: the loader visits occupied slots in order and never hashes.
std::uint64_t key_hash(const CapLayoutKey& key) {
  std::uint64_t h = (std::uint64_t{key.map_id} << 32) | key.scenario_config_id;
  h += 0x9E3779B97F4A7C15ULL;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
  return h ^ (h >> 31);
}

// --- reading: every position is a 64-bit number checked against the buffer before any byte is read

class In {
 public:
  explicit In(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const { return bytes_.size(); }
  template <class T>
  T get(std::uint64_t at) const {
    T value;
    std::memcpy(&value, bytes_.data() + at, sizeof value);
    return value;
  }
  std::uint8_t byte(std::uint64_t at) const { return bytes_[at]; }
  std::string text(std::uint64_t at, std::uint64_t length) const {
    return {reinterpret_cast<const char*>(bytes_.data() + at), static_cast<std::size_t>(length)};
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

std::expected<std::uint64_t, ArchiveError> target(std::uint64_t field_at, std::int32_t offset, const char* what) {
  const auto to = static_cast<std::int64_t>(field_at) + offset;
  if (to < 0) return fail(fmt::format("{} lies before the archive", what));
  return static_cast<std::uint64_t>(to);
}

// [start, start + length) must lie before `limit` (itself inside the buffer) and be aligned.
std::expected<void, ArchiveError> check_range(std::uint64_t start, std::uint64_t length, std::uint64_t limit,
                                              std::uint64_t align, const char* what) {
  if (start % align != 0) return fail(fmt::format("{} at {} is not aligned to {}", what, start, align));
  if (start > limit || length > limit - start) {
    return fail(fmt::format("{} at {} ({} bytes) does not lie before {}", what, start, length, limit));
  }
  return {};
}

// The text record at `at`; its bytes, when out of line, must end at or before `limit`.
std::expected<std::string, ArchiveError> read_text(const In& in, std::uint64_t at, std::uint64_t limit) {
  std::string text;
  if ((in.byte(at) & 0xC0U) == 0x80U) {
    const auto head = in.get<std::uint32_t>(at);
    const std::uint64_t length = (head & 0x3FU) | (std::uint64_t{head >> 8} << 6);
    // The offset sits in bytes 4-7 but counts from the text record's first byte.
    const auto start = KREV_TRY(target(at, in.get<std::int32_t>(at + 4), "text"));
    KREV_TRY(check_range(start, length, limit, 1, "text"));
    text = in.text(start, length);
  } else {
    std::uint64_t length = 0;
    while (length < kInlineText && in.byte(at + length) != 0xFF) ++length;
    text = in.text(at, length);
  }
  if (!krev_core::is_valid_utf8(text)) return fail(fmt::format("text at {} is not valid UTF-8", at));
  return text;
}

std::expected<CapLayoutPoint, ArchiveError> read_point(const In& in, std::uint64_t at) {
  CapLayoutPoint p;
  p.index = in.get<std::uint32_t>(at);
  p.x = std::bit_cast<float>(in.get<std::uint32_t>(at + 4));
  p.z = std::bit_cast<float>(in.get<std::uint32_t>(at + 8));
  p.radius = std::bit_cast<float>(in.get<std::uint32_t>(at + 12));
  p.control_point_type = in.get<std::uint8_t>(at + 16);
  p.team_id = in.get<std::int64_t>(at + 24);
  const auto enabled = in.get<std::uint8_t>(at + 32);
  if (enabled > 1) return fail(fmt::format("point at {} has enabled flag {}", at, enabled));
  p.enabled = enabled == 1;
  return p;
}

// The layout record at `at`; everything it refers to lies before it.
std::expected<CapLayout, ArchiveError> read_layout(const In& in, std::uint64_t at) {
  KREV_TRY(check_range(at, kLayoutSize, in.size(), kLayoutAlign, "layout record"));
  CapLayout layout;
  layout.map_id = in.get<std::uint32_t>(at);
  layout.scenario_config_id = in.get<std::uint32_t>(at + 4);
  layout.map_name = KREV_TRY(read_text(in, at + 8, at));
  layout.scenario = KREV_TRY(read_text(in, at + 16, at));
  layout.game_mode = in.get<std::uint32_t>(at + 24);
  const auto count = in.get<std::uint32_t>(at + 32);
  if (count > 0) {
    const auto start = KREV_TRY(target(at + 28, in.get<std::int32_t>(at + 28), "point list"));
    KREV_TRY(check_range(start, count * kPointSize, at, kPointAlign, "point list"));
    layout.points.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) layout.points.push_back(KREV_TRY(read_point(in, start + i * kPointSize)));
  }
  return layout;
}

std::uint64_t control_byte_count(std::uint64_t capacity) {
  return (capacity + kGroupWidth - 1) / kGroupWidth * kGroupWidth + kGroupWidth - 1;
}

// At least the bytes of a layout's out-of-line parts with their padding, so that the buffer grows once.
std::size_t parts_size(const CapLayout& layout) {
  std::size_t n = kPointAlign + kPointSize * layout.points.size();
  if (layout.map_name.size() > kInlineText) n += layout.map_name.size();
  if (layout.scenario.size() > kInlineText) n += layout.scenario.size();
  return n;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ArchiveError> serialize_layout(const CapLayout& layout) {
  Out out;
  out.bytes.reserve(parts_size(layout) + kLayoutSize);
  const auto parts = KREV_TRY(write_parts(out, layout));
  out.align(kLayoutAlign);
  const std::size_t at = out.pos();
  out.grow(kLayoutSize);
  KREV_TRY(write_record(out, at, layout, parts));
  return std::move(out.bytes);
}

std::expected<CapLayout, ArchiveError> deserialize_layout(std::span<const std::uint8_t> blob) {
  if (blob.size() < kLayoutSize) return fail(fmt::format("{} bytes are too few for a layout record", blob.size()));
  const In in(blob);
  return read_layout(in, blob.size() - kLayoutSize);
}

std::expected<std::vector<std::uint8_t>, ArchiveError> serialize_set(const CapLayoutDb& db) {
  Out out;
  const std::size_t n = db.len();
  std::size_t capacity = 0;
  std::size_t control = 0;
  if (n > 0) {
    capacity = std::max(n + 1, 8 * n / 7);
    if (capacity > std::numeric_limits<std::uint32_t>::max() / kSlotSize) return fail("too many layouts to store");
    std::size_t size = (kSlotSize + 1) * capacity + kGroupWidth * 2 + kHeaderSize + 8;
    for (const auto& entry : db.entries()) size += parts_size(entry.second);
    out.bytes.reserve(size);
    std::vector<const CapLayoutDb::Entries::value_type*> slots(capacity, nullptr);
    std::vector<std::uint8_t> tags(capacity, kEmptyControl);
    for (const auto& entry : db.entries()) {
      const auto h = key_hash(entry.first);
      auto i = static_cast<std::size_t>(h % capacity);
      while (slots[i] != nullptr) i = (i + 1) % capacity;
      slots[i] = &entry;
      tags[i] = static_cast<std::uint8_t>(h >> 57);
    }
    std::vector<Parts> parts(capacity);
    for (std::size_t i = 0; i < capacity; ++i) {
      if (slots[i] != nullptr) parts[i] = KREV_TRY(write_parts(out, slots[i]->second));
    }
    out.align(kLayoutAlign);
    out.grow(capacity * kSlotSize);
    control = out.pos();
    const auto controls = control_byte_count(capacity);
    for (std::uint64_t i = 0; i < controls; ++i) out.bytes.push_back(tags[i % capacity]);
    // Slot i ends 44 * i bytes before the control bytes: the slots run backwards.
    for (std::size_t i = 0; i < capacity; ++i) {
      if (slots[i] == nullptr) continue;
      const std::size_t at = control - kSlotSize * (i + 1);
      out.put(at, slots[i]->first.map_id);
      out.put(at + 4, slots[i]->first.scenario_config_id);
      KREV_TRY(write_record(out, at + 8, slots[i]->second, parts[i]));
    }
    out.align(4);
  }
  const std::size_t header = out.pos();
  out.grow(kHeaderSize);
  // An empty table has no control bytes; its offset is 1 by convention.
  out.put(header, n == 0 ? std::int32_t{1} : KREV_TRY(relative(header, control)));
  out.put(header + 4, static_cast<std::uint32_t>(n));
  out.put(header + 8, static_cast<std::uint32_t>(capacity));
  const std::size_t root = out.pos();
  out.grow(4);
  out.put(root, KREV_TRY(relative(root, header)));
  return std::move(out.bytes);
}

std::expected<CapLayoutDb, ArchiveError> deserialize_set(std::span<const std::uint8_t> archive) {
  const In in(archive);
  if (in.size() < 4) return fail(fmt::format("{} bytes are too few for the root", in.size()));
  const std::uint64_t root = in.size() - 4;
  if (root % 4 != 0) return fail(fmt::format("root at {} is not aligned to 4", root));
  const auto header = KREV_TRY(target(root, in.get<std::int32_t>(root), "table header"));
  KREV_TRY(check_range(header, kHeaderSize, root, 4, "table header"));
  const auto control_offset = in.get<std::int32_t>(header);
  const std::uint64_t count = in.get<std::uint32_t>(header + 4);
  const std::uint64_t capacity = in.get<std::uint32_t>(header + 8);
  if (!(count == 0 && capacity == 0) && count >= capacity) {
    return fail(fmt::format("{} entries do not fit a table of capacity {}", count, capacity));
  }

  CapLayoutDb db;
  if (capacity == 0) return db;
  const auto control = KREV_TRY(target(header, control_offset, "control bytes"));
  const auto controls = control_byte_count(capacity);
  const std::uint64_t slots_size = kSlotSize * capacity;
  if (control < slots_size) return fail("the slots lie before the archive");
  KREV_TRY(check_range(control - slots_size, slots_size + controls, header, 4, "hash table"));

  // Checked and decoded in one pass; nothing reaches the set unless the whole table is sound.
  std::vector<std::pair<CapLayoutKey, CapLayout>> entries;
  for (std::uint64_t i = 0; i < capacity; ++i) {
    if ((in.byte(control + i) & 0x80U) != 0) continue;
    if (entries.size() == count) return fail(fmt::format("more occupied slots than the {} entries stated", count));
    const std::uint64_t slot = control - kSlotSize * (i + 1);
    const CapLayoutKey key{in.get<std::uint32_t>(slot), in.get<std::uint32_t>(slot + 4)};
    entries.emplace_back(key, KREV_TRY(read_layout(in, slot + 8)));
  }
  if (entries.size() != count) {
    return fail(fmt::format("{} occupied slots where {} entries are stated", entries.size(), count));
  }
  const std::uint64_t mirrored_end = std::min(controls - capacity, 2 * capacity);
  for (std::uint64_t i = capacity; i < mirrored_end; ++i) {
    if (in.byte(control + i) != in.byte(control + i % capacity)) {
      return fail(fmt::format("control byte {} does not repeat control byte {}", i, i % capacity));
    }
  }
  for (auto& [key, layout] : entries) db.put(key, std::move(layout));
  return db;
}

}  // namespace krev_replay_insights::cap_layout
