#include "krev_data_mgr/cas_vfs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <span>
#include <system_error>

#include "krev_core/file_bytes.hpp"
#include "krev_core/file_descriptor.hpp"
#include "krev_data_mgr/cas.hpp"

namespace krev_data_mgr {

namespace fs = std::filesystem;
using dovuzeruro::data::FileKind;
using dovuzeruro::data::Metadata;
using dovuzeruro::data::SharedBytes;
using dovuzeruro::data::VfsError;
using dovuzeruro::data::VfsErrorKind;
using dovuzeruro::data::VfsReader;
using dovuzeruro::data::VirtualPath;

namespace {

VfsError io_error(std::string path, const std::error_code& code) {
  return VfsError{VfsErrorKind::Io, "cannot read store object", std::move(path), code.message()};
}

bool file_readable(const fs::path& path) {
  std::error_code error;
  (void)fs::status(path, error);
  return !error;
}

// The file's bytes, owned by the reader that serves them.
std::expected<SharedBytes, std::error_code> read_whole(const char* path) {
  auto bytes = krev_core::read_file_contents(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto owner = std::make_shared<const krev_core::FileContents>(std::move(*bytes));
  const std::span view(owner->data(), owner->size());
  return SharedBytes(std::move(owner), view);
}

// Why a read failed: the failing call's error or, for an object of another size than expected, a text.
using ReadFailure = std::variant<std::error_code, std::string>;

std::error_code last_error() { return {errno, std::generic_category()}; }

// Reads on from `filled` until `size` bytes are in `out` or the file ends, and gives how many came. It asks
// for one byte more than `size`, which lands at out[size] when the buffer has room for it and in a byte apart
// otherwise.
std::expected<std::size_t, std::error_code> read_one_more(int fd, std::uint8_t* out, std::size_t size,
                                                          bool room_for_one_more, std::size_t filled = 0) {
  std::uint8_t beyond = 0;
  for (;;) {
    ssize_t n = 0;
    if (room_for_one_more) {
      n = ::read(fd, out + filled, size + 1 - filled);
    } else {
      iovec parts[2] = {{out + filled, size - filled}, {&beyond, 1}};
      n = ::readv(fd, parts, 2);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    filled += static_cast<std::size_t>(n);
    if (n == 0 || filled >= size) return filled;
  }
}

// Objects below this size share one block with their owner's count, with a byte to spare; larger ones get a
// buffer of their exact size, as one byte more can cross into an allocator's next size class.
constexpr std::size_t kOneBlockBelow = std::size_t{1} << 20;

// A first read takes this much on the stack before it asks the system for the size: most objects are
// smaller, and their read then costs no more calls than a plain one.
constexpr std::size_t kFirstReadBytes = std::size_t{16} << 10;

struct Buffer {
  std::shared_ptr<const void> owner;
  std::uint8_t* data = nullptr;
};

// Room for `size` bytes and, below kOneBlockBelow, the byte more that a read asks for.
Buffer make_buffer(std::size_t size) {
  if (size < kOneBlockBelow) {
    auto block = std::make_shared_for_overwrite<std::uint8_t[]>(size + 1);
    auto* data = block.get();
    return {std::shared_ptr<const void>(std::move(block), data), data};
  }
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
  auto* data = buffer.get();
  return {std::move(buffer), data};
}

ReadFailure size_mismatch(std::size_t filled, std::size_t expected) {
  if (filled > expected) return "the object holds more than its " + std::to_string(expected) + " bytes";
  return "the object ends after " + std::to_string(filled) + " of its " + std::to_string(expected) + " bytes";
}

// A store object whole. Its size is the one seen at an earlier read or else the system's, and the read asks
// for one byte more. An object never changes once stored under its name, so its bytes end at that size: a
// read that gives the extra byte, or ends short of the size, finds a file that is not the object it should
// be (replaced in place, cut short), and fails rather than serve part of it. A size read from the system is
// noted for the next read.
//
// Without a seen size, the read goes to a stack buffer first. A read of a regular file that gives less than
// it asked for has met the file's end (the later reads' check of the extra byte takes the same for granted),
// so an object that does not fill the buffer is whole as read; only one that fills it costs the size query.
std::expected<SharedBytes, ReadFailure> read_object(const char* object, const SeenSize& seen) {
  const auto file = krev_core::open_for_reading(object);
  if (!file) return std::unexpected(last_error());
  const auto known = seen.get();
  std::uint64_t size = 0;
  std::uint8_t first[kFirstReadBytes];
  std::size_t first_filled = 0;
  if (known) {
    size = *known;
  } else {
    ssize_t n = 0;
    do {
      n = ::read(file.get(), first, sizeof first);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return std::unexpected(last_error());
    first_filled = static_cast<std::size_t>(n);
    if (first_filled < sizeof first) {
      auto buffer = make_buffer(first_filled);
      std::copy_n(first, first_filled, buffer.data);
      seen.set(first_filled);
      return SharedBytes(std::move(buffer.owner), std::span<const std::uint8_t>(buffer.data, first_filled));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(last_error());
    size = static_cast<std::uint64_t>(info.st_size);
  }
  if (size > std::numeric_limits<std::size_t>::max() / 2)
    return std::unexpected(std::make_error_code(std::errc::file_too_large));
  const auto expected = static_cast<std::size_t>(size);
  // The file already gave more than the system says it holds.
  if (first_filled > expected) return std::unexpected(size_mismatch(first_filled, expected));
  auto buffer = make_buffer(expected);
  std::copy_n(first, first_filled, buffer.data);
  const auto filled = read_one_more(file.get(), buffer.data, expected, expected < kOneBlockBelow, first_filled);
  if (!filled) return std::unexpected(filled.error());
  if (*filled != expected) {
    // The next read asks the system again: a repaired object is served once more.
    seen.forget();
    return std::unexpected(size_mismatch(*filled, expected));
  }
  if (!known) seen.set(size);
  return SharedBytes(std::move(buffer.owner), std::span<const std::uint8_t>(buffer.data, expected));
}

// The metadata of the store object `hash` that serves the file at `path`.
[[gnu::always_inline]] inline std::expected<Metadata, VfsError> object_metadata(const fs::path& cas_root,
                                                                                const std::string& hash,
                                                                                std::string_view path) {
  const auto object = CasStore::object_path(cas_root, hash);
  if (!object)
    return std::unexpected(io_error(std::string(path), std::make_error_code(std::errc::no_such_file_or_directory)));
  std::error_code error;
  const auto size = fs::file_size(*object, error);
  if (error) return std::unexpected(io_error(std::string(path), error));
  return Metadata{FileKind::File, size};
}

// A reader of the store object `hash` that serves the file at `path`. Inlined: a first read of a small object is
// timed against a plain read.
[[gnu::always_inline]] inline std::expected<VfsReader, VfsError> object_reader(const fs::path& cas_root,
                                                                               const std::string& hash,
                                                                               const SeenSize& seen,
                                                                               std::string_view path) {
  const auto object = CasStore::object_file(cas_root, hash);
  if (!object)
    return std::unexpected(io_error(std::string(path), std::make_error_code(std::errc::no_such_file_or_directory)));
  auto bytes = read_object(object->c_str(), seen);
  if (!bytes) {
    if (const auto* code = std::get_if<std::error_code>(&bytes.error()))
      return std::unexpected(io_error(std::string(path), *code));
    return std::unexpected(VfsError{VfsErrorKind::Io, "cannot read store object", std::string(path),
                                    std::get<std::string>(bytes.error())});
  }
  return VfsReader(std::move(*bytes));
}

}  // namespace

std::optional<DumpedBuild> open_dumped_build(const fs::path& build_dir) {
  const auto metadata_path = build_dir / "metadata.toml";
  // A link or folder under this name is no finished dump: only the writer's own regular file counts.
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(metadata_path, error))) return std::nullopt;
  auto metadata = BuildMetadata::load(metadata_path);
  if (!metadata) return std::nullopt;
  const auto parent = build_dir.parent_path();
  if (parent.empty() || parent == build_dir) return std::nullopt;
  return DumpedBuild{parent / "common", build_dir, std::move(*metadata), std::nullopt};
}

std::optional<fs::path> DumpedBuild::lookup(std::string_view name) const {
  // Names come from callers and from downloaded metadata alike; none may reach outside these folders.
  if (!is_safe_relative_key(name)) return std::nullopt;
  const fs::path relative{std::string(name)};
  if (override_dir) {
    auto candidate = *override_dir / relative;
    if (file_readable(candidate)) return candidate;
  }
  if (const auto row = metadata.derived.find(std::string(name)); row != metadata.derived.end()) {
    if (auto object = CasStore::object_path(cas_root, row->second)) return object;
  }
  auto candidate = build_dir / relative;
  if (file_readable(candidate)) return candidate;
  return std::nullopt;
}

std::optional<fs::path> DumpedBuild::override_output_path(std::string_view name) const {
  if (!override_dir || !is_safe_relative_key(name)) return std::nullopt;
  auto path = *override_dir / fs::path(std::string(name));
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return std::nullopt;
  return path;
}

CasVfs CasVfs::collect_entries(fs::path cas_root, const std::map<std::string, std::string>& files) {
  Entries entries;
  entries.reserve(files.size() + 1);
  entries.emplace("/", CasVfsNode{CasVfsNode::Directory{}});
  std::string path;
  for (const auto& [key, hash] : files) {
    path.assign(1, '/');
    const auto start = key.find_first_not_of("/\\");
    if (start != std::string::npos) {
      path.append(key, start);
      std::replace(path.begin() + 1, path.end(), '\\', '/');
    }
    entries.insert_or_assign(path, CasVfsNode{CasVfsNode::File{hash}});

    std::string_view current = path;
    for (;;) {
      const auto slash = current.rfind('/');
      const auto child = current.substr(slash + 1);
      const auto parent = slash == 0 ? std::string_view("/") : current.substr(0, slash);
      auto found = entries.find(parent);
      if (found == entries.end())
        found = entries.emplace(std::string(parent), CasVfsNode{CasVfsNode::Directory{}}).first;
      if (auto* directory = std::get_if<CasVfsNode::Directory>(&found->second.value)) {
        // Keys come sorted, so a name just added came from a sibling whose walk already reached the root.
        if (!directory->children.empty() && directory->children.back() == child) break;
        directory->children.emplace_back(child);
      }
      if (slash == 0) break;
      current = parent;
    }
  }
  for (auto& [name, node] : entries) {
    if (auto* directory = std::get_if<CasVfsNode::Directory>(&node.value)) {
      auto& children = directory->children;
      if (!std::is_sorted(children.begin(), children.end())) std::sort(children.begin(), children.end());
      children.erase(std::unique(children.begin(), children.end()), children.end());
    }
  }
  return CasVfs(std::move(cas_root), std::move(entries));
}

VirtualPath CasVfs::open(const DumpedBuild& build) {
  return open_parts(build.build_dir, build.cas_root, build.metadata);
}

VirtualPath CasVfs::open_parts(const fs::path& build_dir, const fs::path& cas_root, const BuildMetadata& metadata) {
  if (!metadata.files.empty())
    return VirtualPath(std::make_shared<const CasVfs>(collect_entries(cas_root, metadata.files)));
  return VirtualPath(std::make_shared<const FolderFs>(build_dir / "vfs"));
}

VirtualPath CasVfs::view_parts(const fs::path& build_dir, const fs::path& cas_root, const BuildMetadata& metadata) {
  if (!metadata.files.empty() && CasFilesView::serves(metadata.files))
    return VirtualPath(std::make_shared<const CasFilesView>(cas_root, metadata.files));
  return open_parts(build_dir, cas_root, metadata);
}

const CasVfsNode* CasVfs::find(std::string_view path) const {
  const auto found = entries_.find(path.empty() ? std::string_view("/") : path);
  return found == entries_.end() ? nullptr : &found->second;
}

std::expected<bool, VfsError> CasVfs::exists(std::string_view path) const { return find(path) != nullptr; }

std::expected<std::vector<std::string>, VfsError> CasVfs::read_dir(std::string_view path) const {
  const auto* node = find(path);
  if (!node) return std::unexpected(VfsError::not_found(std::string(path)));
  const auto* directory = std::get_if<CasVfsNode::Directory>(&node->value);
  if (!directory) return std::unexpected(VfsError::not_a_directory(std::string(path)));
  return directory->children;
}

std::expected<Metadata, VfsError> CasVfs::metadata(std::string_view path) const {
  const auto* node = find(path);
  if (!node) return std::unexpected(VfsError::not_found(std::string(path)));
  const auto* file = std::get_if<CasVfsNode::File>(&node->value);
  if (!file) return Metadata{FileKind::Directory, 0};
  return object_metadata(cas_root_, file->hash, path);
}

std::expected<VfsReader, VfsError> CasVfs::open_file(std::string_view path) const {
  const auto* node = find(path);
  if (!node) return std::unexpected(VfsError::not_found(std::string(path)));
  const auto* file = std::get_if<CasVfsNode::File>(&node->value);
  if (!file) return std::unexpected(VfsError::not_a_file(std::string(path)));
  return object_reader(cas_root_, file->hash, file->seen_size, path);
}

bool CasFilesView::serves(const std::map<std::string, std::string>& files) {
  return std::ranges::none_of(files, [](const auto& row) {
    const std::string& key = row.first;
    return key.empty() || key.front() == '/' || key.back() == '/' || key.find('\\') != std::string::npos ||
           key.find("//") != std::string::npos;
  });
}

CasFilesView::Found CasFilesView::find(std::string_view path) const {
  if (path.empty() || path == "/") return {Kind::folder};
  if (path.front() != '/') return {};
  std::string key(path.substr(1));
  if (const auto file = files_.find(key); file != files_.end()) return {Kind::file, &file->second};
  // The keys below a folder lie together, from where its name and a "/" sort.
  key += '/';
  const auto below = files_.lower_bound(key);
  if (below != files_.end() && below->first.starts_with(key)) return {Kind::folder};
  return {};
}

std::expected<bool, VfsError> CasFilesView::exists(std::string_view path) const {
  return find(path).kind != Kind::absent;
}

std::expected<std::vector<std::string>, VfsError> CasFilesView::read_dir(std::string_view path) const {
  const Found found = find(path);
  if (found.kind == Kind::absent) return std::unexpected(VfsError::not_found(std::string(path)));
  if (found.kind == Kind::file) return std::unexpected(VfsError::not_a_directory(std::string(path)));
  std::string prefix;
  if (path.size() > 1) prefix.assign(path.substr(1)).push_back('/');
  std::vector<std::string> children;
  for (auto row = files_.lower_bound(prefix); row != files_.end() && row->first.starts_with(prefix); ++row) {
    const std::string_view rest = std::string_view(row->first).substr(prefix.size());
    const std::string_view child = rest.substr(0, rest.find('/'));
    if (children.empty() || children.back() != child) children.emplace_back(child);
  }
  // "a" and "a.b" sort before "a/b", so a name may come again after others.
  std::ranges::sort(children);
  children.erase(std::ranges::unique(children).begin(), children.end());
  return children;
}

std::expected<Metadata, VfsError> CasFilesView::metadata(std::string_view path) const {
  const Found found = find(path);
  if (found.kind == Kind::absent) return std::unexpected(VfsError::not_found(std::string(path)));
  if (found.kind == Kind::folder) return Metadata{FileKind::Directory, 0};
  return object_metadata(cas_root_, *found.hash, path);
}

std::expected<VfsReader, VfsError> CasFilesView::open_file(std::string_view path) const {
  const Found found = find(path);
  if (found.kind == Kind::absent) return std::unexpected(VfsError::not_found(std::string(path)));
  if (found.kind == Kind::folder) return std::unexpected(VfsError::not_a_file(std::string(path)));
  // Each read is a first read: the view keeps no note of the sizes it saw.
  const SeenSize unseen;
  return object_reader(cas_root_, *found.hash, unseen, path);
}

std::optional<fs::path> FolderFs::host_path(std::string_view path) const {
  if (path.empty() || path == "/") return root_;
  if (path.front() != '/' || !is_safe_relative_key(path.substr(1))) return std::nullopt;
  return root_ / fs::path(std::string(path.substr(1)));
}

std::expected<std::vector<std::string>, VfsError> FolderFs::read_dir(std::string_view path) const {
  const auto host = host_path(path);
  if (!host) return std::unexpected(VfsError::not_found(std::string(path)));
  std::error_code error;
  if (!fs::is_directory(*host, error)) {
    if (fs::exists(*host, error)) return std::unexpected(VfsError::not_a_directory(std::string(path)));
    return std::unexpected(VfsError::not_found(std::string(path)));
  }
  std::vector<std::string> names;
  for (fs::directory_iterator it(*host, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  if (error)
    return std::unexpected(VfsError{VfsErrorKind::Io, "cannot list folder", std::string(path), error.message()});
  std::sort(names.begin(), names.end());
  return names;
}

std::expected<VfsReader, VfsError> FolderFs::open_file(std::string_view path) const {
  const auto host = host_path(path);
  if (!host) return std::unexpected(VfsError::not_found(std::string(path)));
  std::error_code error;
  const auto status = fs::status(*host, error);
  if (error) return std::unexpected(VfsError::not_found(std::string(path)));
  if (fs::is_directory(status)) return std::unexpected(VfsError::not_a_file(std::string(path)));
  auto bytes = read_whole(host->c_str());
  if (!bytes)
    return std::unexpected(VfsError{VfsErrorKind::Io, "cannot read file", std::string(path), bytes.error().message()});
  return VfsReader(std::move(*bytes));
}

std::expected<Metadata, VfsError> FolderFs::metadata(std::string_view path) const {
  const auto host = host_path(path);
  if (!host) return std::unexpected(VfsError::not_found(std::string(path)));
  std::error_code error;
  const auto status = fs::status(*host, error);
  if (error) return std::unexpected(VfsError::not_found(std::string(path)));
  if (fs::is_directory(status)) return Metadata{FileKind::Directory, 0};
  const auto size = fs::file_size(*host, error);
  if (error) return std::unexpected(VfsError{VfsErrorKind::Io, "cannot read file", std::string(path), error.message()});
  return Metadata{FileKind::File, size};
}

std::expected<bool, VfsError> FolderFs::exists(std::string_view path) const {
  const auto host = host_path(path);
  if (!host) return false;
  std::error_code error;
  return fs::exists(*host, error);
}

}  // namespace krev_data_mgr
