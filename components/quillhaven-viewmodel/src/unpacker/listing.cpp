/*
 * Lists the files below a virtual folder, searches that list, and builds folder views from the
 * same kind of root. FileListing::build walks the file system into block storage and copies the
 * result into compact tables; from then on a file is known by its index, which ties its path, size
 * and size-known flag together. Listed paths begin with "/" and are relative to the root, so the
 * slash is stripped before they are joined to it again. The tree and directory functions read the
 * file system afresh on each call and do not use the list. A separate entry point opens the
 * assets.bin of a build as a file system of its own.
 */
#include "quillhaven_viewmodel/unpacker/listing.hpp"

#include "dovuzeruro/data/assets_bin.hpp"
#include "krev_core/panic.hpp"
#include "krev_core/unicode.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

namespace quillhaven_viewmodel::unpacker {
namespace {

constexpr std::string_view kAssetsBinPath = "content/assets.bin";
// Folders nest far less deeply in any game build; the cap keeps a crafted assets.bin from exhausting the
// stack of the walk and of the tree, which recurse once per level.
constexpr std::size_t kMaxDepth = 256;

// Text made up of slashes alone becomes empty, which list_directory takes as the root itself.
std::string_view without_leading_slashes(std::string_view text) {
  const std::size_t first = text.find_first_not_of('/');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

}  // namespace

namespace {

// Values appended in blocks of 1 MiB that never move.
template <class T>
class Blocks {
 public:
  // A block is added whenever the size is a multiple of kPerBlock, which covers the very first
  // push too. Its elements start uninitialized, so only indices below size() may be read.
  void push(T value) {
    if (size_ % kPerBlock == 0) blocks_.push_back(std::make_unique_for_overwrite<T[]>(kPerBlock));
    blocks_.back()[size_ % kPerBlock] = value;
    ++size_;
  }
  // With 4-byte values a block holds 262144 of them, so index 300000 is element 37856 of block 1.
  T operator[](std::size_t index) const { return blocks_[index / kPerBlock][index % kPerBlock]; }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kPerBlock = (std::size_t{1} << 20) / sizeof(T);
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

// What the walk finds, kept in blocks until the totals are known and then copied once into buffers of
// the exact size. Buffers that double as they fill are copied at every step and once more when shrunk
// to fit, and a million paths then touch three times their size of fresh memory.
class WalkOutput {
 public:
  // Whether one more path still fits the table the walk is copied into.
  bool fits(std::size_t length) const {
    // Written as a subtraction so that the sum cannot overflow. This needs text_bytes_ to stay
    // within the limit, which holds because walk calls fits before every push.
    return lengths_.size() < PathTable::kMaxPaths && length <= PathTable::kMaxTextBytes - text_bytes_;
  }

  void push(std::string_view path, std::optional<std::uint64_t> size) {
    // A path lies whole in one block.
    if (text_.empty() || text_.back().capacity - text_.back().used < path.size()) {
      // A path longer than the usual block gets a block of exactly its own size.
      const std::size_t capacity = std::max(kTextBlock, path.size());
      text_.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity, 0});
    }
    TextBlock& block = text_.back();
    std::memcpy(block.bytes.get() + block.used, path.data(), path.size());
    block.used += path.size();
    text_bytes_ += path.size();
    lengths_.push(static_cast<std::uint32_t>(path.size()));
    // An unknown size is stored as 0, and only the flag in known_ tells it from an empty file. The
    // three lists must grow together, since they share one index.
    sizes_.push(size.value_or(0));
    known_.push(size.has_value());
  }

