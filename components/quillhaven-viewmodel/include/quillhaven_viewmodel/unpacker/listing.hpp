#pragma once
// The resource unpacker's view of one game file system: a flat, immutable list of every file below a
// root (addressed by a 32-bit file index), its text filter, the kind label of a file name, the directory
// tree, one directory's sorted entries, and assets.bin opened as a file system of its own.

#include "dovuzeruro/data/path_table.hpp"
#include "dovuzeruro/data/vfs.hpp"
#include "quillhaven_viewmodel/unpacker/glob.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven_viewmodel::unpacker {

using dovuzeruro::data::PathTable;
using dovuzeruro::data::VfsError;
using dovuzeruro::data::VirtualPath;

class FileListing {
 public:
  // Walks every directory below `root` depth first, in the file system's own order. Never fails: an
  // unreadable directory adds nothing, a file whose metadata fails has no size, and folders nested
  // more than 256 deep are not entered.
  static FileListing build(const VirtualPath& root);

  std::uint32_t count() const { return paths_.size(); }
  // "/gui/a.png"; an index at or above count() stops the program.
  std::string_view path_text(std::uint32_t index) const;
  std::optional<std::uint64_t> size(std::uint32_t index) const;
  // The handle to open or extract the file; none when the path cannot be joined.
  std::optional<VirtualPath> file_path(std::uint32_t index) const;
  const VirtualPath& root() const { return root_; }
  // The bytes the listing holds on the heap: the capacities of its buffers.
  std::size_t heap_bytes() const;

  // A text with "*" is a wildcard pattern over the whole path text (a pattern that does not compile
  // is taken as plain text); any other text must occur in the path, byte for byte. Ascending indexes.
  std::vector<std::uint32_t> filter(std::string_view text) const;
  // Every index whose path matches, or every index without a pattern.
  std::vector<std::uint32_t> matching_files(const GlobPattern* pattern) const;

 private:
  explicit FileListing(VirtualPath root) : root_(std::move(root)) {}
  void check(std::uint32_t index) const;

  PathTable paths_;
  std::vector<std::uint64_t> sizes_;
  std::vector<bool> size_known_;
  VirtualPath root_;
};

// "XML", "PNG", ... by the extension after the last "."; "File" for anything else.
std::string_view file_kind_for_name(std::string_view name);

struct FileTreeNode {
  std::string name;
  std::string path;  // "/gui/a.png"
  std::vector<FileTreeNode> children;
};

// The whole tree below `dir`, children by name in byte order; files and empty folders have no children,
// nor have folders 256 levels down.
std::vector<FileTreeNode> build_file_tree(const VirtualPath& dir, std::string_view parent_path);

struct DirectoryEntry {
  std::optional<std::uint64_t> size;  // none for a directory or unreadable metadata
  std::string name;
  VirtualPath path;
  bool is_dir = false;
};

// The entries of the directory `path` (with or without leading "/") below `root`: folders first, then
// by name lower-cased; empty when it cannot be listed.
std::vector<DirectoryEntry> list_directory(const VirtualPath& root, std::string_view path);

struct AssetsBinLoadError {
  enum class Kind : std::uint8_t { Missing, Unreadable, Unparsable };
  Kind kind = Kind::Missing;
  std::string cause;  // the file system's error, or the container's error report

  // The display text, without the cause.
  std::string to_string() const;
};

// A root handle of a new file system over the build's content/assets.bin.
[[nodiscard]] std::expected<VirtualPath, AssetsBinLoadError> open_assets_bin_vfs(const VirtualPath& build_root);

}  // namespace quillhaven_viewmodel::unpacker
