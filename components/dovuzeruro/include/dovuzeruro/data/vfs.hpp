#pragma once
// The game's read-only virtual file systems and the path handle over them.
//
// Paths inside a file system are "" for the root and "/a/b" below it. A VirtualPath pairs such a
// path with a shared reference to its file system; copies are cheap and usable from any thread.
//
//   auto file = root.join("content/GameParams.data");            // or "/content/..."
//   auto bytes = file ? file->read_bytes() : ...;                // whole file
//   auto entries = root.join("gui")->read_dir();                 // child handles

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovuzeruro::data {

// Bytes kept alive by whoever owns them (a vector, a memory-mapped package): copies share them.
class SharedBytes {
 public:
  SharedBytes() = default;
  SharedBytes(std::shared_ptr<const void> owner, std::span<const std::uint8_t> view)
      : owner_(std::move(owner)), view_(view) {}
  static SharedBytes from_vector(std::vector<std::uint8_t> bytes);

  std::span<const std::uint8_t> span() const { return view_; }
  const std::uint8_t* data() const { return view_.data(); }
  std::size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  // A range of these bytes that shares the owner; the range must lie inside.
  SharedBytes slice(std::size_t offset, std::size_t length) const { return {owner_, view_.subspan(offset, length)}; }

 private:
  std::shared_ptr<const void> owner_;
  std::span<const std::uint8_t> view_;
};

enum class VfsErrorKind {
  NotFound,       // no file or directory at the path
  NotAFile,       // opened a directory
  NotADirectory,  // listed a file
  InvalidPath,    // a path that cannot be formed
  Io,             // the host could not read a file
  Other,          // carries only its message ("unknown compression")
};

struct VfsError {
  VfsErrorKind kind = VfsErrorKind::Other;
  std::string message;  // "not a file", "unknown compression", ...
  std::string path;     // the path concerned; may be empty
  std::optional<std::string> cause;

  static VfsError not_found(std::string path);
  static VfsError not_a_file(std::string path);
  static VfsError not_a_directory(std::string path);
  static VfsError invalid_path(std::string path, std::string why);
  static VfsError other(std::string message, std::string path = {});

  // "{message}", then ": {path}" when there is a path, then ": {cause}" when there is one.
  std::string to_string() const;
  friend bool operator==(const VfsError&, const VfsError&) = default;
};

enum class FileKind { File, Directory };

struct Metadata {
  FileKind kind = FileKind::File;
  std::uint64_t len = 0;  // bytes; a packed file reports its unpacked size, a directory 0
  bool is_file() const { return kind == FileKind::File; }
  bool is_dir() const { return kind == FileKind::Directory; }
};

enum class SeekFrom { Start, Current, End };

// A seekable reader over one file's whole content.
class VfsReader {
 public:
  VfsReader() = default;
  explicit VfsReader(SharedBytes content) : content_(std::move(content)) {}

  // Copies up to out.size() bytes; 0 at the end.
  std::size_t read(std::span<std::uint8_t> out);
  // Appends every remaining byte to `buffer` and gives their count.
  [[nodiscard]] std::expected<std::size_t, VfsError> read_to_end(std::vector<std::uint8_t>& buffer);
  // The new position; seeking before the start is an error, past the end is allowed.
  [[nodiscard]] std::expected<std::uint64_t, VfsError> seek(SeekFrom from, std::int64_t offset);

  std::uint64_t position() const { return position_; }
  std::uint64_t size() const { return content_.size(); }
  // The whole content, without copying.
  const SharedBytes& content() const { return content_; }

 private:
  SharedBytes content_;
  std::uint64_t position_ = 0;
};

// What every file system of a build answers. `path` is normalised: "" for the root, "/a/b" below.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The names of a directory's children in this file system's own order.
  [[nodiscard]] virtual std::expected<std::vector<std::string>, VfsError> read_dir(std::string_view path) const = 0;
  [[nodiscard]] virtual std::expected<VfsReader, VfsError> open_file(std::string_view path) const = 0;
  [[nodiscard]] virtual std::expected<Metadata, VfsError> metadata(std::string_view path) const = 0;
  [[nodiscard]] virtual std::expected<bool, VfsError> exists(std::string_view path) const = 0;

  using TreeVisitor = std::function<void(std::expected<std::string_view, VfsError>)>;
  // A file system that keeps its whole tree hands every path below `path` to `visit` in walk order (each
  // directory before its children, children in read_dir order) and returns true; the others return false
  // and are listed directory by directory. The texts handed over stay valid while the file system lives.
  virtual bool visit_tree(std::string_view path, const TreeVisitor& visit) const {
    (void)path;
    (void)visit;
    return false;
  }
  // The same paths appended to `paths` and the errors to `errors` in one go, without a call per path;
  // false (and nothing appended) for a file system that does not keep its whole tree.
  virtual bool list_tree(std::string_view path, std::vector<std::string_view>& paths,
                         std::vector<VfsError>& errors) const {
    (void)path;
    (void)paths;
    (void)errors;
    return false;
  }
};

class PathListing;

class VirtualPath {
 public:
  // The root handle of a file system (path text "").
  explicit VirtualPath(std::shared_ptr<const FileSystem> fs) : fs_(std::move(fs)) {}

  // "/"-separated; a leading "/" starts at the root; "." is skipped; ".." goes up but never above
  // the root; "" gives this handle. A trailing "/" or an empty part in the middle is an error.
  [[nodiscard]] std::expected<VirtualPath, VfsError> join(std::string_view relative) const;

