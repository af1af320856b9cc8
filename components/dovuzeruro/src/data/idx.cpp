#include "dovuzeruro/data/idx.hpp"

#include "krev_core/huge_pages.hpp"
#include "krev_core/mapped_file.hpp"
#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"
#include "le.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>

#include <fmt/format.h>
#include <libdeflate.h>
#include <zlib.h>

namespace dovuzeruro::data {
namespace {

constexpr std::uint8_t kMagic[4] = {'B', 'R', 'I', 'X'};
constexpr std::uint32_t kEndian = 0x01020304;
constexpr std::uint32_t kEndianSwapped = 0x04030201;
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kNodeSize = 12;
constexpr std::size_t kFileSize = 40;
constexpr std::size_t kNameSize = 8;
// Deflate never expands data by more than this factor (plus a little for headers).
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// No game file comes near this; a larger claim is refused rather than allocated.
constexpr std::uint64_t kMaxUnpackedSize = std::uint64_t{4} << 30;

std::unexpected<IdxError> fail(std::string text) { return std::unexpected(IdxError::parse_error(std::move(text))); }

}  // namespace

std::string IdxError::to_string() const {
  switch (kind) {
    case Kind::IncorrectEndian: return "header.endian: incorrect endianness marker";
    case Kind::UnsupportedVersion: return fmt::format("header.version: unsupported idx version {}", version);
    case Kind::FileNotFound: return fmt::format("idx file not found: {}", text);
    case Kind::IoError: return fmt::format("I/O error: {}", text);
    case Kind::ParseError: return fmt::format("idx parse error: {}", text);
  }
  return "idx error";
}

std::string IdxError::debug_string() const {
  switch (kind) {
    case Kind::IncorrectEndian: return "IncorrectEndian";
    case Kind::UnsupportedVersion: return fmt::format("UnsupportedVersion({})", version);
    case Kind::FileNotFound: return fmt::format("FileNotFound({:?})", text);
    case Kind::IoError: return fmt::format("IoError({:?})", text);
    case Kind::ParseError: return fmt::format("ParseError({:?})", text);
  }
  return "IdxError";
}

namespace {

// ASCII without NUL or path separators. Eight bytes a step: the compiler does not vectorise the byte loop,
// and a table holds megabytes of names.
bool plain_text(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  // Non-zero when some byte of `v` is zero (exact for whether there is one, which is all that is asked).
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  std::uint64_t bad = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t v;
    std::memcpy(&v, text.data() + at, 8);
    bad |= (v & kHigh) | has_zero(v) | has_zero(v ^ (kOnes * '/')) | has_zero(v ^ (kOnes * '\\'));
  }
  for (; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    bad |= (c == 0) | (c >= 0x80) | (c == '/') | (c == '\\');
  }
  return bad == 0;
}

}  // namespace

