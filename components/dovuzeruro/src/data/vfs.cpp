/*
 * Gives paths, readers and directory walks one form over different file systems, and supplies two
 * of them: a stack of layers and a tree held in memory. A VirtualPath pairs a file system with a
 * path text that is empty for the root and otherwise starts with "/"; its methods pass that text
 * on to the file system. Walks first ask the file system to visit its whole tree and go directory
 * by directory only when it declines. Failures travel back as VfsError values, and in a walk they
 * take their place among the items without ending it.
 */
#include "dovuzeruro/data/vfs.hpp"

#include "dovuzeruro/data/detail/path_tree.hpp"
#include "krev_core/try.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

namespace dovuzeruro::data {

SharedBytes SharedBytes::from_vector(std::vector<std::uint8_t> bytes) {
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  // Taken from the vector in its final home: the view points into storage that the shared owner
  // keeps alive.
  std::span<const std::uint8_t> view(*owner);
  return {std::move(owner), view};
}

VfsError VfsError::not_found(std::string path) {
  return {VfsErrorKind::NotFound, "file not found", std::move(path), std::nullopt};
}
VfsError VfsError::not_a_file(std::string path) {
  return {VfsErrorKind::NotAFile, "not a file", std::move(path), std::nullopt};
}
VfsError VfsError::not_a_directory(std::string path) {
  return {VfsErrorKind::NotADirectory, "not a directory", std::move(path), std::nullopt};
}
VfsError VfsError::invalid_path(std::string path, std::string why) {
  return {VfsErrorKind::InvalidPath, "invalid path", std::move(path), std::move(why)};
}
VfsError VfsError::other(std::string message, std::string path) {
  return {VfsErrorKind::Other, std::move(message), std::move(path), std::nullopt};
}

// Joins message, path and cause with ": " and leaves out what is absent, as in: invalid path: a/:
// a path may not end in "/".
std::string VfsError::to_string() const {
  std::string text = message;
  if (!path.empty()) text += ": " + path;
  if (cause) text += ": " + *cause;
  return text;
}

std::size_t VfsReader::read(std::span<std::uint8_t> out) {
  // seek may place the position beyond the end, where the subtraction below would wrap. With 10
  // bytes and position 8, a read of 4 copies 2 and the next returns 0.
  if (position_ >= content_.size()) return 0;
  const auto count = std::min<std::uint64_t>(out.size(), content_.size() - position_);
  std::memcpy(out.data(), content_.data() + position_, count);
  position_ += count;
  return count;
}

std::expected<std::size_t, VfsError> VfsReader::read_to_end(std::vector<std::uint8_t>& buffer) {
  // Also guards subspan, which must not start past the end of the content.
  if (position_ >= content_.size()) return 0;
  const auto rest = content_.span().subspan(position_);
  buffer.insert(buffer.end(), rest.begin(), rest.end());
  position_ = content_.size();
  return rest.size();
}

// A position past the end is accepted and later reads there give 0 bytes. On failure the old
// position stays. From the end of 10 bytes, offset -4 gives 6.
std::expected<std::uint64_t, VfsError> VfsReader::seek(SeekFrom from, std::int64_t offset) {
  const std::int64_t base = from == SeekFrom::Start     ? 0
                            : from == SeekFrom::Current ? static_cast<std::int64_t>(position_)
                                                        : static_cast<std::int64_t>(content_.size());
  // The base is not negative, so adding a negative offset cannot overflow; for a positive one the
  // limit is tested by subtraction before the sum is formed.
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
    return std::unexpected(VfsError::other("invalid seek to a negative or overflowing position"));
  }
  position_ = static_cast<std::uint64_t>(base + offset);
  return position_;
}

