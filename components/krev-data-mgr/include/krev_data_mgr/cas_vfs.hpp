#pragma once
// A dumped build opened from the game-data cache, and its game files served as a read-only file system
// whose bytes come from the content store.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "dovuzeruro/data/vfs.hpp"
#include "krev_data_mgr/builds.hpp"

namespace krev_data_mgr {

struct DumpedBuild {
  std::filesystem::path cas_root;
  std::filesystem::path build_dir;
  BuildMetadata metadata;
  std::optional<std::filesystem::path> override_dir;

  // The file on disk standing for a derived file: the override folder's, the store object named in
  // `derived`, then a plain file in the build folder. Names that could leave those folders give nothing.
  std::optional<std::filesystem::path> lookup(std::string_view name) const;
  // Where a regenerated derived file goes; its parent folders are created.
  std::optional<std::filesystem::path> override_output_path(std::string_view name) const;
};

// Nothing when `<build_dir>/metadata.toml` is not a readable regular file or the folder has no parent.
std::optional<DumpedBuild> open_dumped_build(const std::filesystem::path& build_dir);

// The size a store object was found to have when its file was last read. Objects never change, so a later
// read asks for one byte more than that and stops at it, without asking the system for the size first. It
// is a note beside the file, not part of its value: it compares equal whatever it holds.
class SeenSize {
 public:
  SeenSize() = default;
  SeenSize(const SeenSize& other) : plus_one_(other.plus_one_.load(std::memory_order_relaxed)) {}
  SeenSize& operator=(const SeenSize& other) {
    plus_one_.store(other.plus_one_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
  std::optional<std::uint64_t> get() const {
    const auto value = plus_one_.load(std::memory_order_relaxed);
    if (value == 0) return std::nullopt;
    return value - 1;
  }
  void set(std::uint64_t size) const { plus_one_.store(size + 1, std::memory_order_relaxed); }
  void forget() const { plus_one_.store(0, std::memory_order_relaxed); }
  bool operator==(const SeenSize&) const { return true; }

 private:
  mutable std::atomic<std::uint64_t> plus_one_{0};
};

struct CasVfsNode {
  struct File {
    std::string hash;
    SeenSize seen_size{};
    bool operator==(const File&) const = default;
  };
  struct Directory {
    std::vector<std::string> children;  // sorted byte-wise, each name once
    bool operator==(const Directory&) const = default;
  };
  std::variant<File, Directory> value;
  bool operator==(const CasVfsNode&) const = default;
};

struct TransparentStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

class CasVfs final : public dovuzeruro::data::FileSystem {
 public:
  using Entries = std::unordered_map<std::string, CasVfsNode, TransparentStringHash, std::equal_to<>>;

  // Every file of `files` under "/" + its key (backslashes made "/", leading "/" dropped), and every folder
  // above it. Keys are taken as they stand otherwise: case counts and "." or ".." are not resolved.
  static CasVfs collect_entries(std::filesystem::path cas_root, const std::map<std::string, std::string>& files);

  // The build's files from the store, or, for the older layout without a `files` table, `<build_dir>/vfs`.
  static dovuzeruro::data::VirtualPath open(const DumpedBuild& build);
  static dovuzeruro::data::VirtualPath open_parts(const std::filesystem::path& build_dir,
                                                  const std::filesystem::path& cas_root, const BuildMetadata& metadata);
  // The same files for a few reads while `metadata` lives, as a dump's derived step reads them: a table whose
  // keys the tree would keep as they stand is looked up in place (see CasFilesView), any other gets its tree.
  static dovuzeruro::data::VirtualPath view_parts(const std::filesystem::path& build_dir,
                                                  const std::filesystem::path& cas_root, const BuildMetadata& metadata);

  [[nodiscard]] std::expected<std::vector<std::string>, dovuzeruro::data::VfsError> read_dir(
      std::string_view path) const override;
  [[nodiscard]] std::expected<dovuzeruro::data::VfsReader, dovuzeruro::data::VfsError> open_file(
      std::string_view path) const override;
  [[nodiscard]] std::expected<dovuzeruro::data::Metadata, dovuzeruro::data::VfsError> metadata(
      std::string_view path) const override;
  [[nodiscard]] std::expected<bool, dovuzeruro::data::VfsError> exists(std::string_view path) const override;

  const std::filesystem::path& cas_root() const { return cas_root_; }
  const Entries& entries() const { return entries_; }

 private:
  CasVfs(std::filesystem::path cas_root, Entries entries)
      : cas_root_(std::move(cas_root)), entries_(std::move(entries)) {}
  const CasVfsNode* find(std::string_view path) const;

  std::filesystem::path cas_root_;
  Entries entries_;
};

// The files of a sorted `files` table answered from the table itself, with the answers of the tree that
// CasVfs::collect_entries builds from it: a folder is a leading part of keys, found by one search. It serves
// only tables whose keys are all in the tree's form, and refers to the table, which must outlive it.
class CasFilesView final : public dovuzeruro::data::FileSystem {
 public:
  // True when no key is empty, starts or ends with "/", holds "//" or "\\": the tree then has a file at
  // "/" + each key and a folder at each leading part, and nothing else.
  static bool serves(const std::map<std::string, std::string>& files);

  CasFilesView(std::filesystem::path cas_root, const std::map<std::string, std::string>& files)
      : cas_root_(std::move(cas_root)), files_(files) {}

  [[nodiscard]] std::expected<std::vector<std::string>, dovuzeruro::data::VfsError> read_dir(
      std::string_view path) const override;
  [[nodiscard]] std::expected<dovuzeruro::data::VfsReader, dovuzeruro::data::VfsError> open_file(
      std::string_view path) const override;
  [[nodiscard]] std::expected<dovuzeruro::data::Metadata, dovuzeruro::data::VfsError> metadata(
      std::string_view path) const override;
  [[nodiscard]] std::expected<bool, dovuzeruro::data::VfsError> exists(std::string_view path) const override;

 private:
  enum class Kind { absent, file, folder };
  struct Found {
    Kind kind = Kind::absent;
    const std::string* hash = nullptr;
  };
  Found find(std::string_view path) const;

  std::filesystem::path cas_root_;
  const std::map<std::string, std::string>& files_;
};

// A plain folder seen as a read-only file system; the older dump layout is served through it.
class FolderFs final : public dovuzeruro::data::FileSystem {
 public:
  explicit FolderFs(std::filesystem::path root) : root_(std::move(root)) {}

  [[nodiscard]] std::expected<std::vector<std::string>, dovuzeruro::data::VfsError> read_dir(
      std::string_view path) const override;
  [[nodiscard]] std::expected<dovuzeruro::data::VfsReader, dovuzeruro::data::VfsError> open_file(
      std::string_view path) const override;
  [[nodiscard]] std::expected<dovuzeruro::data::Metadata, dovuzeruro::data::VfsError> metadata(
      std::string_view path) const override;
  [[nodiscard]] std::expected<bool, dovuzeruro::data::VfsError> exists(std::string_view path) const override;

 private:
  // Nothing for a path that could leave the folder.
  std::optional<std::filesystem::path> host_path(std::string_view path) const;
  std::filesystem::path root_;
};

}  // namespace krev_data_mgr
