#pragma once
// The content store: every distinct file content of every cached build lies once under
// <cas_root>/<2 digits>/<18 digits>, named by its content hash. The store has no index and no lock;
// whether an object exists is for the file system to say.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "krev_core/error_report.hpp"

namespace krev_data_mgr {

// Characters of a content hash: the first 20 lower-case hexadecimal digits of the SHA-256 digest.
inline constexpr std::size_t kContentHashLength = 20;

// The content hash of `bytes`, such as "ba7816bf8f01cfea4141" for "abc".
std::string content_hash(std::span<const std::byte> bytes);
std::string content_hash(std::string_view bytes);

// True when `text` is exactly 20 characters of "0123456789abcdef"; no other text ever becomes a path.
bool is_content_hash(std::string_view text);

// The hashes a sweep keeps. Content hashes are held packed (ten bytes each, in an open-addressing table), so a
// live set of a whole cache costs few allocations; any other text is kept as it stands and compared exactly.
class LiveHashSet {
 public:
  LiveHashSet() = default;
  LiveHashSet(std::initializer_list<std::string_view> hashes);

  void insert(std::string_view hash);
  // Adds every text of `other`, at the cost of an insert per hash of the smaller of the two.
  void merge(LiveHashSet&& other);
  bool contains(std::string_view hash) const;
  // The text of a shard folder's name followed by a file's name, without joining them first.
  bool contains(std::string_view shard, std::string_view file) const;
  std::size_t size() const { return packed_count_ + others_.size(); }

 private:
  using Packed = std::array<std::uint8_t, kContentHashLength / 2>;
  static constexpr std::uint8_t kUsed = 1;

  bool contains_packed(const Packed& key) const;
  void insert_packed(const Packed& key);
  void grow();

  // Each slot is a packed hash followed by a used flag; the hashes are random, so their first bytes index.
  std::vector<std::array<std::uint8_t, kContentHashLength / 2 + 1>> slots_;
  std::size_t packed_count_ = 0;
  std::unordered_set<std::string> others_;
};

// What a check of a stored object found.
enum class ObjectState {
  absent,
  intact,
  // The bytes did not hash to the name; the object was removed so that it is stored again.
  corrupt_removed,
};

struct CasStore {
  // <cas_root>/<h[0..2]>/<h[2..20]>, without touching the disk; nothing for a text that is not a content hash.
  static std::optional<std::filesystem::path> object_path(const std::filesystem::path& cas_root, std::string_view hash);
  // The same path as one string: a read of a small object would spend a good part of its time building the
  // path's parts.
  static std::optional<std::string> object_file(const std::filesystem::path& cas_root, std::string_view hash);

  // True when the object's metadata can be read (links followed); every error gives false.
  static bool contains(const std::filesystem::path& cas_root, std::string_view hash);

  // Reads the object and hashes it: an object whose bytes do not match its name is removed, so callers
  // that fetch or repair store it again instead of taking it as present.
  static ObjectState check(const std::filesystem::path& cas_root, std::string_view hash);

  // Stores `bytes` and returns their hash. Present content costs a metadata query and a read of the object,
  // and no write; an object that does not hold exactly these bytes (torn, flipped bits) is replaced by the
  // rename. New content is written and fsynced under a temporary sibling and only then renamed to its name.
  static std::expected<std::string, krev_core::ErrorReport> put(const std::filesystem::path& cas_root,
                                                                std::span<const std::byte> bytes);
  static std::expected<std::string, krev_core::ErrorReport> put(const std::filesystem::path& cas_root,
                                                                std::string_view bytes);

  // Makes `destination` a file symbolic link to the object of `hash`, with a relative target. The object
  // need not exist.
  static std::expected<void, krev_core::ErrorReport> materialize(const std::filesystem::path& cas_root,
                                                                 std::string_view hash,
                                                                 const std::filesystem::path& destination);

  // Removes every file of every shard folder whose name (shard + file name) is not in `live`, then the
  // shard folders left empty; returns how many files went. Must not overlap with writers of the store.
  static std::expected<std::uint64_t, krev_core::ErrorReport> collect_garbage(const std::filesystem::path& cas_root,
                                                                              const LiveHashSet& live);
};

// Stores many objects into one store, as a dump does: it keeps the shard folders open and lists each once,
// so that only content named there is looked for, and, when deferred, writes objects under their temporary
// names without waiting for the disk, then makes them all durable at once in `commit`, which syncs the file
// system and only then renames them to their names. Objects put since the last commit are not visible yet.
// One writer belongs to one thread; writers on other threads, and `CasStore::put`, may store the same
// content at the same time (an object stored since the listing may then be written again, never lost).
class CasWriter {
 public:
  enum class Durability {
    // Each object is synced and renamed before `put` returns, as with `CasStore::put`.
    each_object,
    // Objects are synced and renamed together in `commit`.
    deferred,
  };

  explicit CasWriter(std::filesystem::path cas_root, Durability durability = Durability::each_object);
  CasWriter(const CasWriter&) = delete;
  CasWriter& operator=(const CasWriter&) = delete;
  // Removes the temporary files of objects that were never committed.
  ~CasWriter();

  std::expected<std::string, krev_core::ErrorReport> put(std::span<const std::byte> bytes);

  // Makes every object put since the last commit durable, then gives each its name.
  std::expected<void, krev_core::ErrorReport> commit();

 private:
  // An object written under its temporary name, which its counter gives again; held without a heap block, as
  // a dump holds one per new file.
  struct Pending {
    std::size_t shard;
    std::uint64_t counter;
    std::array<char, kContentHashLength + 1> hash;
    std::string_view hash_text() const { return {hash.data(), kContentHashLength}; }
    // The object's name in its shard folder.
    const char* name() const { return hash.data() + 2; }
  };
  // ".<name>.<pid>.<counter>.tmp", NUL-terminated.
  using TempName = std::array<char, 80>;
  TempName temp_name(const char* name, std::uint64_t counter) const;

  // The open shard folder of `shard` (0..255), created when missing and listed when found; -1 with errno set
  // on failure.
  int shard_fd(std::size_t shard, bool reopen);
  // Notes the objects the open folder holds; false when it cannot be listed whole.
  bool list_shard(std::size_t shard, int fd);
  std::filesystem::path shard_path(std::size_t shard) const;

  std::filesystem::path root_;
  Durability durability_;
  long pid_;
  std::array<int, 256> shards_;
  // Shard folders whose every object name is in `present_`, which also holds the objects this writer named.
  std::array<bool, 256> listed_;
  LiveHashSet present_;
  std::vector<Pending> pending_;
  LiveHashSet pending_hashes_;
};

// The textual relative path from folder `base` to `target`: no component is resolved.
std::filesystem::path relative_link_target(const std::filesystem::path& base, const std::filesystem::path& target);

// A stored object that does not hash to its name.
struct CorruptObjectError {
  std::uint32_t build = 0;
  std::string version;
  std::string expected_hash;
  std::string actual_hash;
  // The build's file names that this object backs: `files` keys, then `derived` keys.
  std::vector<std::string> paths;

  std::string fmt() const;
};

}  // namespace krev_data_mgr