std::expected<IdxFile, IdxError> IdxFile::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) {
    return fail(fmt::format("header: {} bytes, a header needs {}", bytes.size(), kHeaderSize));
  }
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return fail("header.magic: not an idx file");
  const auto endian = le::u32(bytes, 4);
  if (endian == kEndianSwapped) return std::unexpected(IdxError{IdxError::Kind::IncorrectEndian, 0, {}});
  if (endian != kEndian) return fail(fmt::format("header.endian: 0x{:08X} is not an endianness marker", endian));
  const auto version = le::u32(bytes, 8);
  if (version != kVersion) return std::unexpected(IdxError{IdxError::Kind::UnsupportedVersion, version, {}});

  const std::uint64_t node_count = le::u32(bytes, 12);
  const std::uint64_t file_count = le::u32(bytes, 16);
  const std::uint64_t volume_count = le::u32(bytes, 20);
  const std::uint64_t compression_count = le::u32(bytes, 24);
  const std::uint64_t strings_size = le::u32(bytes, 28);
  if (compression_count > 255) return fail(fmt::format("header.compression_count: {} is above 255", compression_count));

  // Every table is checked against the bytes present before anything is sized by its count.
  std::uint64_t at = kHeaderSize;
  struct Table {
    const char* name;
    std::uint64_t count, entry_size, start = 0;
  } tables[] = {{"nodes", node_count, kNodeSize},
                {"files", file_count, kFileSize},
                {"volumes", volume_count, kNameSize},
                {"compressions", compression_count, kNameSize},
                {"strings", strings_size, 1}};
  for (auto& table : tables) {
    const std::uint64_t length = table.count * table.entry_size;
    if (!le::fits(at, length, bytes.size())) {
      return fail(fmt::format("{}: {} entries need {} bytes at offset {}, the file has {}", table.name, table.count,
                              length, at, bytes.size()));
    }
    table.start = at;
    at += length;
  }
  if (at != bytes.size()) return fail(fmt::format("strings: {} bytes of trailing data", bytes.size() - at));

  IdxFile file;
  file.strings_.assign(reinterpret_cast<const char*>(bytes.data() + tables[4].start), strings_size);
  // A table of ASCII text without NUL, '/' or '\\' (the usual kind) holds only valid, separator-free names:
  // one look at it spares the three scans of each of its hundreds of thousands of names.
  const bool plain_table = plain_text(file.strings_);
  // The field is named only on failure: formatting it for every entry would dominate the parse.
  auto range = [&](std::uint64_t pos, const char* table, std::uint32_t i) -> std::expected<Range, IdxError> {
    const Range r{le::u32(bytes, pos), le::u32(bytes, pos + 4)};
    if (!le::fits(r.offset, r.length, strings_size)) {
      return fail(fmt::format("{}[{}].name: name at {} of length {} lies outside strings_size {}", table, i, r.offset,
                              r.length, strings_size));
    }
    if (!plain_table && !krev_core::is_valid_utf8(file.text(r)))
      return fail(fmt::format("{}[{}].name: name is not valid UTF-8", table, i));
    return r;
  };
  auto plain_name = [plain_table](std::string_view name, bool file_name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (plain_table) return true;
    if (name.find('\0') != std::string_view::npos) return false;
    return name.find_first_of(file_name ? std::string_view("/\\") : std::string_view("/")) == std::string_view::npos;
  };

  file.nodes_.reserve(node_count);
  for (std::uint32_t i = 0; i < node_count; ++i) {
    const auto pos = tables[0].start + i * kNodeSize;
    const auto parent = le::u32(bytes, pos);
    if (parent != kNoParent && parent >= i) {
      return fail(fmt::format("nodes[{}].parent: {} is not an earlier node", i, parent));
    }
    // Checked inline for a name in range of a plain table; `range` only names the field of a failure (or checks
    // the UTF-8 of a table that is not plain).
    Range name{le::u32(bytes, pos + 4), le::u32(bytes, pos + 8)};
    if (!plain_table || !le::fits(name.offset, name.length, strings_size)) name = KREV_TRY(range(pos + 4, "nodes", i));
    const std::string_view text(file.strings_.data() + name.offset, name.length);
    if (!plain_name(text, false)) return fail(fmt::format("nodes[{}].name: {:?} is not a path component", i, text));
    file.nodes_.push_back({parent, name});
  }

  file.files_.reserve(file_count);
  for (std::uint32_t i = 0; i < file_count; ++i) {
    const auto pos = tables[1].start + i * kFileSize;
    IdxFileEntry entry{le::u32(bytes, pos),      le::u32(bytes, pos + 4),  bytes[pos + 8],
                       le::u32(bytes, pos + 12), le::u64(bytes, pos + 16), le::u64(bytes, pos + 24),
                       le::u64(bytes, pos + 32)};
    if (entry.node >= node_count) {
      return fail(fmt::format("files[{}].node: {} is not below node_count {}", i, entry.node, node_count));
    }
    if (entry.offset > UINT64_MAX - entry.size) {
      return fail(fmt::format("files[{}].size: offset {} plus size {} overflows", i, entry.offset, entry.size));
    }
    file.files_.push_back(entry);
  }

  for (std::uint32_t i = 0; i < volume_count; ++i) {
    auto name = KREV_TRY(range(tables[2].start + i * kNameSize, "volumes", i));
    if (!plain_name(file.text(name), true)) {
      return fail(fmt::format("volumes[{}].name: {:?} is not a plain file name", i, file.text(name)));
    }
    file.volumes_.push_back(name);
  }
  for (std::uint32_t i = 0; i < compression_count; ++i) {
    auto name = KREV_TRY(range(tables[3].start + i * kNameSize, "compressions", i));
    file.compressions_.push_back(name);
  }
  return file;
}

