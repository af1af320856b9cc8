/*
 * Writes a single cap layout, or a whole set keyed by map and scenario, as a flat byte archive and
 * reads it back. Data is written before whatever points to it, so the fixed-size root comes last
 * and readers start from the end. Links are relative 32-bit offsets, which bounds the archive
 * size. A set is stored as an open-addressing hash table. Both readers run a Checker over the
 * bytes before converting them.
 */
#include "krev_replay_insights/cap_layout/archive.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "krev_core/archive.hpp"

namespace krev_core::archive {

namespace cl = krev_replay_insights::cap_layout;
KREV_ARCHIVE_FIELDS(cl::CapLayoutPoint, index, x, z, radius, control_point_type, team_id, enabled);
KREV_ARCHIVE_FIELDS(cl::CapLayout, map_id, scenario_config_id, map_name, scenario, game_mode, points);
KREV_ARCHIVE_FIELDS(cl::CapLayoutKey, map_id, scenario_config_id);

}  // namespace krev_core::archive

namespace krev_replay_insights::cap_layout {
namespace {

namespace archive = krev_core::archive;
using LayoutCodec = archive::Codec<CapLayout>;
using KeyCodec = archive::Codec<CapLayoutKey>;
// A slot of the set's table: the key, then the layout record.
using SlotCodec = archive::Codec<std::pair<CapLayoutKey, CapLayout>>;

// The position arithmetic below rests on these sizes: a slot is an 8-byte key plus a 36-byte
// layout. A field change that alters them stops the build here instead of misreading stored bytes.
static_assert(archive::Codec<CapLayoutPoint>::size == 40 && archive::Codec<CapLayoutPoint>::align == 8);
static_assert(LayoutCodec::size == 36 && LayoutCodec::align == 4);
static_assert(SlotCodec::size == 44 && SlotCodec::second_at == 8);

// Three 32-bit words: the offset to the control bytes, the entry count at 4 and the capacity at 8.
constexpr std::uint64_t kHeaderSize = 12;
constexpr std::uint64_t kGroupWidth = 16;
// The high bit marks a free slot; occupied slots carry a 7-bit tag, so it is clear in them.
constexpr std::uint8_t kEmptyControl = 0xFF;

std::unexpected<ArchiveError> fail(std::string message) { return std::unexpected(ArchiveError{std::move(message)}); }

std::expected<void, ArchiveError> fits_offsets(const archive::Writer& w) {
  if (w.buf.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return fail("archive too large for 32-bit offsets");
  }
  return {};
}

// Only places entries in the table: the loader visits occupied slots in order and never hashes.
std::uint64_t key_hash(const CapLayoutKey& key) {
  // The remainder of the result picks the slot and its top 7 bits become the tag, so the two
  // packed ids are mixed well first. A different hash would move entries but leave archives
  // readable.
  std::uint64_t h = (std::uint64_t{key.map_id} << 32) | key.scenario_config_id;
  h += 0x9E3779B97F4A7C15ULL;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
  return h ^ (h >> 31);
}

// The capacity rounded up to a multiple of 16, plus 15: capacities 2 and 16 both give 31, and 17
// gives 47.
std::uint64_t control_byte_count(std::uint64_t capacity) {
  return (capacity + kGroupWidth - 1) / kGroupWidth * kGroupWidth + kGroupWidth - 1;
}

std::string reason(const archive::Checker& c, const char* otherwise) {
  return c.reason != nullptr ? c.reason : otherwise;
}

archive::Checker checker_for(std::span<const std::uint8_t> bytes, std::size_t end) {
  archive::Checker c;
  c.data = bytes.data();
  c.size = bytes.size();
  c.end = end;
  c.empty_lists = archive::EmptyLists::UpToItsField;
  return c;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ArchiveError> serialize_layout(const CapLayout& layout) {
  archive::Writer w;
  LayoutCodec::Resolver resolver;
  // serialize appends the out-of-line parts and fills the resolver; resolve then writes the
  // record, which has to wait until its own position is known because offsets are relative.
  if (!LayoutCodec::serialize(w, layout, resolver)) return fail(w.error);
  w.pad(LayoutCodec::align);
  const std::size_t at = w.pos();
  w.buf.resize(at + LayoutCodec::size, 0);
  LayoutCodec::resolve(w.buf.data() + at, at, resolver, layout);
  if (auto fits = fits_offsets(w); !fits) return std::unexpected(fits.error());
  return std::move(w.buf);
}

std::expected<CapLayout, ArchiveError> deserialize_layout(std::span<const std::uint8_t> blob) {
  if (blob.size() < LayoutCodec::size) {
    return fail(fmt::format("{} bytes are too few for a layout record", blob.size()));
  }
  // The record is the last thing written, so in a 100-byte blob it starts at 64.
  const std::size_t at = blob.size() - LayoutCodec::size;
  auto c = checker_for(blob, blob.size());
  if (!c.enter(at, LayoutCodec::size, LayoutCodec::align, [&] { return LayoutCodec::check(c, at); })) {
    return fail(fmt::format("layout record at {}: {}", at, reason(c, "rejected")));
  }
  archive::Converter v;
  v.data = blob.data();
  CapLayout layout;
  LayoutCodec::convert(v, at, layout);
  return layout;
}

std::expected<std::vector<std::uint8_t>, ArchiveError> serialize_set(const CapLayoutDb& db) {
  archive::Writer w;
  const std::size_t n = db.len();
  std::size_t capacity = 0;
  std::size_t control = 0;
  if (n > 0) {
    // At least one slot stays free, so probing ends and the reader's demand for a count below the
    // capacity holds. One entry gives 2 slots, 14 give 16.
    capacity = std::max(n + 1, 8 * n / 7);
    if (capacity > std::numeric_limits<std::uint32_t>::max() / SlotCodec::size) return fail("too many layouts to store");
    // The slots take their places by hash with linear probing; the top 7 bits of the hash are the control byte.
    std::vector<const CapLayoutDb::Entries::value_type*> slots(capacity, nullptr);
    std::vector<std::uint8_t> tags(capacity, kEmptyControl);
    for (const auto& entry : db.entries()) {
      const auto h = key_hash(entry.first);
      auto i = static_cast<std::size_t>(h % capacity);
      while (slots[i] != nullptr) i = (i + 1) % capacity;
      slots[i] = &entry;
      tags[i] = static_cast<std::uint8_t>(h >> 57);
    }
    // Out-of-line parts in slot order, then the slots backwards from the control bytes.
    std::vector<LayoutCodec::Resolver> resolvers(capacity);
    for (std::size_t i = 0; i < capacity; ++i) {
      if (slots[i] != nullptr && !LayoutCodec::serialize(w, slots[i]->second, resolvers[i])) return fail(w.error);
    }
    w.pad(SlotCodec::align);
    w.buf.resize(w.pos() + capacity * SlotCodec::size, 0);
    control = w.pos();
    const auto controls = control_byte_count(capacity);
    // The tags repeat past the capacity: with 2 slots, the 31 bytes alternate between the two
    // tags.
    for (std::uint64_t i = 0; i < controls; ++i) w.buf.push_back(tags[i % capacity]);
    for (std::size_t i = 0; i < capacity; ++i) {
      if (slots[i] == nullptr) continue;
      // Slot 0 ends where the control bytes start, and higher slots lie lower: with control at
      // 200, slot 0 is at 156 and slot 1 at 112.
      const std::size_t at = control - SlotCodec::size * (i + 1);
      KeyCodec::resolve(w.buf.data() + at, at, {}, slots[i]->first);
      LayoutCodec::resolve(w.buf.data() + at + SlotCodec::second_at, at + SlotCodec::second_at, resolvers[i],
                           slots[i]->second);
    }
    // The number of control bytes (31, 47 and so on) is never a multiple of 4, while the reader
    // demands a header aligned to 4.
    w.pad(4);
  }
  const std::size_t header = w.pos();
  w.buf.resize(header + kHeaderSize, 0);
  // An empty table has no control bytes; its offset is 1 by convention.
  if (n == 0) {
    archive::put_u32(w.buf.data() + header, 1);
  } else {
    archive::put_rel(w.buf.data() + header, header, control);
  }
  archive::put_u32(w.buf.data() + header + 4, static_cast<std::uint32_t>(n));
  archive::put_u32(w.buf.data() + header + 8, static_cast<std::uint32_t>(capacity));
  // The last 4 bytes lead to the header, so an empty set takes 16 bytes in all.
  const std::size_t root = w.pos();
  w.buf.resize(root + 4, 0);
  archive::put_rel(w.buf.data() + root, root, header);
  if (auto fits = fits_offsets(w); !fits) return std::unexpected(fits.error());
  return std::move(w.buf);
}

std::expected<CapLayoutDb, ArchiveError> deserialize_set(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return fail(fmt::format("{} bytes are too few for the root", bytes.size()));
  const std::uint64_t root = bytes.size() - 4;
  if (root % 4 != 0) return fail(fmt::format("root at {} is not aligned to 4", root));
  auto c = checker_for(bytes, root);
  const auto header = c.target(root, root);
  // The order of these tests matters: the subtraction is unsigned and would wrap for a header past
  // the root.
  if (!header || *header % 4 != 0 || *header > root || root - *header < kHeaderSize) {
    return fail("the table header does not lie before the root");
  }
  const std::uint64_t count = c.u32(*header + 4);
  const std::uint64_t capacity = c.u32(*header + 8);
  // A full table is refused too, as the writer keeps a slot free; only an empty set may have equal
  // numbers, both 0.
  if (!(count == 0 && capacity == 0) && count >= capacity) {
    return fail(fmt::format("{} entries do not fit a table of capacity {}", count, capacity));
  }

  CapLayoutDb db;
  // Returning here keeps the conventional offset of an empty table from being followed.
  if (capacity == 0) return db;
  const auto control = c.target(*header, *header);
  const auto controls = control_byte_count(capacity);
  const std::uint64_t slots_size = SlotCodec::size * capacity;
  // Positions are unsigned, so this comparison has to come before the subtraction below.
  if (!control || *control < slots_size) return fail("the slots lie before the archive");
  c.end = *header;
  const bool table_ok = c.enter(*control - slots_size, slots_size + controls, 4, [&] {
    std::uint64_t occupied = 0;
    for (std::uint64_t i = 0; i < capacity; ++i) {
      if ((c.u8(*control + i) & 0x80U) != 0) continue;
      if (++occupied > count) return c.reject("more occupied slots than entries stated");
      // A slot's parts need only lie before its layout record: writers may place them in any slot order,
      // and in unused slots of the table.
      const std::uint64_t slot = *control - SlotCodec::size * (i + 1);
      c.start = 0;
      c.end = slot + SlotCodec::second_at;
      if (!SlotCodec::check(c, slot)) return false;
    }
    if (occupied != count) return c.reject("fewer occupied slots than entries stated");
    const std::uint64_t mirrored_end = std::min(controls - capacity, 2 * capacity);
    for (std::uint64_t i = capacity; i < mirrored_end; ++i) {
      if (c.u8(*control + i) != c.u8(*control + i % capacity)) return c.reject("a control byte is not mirrored");
    }
    return true;
  });
  if (!table_ok) return fail(fmt::format("hash table: {}", reason(c, "rejected")));

  // Nothing reaches the set unless the whole table is sound.
  archive::Converter v;
  v.data = bytes.data();
  for (std::uint64_t i = 0; i < capacity; ++i) {
    // The same high-bit test as in the check, so the slots converted are the ones that passed it.
    if ((bytes[*control + i] & 0x80U) != 0) continue;
    std::pair<CapLayoutKey, CapLayout> slot;
    SlotCodec::convert(v, *control - SlotCodec::size * (i + 1), slot);
    db.put(slot.first, std::move(slot.second));
  }
  return db;
}

}  // namespace krev_replay_insights::cap_layout
