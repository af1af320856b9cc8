/*
 * Reads the tables of an assets.bin held in memory and serves its prototype records as files in a
 * directory tree. A path leads to a path entry, the entry's self_id goes through a hash table to a
 * packed 32-bit value, and decode_r2p splits that into a database and a record, whose bytes
 * record_at finds. AssetsBin keeps spans into the parsed bytes, so that buffer has to outlive it;
 * AssetsBinVfs holds the two together. Path names are copied instead. AssetsBinVfs reports failed
 * record lookups as VfsError.
 */
#include "dovuzeruro/data/assets_bin.hpp"

#include "dovuzeruro/data/detail/path_tree.hpp"
#include "krev_core/mapped_file.hpp"
#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"
#include "le.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace dovuzeruro::data {
namespace {

std::unexpected<AssetsBinError> parse_error(std::string text) {
  AssetsBinError e;
  e.kind = AssetsBinError::Kind::ParseError;
  e.text = std::move(text);
  return std::unexpected(std::move(e));
}

// The offset travels in `actual`, the field that holds the value found when a header check fails.
std::unexpected<AssetsBinError> out_of_bounds(std::uint64_t offset) {
  AssetsBinError e;
  e.kind = AssetsBinError::Kind::OutOfBounds;
  e.actual = offset;
  return std::unexpected(e);
}

std::string needs(std::uint64_t count, std::uint64_t at, std::size_t size) {
  return fmt::format("needs {} bytes at 0x{:X}, the file has {}", count, at, size);
}

}  // namespace

namespace {
// The order of the rows is part of the meaning: a row's position is the PrototypeKind value it
// names and the number classify_resource_extension returns, so ".model" gives 3.
constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
    {"Material", ".mfm"},
    {"Visual", ".visual"},
    {"SkeletonExtender", ".skeleton_extender"},
    {"Model", ".model"},
    {"PointLight", ".point_light"},
    {"Effect", ".effect"},
    {"VelocityField", ".velocity_field"},
    {"EffectPreset", ".effect_preset"},
    {"EffectMetadata", ".effect_metadata"},
    {"AtlasContour", ".atlas_contour"},
};
}  // namespace

std::string_view prototype_kind_name(PrototypeKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < std::size(kKinds) ? kKinds[i].first : std::string_view("Unknown");
}

// The extension must match in full, with its dot; 255 stands for no match.
std::uint8_t classify_resource_extension(std::string_view extension) {
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    if (kKinds[i].second == extension) return static_cast<std::uint8_t>(i);
  }
  return 255;
}

// Which fields count depends on the kind: `actual` and `expected` for a header mismatch, `actual`
// alone as an offset for OutOfBounds, `index`, `blob` and `count` for a record out of range,
// `text` for the others.
std::string AssetsBinError::to_string() const {
  switch (kind) {
    case Kind::InvalidMagic: return fmt::format("invalid magic: 0x{:08X} (expected 0x{:08X})", actual, expected);
    case Kind::UnsupportedVersion:
      return fmt::format("unsupported version: 0x{:08X} (expected 0x{:08X})", actual, expected);
    case Kind::OutOfBounds: return fmt::format("data extends beyond file at 0x{:X}", actual);
    case Kind::ParseError: return fmt::format("parse error: {}", text);
    case Kind::PathNotFound: return fmt::format("path not found: {}", text);
    case Kind::PrototypeOutOfRange:
      return fmt::format("prototype index {} out of range for blob {} (count: {})", index, blob, count);
  }
  return "assets.bin error";
}