std::expected<IdxFile, IdxError> IdxFile::read(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    return std::unexpected(IdxError{IdxError::Kind::FileNotFound, 0, path.string()});
  auto mapped = MappedFile::open(path);
  if (!mapped) {
    return std::unexpected(IdxError{IdxError::Kind::IoError, 0, fmt::format("{}: {}", path.string(), mapped.error())});
  }
  return parse((*mapped)->bytes());
}

std::string VfsFileEntry::debug_string() const {
  return fmt::format(
      "VfsFileEntry {{ offset: {}, size: {}, unpacked_size: {}, crc32: {}, volume: {}, compression: {} }}", offset,
      size, unpacked_size, crc32, volume, compression);
}

std::string debug_string(const VfsNode& node) {
  if (const auto* dir = std::get_if<VfsDirectory>(&node)) {
    return fmt::format("Directory {{ children: [{}] }}", fmt::join(dir->children, ", "));
  }
  return fmt::format("File({})", std::get<VfsFileEntry>(node).debug_string());
}

VfsError unknown_compression_error() { return VfsError::other("unknown compression"); }

namespace {

// A path's hash is the polynomial of its bytes, so the hash of "<parent>/<name>" follows from the parent's
// and the name alone: an index is read without joining and hashing whole paths, and the hashes of paths
// ahead are known before their parents are placed. Four bytes a step keep a whole path quick to hash.
constexpr std::uint64_t kBase = 0x9E3779B97F4A7C15;
constexpr std::uint64_t kBase2 = kBase * kBase;
constexpr std::uint64_t kBase3 = kBase2 * kBase;
constexpr std::uint64_t kBase4 = kBase2 * kBase2;

std::uint64_t continue_path_hash(std::uint64_t state, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  for (; n >= 4; n -= 4, p += 4) state = state * kBase4 + p[0] * kBase3 + p[1] * kBase2 + p[2] * kBase + p[3];
  for (; n > 0; --n, ++p) state = state * kBase + *p;
  return state;
}

// The polynomial's low bits alone spread poorly over a power-of-two table; MurmurHash3's finaliser mixes them.
std::size_t slot_hash(std::uint64_t state) {
  state ^= state >> 33;
  state *= 0xff51afd7ed558ccd;
  state ^= state >> 33;
  state *= 0xc4ceb9fe1a85ec53;
  return static_cast<std::size_t>(state ^ (state >> 33));
}

std::size_t path_hash(std::string_view path) { return slot_hash(continue_path_hash(0, path)); }

}  // namespace

// ---- IdxVfs ----

IdxVfs::~IdxVfs() = default;