  // Copies everything in push order, so index i means the same file in all three outputs. Block
  // positions are not stored but worked out again from the lengths.
  void move_into(PathTable& paths, std::vector<std::uint64_t>& sizes, std::vector<bool>& known) const {
    const std::size_t count = lengths_.size();
    paths = PathTable::with_capacity(count, text_bytes_);
    sizes.reserve(count);
    known.reserve(count);
    std::size_t block = 0;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t length = lengths_[i];
      // `used` is the end of the last path in a block, so passing it means push had opened a new
      // block here. With 10 bytes used by paths of 4 and 6, a next path of 5 gives 10 + 5 > 10 and
      // is read from the start of the following block.
      if (offset + length > text_[block].used) {
        ++block;
        offset = 0;
      }
      paths.push({text_[block].bytes.get() + offset, length});
      offset += length;
      sizes.push_back(sizes_[i]);
      known.push_back(known_[i]);
    }
  }

 private:
  static constexpr std::size_t kTextBlock = std::size_t{1} << 20;
  struct TextBlock {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };
  std::vector<TextBlock> text_;
  std::uint64_t text_bytes_ = 0;
  Blocks<std::uint32_t> lengths_;
  Blocks<std::uint64_t> sizes_;
  Blocks<bool> known_;
};

// Asks the file system by name with one reused path text, instead of making a handle (a path text and a
// shared reference) per child: the same calls VirtualPath::read_dir and ::metadata would make.
void walk(const dovuzeruro::data::FileSystem& fs, std::string& fs_path, std::string& running, std::size_t depth,
          WalkOutput& out) {
  // A folder at this depth is left out without an error, as is one that cannot be read; the rest
  // of the walk goes on.
  if (depth >= kMaxDepth) return;
  auto names = fs.read_dir(fs_path);
  if (!names) return;
  for (const std::string& child : *names) {
    // The child's VirtualPath::filename: its text after the last "/".
    const std::string_view name = std::string_view(child).substr(child.rfind('/') + 1);
    // Following "." or ".." would lead the walk back into folders it is already in.
    if (name.empty() || name == "." || name == "..") continue;
    const std::size_t fs_before = fs_path.size();
    fs_path += '/';
    fs_path += child;
    const auto metadata = fs.metadata(fs_path);
    const std::size_t before = running.size();
    running += '/';
    running += name;
    // A child without metadata is listed as a file of unknown size. Folders get no entry
    // themselves, so an empty one leaves no trace in the list.
    if (metadata && metadata->is_dir()) {
      walk(fs, fs_path, running, depth + 1, out);
    } else if (out.fits(running.size())) {
      out.push(running, metadata ? std::optional(metadata->len) : std::nullopt);
    }
    // Both texts are shared by all levels of the recursion, so each child must cut them back to
    // the parent's path before the next one is appended.
    running.resize(before);
    fs_path.resize(fs_before);
  }
}

}  // namespace

FileListing FileListing::build(const VirtualPath& root) {
  FileListing listing(root);
  WalkOutput out;
  std::string fs_path = root.fs_path();
  std::string running;
  // `running` starts empty while fs_path starts at the root, which makes the listed paths relative
  // to the root.
  walk(*root.fs(), fs_path, running, 0, out);
  out.move_into(listing.paths_, listing.sizes_, listing.size_known_);
  return listing;
}

// Panics on an index outside the list; path_text and size call it before they touch the tables.
void FileListing::check(std::uint32_t index) const {
  if (index >= count()) krev_core::panic("a file index issued by this list");
}

std::string_view FileListing::path_text(std::uint32_t index) const {
  check(index);
  return paths_.get(index);
}

std::optional<std::uint64_t> FileListing::size(std::uint32_t index) const {
  check(index);
  if (!size_known_[index]) return std::nullopt;
  return sizes_[index];
}

// Counts reserved capacity rather than used size. The flags are taken as one bit each, rounded up
// to whole bytes: a capacity of 9 counts as 2.
std::size_t FileListing::heap_bytes() const {
  return paths_.bytes_capacity() + paths_.starts_capacity() * sizeof(std::uint32_t) +
         sizes_.capacity() * sizeof(std::uint64_t) + (size_known_.capacity() + 7) / 8;
}

std::optional<VirtualPath> FileListing::file_path(std::uint32_t index) const {
  auto joined = root_.join(without_leading_slashes(path_text(index)));
  if (!joined) return std::nullopt;
  return std::move(*joined);
}