  // The path text: the components from the root joined by "/" ("gui/a.png"; "" for the root).
  std::string_view as_str() const { return path_.empty() ? std::string_view() : std::string_view(path_).substr(1); }
  // The same path as a FileSystem is asked for it ("/gui/a.png"; "" for the root).
  const std::string& fs_path() const { return path_; }
  // The text after the last "/" ("" for the root).
  std::string_view file_name() const;
  std::string_view filename() const { return file_name(); }
  bool is_root() const { return path_.empty(); }
  const std::shared_ptr<const FileSystem>& fs() const { return fs_; }

  [[nodiscard]] std::expected<VfsReader, VfsError> open_file() const { return fs_->open_file(path_); }
  // open_file and read_to_end in one step.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, VfsError> read_bytes() const;
  [[nodiscard]] std::expected<bool, VfsError> exists() const { return fs_->exists(path_); }
  [[nodiscard]] std::expected<Metadata, VfsError> metadata() const { return fs_->metadata(path_); }
  [[nodiscard]] std::expected<bool, VfsError> is_dir() const;
  [[nodiscard]] std::expected<bool, VfsError> is_file() const;
  // Child handles in the file system's order.
  [[nodiscard]] std::expected<std::vector<VirtualPath>, VfsError> read_dir() const;
  // Every entry below this directory at any depth, each directory before its children. A directory
  // that cannot be listed yields an error item and the walk goes on.
  std::vector<std::expected<VirtualPath, VfsError>> walk() const;
  // The same items handed over one by one, without keeping them all.
  void walk_each(const std::function<void(std::expected<VirtualPath, VfsError>)>& visit) const;
  // The paths of walk(), in its order, held as one listing instead of a handle per path; the errors apart.
  PathListing walk_paths() const;

  friend bool operator==(const VirtualPath& a, const VirtualPath& b) { return a.fs_ == b.fs_ && a.path_ == b.path_; }

 private:
  friend class PathListing;
  VirtualPath(std::shared_ptr<const FileSystem> fs, std::string path) : fs_(std::move(fs)), path_(std::move(path)) {}

  std::shared_ptr<const FileSystem> fs_;
  std::string path_;  // in the file systems' form, see fs_path()
};

// Every path below a directory, as VirtualPath::walk_paths lists them: a whole build's paths cost a view
// each instead of a handle and an error slot each. A file system that keeps its whole tree lends its own
// path texts (the listing keeps it alive); the paths of the others are copied into one block.
class PathListing {
 public:
  std::size_t size() const { return paths_.size(); }
  bool empty() const { return paths_.empty(); }
  // The path as a FileSystem is asked for it ("/gui/a.png"), as VirtualPath::fs_path gives it; `index` is
  // below size().
  std::string_view fs_path(std::size_t index) const { return paths_[index]; }
  // A handle on the path.
  VirtualPath path(std::size_t index) const { return VirtualPath(fs_, std::string(fs_path(index))); }
  // The directories that could not be listed, in walk order; what they hold is missing from the listing.
  const std::vector<VfsError>& errors() const { return errors_; }

 private:
  friend class VirtualPath;
  std::shared_ptr<const FileSystem> fs_;
  std::unique_ptr<char[]> copied_;  // the texts of a file system that lends none
  std::vector<std::string_view> paths_;
  std::vector<VfsError> errors_;
};

// The names the callers use for the handle on a build's file system.
using BuildVfs = VirtualPath;
using GamePath = VirtualPath;

// join + open_file in one step.
[[nodiscard]] std::expected<VfsReader, VfsError> open_vfs_file(const VirtualPath& root, std::string_view path);

// Several file systems seen as one: a file comes from the first layer that has the path; directory
// listings merge all layers, first layer's names first, each name once.
class OverlayFs final : public FileSystem {
 public:
  explicit OverlayFs(std::vector<std::shared_ptr<const FileSystem>> layers) : layers_(std::move(layers)) {}

  [[nodiscard]] std::expected<std::vector<std::string>, VfsError> read_dir(std::string_view path) const override;
  [[nodiscard]] std::expected<VfsReader, VfsError> open_file(std::string_view path) const override;
  [[nodiscard]] std::expected<Metadata, VfsError> metadata(std::string_view path) const override;
  [[nodiscard]] std::expected<bool, VfsError> exists(std::string_view path) const override;

 private:
  // The first layer where the path exists, or null.
  const FileSystem* find(std::string_view path) const;
  std::vector<std::shared_ptr<const FileSystem>> layers_;
};

// A file system held in memory, built from game paths ("gui/a.png" or "/gui/a.png") and contents.
// Directories are implied by the paths; children list in path order.
class MemoryFs final : public FileSystem {
 public:
  explicit MemoryFs(const std::map<std::string, std::vector<std::uint8_t>>& files);
  ~MemoryFs() override;

  [[nodiscard]] std::expected<std::vector<std::string>, VfsError> read_dir(std::string_view path) const override;
  [[nodiscard]] std::expected<VfsReader, VfsError> open_file(std::string_view path) const override;
  [[nodiscard]] std::expected<Metadata, VfsError> metadata(std::string_view path) const override;
  [[nodiscard]] std::expected<bool, VfsError> exists(std::string_view path) const override;

 private:
  struct Tree;
  std::unique_ptr<Tree> tree_;
};

}  // namespace dovuzeruro::data