std::expected<std::shared_ptr<IdxVfs>, IdxError> IdxVfs::from_idx_files(std::span<const IdxFile> files,
                                                                        std::filesystem::path res_packages) {
  std::shared_ptr<IdxVfs> vfs(new IdxVfs());
  vfs->res_packages_ = std::move(res_packages);

  std::uint64_t resources = 0;
  std::uint64_t entries = 0;
  for (const auto& file : files) {
    resources += file.node_count();
    entries += file.files().size();
  }
  // One path more than the resources for the root, 64 bytes of text per path; the counts come from
  // parsed files, so they are bounded by bytes actually present.
  vfs->paths_ = PathTable::with_capacity(resources + 1, 64 * (resources + 1));
  vfs->nodes_.reserve(resources + 1);
  // Grown step by step, hundreds of thousands of entries were copied over and over.
  vfs->files_.reserve(entries);
  // Sized once for every node counted, at most half full.
  std::size_t slots = 16;
  while (slots < 2 * (resources + 1)) slots *= 2;
  vfs->index_.reserve(slots);
  // Each path probes a random slot of the index and appends to the tables: tens of MiB filled at once.
  krev_core::advise_huge_pages(vfs->paths_.bytes().data(), vfs->paths_.bytes_capacity());
  krev_core::advise_huge_pages(vfs->nodes_.data(), vfs->nodes_.capacity() * sizeof(TreeNode));
  krev_core::advise_huge_pages(vfs->index_.data(), slots * sizeof(Slot));
  vfs->index_.resize(slots);
  vfs->paths_.push("");
  vfs->nodes_.push_back({});
  const auto root_hash = path_hash("");
  vfs->index_[root_hash & (slots - 1)] = {kRoot, static_cast<std::uint32_t>(root_hash)};

  auto gather = [](std::vector<std::string>& list, std::string_view name) {
    const auto it = std::find(list.begin(), list.end(), name);
    if (it != list.end()) return static_cast<std::uint32_t>(it - list.begin());
    list.emplace_back(name);
    return static_cast<std::uint32_t>(list.size() - 1);
  };

  std::vector<std::uint32_t> local_ids;
  std::vector<std::uint32_t> file_of_node;
  std::vector<std::uint64_t> local_states;
  for (const auto& file : files) {
    std::vector<std::uint32_t> volume_map, compression_map;
    for (std::size_t i = 0; i < file.volume_count(); ++i) volume_map.push_back(gather(vfs->volumes_, file.volume(i)));
    for (std::size_t i = 0; i < file.compression_count(); ++i) {
      compression_map.push_back(gather(vfs->compressions_, file.compression(i)));
    }
    if (vfs->compressions_.size() > 255)
      return std::unexpected(IdxError::parse_error("more than 255 compression methods"));

    file_of_node.assign(file.node_count(), kNone);
    for (std::uint32_t i = 0; i < file.files().size(); ++i) {
      auto& slot = file_of_node[file.files()[i].node];
      if (slot == kNone) slot = i;  // a second entry for one node is dropped
    }
    if (!vfs->paths_.fits_more(file.node_count(), 0)) {
      return std::unexpected(IdxError::parse_error("a build addresses far fewer than 4 billion paths"));
    }
    local_ids.assign(file.node_count(), kNone);
    // A node's path is the names up its chain of parents (which come first), whatever ids the paths get.
    local_states.resize(file.node_count());
    for (std::uint32_t i = 0; i < file.node_count(); ++i) {
      const auto parent_local = file.node_parent(i);
      const auto parent_state = parent_local == IdxFile::kNoParent ? 0 : local_states[parent_local];
      local_states[i] = continue_path_hash(continue_path_hash(parent_state, "/"), file.node_name(i));
    }
    // Each path probes a random slot of a table far larger than the caches; the probes of the paths a few
    // nodes ahead are started early, so that their misses overlap.
    constexpr std::uint32_t kLookAhead = 16;
    for (std::uint32_t i = 0; i < file.node_count(); ++i) {
      if (i + kLookAhead < file.node_count()) {
        const auto ahead = slot_hash(local_states[i + kLookAhead]) & (vfs->index_.size() - 1);
        __builtin_prefetch(vfs->index_.data() + ahead);
      }
      const auto parent_local = file.node_parent(i);
      const auto parent = parent_local == IdxFile::kNoParent ? kRoot : local_ids[parent_local];
      // Below a dropped node or a file, nothing is reachable.
      if (parent == kNone || vfs->nodes_[parent].file != kNone) continue;
      const bool is_file = file_of_node[i] != kNone;
      const auto name = file.node_name(i);
      if (!vfs->paths_.fits_more(1, vfs->paths_.get(parent).size() + 1 + name.size())) {
        return std::unexpected(IdxError::parse_error("a build's paths are far shorter than 4 GiB in total"));
      }
      bool conflict = false;
      const auto id = vfs->intern(parent, name, slot_hash(local_states[i]), is_file, conflict);
      if (conflict) continue;
      local_ids[i] = id;
      if (is_file && vfs->nodes_[id].file == kNone) {
        const auto& e = file.files()[file_of_node[i]];
        vfs->nodes_[id].file = static_cast<std::uint32_t>(vfs->files_.size());
        vfs->files_.push_back(
            {e.offset, e.size, e.unpacked_size, e.crc32, e.volume < volume_map.size() ? volume_map[e.volume] : kNone,
             static_cast<std::uint8_t>(e.compression < compression_map.size() ? compression_map[e.compression] : 255)});
      }
    }
  }
  vfs->packages_.resize(vfs->volumes_.size());
  vfs->stored_verified_ = std::make_unique<std::atomic<bool>[]>(vfs->files_.size());
  return vfs;
}