// The first region that does not fit ends the parse with an error, so a returned AssetsBin has its
// tables, path entries and database data inside the buffer. Record positions are left for
// record_at to check.
std::expected<AssetsBin, AssetsBinError> AssetsBin::parse(std::span<const std::uint8_t> bytes) {
  const auto size = bytes.size();
  if (size < 16) return parse_error("header: " + needs(16, 0, size));
  const auto magic = le::u32(bytes, 0);
  const auto version = le::u32(bytes, 4);
  // Runs before the 112-byte check, so a short file of another format is reported by its magic. If
  // both words are wrong, the magic is the one named.
  for (auto [kind, actual, wanted] : {std::tuple{AssetsBinError::Kind::InvalidMagic, magic, kMagic},
                                      std::tuple{AssetsBinError::Kind::UnsupportedVersion, version, kVersion}}) {
    if (actual == wanted) continue;
    AssetsBinError e;
    e.kind = kind;
    e.actual = actual;
    e.expected = wanted;
    return std::unexpected(e);
  }
  if (size < 112) return parse_error("body header: " + needs(112, 16, size));

  AssetsBin bin;
  bin.header_word_8 = le::u32(bytes, 8);
  bin.header_word_12 = le::u32(bytes, 12);

  // A table header holds the slot count, then at +8 and +16 the offsets of keys and values, both
  // counted from the header itself. For 100 slots with 16-byte keys, 1600 bytes of keys and 400 of
  // values must fit. The products are taken in 64 bits, so a large slot count cannot wrap.
  auto locate = [&](IdHashTable& table, std::uint64_t base,
                    std::size_t key_width) -> std::expected<void, AssetsBinError> {
    table.slot_count = le::u32(bytes, base);
    table.key_width = key_width;
    const auto keys_at = le::add_sat(base, le::u64(bytes, base + 8));
    const auto values_at = le::add_sat(base, le::u64(bytes, base + 16));
    if (!le::fits(keys_at, std::uint64_t{table.slot_count} * key_width, size)) return out_of_bounds(keys_at);
    if (!le::fits(values_at, std::uint64_t{table.slot_count} * 4, size)) return out_of_bounds(values_at);
    table.keys = bytes.subspan(keys_at, std::size_t{table.slot_count} * key_width);
    table.values = bytes.subspan(values_at, std::size_t{table.slot_count} * 4);
    return {};
  };
  KREV_TRY(locate(bin.strings_, 16, 8));
  const auto data_size = le::u32(bytes, 40);
  // Stored offsets do not share one base: string data and the database list count from byte 16,
  // the path entries from byte 80, and each hash table from its own header.
  const auto data_at = le::add_sat(16, le::u64(bytes, 48));
  if (!le::fits(data_at, data_size, size)) return out_of_bounds(data_at);
  bin.string_data_ = bytes.subspan(data_at, data_size);
  KREV_TRY(locate(bin.resource_to_prototype_, 56, 16));

  // Counts come from the file: storage grows with the entries actually read, never by the count.
  const auto path_count = le::u32(bytes, 80);
  const auto paths_at = le::add_sat(80, le::u64(bytes, 88));
  // Reserves no more entries than the remaining bytes could hold at 32 each: with 3200 bytes left,
  // a count in the billions reserves 100. The inner min stops the subtraction from wrapping when
  // paths_at lies past the end.
  bin.path_entries_.reserve(std::min<std::uint64_t>(path_count, (size - std::min<std::uint64_t>(paths_at, size)) / 32));
  for (std::uint32_t i = 0; i < path_count; ++i) {
    const auto p = le::add_sat(paths_at, std::uint64_t{32} * i);
    // The two halves of an entry are checked apart so that the error tells whether the ids or the
    // name part is cut off.
    if (!le::fits(p, 16, size)) return parse_error(fmt::format("pathEntry[{}]: {}", i, needs(16, p, size)));
    PathEntry entry{{}, le::u64(bytes, p), le::u64(bytes, p + 8)};
    if (!le::fits(p + 16, 16, size)) {
      return parse_error(fmt::format("pathEntry[{}] name: {}", i, needs(16, p + 16, size)));
    }
    const auto name_size = le::u32(bytes, p + 16);
    if (name_size != 0) {
      // The name's offset counts from the name part at p + 16, not from the start of the entry.
      const auto name_at = le::add_sat(p + 16, le::u64(bytes, p + 24));
      if (!le::fits(name_at, name_size, size)) return out_of_bounds(name_at);
      std::string_view name(reinterpret_cast<const char*>(bytes.data() + name_at), name_size);
      // The stored size may include a closing NUL; one is dropped. back() is valid because the
      // size is not 0.
      if (name.back() == '\0') name.remove_suffix(1);
      entry.name = krev_core::utf8_lossy(name);
    }
    bin.path_entries_.push_back(std::move(entry));
  }

  const auto db_count = le::u32(bytes, 96);
  const auto dbs_at = le::add_sat(16, le::u64(bytes, 104));
  for (std::uint32_t i = 0; i < db_count; ++i) {
    const auto p = le::add_sat(dbs_at, std::uint64_t{24} * i);
    if (!le::fits(p, 24, size)) return parse_error(fmt::format("database[{}]: {}", i, needs(24, p, size)));
    PrototypeDatabase db;
    db.word_0 = le::u32(bytes, p);
    db.word_4 = le::u32(bytes, p + 4);
    db.size = le::u32(bytes, p + 8);
    if (db.size != 0) {
      // The data offset counts from this database's own 24-byte header.
      const auto at = le::add_sat(p, le::u64(bytes, p + 16));
      if (!le::fits(at, db.size, size)) return out_of_bounds(at);
      // Data of 1 to 7 bytes cannot hold its record count.
      if (db.size < 8) return out_of_bounds(at);
      db.data = bytes.subspan(at, db.size);
      db.record_count = le::u64(db.data, 0);
    }
    // A database without data is added too, because decode_r2p picks databases by their position
    // in this list.
    bin.databases_.push_back(db);
  }
  return bin;
}