// Returns ascending indices, each path at most once. A text with "*" is a glob that must match the
// whole path, leading slash included: "*.dds" finds "/a/b.dds", but "a*" does not find "/a". If
// the pattern does not compile, as with "***", the text is searched for literally; without a "*",
// "?" and "[" are literal as well.
std::vector<std::uint32_t> FileListing::filter(std::string_view text) const {
  if (text.find('*') != std::string_view::npos) {
    if (auto pattern = GlobPattern::compile(text)) return matching_files(&*pattern);
  }
  std::vector<std::uint32_t> out;
  if (text.empty()) return matching_files(nullptr);
  // One search over all the path text instead of one per path. A hit that runs into the next path is no
  // match, nor is any later one in the same path, so either way the search goes on at the next path.
  const std::span<const char> bytes = paths_.bytes();
  // Entry i is where path i begins and entry i + 1 where it ends, so the last path needs a closing
  // entry too.
  const std::span<const std::uint32_t> starts = paths_.starts();
  auto next_start = starts.begin() + 1;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const void* hit = memmem(bytes.data() + pos, bytes.size() - pos, text.data(), text.size());
    if (hit == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
    // For "/ab" and "/cd" the starts are 0, 3, 6. Searching "cd" hits at 4, the next start is 6,
    // and 4 + 2 <= 6 accepts index 1. Searching "b/" hits at 2, but 2 + 2 passes the end at 3, so
    // it is dropped. Hits only move forward, so each lookup can begin at the previous one.
    next_start = std::upper_bound(next_start, starts.end(), at);  // the end of the path holding the hit
    if (at + text.size() <= *next_start) out.push_back(static_cast<std::uint32_t>(next_start - starts.begin() - 1));
    pos = *next_start;
  }
  return out;
}

// A null pattern selects every file.
std::vector<std::uint32_t> FileListing::matching_files(const GlobPattern* pattern) const {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < count(); ++i) {
    if (pattern == nullptr || pattern->matches(paths_.get(i))) out.push_back(i);
  }
  return out;
}

// Looks at the text from the last dot on and compares it exactly, case included: "a.b.xml" is
// "XML", while "a.XML" and a name without a dot are "File".
std::string_view file_kind_for_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 31> kKinds = {{
      {".py", "Python"},
      {".pyc", "Python"},
      {".fx", "Shader"},
      {".hlsl", "Shader"},
      {".glsl", "Shader"},
      {".xml", "XML"},
      {".txt", "Text"},
      {".json", "JSON"},
      {".png", "PNG"},
      {".jpg", "JPEG"},
      {".jpeg", "JPEG"},
      {".svg", "SVG"},
      {".dds", "DDS"},
      {".pvr", "PVR"},
      {".mp3", "Audio"},
      {".ogg", "Audio"},
      {".wav", "Audio"},
      {".wem", "Audio"},
      {".fev", "FMOD"},
      {".fsb", "FMOD"},
      {".ttf", "Font"},
      {".otf", "Font"},
      {".def", "Def"},
      {".model", "Model"},
      {".visual", "Visual"},
      {".atlas", "Atlas"},
      {".settings", "Settings"},
      {".primitives", "Mesh"},
      {".primitives_processed", "Mesh"},
      {".krevreplay", "Replay"},
      {".velreplay", "Replay"},
  }};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "File";
  const std::string_view extension = name.substr(dot);
  for (const auto& [known, kind] : kKinds) {
    if (known == extension) return kind;
  }
  return "File";
}