std::uint32_t IdxVfs::intern(std::uint32_t parent, std::string_view name, std::size_t hash, bool is_file,
                             bool& conflict) {
  const auto mask = index_.size() - 1;
  const auto parent_text = paths_.get(parent);
  const auto length = parent_text.size() + 1 + name.size();
  auto slot = hash & mask;
  for (; index_[slot].id != kNone; slot = (slot + 1) & mask) {
    const auto id = index_[slot].id;
    if (index_[slot].hash != static_cast<std::uint32_t>(hash)) continue;
    const auto text = paths_.get(id);
    if (text.size() != length || text[parent_text.size()] != '/' || !text.starts_with(parent_text) ||
        !text.ends_with(name)) {
      continue;
    }
    // The first entry for a path wins; a file where a folder is (or the reverse) is dropped.
    conflict = nodes_[id].file != kNone || is_file;
    return id;
  }
  const auto id = paths_.push_child(parent, name);
  index_[slot] = {id, static_cast<std::uint32_t>(hash)};
  TreeNode node;
  node.parent = parent;
  nodes_.push_back(node);
  auto& p = nodes_[parent];
  if (p.last_child == kNone)
    p.first_child = id;
  else
    nodes_[p.last_child].next_sibling = id;
  p.last_child = id;
  if (std::uint64_t{paths_.size()} * 2 > index_.size()) grow_index(index_.size() * 2);
  return id;
}

void IdxVfs::grow_index(std::size_t slots) {
  std::vector<Slot> bigger(slots);
  const auto mask = bigger.size() - 1;
  for (const auto& entry : index_) {
    if (entry.id == kNone) continue;
    // Only 32 bits of the hash are kept, so a table beyond 2^32 slots rehashes the text.
    auto slot = (mask >> 32 ? path_hash(paths_.get(entry.id)) : entry.hash) & mask;
    while (bigger[slot].id != kNone) slot = (slot + 1) & mask;
    bigger[slot] = entry;
  }
  index_ = std::move(bigger);
}

std::optional<std::uint32_t> IdxVfs::find(std::string_view path) const {
  const auto hash = path_hash(path);
  const auto mask = index_.size() - 1;
  for (auto slot = hash & mask; index_[slot].id != kNone; slot = (slot + 1) & mask) {
    if (index_[slot].hash == static_cast<std::uint32_t>(hash) && paths_.get(index_[slot].id) == path) {
      return index_[slot].id;
    }
  }
  return std::nullopt;
}

std::optional<VfsNode> IdxVfs::node(std::uint32_t id) const {
  if (id >= nodes_.size()) return std::nullopt;
  const auto& n = nodes_[id];
  if (n.file != kNone) return files_[n.file];
  VfsDirectory dir;
  for (auto child = n.first_child; child != kNone; child = nodes_[child].next_sibling) dir.children.push_back(child);
  return dir;
}

std::expected<std::vector<std::string>, VfsError> IdxVfs::read_dir(std::string_view path) const {
  const auto id = find(path);
  if (!id) return std::unexpected(VfsError::not_found(std::string(path)));
  if (nodes_[*id].file != kNone) return std::unexpected(VfsError::not_a_directory(std::string(path)));
  std::vector<std::string> names;
  for (auto child = nodes_[*id].first_child; child != kNone; child = nodes_[child].next_sibling) {
    const auto text = paths_.get(child);
    names.emplace_back(text.substr(text.rfind('/') + 1));
  }
  return names;
}

std::expected<Metadata, VfsError> IdxVfs::metadata(std::string_view path) const {
  const auto id = find(path);
  if (!id) return std::unexpected(VfsError::not_found(std::string(path)));
  const auto file = nodes_[*id].file;
  if (file == kNone) return Metadata{FileKind::Directory, 0};
  return Metadata{FileKind::File, files_[file].unpacked_size};
}

std::expected<bool, VfsError> IdxVfs::exists(std::string_view path) const { return find(path).has_value(); }