// Works on the text alone and does not ask the file system whether anything exists. "/a/b" joined
// with "../c" drops "/b" and gives "/a/c"; a leading "/" starts again from the root. Empty input
// returns the same path.
std::expected<VirtualPath, VfsError> VirtualPath::join(std::string_view relative) const {
  if (relative.empty()) return *this;
  if (relative.back() == '/') {
    return std::unexpected(VfsError::invalid_path(std::string(relative), "a path may not end in \"/\""));
  }
  std::string path = path_;
  if (relative.front() == '/') {
    path.clear();
    relative.remove_prefix(1);
  }
  while (true) {
    const auto slash = relative.find('/');
    const auto part = relative.substr(0, slash);
    if (part.empty()) {
      // The error carries what is left of the input from the failing component on, not the whole
      // input.
      return std::unexpected(VfsError::invalid_path(std::string(relative), "empty path component"));
    }
    if (part.find('\0') != std::string_view::npos) {
      return std::unexpected(VfsError::invalid_path(std::string(relative), "NUL in a path component"));
    }
    if (part == "..") {
      // At the root there is no slash to find, so ".." leaves the path empty and cannot climb
      // above it.
      path.resize(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    } else if (part != ".") {
      path += '/';
      path += part;
    }
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return VirtualPath(fs_, std::move(path));
}

// The view points into path_, so it must not outlive this object; the root has an empty name.
std::string_view VirtualPath::file_name() const {
  const auto slash = path_.rfind('/');
  return slash == std::string::npos ? std::string_view(path_) : std::string_view(path_).substr(slash + 1);
}

std::expected<std::vector<std::uint8_t>, VfsError> VirtualPath::read_bytes() const {
  auto reader = KREV_TRY(open_file());
  const auto content = reader.content().span();
  return std::vector<std::uint8_t>(content.begin(), content.end());
}

std::expected<bool, VfsError> VirtualPath::is_dir() const {
  auto meta = KREV_TRY(metadata());
  return meta.is_dir();
}

std::expected<bool, VfsError> VirtualPath::is_file() const {
  auto meta = KREV_TRY(metadata());
  return meta.is_file();
}

std::expected<std::vector<VirtualPath>, VfsError> VirtualPath::read_dir() const {
  auto names = KREV_TRY(fs_->read_dir(path_));
  std::vector<VirtualPath> children;
  children.reserve(names.size());
  // With the root's empty text this yields "/name", the shape that join also builds.
  for (auto& name : names) children.push_back(VirtualPath(fs_, path_ + "/" + name));
  return children;
}

std::vector<std::expected<VirtualPath, VfsError>> VirtualPath::walk() const {
  std::vector<std::expected<VirtualPath, VfsError>> out;
  // Counting a kept tree costs little next to growing a list of 300,000 items step by step; its items are
  // then made in place, without passing each through walk_each's visitor.
  std::size_t count = 0;
  // False means that the file system cannot visit its tree as a whole. It must then not have
  // called the visitor, or the walk below would report those items a second time.
  if (!fs_->visit_tree(path_, [&](const std::expected<std::string_view, VfsError>&) { ++count; })) {
    walk_each([&](std::expected<VirtualPath, VfsError> item) { out.push_back(std::move(item)); });
    return out;
  }
  out.reserve(count);
  fs_->visit_tree(path_, [&](std::expected<std::string_view, VfsError> item) {
    if (item) {
      out.emplace_back(VirtualPath(fs_, std::string(*item)));
    } else {
      out.emplace_back(std::unexpected(std::move(item.error())));
    }
  });
  return out;
}

// Tries three sources from cheap to costly: a ready list, a visit of the whole tree, and a
// step-by-step walk. The first two store views without copying the text, so the file system has to
// keep that text in place after the call; the listing carries fs_ along for this.
PathListing VirtualPath::walk_paths() const {
  PathListing out;
  out.fs_ = fs_;
  if (fs_->list_tree(path_, out.paths_, out.errors_)) return out;
  // One pass over the tree, the list of views growing as it goes: counting first costs a second pass.
  if (fs_->visit_tree(path_, [&](std::expected<std::string_view, VfsError> item) {
        if (item) {
          out.paths_.push_back(*item);
        } else {
          out.errors_.push_back(std::move(item.error()));
        }
      })) {
    return out;
  }
  // Gathered first and viewed after: the block must not move once a view points into it.
  std::string text;
  std::vector<std::size_t> ends;
  walk_each([&](std::expected<VirtualPath, VfsError> item) {
    if (!item) {
      out.errors_.push_back(std::move(item.error()));
      return;
    }
    text += item->path_;
    // Only the end is noted, since a path begins where the one before it stopped: "/a" and "/a/b"
    // give the text "/a/a/b" with ends 2 and 6.
    ends.push_back(text.size());
  });
  out.copied_ = std::make_unique<char[]>(text.size());
  std::copy(text.begin(), text.end(), out.copied_.get());
  out.paths_.reserve(ends.size());
  std::size_t start = 0;
  for (const std::size_t end : ends) {
    out.paths_.emplace_back(out.copied_.get() + start, end - start);
    start = end;
  }
  return out;
}

// In the step-by-step case a directory is reported before its contents, and the starting directory
// is not reported itself, though a failure to list it is.
void VirtualPath::walk_each(const std::function<void(std::expected<VirtualPath, VfsError>)>& visit) const {
  const bool whole_tree = fs_->visit_tree(path_, [&](std::expected<std::string_view, VfsError> item) {
    if (item) {
      visit(VirtualPath(fs_, std::string(*item)));
    } else {
      visit(std::unexpected(std::move(item.error())));
    }
  });
  if (whole_tree) return;
  // An explicit stack: a file system from outside data may nest arbitrarily deep.
  struct Level {
    std::vector<VirtualPath> children;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  auto descend = [&](const VirtualPath& dir) {
    auto children = dir.read_dir();
    if (!children) {
      visit(std::unexpected(std::move(children.error())));
      return;
    }
    stack.push_back({std::move(*children), 0});
  };
  descend(*this);
  while (!stack.empty()) {
    auto& level = stack.back();
    if (level.next == level.children.size()) {
      stack.pop_back();
      continue;
    }
    // Moved out because descend may push onto the stack, which can relocate the levels and leave
    // the reference dangling.
    VirtualPath child = std::move(level.children[level.next++]);
    const auto dir = child.is_dir();
    // A child whose kind cannot be determined is still reported as a path, but not entered.
    const bool descend_into = dir && *dir;
    if (descend_into) {
      // Passed as a copy, since descend still needs the child.
      visit(child);
      descend(child);
    } else {
      visit(std::move(child));
    }
  }
}

std::expected<VfsReader, VfsError> open_vfs_file(const VirtualPath& root, std::string_view path) {
  auto joined = KREV_TRY(root.join(path));
  return joined.open_file();
}

// Earlier layers hide later ones. A layer that answers with an error counts as not having the
// path. The pointer stays owned by layers_.
const FileSystem* OverlayFs::find(std::string_view path) const {
  for (const auto& layer : layers_) {
    if (auto found = layer->exists(path); found && *found) return layer.get();
  }
  return nullptr;
}

// Merges the listings of the layers that have a directory here, keeping the first occurrence of a
// name: "a", "b" over "b", "c" gives "a", "b", "c". A layer holding a file at this path is passed
// over, but a listing that fails ends the whole call.
std::expected<std::vector<std::string>, VfsError> OverlayFs::read_dir(std::string_view path) const {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  bool listed = false;
  bool file_seen = false;
  for (const auto& layer : layers_) {
    auto meta = layer->metadata(path);
    if (!meta) continue;
    if (!meta->is_dir()) {
      file_seen = true;
      continue;
    }
    auto layer_names = KREV_TRY(layer->read_dir(path));
    listed = true;
    for (auto& name : layer_names) {
      if (seen.insert(name).second) names.push_back(std::move(name));
    }
  }
  if (!listed) {
    // Distinguishes a path that exists only as a file from one that no layer could describe.
    return std::unexpected(file_seen ? VfsError::not_a_directory(std::string(path))
                                     : VfsError::not_found(std::string(path)));
  }
  return names;
}

std::expected<VfsReader, VfsError> OverlayFs::open_file(std::string_view path) const {
  const FileSystem* layer = find(path);
  if (!layer) return std::unexpected(VfsError::not_found(std::string(path)));
  return layer->open_file(path);
}

std::expected<Metadata, VfsError> OverlayFs::metadata(std::string_view path) const {
  const FileSystem* layer = find(path);
  if (!layer) return std::unexpected(VfsError::not_found(std::string(path)));
  return layer->metadata(path);
}

std::expected<bool, VfsError> OverlayFs::exists(std::string_view path) const { return find(path) != nullptr; }

struct MemoryFs::Tree : detail::PathTree<SharedBytes> {};

MemoryFs::MemoryFs(const std::map<std::string, std::vector<std::uint8_t>>& files) : tree_(std::make_unique<Tree>()) {
  // The map is const, so its contents are copied once here, into buffers that can then be shared.
  for (const auto& [name, content] : files) tree_->add(name, SharedBytes::from_vector(content));
}

// Defined here because destroying Tree needs its complete type.
MemoryFs::~MemoryFs() = default;

std::expected<std::vector<std::string>, VfsError> MemoryFs::read_dir(std::string_view path) const {
  return tree_->read_dir(path);
}

std::expected<VfsReader, VfsError> MemoryFs::open_file(std::string_view path) const {
  auto content = KREV_TRY(tree_->file(path));
  return VfsReader(*content);
}

std::expected<Metadata, VfsError> MemoryFs::metadata(std::string_view path) const {
  auto entry = KREV_TRY(tree_->entry(path));
  // An entry without file content is a directory, which reports size 0.
  if (!entry) return Metadata{FileKind::Directory, 0};
  return Metadata{FileKind::File, (*entry)->size()};
}

std::expected<bool, VfsError> MemoryFs::exists(std::string_view path) const { return tree_->exists(path); }

}  // namespace dovuzeruro::data