// If two entries share a self_id, the later one wins.
PathIdIndex AssetsBin::build_path_id_index() const {
  PathIdIndex index;
  index.reserve(path_entries_.size());
  for (std::size_t i = 0; i < path_entries_.size(); ++i) index[path_entries_[i].self_id] = i;
  return index;
}

// Climbs from an entry to its parents, collecting names from the leaf upwards, then reverses them:
// "a.model" below "ship" below "content" gives "content/ship/a.model". With an empty index, or a
// parent that is not in it, the path starts at the entry reached. The position is not checked, so
// it and the index must belong to this AssetsBin.
std::string AssetsBin::full_path(std::size_t position, const PathIdIndex& index) const {
  std::vector<std::string_view> names;
  // At most 100 entries are visited, which ends the climb even if the parent ids form a loop.
  for (int steps = 0; steps <= 99; ++steps) {
    const auto& entry = path_entries_[position];
    if (!entry.name.empty()) names.push_back(entry.name);
    if (entry.parent_id == 0 || index.empty()) break;
    const auto parent = index.find(entry.parent_id);
    if (parent == index.end()) break;
    position = parent->second;
  }
  std::reverse(names.begin(), names.end());
  return fmt::format("{}", fmt::join(names, "/"));
}

// Compares only the end of the full path, so "ship/a.model" is enough to find
// "content/ship/a.model". When several entries match, the first in file order is returned.
std::optional<std::pair<std::size_t, std::string>> AssetsBin::find_path_entry(std::string_view path,
                                                                              const PathIdIndex& index) const {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Only entries whose own name could end the path pay for building their full path.
  for (std::size_t i = 0; i < path_entries_.size(); ++i) {
    if (!path_entries_[i].name.ends_with(name)) continue;
    auto full = full_path(i, index);
    if (full.ends_with(path)) return std::pair{i, std::move(full)};
  }
  return std::nullopt;
}