bool IdxVfs::visit_tree(std::string_view path, const TreeVisitor& visit) const {
  const auto start = find(path);
  if (!start) {
    visit(std::unexpected(VfsError::not_found(std::string(path))));
    return true;
  }
  if (nodes_[*start].file != kNone) {
    visit(std::unexpected(VfsError::not_a_directory(std::string(path))));
    return true;
  }
  // Pre-order over the sibling links; climbing back through parents needs no stack.
  auto id = nodes_[*start].first_child;
  while (id != kNone) {
    visit(paths_.get(id));
    if (nodes_[id].first_child != kNone) {
      id = nodes_[id].first_child;
      continue;
    }
    while (id != *start && nodes_[id].next_sibling == kNone) id = nodes_[id].parent;
    id = id == *start ? kNone : nodes_[id].next_sibling;
  }
  return true;
}

bool IdxVfs::list_tree(std::string_view path, std::vector<std::string_view>& paths,
                       std::vector<VfsError>& errors) const {
  const auto start = find(path);
  if (!start) {
    errors.push_back(VfsError::not_found(std::string(path)));
    return true;
  }
  if (nodes_[*start].file != kNone) {
    errors.push_back(VfsError::not_a_directory(std::string(path)));
    return true;
  }
  // Below the root lies every other path: the list is sized once instead of regrown and copied.
  if (*start == kRoot) paths.reserve(paths.size() + nodes_.size() - 1);
  const char* const text = paths_.bytes().data();
  const auto starts = paths_.starts();
  // The walk of visit_tree, the views made straight from the table.
  auto id = nodes_[*start].first_child;
  while (id != kNone) {
    paths.emplace_back(text + starts[id], starts[id + 1] - starts[id]);
    const auto& node = nodes_[id];
    if (node.first_child != kNone) {
      id = node.first_child;
      continue;
    }
    while (id != *start && nodes_[id].next_sibling == kNone) id = nodes_[id].parent;
    id = id == *start ? kNone : nodes_[id].next_sibling;
  }
  return true;
}

std::expected<std::shared_ptr<const MappedFile>, VfsError> IdxVfs::package(std::uint32_t volume) const {
  std::lock_guard lock(packages_mutex_);
  auto& slot = packages_[volume];
  if (!slot) {
    const auto path = res_packages_ / volumes_[volume];
    auto mapped = MappedFile::open(path);
    if (!mapped) {
      return std::unexpected(
          VfsError{VfsErrorKind::Io, "cannot open package", path.string(), std::move(mapped.error())});
    }
    slot = std::move(*mapped);
  }
  return slot;
}

namespace {

// libdeflate's CRC-32 (the same checksum as zlib's) folds with carry-less multiplication: several times
// zlib's speed, which matters because every file read from a package is checked.
std::uint32_t crc_of(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0) {
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

// Inflates a zlib stream into exactly `expected` bytes; anything else is an error text. The CRC-32
// is taken chunk by chunk while the output is still in cache.
[[nodiscard]] std::expected<SharedBytes, std::string> inflate_exactly(std::span<const std::uint8_t> input,
                                                                      std::uint64_t expected, std::uint32_t& crc) {
  std::shared_ptr<std::uint8_t[]> out(new (std::nothrow) std::uint8_t[expected == 0 ? 1 : expected]);
  if (!out) return std::unexpected(fmt::format("cannot allocate {} bytes to inflate into", expected));
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::unexpected(std::string("cannot start inflate"));
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.next_out = out.get();
  std::uint64_t in_left = input.size();
  std::uint64_t out_left = expected;
  constexpr std::uint64_t kInChunk = 1u << 30;   // zlib counts in 32 bits
  constexpr std::uint64_t kOutChunk = 1u << 18;  // small enough to stay in cache for the CRC
  crc = 0;
  while (true) {
    if (stream.avail_in == 0) {
      stream.avail_in = static_cast<uInt>(std::min(in_left, kInChunk));
      in_left -= stream.avail_in;
    }
    if (stream.avail_out == 0) {
      stream.avail_out = static_cast<uInt>(std::min(out_left, kOutChunk));
      out_left -= stream.avail_out;
    }
    auto* const chunk_start = stream.next_out;
    const int status = inflate(&stream, Z_NO_FLUSH);
    crc = crc_of({chunk_start, static_cast<std::size_t>(stream.next_out - chunk_start)}, crc);
    if (status == Z_STREAM_END) break;
    if (status == Z_BUF_ERROR && stream.avail_out == 0 && out_left == 0) {
      return std::unexpected(fmt::format("inflates to more than unpacked_size {}", expected));
    }
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && in_left == 0) {
      return std::unexpected(fmt::format("deflate stream ends early after {} bytes", stream.total_out));
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      return std::unexpected(fmt::format("corrupt deflate data: {}", stream.msg ? stream.msg : "unknown error"));
    }
    if (status == Z_BUF_ERROR && stream.next_out == chunk_start && stream.avail_in != 0 && stream.avail_out != 0) {
      return std::unexpected(std::string("inflate made no progress"));
    }
  }
  if (stream.total_out != expected) {
    return std::unexpected(fmt::format("inflates to {} bytes, unpacked_size says {}", stream.total_out, expected));
  }
  std::span<const std::uint8_t> view(out.get(), expected);
  return SharedBytes(std::move(out), view);
}

}  // namespace

