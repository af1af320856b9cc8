#include "krev_data_mgr/cas.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "krev_core/file_descriptor.hpp"
#include "krev_core/logging.hpp"

namespace krev_data_mgr {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

const EVP_MD* sha256() {
  // Fetched once: an implicit fetch per call costs more than hashing a small file.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

std::atomic<std::uint64_t> temp_counter{0};

krev_core::ErrorReport io_error(std::error_code error, std::string context) {
  return krev_core::ErrorReport(error.message()).context(std::move(context));
}

std::error_code last_error() { return {errno, std::generic_category()}; }

using Fd = krev_core::FileDescriptor;

// Writes the whole buffer, fsyncs and closes: the bytes are on disk before the rename makes them visible
// under their name.
std::error_code write_durably(Fd fd, std::span<const std::byte> bytes) {
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd.get(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(fd.get()) != 0) return last_error();
  if (::close(fd.release()) != 0) return last_error();
  return {};
}

int create_file(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::optional<std::uintmax_t> object_size(const fs::path& object) {
  struct stat info {};
  if (::stat(object.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uintmax_t>(info.st_size);
}

// What lies under an object's name, measured against the bytes it should hold.
enum class Held {
  nothing,
  // A regular file (links followed) holding exactly these bytes.
  these_bytes,
  // Anything else: another size, flipped bits, not a file, unreadable.
  other,
};

// `name` is relative to the folder `dir` (or AT_FDCWD). A name and size that fit say nothing about the bytes,
// so those are compared too; only an object that may hold them is opened.
Held held_at(int dir, const char* name, std::span<const std::byte> bytes) {
  struct stat info {};
  if (::fstatat(dir, name, &info, 0) != 0) return Held::nothing;
  if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) != bytes.size()) return Held::other;
  Fd fd(::openat(dir, name, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Held::other;
  std::vector<std::byte> buffer(std::min<std::size_t>(bytes.size(), 1 << 20));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd.get(), buffer.data(), std::min(buffer.size(), bytes.size() - done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Held::other;
    if (std::memcmp(buffer.data(), bytes.data() + done, static_cast<std::size_t>(got)) != 0) return Held::other;
    done += static_cast<std::size_t>(got);
  }
  return Held::these_bytes;
}

// The first 10 bytes of a digest as 20 lower-case hexadecimal digits.
std::string hash_text(std::span<const unsigned char> digest) {
  std::string hash(kContentHashLength, '0');
  for (std::size_t i = 0; i < kContentHashLength / 2; ++i) {
    hash[2 * i] = kHexDigits[digest[i] >> 4];
    hash[2 * i + 1] = kHexDigits[digest[i] & 0x0f];
  }
  return hash;
}

// The content hash of what is left to read from `fd`; none when reading fails.
std::optional<std::string> file_hash(int fd) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, sha256(), nullptr);
  std::vector<unsigned char> buffer(1 << 20);
  bool read_failed = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read_failed = true;
    if (got <= 0) break;
    EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(got));
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest.data(), &length);
  EVP_MD_CTX_free(context);
  if (read_failed) return std::nullopt;
  return hash_text(digest);
}

// Whether the file `name` in the folder `dir` (links followed) is a regular file whose bytes hash to `hash`.
bool holds_hash(int dir, const char* name, std::string_view hash) {
  struct stat info {};
  if (::fstatat(dir, name, &info, 0) != 0 || !S_ISREG(info.st_mode)) return false;
  Fd fd(::openat(dir, name, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  return file_hash(fd.get()) == hash;
}

std::shared_ptr<spdlog::logger> cas_log() { return krev_core::logging::get("krev_data_mgr::cas"); }

}  // namespace

std::string content_hash(std::span<const std::byte> bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, sha256(), nullptr);
  return hash_text(digest);
}

std::string content_hash(std::string_view bytes) { return content_hash(std::as_bytes(std::span(bytes))); }

bool is_content_hash(std::string_view text) {
  return text.size() == kContentHashLength && text.find_first_not_of(kHexDigits) == std::string_view::npos;
}

std::optional<std::string> CasStore::object_file(const fs::path& cas_root, std::string_view hash) {
  if (!is_content_hash(hash)) return std::nullopt;
  const std::string& root = cas_root.native();
  std::string out;
  out.reserve(root.size() + 2 + hash.size());
  out = root;
  // Joined as the path operator joins: a separator unless the root is empty or already ends in one.
  if (!out.empty() && out.back() != '/') out += '/';
  out.append(hash.substr(0, 2));
  out += '/';
  out.append(hash.substr(2));
  return out;
}

std::optional<fs::path> CasStore::object_path(const fs::path& cas_root, std::string_view hash) {
  auto file = object_file(cas_root, hash);
  if (!file) return std::nullopt;
  return fs::path(std::move(*file));
}

bool CasStore::contains(const fs::path& cas_root, std::string_view hash) {
  const auto object = object_path(cas_root, hash);
  return object && object_size(*object).has_value();
}

ObjectState CasStore::check(const fs::path& cas_root, std::string_view hash) {
  const auto object = object_path(cas_root, hash);
  if (!object) return ObjectState::absent;
  Fd fd(::open(object->c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return ObjectState::absent;
  const auto actual = file_hash(fd.get());
  // An unreadable object cannot be served either; it is taken as absent and left for the caller.
  if (!actual) return ObjectState::absent;
  if (*actual == hash) return ObjectState::intact;
  cas_log()->error("CAS object {} hashed to {}; removing it", object->string(), *actual);
  std::error_code ignored;
  fs::remove(*object, ignored);
  return ObjectState::corrupt_removed;
}

std::expected<std::string, krev_core::ErrorReport> CasStore::put(const fs::path& cas_root,
                                                                 std::span<const std::byte> bytes) {
  std::string hash = content_hash(bytes);
  const fs::path object = *object_path(cas_root, hash);
  const Held held = held_at(AT_FDCWD, object.c_str(), bytes);
  if (held == Held::these_bytes) return hash;
  // A damaged object stays readable under its name until the rename below replaces it in one step.
  if (held == Held::other)
    cas_log()->error("CAS object {} does not hold its content; storing it again", object.string());

  const fs::path shard = object.parent_path();
  const std::uint64_t counter = temp_counter.fetch_add(1);
  const fs::path temp =
      shard / fmt::format(".{}.{}.{}.tmp", std::string_view(hash).substr(2), static_cast<long>(::getpid()), counter);
  // The shard folder almost always exists: it is created only when the temporary file cannot be. A file
  // in its place (or in the store's) fails the open with ENOTDIR and the folder's creation then says why.
  int fd = create_file(temp.native());
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    std::error_code error;
    fs::create_directories(shard, error);
    if (error)
      return std::unexpected(io_error(error, fmt::format("Failed to create CAS directory {}", shard.string())));
    fd = create_file(temp.native());
  }
  if (fd < 0) {
    return std::unexpected(io_error(last_error(), fmt::format("Failed to write CAS object {}", temp.string())));
  }
  if (const auto written = write_durably(Fd(fd), bytes)) {
    return std::unexpected(io_error(written, fmt::format("Failed to write CAS object {}", temp.string())));
  }
  // The folder is not fsynced per object: the journal commits these renames in order with the fsync of the
  // metadata that records them later, and a lost rename only leaves the object absent.
  if (::rename(temp.c_str(), object.c_str()) == 0) return hash;
  const std::error_code error = last_error();
  std::error_code ignored;
  if (held_at(AT_FDCWD, object.c_str(), bytes) == Held::these_bytes) {
    // Another writer stored the same content meanwhile.
    fs::remove(temp, ignored);
    return hash;
  }
  fs::remove(temp, ignored);
  return std::unexpected(io_error(error, fmt::format("Failed to store CAS object {}", object.string())));
}

std::expected<std::string, krev_core::ErrorReport> CasStore::put(const fs::path& cas_root, std::string_view bytes) {
  return put(cas_root, std::as_bytes(std::span(bytes)));
}

namespace {

class Dir {
 public:
  explicit Dir(DIR* dir) : dir_(dir) {}
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DIR* get() const { return dir_; }
  int fd() const { return ::dirfd(dir_); }

 private:
  DIR* dir_;
};

// Opens the folder `name` inside `parent`, never through a link.
Dir open_folder(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Dir(nullptr);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) ::close(fd);
  return Dir(dir);
}

bool is_dot_entry(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

enum class EntryKind { folder, link, other, unreadable };

// The kind the listing reports; only file systems that report none cost a metadata query.
EntryKind kind_of(int folder, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR: return EntryKind::folder;
    case DT_LNK: return EntryKind::link;
    case DT_UNKNOWN: break;
    default: return EntryKind::other;
  }
  struct stat info {};
  if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::unreadable;
  if (S_ISDIR(info.st_mode)) return EntryKind::folder;
  if (S_ISLNK(info.st_mode)) return EntryKind::link;
  return EntryKind::other;
}

// The next entry but "." and ".."; none at the end or on a read error.
const dirent* next_entry(DIR* dir) {
  while (const dirent* entry = ::readdir(dir))
    if (!is_dot_entry(entry->d_name)) return entry;
  return nullptr;
}

}  // namespace

CasWriter::CasWriter(fs::path cas_root, Durability durability)
    : root_(std::move(cas_root)), durability_(durability), pid_(static_cast<long>(::getpid())) {
  shards_.fill(-1);
  listed_.fill(false);
}

CasWriter::~CasWriter() {
  for (const Pending& pending : pending_) {
    if (shards_[pending.shard] >= 0)
      ::unlinkat(shards_[pending.shard], temp_name(pending.name(), pending.counter).data(), 0);
  }
  for (const int fd : shards_) {
    if (fd >= 0) ::close(fd);
  }
}

CasWriter::TempName CasWriter::temp_name(const char* name, std::uint64_t counter) const {
  // Written by hand: a format call per object costs more than the digits.
  TempName out;
  char* at = out.data();
  char* const last = out.data() + out.size() - 1;
  *at++ = '.';
  at = std::copy_n(name, kContentHashLength - 2, at);
  *at++ = '.';
  at = std::to_chars(at, last, pid_).ptr;
  *at++ = '.';
  at = std::to_chars(at, last, counter).ptr;
  at = std::copy_n(".tmp", 4, at);
  *at = '\0';
  return out;
}

fs::path CasWriter::shard_path(std::size_t shard) const {
  const char name[] = {kHexDigits[shard >> 4], kHexDigits[shard & 0x0f], '\0'};
  return root_ / name;
}

int CasWriter::shard_fd(std::size_t shard, bool reopen) {
  int& fd = shards_[shard];
  if (fd >= 0 && !reopen) return fd;
  if (fd >= 0) ::close(std::exchange(fd, -1));
  const fs::path path = shard_path(shard);
  fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool made = false;
  if (fd < 0 && errno == ENOENT) {
    // Mostly only the shard folder is missing, which one call makes; the store's folder is made when it is not.
    int made_here = ::mkdir(path.c_str(), 0777);
    if (made_here != 0 && errno == ENOENT) {
      std::error_code error;
      fs::create_directories(root_, error);
      if (error) {
        errno = error.value();
        return -1;
      }
      made_here = ::mkdir(path.c_str(), 0777);
    }
    if (made_here != 0 && errno != EEXIST) return -1;
    made = made_here == 0;
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return fd;
  // A folder made here held nothing; another writer's objects in it since then are at most written twice.
  listed_[shard] = made || list_shard(shard, fd);
  return fd;
}

bool CasWriter::list_shard(std::size_t shard, int fd) {
  Dir dir(open_folder(fd, "."));
  if (dir.get() == nullptr) return false;
  std::array<char, kContentHashLength> hash{kHexDigits[shard >> 4], kHexDigits[shard & 0x0f]};
  for (;;) {
    errno = 0;
    const dirent* entry = next_entry(dir.get());
    if (entry == nullptr) return errno == 0;
    const std::string_view file = entry->d_name;
    if (file.size() != hash.size() - 2) continue;
    std::copy(file.begin(), file.end(), hash.begin() + 2);
    const std::string_view text(hash.data(), hash.size());
    if (is_content_hash(text)) present_.insert(text);
  }
}

std::expected<std::string, krev_core::ErrorReport> CasWriter::put(std::span<const std::byte> bytes) {
  std::string hash = content_hash(bytes);
  if (pending_hashes_.contains(hash)) return hash;
  const std::size_t shard = static_cast<std::size_t>(kHexDigits.find(hash[0]) << 4 | kHexDigits.find(hash[1]));
  const char* name = hash.c_str() + 2;
  int dir = shard_fd(shard, false);
  if (dir < 0) {
    return std::unexpected(
        io_error(last_error(), fmt::format("Failed to create CAS directory {}", shard_path(shard).string())));
  }
  // Only a name the shard folder listed, or that this writer stored, can hold an object: any other is new
  // content, and asking for it would cost a failed look-up per object.
  const bool may_be_held = !listed_[shard] || present_.contains(hash);
  const Held held = may_be_held ? held_at(dir, name, bytes) : Held::nothing;
  if (held == Held::these_bytes) return hash;
  // A damaged object stays readable under its name until the rename replaces it in one step.
  if (held == Held::other) {
    cas_log()->error("CAS object {} does not hold its content; storing it again", (shard_path(shard) / name).string());
  }

  const std::uint64_t counter = temp_counter.fetch_add(1);
  const TempName temp_buffer = temp_name(name, counter);
  const char* const temp = temp_buffer.data();
  auto create = [&] {
    int fd = -1;
    do {
      fd = ::openat(dir, temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
  };
  int fd = create();
  if (fd < 0 && errno == ENOENT) {
    // The shard folder went away behind the open handle; make it again.
    dir = shard_fd(shard, true);
    if (dir < 0) {
      return std::unexpected(
          io_error(last_error(), fmt::format("Failed to create CAS directory {}", shard_path(shard).string())));
    }
    fd = create();
  }
  const auto write_failed = [&](std::error_code error) {
    return std::unexpected(
        io_error(error, fmt::format("Failed to write CAS object {}", (shard_path(shard) / temp).string())));
  };
  if (fd < 0) return write_failed(last_error());

  if (durability_ == Durability::deferred) {
    Fd file(fd);
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
      const ssize_t written = ::write(file.get(), data, left);
      if (written < 0) {
        if (errno == EINTR) continue;
        return write_failed(last_error());
      }
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    if (::close(file.release()) != 0) return write_failed(last_error());
    Pending& pending = pending_.emplace_back(Pending{shard, counter, {}});
    std::copy_n(hash.c_str(), pending.hash.size(), pending.hash.begin());
    pending_hashes_.insert(hash);
    return hash;
  }

  if (const auto written = write_durably(Fd(fd), bytes)) return write_failed(written);
  if (::renameat(dir, temp, dir, name) == 0) {
    present_.insert(hash);
    return hash;
  }
  const std::error_code error = last_error();
  const bool present = held_at(dir, name, bytes) == Held::these_bytes;
  ::unlinkat(dir, temp, 0);
  if (present) return hash;
  return std::unexpected(
      io_error(error, fmt::format("Failed to store CAS object {}", (shard_path(shard) / name).string())));
}

std::expected<void, krev_core::ErrorReport> CasWriter::commit() {
  if (pending_.empty()) return {};
  {
    // One sync of the store's file system makes all the written objects durable before any gets its name.
    Fd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0 || ::syncfs(root.get()) != 0) {
      return std::unexpected(io_error(last_error(), fmt::format("Failed to sync CAS objects in {}", root_.string())));
    }
  }
  std::vector<Pending> pending = std::move(pending_);
  pending_.clear();
  LiveHashSet named = std::exchange(pending_hashes_, {});
  std::optional<krev_core::ErrorReport> failure;
  std::size_t stored = 0;
  for (const Pending& object : pending) {
    const int dir = shards_[object.shard];
    const TempName temp = temp_name(object.name(), object.counter);
    if (failure) {
      ::unlinkat(dir, temp.data(), 0);
      continue;
    }
    if (::renameat(dir, temp.data(), dir, object.name()) == 0) {
      ++stored;
      continue;
    }
    const std::error_code error = last_error();
    const bool present = holds_hash(dir, object.name(), object.hash_text());
    ::unlinkat(dir, temp.data(), 0);
    if (present) {
      ++stored;
    } else {
      failure = io_error(
          error, fmt::format("Failed to store CAS object {}", (shard_path(object.shard) / object.name()).string()));
    }
  }
  if (!failure) {
    // Every object now lies under its name: the set of their hashes joins the present ones whole.
    present_.merge(std::move(named));
    return {};
  }
  for (std::size_t i = 0; i < stored; ++i) present_.insert(pending[i].hash_text());
  return std::unexpected(std::move(*failure));
}

fs::path relative_link_target(const fs::path& base, const fs::path& target) {
  auto b = base.begin();
  auto t = target.begin();
  while (b != base.end() && t != target.end() && b->native() == t->native()) {
    ++b;
    ++t;
  }
  fs::path result;
  for (; b != base.end(); ++b) {
    // A trailing separator gives an empty last element; it is no folder to climb out of.
    if (!b->empty()) result /= "..";
  }
  for (; t != target.end(); ++t) {
    if (!t->empty()) result /= *t;
  }
  return result;
}

std::expected<void, krev_core::ErrorReport> CasStore::materialize(const fs::path& cas_root, std::string_view hash,
                                                                  const fs::path& destination) {
  const auto object = object_path(cas_root, hash);
  if (!object) {
    return std::unexpected(krev_core::ErrorReport("Not a content hash (20 lower-case hexadecimal digits)"));
  }
  std::error_code error;
  const fs::path parent = destination.parent_path();
  if (!parent.empty()) {
    fs::create_directories(parent, error);
    if (error) {
      return std::unexpected(io_error(error, fmt::format("Failed to create parent directory {}", parent.string())));
    }
  }
  const fs::path target = relative_link_target(parent.empty() ? fs::path(".") : parent, *object);
  const auto status = fs::symlink_status(destination, error);
  if (!error && fs::exists(status) && !fs::is_directory(status)) {
    std::error_code ignored;
    fs::remove(destination, ignored);
  }
  fs::create_symlink(target, destination, error);
  if (error) {
    return std::unexpected(
        io_error(error, fmt::format("Failed to create symlink {} -> {}", destination.string(), target.string())));
  }
  return {};
}

namespace {

constexpr auto kHexValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kHexDigits.size(); ++i)
    values[static_cast<unsigned char>(kHexDigits[i])] = static_cast<std::int8_t>(i);
  return values;
}();

int hex_value(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

// Packs two texts that join to a content hash; false for any other text.
bool pack_hash(std::string_view first, std::string_view second, std::array<std::uint8_t, kContentHashLength / 2>& out) {
  if (first.size() + second.size() != kContentHashLength) return false;
  const auto digit = [&](std::size_t i) { return hex_value(i < first.size() ? first[i] : second[i - first.size()]); };
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = digit(2 * i);
    const int low = digit(2 * i + 1);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

template <std::size_t N>
std::size_t slot_of(const std::array<std::uint8_t, N>& key, std::size_t mask) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) prefix = prefix << 8 | key[i];
  // The leading bits: the hashes of one shard folder lie together, so a sweep probes one small region at a time.
  return static_cast<std::size_t>(prefix >> std::countl_zero(static_cast<std::uint64_t>(mask)));
}

}  // namespace

LiveHashSet::LiveHashSet(std::initializer_list<std::string_view> hashes) {
  for (const std::string_view hash : hashes) insert(hash);
}

void LiveHashSet::insert(std::string_view hash) {
  Packed key;
  if (pack_hash(hash, {}, key)) {
    insert_packed(key);
  } else {
    others_.emplace(hash);
  }
}

bool LiveHashSet::contains(std::string_view hash) const {
  // A writer's set of a new store stays empty: it is asked once per object.
  if (size() == 0) return false;
  return contains(hash, {});
}

bool LiveHashSet::contains(std::string_view shard, std::string_view file) const {
  Packed key;
  if (pack_hash(shard, file, key)) return contains_packed(key);
  if (others_.empty()) return false;
  std::string joined;
  joined.reserve(shard.size() + file.size());
  joined.append(shard).append(file);
  return others_.contains(joined);
}

bool LiveHashSet::contains_packed(const Packed& key) const {
  if (slots_.empty()) return false;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
    const auto& slot = slots_[i];
    if (slot.back() != kUsed) return false;
    if (std::equal(key.begin(), key.end(), slot.begin())) return true;
  }
}

