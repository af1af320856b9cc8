#pragma once
// The game's index (.idx) and package (.pkg) archives: docs/formats/idx-pkg.md.

#include "dovuzeruro/data/path_table.hpp"
#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/mapped_file.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dovuzeruro::data {

struct IdxError {
  enum class Kind { IncorrectEndian, UnsupportedVersion, FileNotFound, IoError, ParseError };
  Kind kind = Kind::ParseError;
  std::uint32_t version = 0;  // UnsupportedVersion
  std::string text;           // FileNotFound, IoError, ParseError

  static IdxError parse_error(std::string text) { return {Kind::ParseError, 0, std::move(text)}; }

  // ParseError texts name the failing field: "files[3].node: 9 is not below node_count 7".
  std::string to_string() const;
  // "IncorrectEndian", "UnsupportedVersion(2)", "ParseError(\"...\")".
  std::string debug_string() const;
};

// One file entry of an index file as stored; volume and compression index its own tables.
struct IdxFileEntry {
  std::uint32_t node = 0;
  std::uint32_t volume = 0;
  std::uint8_t compression = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t unpacked_size = 0;
};

// One parsed .idx file.
class IdxFile {
 public:
  static constexpr std::uint32_t kNoParent = 0xFFFFFFFF;

  // Reads nothing but `bytes`; every count, offset and index is checked against them.
  [[nodiscard]] static std::expected<IdxFile, IdxError> parse(std::span<const std::uint8_t> bytes);
  // Reads a file from disk and parses it.
  [[nodiscard]] static std::expected<IdxFile, IdxError> read(const std::filesystem::path& path);

  std::uint32_t node_count() const { return static_cast<std::uint32_t>(nodes_.size()); }
  std::uint32_t node_parent(std::uint32_t node) const { return nodes_[node].parent; }
  std::string_view node_name(std::uint32_t node) const { return text(nodes_[node].name); }
  const std::vector<IdxFileEntry>& files() const { return files_; }
  std::size_t volume_count() const { return volumes_.size(); }
  std::string_view volume(std::size_t i) const { return text(volumes_[i]); }
  std::size_t compression_count() const { return compressions_.size(); }
  std::string_view compression(std::size_t i) const { return text(compressions_[i]); }

 private:
  struct Range {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  struct Node {
    std::uint32_t parent = kNoParent;
    Range name;
  };
  std::string_view text(Range r) const { return std::string_view(strings_).substr(r.offset, r.length); }

  std::vector<Node> nodes_;
  std::vector<IdxFileEntry> files_;
  std::vector<Range> volumes_;
  std::vector<Range> compressions_;
  std::string strings_;
};

// One packed file of a build; volume and compression index the build-wide lists of IdxVfs.
struct VfsFileEntry {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t unpacked_size = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t volume = 0;
  std::uint8_t compression = 0;

  // "VfsFileEntry { offset: 0, size: 5, unpacked_size: 5, crc32: 1234, volume: 0, compression: 0 }".
  std::string debug_string() const;
};

// A node of a build's file tree: a folder with the path ids of its children, or a packed file.
struct VfsDirectory {
  std::vector<std::uint32_t> children;
};
using VfsNode = std::variant<VfsDirectory, VfsFileEntry>;
// "Directory { children: [1, 2] }" or "File(VfsFileEntry { ... })".
std::string debug_string(const VfsNode& node);

// The file-system error "unknown compression": an entry's compression index is past the list.
VfsError unknown_compression_error();

using krev_core::MappedFile;

// The packed files of one build: every index file's paths in one tree, over a package reader that
// maps package files from `res_packages` only when a file of theirs is first read.
class IdxVfs final : public FileSystem {
 public:
  static constexpr std::uint32_t kRoot = 0;  // path id of the root, whose text is ""

  // Files are taken in the order given; the first entry for a path wins.
  [[nodiscard]] static std::expected<std::shared_ptr<IdxVfs>, IdxError> from_idx_files(
      std::span<const IdxFile> files, std::filesystem::path res_packages);
  ~IdxVfs() override;

  [[nodiscard]] std::expected<std::vector<std::string>, VfsError> read_dir(std::string_view path) const override;
  [[nodiscard]] std::expected<VfsReader, VfsError> open_file(std::string_view path) const override;
  [[nodiscard]] std::expected<Metadata, VfsError> metadata(std::string_view path) const override;
  [[nodiscard]] std::expected<bool, VfsError> exists(std::string_view path) const override;
  bool visit_tree(std::string_view path, const TreeVisitor& visit) const override;
  bool list_tree(std::string_view path, std::vector<std::string_view>& paths,
                 std::vector<VfsError>& errors) const override;

  // Every path of the build, "/a/b" (id 0 is the root "").
  const PathTable& paths() const { return paths_; }
  std::optional<std::uint32_t> find(std::string_view path) const;
  std::optional<VfsNode> node(std::uint32_t id) const;
  const std::vector<std::string>& volumes() const { return volumes_; }
  const std::vector<std::string>& compressions() const { return compressions_; }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  struct TreeNode {
    std::uint32_t parent = kNone;
    std::uint32_t first_child = kNone;
    std::uint32_t last_child = kNone;
    std::uint32_t next_sibling = kNone;
    std::uint32_t file = kNone;  // index into files_, or kNone for a folder
  };

  IdxVfs() = default;
  // `hash` is that of the joined path "<parent>/<name>", which the caller may have worked out ahead.
  std::uint32_t intern(std::uint32_t parent, std::string_view name, std::size_t hash, bool is_file, bool& conflict);
  void grow_index(std::size_t slots);
  [[nodiscard]] std::expected<std::shared_ptr<const MappedFile>, VfsError> package(std::uint32_t volume) const;

  PathTable paths_;
  std::vector<TreeNode> nodes_;
  std::vector<VfsFileEntry> files_;
  struct Slot {
    std::uint32_t id = kNone;
    std::uint32_t hash = 0;  // low bits of the path text's hash, to skip most text compares
  };
  std::vector<Slot> index_;  // open addressing over path ids, by path text
  std::vector<std::string> volumes_;
  std::vector<std::string> compressions_;
  std::filesystem::path res_packages_;
  mutable std::mutex packages_mutex_;
  mutable std::vector<std::shared_ptr<const MappedFile>> packages_;  // by volume, opened lazily
  // By file: a stored entry whose CRC matched once. Its bytes stay mapped read-only for the life of this file
  // system, so a later open (the armor viewer re-reading assets.bin) skips another pass over tens of MB.
  mutable std::unique_ptr<std::atomic<bool>[]> stored_verified_;
};

}  // namespace dovuzeruro::data