std::expected<VfsReader, VfsError> IdxVfs::open_file(std::string_view path) const {
  const auto id = find(path);
  if (!id) return std::unexpected(VfsError::not_found(std::string(path)));
  if (nodes_[*id].file == kNone) return std::unexpected(VfsError::not_a_file(std::string(path)));
  const auto file = nodes_[*id].file;
  const auto& entry = files_[file];
  auto entry_error = [&](std::string message) {
    return std::unexpected(VfsError::other(std::move(message), std::string(path)));
  };

  if (entry.volume >= volumes_.size()) return entry_error("unknown volume");
  if (entry.compression >= compressions_.size()) {
    auto error = unknown_compression_error();
    error.path = std::string(path);
    return std::unexpected(std::move(error));
  }
  const auto& method = compressions_[entry.compression];
  if (method != "none" && method != "deflate") {
    return entry_error(fmt::format("unsupported compression method {:?}", method));
  }
  auto mapped = KREV_TRY(package(entry.volume));
  const auto pkg = mapped->bytes();
  const auto& pkg_name = volumes_[entry.volume];
  if (!le::fits(entry.offset, entry.size, pkg.size())) {
    return entry_error(fmt::format("entry at offset {} of size {} lies outside package {} of {} bytes", entry.offset,
                                   entry.size, pkg_name, pkg.size()));
  }
  const auto packed = pkg.subspan(entry.offset, entry.size);

  SharedBytes content;
  std::uint32_t crc = 0;
  if (method == "none") {
    if (entry.size != entry.unpacked_size) {
      return entry_error(fmt::format("stored entry in {}: size {} differs from unpacked_size {}", pkg_name, entry.size,
                                     entry.unpacked_size));
    }
    content = SharedBytes(mapped, packed);
    if (stored_verified_[file].load(std::memory_order_acquire)) return VfsReader(std::move(content));
    crc = crc_of(content.span());
  } else {
    // A claim beyond what deflate can produce is refused before it sizes anything.
    const auto limit = std::min(entry.size * kMaxDeflateRatio + 64, kMaxUnpackedSize);
    if (entry.unpacked_size > limit) {
      return entry_error(fmt::format("deflated entry in {}: unpacked_size {} is more than the {} bytes allowed for {}",
                                     pkg_name, entry.unpacked_size, limit, entry.size));
    }
    auto inflated = inflate_exactly(packed, entry.unpacked_size, crc);
    if (!inflated) return entry_error(fmt::format("deflated entry in {}: {}", pkg_name, inflated.error()));
    content = std::move(*inflated);
  }
  if (crc != entry.crc32) {
    return entry_error(fmt::format("entry in {}: crc32 {:08X} does not match {:08X}", pkg_name, crc, entry.crc32));
  }
  if (method == "none") stored_verified_[file].store(true, std::memory_order_release);
  return VfsReader(std::move(content));
}

}  // namespace dovuzeruro::data