void LiveHashSet::insert_packed(const Packed& key) {
  // At most half full, so every probe ends at a free slot.
  if ((packed_count_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
    auto& slot = slots_[i];
    if (slot.back() != kUsed) {
      std::copy(key.begin(), key.end(), slot.begin());
      slot.back() = kUsed;
      ++packed_count_;
      return;
    }
    if (std::equal(key.begin(), key.end(), slot.begin())) return;
  }
}

void LiveHashSet::merge(LiveHashSet&& other) {
  // The smaller table goes into the larger one, which is kept as it stands.
  if (other.packed_count_ > packed_count_) {
    std::swap(slots_, other.slots_);
    std::swap(packed_count_, other.packed_count_);
  }
  for (const auto& slot : other.slots_) {
    if (slot.back() != kUsed) continue;
    Packed key;
    std::copy_n(slot.begin(), key.size(), key.begin());
    insert_packed(key);
  }
  others_.merge(other.others_);
  other = {};
}

void LiveHashSet::grow() {
  auto old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), {});
  packed_count_ = 0;
  for (const auto& slot : old) {
    if (slot.back() != kUsed) continue;
    Packed key;
    std::copy_n(slot.begin(), key.size(), key.begin());
    insert_packed(key);
  }
}

// Walks the store with plain listings, whose entry kinds come with the names: a sweep at start-up should
// cost little more than listing the store.
std::expected<std::uint64_t, krev_core::ErrorReport> CasStore::collect_garbage(const fs::path& cas_root,
                                                                               const LiveHashSet& live) {
  std::error_code error;
  const auto root_status = fs::status(cas_root, error);
  if (error || !fs::exists(root_status)) return 0;
  Dir root(::opendir(cas_root.c_str()));
  if (root.get() == nullptr) return std::unexpected(krev_core::ErrorReport(last_error().message()));
  std::uint64_t removed = 0;
  while (const dirent* shard_entry = next_entry(root.get())) {
    if (kind_of(root.fd(), *shard_entry) != EntryKind::folder) continue;
    const std::string shard_name = shard_entry->d_name;
    Dir shard(open_folder(root.fd(), shard_name.c_str()));
    if (shard.get() == nullptr) return std::unexpected(krev_core::ErrorReport(last_error().message()));
    bool kept = false;
    while (const dirent* file = next_entry(shard.get())) {
      const EntryKind kind = kind_of(shard.fd(), *file);
      if (kind != EntryKind::other || live.contains(shard_name, file->d_name)) {
        kept = true;
        continue;
      }
      if (::unlinkat(shard.fd(), file->d_name, 0) != 0) {
        const std::error_code remove_error = last_error();
        cas_log()->warn("Failed to remove CAS object {}: {}", (cas_root / shard_name / file->d_name).string(),
                        remove_error.message());
        kept = true;
      } else {
        ++removed;
      }
    }
    // A folder that kept an entry is not empty; only the others need listing again.
    if (kept) continue;
    Dir again(open_folder(root.fd(), shard_name.c_str()));
    if (again.get() == nullptr) continue;
    errno = 0;
    if (next_entry(again.get()) == nullptr && errno == 0) ::unlinkat(root.fd(), shard_name.c_str(), AT_REMOVEDIR);
  }
  return removed;
}

std::string CorruptObjectError::fmt() const {
  std::string text = fmt::format("build {} ({}) has a corrupt content object: {} hashed to {}. ", build, version,
                                 expected_hash, actual_hash);
  constexpr std::size_t kBudget = 160;
  std::size_t named = 0;
  std::size_t used = 0;
  for (const std::string& path : paths) {
    if (named == 3) break;
    const std::size_t next = used + path.size() + (named > 0 ? 2 : 0);
    if (next > kBudget) break;
    used = next;
    ++named;
  }
  std::string joined;
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) joined += ", ";
    joined += paths[i];
  }
  if (paths.empty()) {
    text += "No file in the build's metadata references it. ";
  } else if (named == paths.size()) {
    text += fmt::format("It backs {}. ", joined);
  } else if (named > 0) {
    text += fmt::format("It backs {} and {} more. ", joined, paths.size() - named);
  } else {
    text += fmt::format("It backs {} file(s) whose paths are too long to name here. ", paths.size());
  }
  text += "Retrying will not help: the data is corrupt at rest, and the build needs re-publishing.";
  return text;
}

}  // namespace krev_data_mgr