namespace {

// Tries to read every child as a folder; one that cannot be read, such as a plain file, simply
// ends up without children. Siblings are ordered by name as written, folders and files mixed.
std::vector<FileTreeNode> file_tree(const VirtualPath& dir, std::string_view parent_path, std::size_t depth) {
  std::vector<FileTreeNode> nodes;
  if (depth >= kMaxDepth) return nodes;
  auto children = dir.read_dir();
  if (!children) return nodes;
  std::ranges::stable_sort(*children, {}, [](const VirtualPath& p) { return p.filename(); });
  for (const VirtualPath& child : *children) {
    FileTreeNode node;
    node.name = std::string(child.filename());
    node.path = std::string(parent_path) + "/" + node.name;
    node.children = file_tree(child, node.path, depth + 1);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace

std::vector<FileTreeNode> build_file_tree(const VirtualPath& dir, std::string_view parent_path) {
  return file_tree(dir, parent_path, 0);
}

// Gives folders first, then files, each group by lowercased name. A path that cannot be joined or
// read yields an empty list, not an error.
std::vector<DirectoryEntry> list_directory(const VirtualPath& root, std::string_view path) {
  std::vector<DirectoryEntry> entries;
  const std::string_view relative = without_leading_slashes(path);
  VirtualPath dir = root;
  if (!relative.empty()) {
    auto joined = root.join(relative);
    if (!joined) return entries;
    dir = std::move(*joined);
  }
  auto children = dir.read_dir();
  if (!children) return entries;
  std::vector<std::string> keys;
  for (VirtualPath& child : *children) {
    // A child whose kind cannot be determined is treated as a file, and its size stays empty if
    // the metadata fails.
    DirectoryEntry entry{std::nullopt, std::string(child.filename()), child, child.is_dir().value_or(false)};
    if (!entry.is_dir) {
      if (auto metadata = child.metadata()) entry.size = metadata->len;
    }
    entries.push_back(std::move(entry));
  }
  std::vector<std::pair<std::string, std::size_t>> order;
  // Lowercased names are made once per entry and sorted together with their index. The comparison
  // reads `entries`, so these are moved out only after the sort. Names equal in lowercase keep the
  // order in which they were read.
  for (std::size_t i = 0; i < entries.size(); ++i) order.emplace_back(krev_core::to_lower_unicode(entries[i].name), i);
  std::ranges::stable_sort(order, [&](const auto& a, const auto& b) {
    const bool a_dir = entries[a.second].is_dir;
    const bool b_dir = entries[b.second].is_dir;
    if (a_dir != b_dir) return a_dir;
    return a.first < b.first;
  });
  std::vector<DirectoryEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto& [key, index] : order) sorted.push_back(std::move(entries[index]));
  return sorted;
}

// The message depends on the kind alone; the lower-level error text stored beside it is not
// included.
std::string AssetsBinLoadError::to_string() const {
  switch (kind) {
    case Kind::Missing: return "the build has no " + std::string(kAssetsBinPath);
    case Kind::Unreadable: return std::string(kAssetsBinPath) + " could not be read";
    case Kind::Unparsable: return std::string(kAssetsBinPath) + " could not be parsed";
  }
  return {};
}

// Each step that can fail has its own kind: finding the file, reading it, parsing it. The bytes
// are moved into the new file system, and the returned root path holds that through a shared
// pointer.
std::expected<VirtualPath, AssetsBinLoadError> open_assets_bin_vfs(const VirtualPath& build_root) {
  using Kind = AssetsBinLoadError::Kind;
  auto file = build_root.join(kAssetsBinPath);
  if (!file) return std::unexpected(AssetsBinLoadError{Kind::Missing, file.error().to_string()});
  auto bytes = file->read_bytes();
  if (!bytes) return std::unexpected(AssetsBinLoadError{Kind::Unreadable, bytes.error().to_string()});
  auto vfs = dovuzeruro::data::AssetsBinVfs::create(dovuzeruro::data::SharedBytes::from_vector(std::move(*bytes)));
  if (!vfs) return std::unexpected(AssetsBinLoadError{Kind::Unparsable, vfs.error().to_string()});
  return VirtualPath(std::shared_ptr<const dovuzeruro::data::FileSystem>(std::move(*vfs)));
}

}  // namespace quillhaven_viewmodel::unpacker