// Open addressing with linear probing: the search starts at key % n and moves one slot at a time,
// wrapping at the end, so key 15 among 8 slots tries slot 7 and then 0. A slot whose key is all
// zero ends it, and the bound of n steps ends it in a full table.
std::optional<std::uint32_t> AssetsBin::probe(const IdHashTable& table, std::uint64_t key) {
  const std::uint64_t n = table.slot_count;
  if (n == 0) return std::nullopt;
  const auto home = key % n;
  for (std::uint64_t k = 0; k < n; ++k) {
    const auto slot = (home + k) % n;
    const auto at = slot * table.key_width;
    // A key is two halves of 4 or 8 bytes, depending on the table. Only the first is compared with
    // the wanted id; the second just helps to tell an empty slot.
    const std::uint64_t first = table.key_width == 8 ? le::u32(table.keys, at) : le::u64(table.keys, at);
    const std::uint64_t second = table.key_width == 8 ? le::u32(table.keys, at + 4) : le::u64(table.keys, at + 8);
    if (first == 0 && second == 0) return std::nullopt;
    if (first == key) return le::u32(table.values, slot * 4);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> AssetsBin::lookup_r2p(std::uint64_t path_id) const {
  return probe(resource_to_prototype_, path_id);
}

// Both misses are PathNotFound, and the text tells them apart: the bare path if no entry matches,
// the path with its selfId if the entry has no prototype.
std::expected<PrototypeRef, AssetsBinError> AssetsBin::find_prototype(std::string_view path,
                                                                      const PathIdIndex& index) const {
  const auto entry = find_path_entry(path, index);
  AssetsBinError e;
  e.kind = AssetsBinError::Kind::PathNotFound;
  if (!entry) {
    e.text = std::string(path);
    return std::unexpected(std::move(e));
  }
  const auto self_id = path_entries_[entry->first].self_id;
  const auto value = lookup_r2p(self_id);
  if (!value) {
    e.text = fmt::format("{} (selfId=0x{:016X} not in r2p map)", path, self_id);
    return std::unexpected(std::move(e));
  }
  return decode_r2p(*value);
}

// The low byte is four times the database number and the upper 24 bits are the record: 0x00000504
// is record 5 of database 1. Both are checked here against the parsed databases.
std::expected<PrototypeRef, AssetsBinError> AssetsBin::decode_r2p(std::uint32_t value) const {
  if ((value & 3) != 0) {
    return parse_error(
        fmt::format("r2p value 0x{:08X}: low byte 0x{:02X} is not a multiple of 4", value, value & 0xFF));
  }
  const std::uint32_t database = (value & 0xFF) / 4;
  if (database >= databases_.size()) {
    return parse_error(
        fmt::format("r2p value 0x{:08X}: blob_index {} >= database count {}", value, database, databases_.size()));
  }
  const std::uint32_t record = value >> 8;
  if (record >= databases_[database].record_count) {
    AssetsBinError e;
    e.kind = AssetsBinError::Kind::PrototypeOutOfRange;
    e.index = record;
    e.blob = database;
    e.count = databases_[database].record_count;
    return std::unexpected(e);
  }
  return PrototypeRef{database, record};
}

// Records start 16 bytes into a database's data, so record 2 of size 112 starts at 240. The whole
// record must fit, but the span returned runs on to the end of the data, and a caller that wants
// one record has to cut it.
std::expected<std::span<const std::uint8_t>, AssetsBinError> AssetsBin::record_at(std::uint32_t database,
                                                                                  std::uint64_t record,
                                                                                  std::uint64_t record_size) const {
  const auto& db = databases_.at(database);
  if (record >= db.record_count) {
    AssetsBinError e;
    e.kind = AssetsBinError::Kind::PrototypeOutOfRange;
    e.index = record;
    e.blob = database;
    e.count = db.record_count;
    return std::unexpected(e);
  }
  const auto start = le::add_sat(16, le::mul_sat(record, record_size));
  if (!le::fits(start, record_size, db.data.size())) return out_of_bounds(start);
  return db.data.subspan(start);
}

// The table gives an offset into the string data, and the text runs to the next NUL or to the end
// of the data. Text that is not valid UTF-8 gives no result, whereas path names are repaired while
// parsing.
std::optional<std::string_view> AssetsBin::lookup_id(std::uint32_t string_id) const {
  const auto offset = probe(strings_, string_id);
  if (!offset || *offset >= string_data_.size()) return std::nullopt;
  std::string_view rest(reinterpret_cast<const char*>(string_data_.data()) + *offset, string_data_.size() - *offset);
  const auto text = rest.substr(0, rest.find('\0'));
  if (!krev_core::is_valid_utf8(text)) return std::nullopt;
  return text;
}

// ---- AssetsBinVfs ----

struct AssetsBinVfs::Tree : detail::PathTree<std::uint32_t> {};

// `bytes` must be the buffer `assets` was parsed from, because record offsets are later worked out
// as distances between the two.
AssetsBinVfs::AssetsBinVfs(SharedBytes bytes, AssetsBin assets)
    : bytes_(std::move(bytes)), assets_(std::move(assets)), tree_(std::make_unique<Tree>()) {}

// Defaulted here, where Tree is a complete type, as deleting it through the unique_ptr requires.
AssetsBinVfs::~AssetsBinVfs() = default;

std::expected<std::shared_ptr<AssetsBinVfs>, krev_core::ErrorReport> AssetsBinVfs::create(SharedBytes bytes) {
  auto parsed = AssetsBin::parse(bytes.span());
  if (!parsed) {
    return std::unexpected(
        krev_core::ErrorReport::from(parsed.error(), parsed.error().to_string()).context("failed to parse assets.bin"));
  }
  std::shared_ptr<AssetsBinVfs> vfs(new AssetsBinVfs(std::move(bytes), std::move(*parsed)));
  const auto& bin = vfs->assets_;
  const auto index = bin.build_path_id_index();
  // An entry with a prototype is a file, any other a folder.
  for (std::size_t i = 0; i < bin.path_entries().size(); ++i) {
    // The tree keeps each entry's packed value, so opening a file later needs neither a path
    // search nor a hash lookup.
    vfs->tree_->add(bin.full_path(i, index), bin.lookup_r2p(bin.path_entries()[i].self_id));
  }
  return vfs;
}

// Gives exactly one record, while prototype_data gives the record and all that follows it in its
// database.
std::expected<SharedBytes, VfsError> AssetsBinVfs::record(std::string_view path, std::uint32_t r2p) const {
  auto failed = [&](const AssetsBinError& e) {
    return std::unexpected(
        VfsError{VfsErrorKind::Other, "invalid prototype reference", std::string(path), e.to_string()});
  };
  const auto ref = assets_.decode_r2p(r2p);
  if (!ref) return failed(ref.error());
  // Record sizes are known only for the databases listed in kPrototypeRecordSizes, so a valid
  // reference to a later one still fails.
  if (ref->database >= std::size(kPrototypeRecordSizes)) {
    return std::unexpected(VfsError::other(fmt::format("unknown prototype kind {}", ref->database), std::string(path)));
  }
  const auto size = kPrototypeRecordSizes[ref->database];
  const auto bytes = assets_.record_at(ref->database, ref->record, size);
  if (!bytes) return failed(bytes.error());
  // Turns the record's address back into an offset in the shared buffer, so that the result is a
  // slice of bytes_ and not a bare span.
  const auto offset = static_cast<std::size_t>(bytes->data() - bytes_.data());
  return bytes_.slice(offset, size);
}

std::expected<SharedBytes, VfsError> AssetsBinVfs::prototype_data(std::string_view path) const {
  auto r2p = KREV_TRY(tree_->file(path));
  const auto ref = assets_.decode_r2p(*r2p);
  if (!ref || ref->database >= std::size(kPrototypeRecordSizes)) {
    return std::unexpected(VfsError::other("invalid prototype reference", std::string(path)));
  }
  const auto bytes = assets_.record_at(ref->database, ref->record, kPrototypeRecordSizes[ref->database]);
  if (!bytes) return std::unexpected(VfsError::other("invalid prototype reference", std::string(path)));
  const auto offset = static_cast<std::size_t>(bytes->data() - bytes_.data());
  // bytes->size() reaches to the end of the database: a record at 240 in 1000 bytes of data yields
  // 760.
  return bytes_.slice(offset, bytes->size());
}

std::expected<std::vector<std::string>, VfsError> AssetsBinVfs::read_dir(std::string_view path) const {
  return tree_->read_dir(path);
}

std::expected<VfsReader, VfsError> AssetsBinVfs::open_file(std::string_view path) const {
  auto r2p = KREV_TRY(tree_->file(path));
  auto content = KREV_TRY(record(path, *r2p));
  return VfsReader(std::move(content));
}

std::expected<Metadata, VfsError> AssetsBinVfs::metadata(std::string_view path) const {
  auto entry = KREV_TRY(tree_->entry(path));
  if (!entry) return Metadata{FileKind::Directory, 0};
  // The size comes from fetching the record, so a file with a bad reference fails here just as it
  // does in open_file.
  auto content = KREV_TRY(record(path, **entry));
  return Metadata{FileKind::File, content.size()};
}

std::expected<bool, VfsError> AssetsBinVfs::exists(std::string_view path) const { return tree_->exists(path); }

}  // namespace dovuzeruro::data
