#pragma once
// The prototype container content/assets.bin: its tables, and a read-only file system over its
// resource paths in which every path with a prototype is a file holding that prototype's record.

#include "dovuzeruro/data/vfs.hpp"

#include <krev_core/error_report.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dovuzeruro::data {

struct AssetsBinError {
  enum class Kind { InvalidMagic, UnsupportedVersion, OutOfBounds, ParseError, PathNotFound, PrototypeOutOfRange };
  Kind kind = Kind::ParseError;
  std::uint64_t actual = 0;                      // InvalidMagic, UnsupportedVersion; OutOfBounds: the offset
  std::uint64_t expected = 0;                    // InvalidMagic, UnsupportedVersion
  std::uint64_t index = 0, blob = 0, count = 0;  // PrototypeOutOfRange
  std::string text;                              // ParseError, PathNotFound

  std::string to_string() const;
};

// The prototype kinds, by database index; a resource's file-name extension tells its kind.
enum class PrototypeKind : std::uint8_t {
  Material,
  Visual,
  SkeletonExtender,
  Model,
  PointLight,
  Effect,
  VelocityField,
  EffectPreset,
  EffectMetadata,
  AtlasContour,
};

// The record size of each prototype kind, by database index.
inline constexpr std::uint32_t kPrototypeRecordSizes[] = {120, 112, 32, 40, 112, 16, 24, 16, 16, 16};

// "Material", "Visual", ...: how a kind is named in texts.
std::string_view prototype_kind_name(PrototypeKind kind);

// The database index of an extension given with its leading "." (".model" is 3); 255 for others.
std::uint8_t classify_resource_extension(std::string_view extension);

struct PathEntry {
  std::string name;
  std::uint64_t self_id = 0;
  std::uint64_t parent_id = 0;
};

struct PrototypeDatabase {
  std::span<const std::uint8_t> data;  // empty when the size is 0
  std::uint64_t record_count = 0;
  std::uint32_t word_0 = 0, word_4 = 0, size = 0;
};

struct PrototypeRef {
  std::uint32_t database = 0;
  std::uint32_t record = 0;
};

// self_id -> position in path_entries; a later entry with the same id replaces an earlier one.
using PathIdIndex = std::unordered_map<std::uint64_t, std::size_t>;

// The parsed container. It borrows the bytes: the caller keeps them alive while it is used.
class AssetsBin {
 public:
  static constexpr std::uint32_t kMagic = 0x42574442;
  static constexpr std::uint32_t kVersion = 0x01010000;

  [[nodiscard]] static std::expected<AssetsBin, AssetsBinError> parse(std::span<const std::uint8_t> bytes);

  PathIdIndex build_path_id_index() const;
  // The names of the entry and its ancestors joined by "/" (at most 100 entries, so loops end).
  std::string full_path(std::size_t position, const PathIdIndex& index) const;
  // The first entry, in table order, whose full path ends with `path` (byte-wise, so "ab.visual" also
  // finds an entry named "xab.visual"): its position and its full path.
  std::optional<std::pair<std::size_t, std::string>> find_path_entry(std::string_view path,
                                                                     const PathIdIndex& index) const;
  std::optional<std::uint32_t> lookup_r2p(std::uint64_t path_id) const;
  // find_path_entry, then the entry's resource-to-prototype value, decoded.
  [[nodiscard]] std::expected<PrototypeRef, AssetsBinError> find_prototype(std::string_view path,
                                                                           const PathIdIndex& index) const;
  [[nodiscard]] std::expected<PrototypeRef, AssetsBinError> decode_r2p(std::uint32_t value) const;
  // The bytes from the record's start to the end of its database's data.
  [[nodiscard]] std::expected<std::span<const std::uint8_t>, AssetsBinError> record_at(std::uint32_t database,
                                                                                       std::uint64_t record,
                                                                                       std::uint64_t record_size) const;
  std::optional<std::string_view> lookup_id(std::uint32_t string_id) const;

  const std::vector<PathEntry>& path_entries() const { return path_entries_; }
  const std::vector<PrototypeDatabase>& databases() const { return databases_; }
  std::uint32_t header_word_8 = 0, header_word_12 = 0;

 private:
  struct IdHashTable {
    std::span<const std::uint8_t> keys, values;
    std::uint32_t slot_count = 0;
    std::size_t key_width = 0;
  };
  static std::optional<std::uint32_t> probe(const IdHashTable& table, std::uint64_t key);

  std::vector<PathEntry> path_entries_;
  std::vector<PrototypeDatabase> databases_;
  IdHashTable strings_, resource_to_prototype_;
  std::span<const std::uint8_t> string_data_;
};

// A file system over assets.bin's paths: "/a/b.model" holds that prototype's record bytes.
class AssetsBinVfs final : public FileSystem {
 public:
  // Parses the whole container; the bytes are shared, so the file system keeps them alive.
  [[nodiscard]] static std::expected<std::shared_ptr<AssetsBinVfs>, krev_core::ErrorReport> create(SharedBytes bytes);

  [[nodiscard]] std::expected<std::vector<std::string>, VfsError> read_dir(std::string_view path) const override;
  [[nodiscard]] std::expected<VfsReader, VfsError> open_file(std::string_view path) const override;
  [[nodiscard]] std::expected<Metadata, VfsError> metadata(std::string_view path) const override;
  [[nodiscard]] std::expected<bool, VfsError> exists(std::string_view path) const override;

  // What a prototype's decoder reads: the bytes from the file's record to the end of its database, since a
  // record refers to data stored after it. The file itself holds the record alone.
  [[nodiscard]] std::expected<SharedBytes, VfsError> prototype_data(std::string_view path) const;

  const AssetsBin& assets() const { return assets_; }
  ~AssetsBinVfs() override;

 private:
  struct Tree;
  AssetsBinVfs(SharedBytes bytes, AssetsBin assets);
  [[nodiscard]] std::expected<SharedBytes, VfsError> record(std::string_view path, std::uint32_t r2p) const;

  SharedBytes bytes_;
  AssetsBin assets_;
  std::unique_ptr<Tree> tree_;  // leaves hold the resource-to-prototype value
};

}  // namespace dovuzeruro::data
