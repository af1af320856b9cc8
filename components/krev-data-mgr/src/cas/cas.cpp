#include "krev_data_mgr/cas.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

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

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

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

// Whether `object` can be these bytes: a regular file (links followed) of their size.
bool holds_size(const fs::path& object, std::size_t size) {
  struct stat info {};
  return ::stat(object.c_str(), &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) == size;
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

std::optional<fs::path> CasStore::object_path(const fs::path& cas_root, std::string_view hash) {
  if (!is_content_hash(hash)) return std::nullopt;
  return cas_root / fs::path(std::string(hash.substr(0, 2))) / fs::path(std::string(hash.substr(2)));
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
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, sha256(), nullptr);
  std::vector<unsigned char> buffer(1 << 20);
  bool read_failed = false;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read_failed = true;
    if (got <= 0) break;
    EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(got));
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest.data(), &length);
  EVP_MD_CTX_free(context);
  // An unreadable object cannot be served either; it is taken as absent and left for the caller.
  if (read_failed) return ObjectState::absent;
  const std::string actual = hash_text(digest);
  if (actual == hash) return ObjectState::intact;
  cas_log()->error("CAS object {} hashed to {}; removing it", object->string(), actual);
  std::error_code ignored;
  fs::remove(*object, ignored);
  return ObjectState::corrupt_removed;
}

std::expected<std::string, krev_core::ErrorReport> CasStore::put(const fs::path& cas_root,
                                                                 std::span<const std::byte> bytes) {
  std::string hash = content_hash(bytes);
  const fs::path object = *object_path(cas_root, hash);
  // One metadata query decides: present, absent, or something in the way.
  struct stat info {};
  if (::stat(object.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) == bytes.size()) return hash;
    // Not a file of this content's size: it is not taken as present and is stored again.
    cas_log()->error("CAS object {} has {} bytes instead of {}; storing it again", object.string(),
                     static_cast<std::uintmax_t>(info.st_size), bytes.size());
    std::error_code ignored;
    fs::remove(object, ignored);
  }

  const fs::path shard = object.parent_path();
  const std::uint64_t counter = temp_counter.fetch_add(1);
  const fs::path temp =
      shard / fmt::format(".{}.{}.{}.tmp", std::string_view(hash).substr(2), static_cast<long>(::getpid()), counter);
  // The shard folder almost always exists: it is created only when the temporary file cannot be.
  int fd = create_file(temp.native());
  if (fd < 0 && errno == ENOENT) {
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
  if (holds_size(object, bytes.size())) {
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

CasWriter::CasWriter(fs::path cas_root, Durability durability) : root_(std::move(cas_root)), durability_(durability) {
  shards_.fill(-1);
}

CasWriter::~CasWriter() {
  for (const Pending& pending : pending_) {
    if (shards_[pending.shard] >= 0) ::unlinkat(shards_[pending.shard], pending.temp.c_str(), 0);
  }
  for (const int fd : shards_) {
    if (fd >= 0) ::close(fd);
  }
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
  if (fd < 0 && errno == ENOENT) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) {
      errno = error.value();
      return -1;
    }
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  return fd;
}

std::expected<std::string, krev_core::ErrorReport> CasWriter::put(std::span<const std::byte> bytes) {
  std::string hash = content_hash(bytes);
  if (pending_hashes_.contains(hash)) return hash;
  const std::size_t shard = static_cast<std::size_t>(kHexDigits.find(hash[0]) << 4 | kHexDigits.find(hash[1]));
  const std::string name = hash.substr(2);
  int dir = shard_fd(shard, false);
  if (dir < 0) {
    return std::unexpected(
        io_error(last_error(), fmt::format("Failed to create CAS directory {}", shard_path(shard).string())));
  }
  struct stat info {};
  if (::fstatat(dir, name.c_str(), &info, 0) == 0) {
    if (S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) == bytes.size()) return hash;
    const fs::path object = shard_path(shard) / name;
    cas_log()->error("CAS object {} has {} bytes instead of {}; storing it again", object.string(),
                     static_cast<std::uintmax_t>(info.st_size), bytes.size());
    std::error_code ignored;
    fs::remove(object, ignored);
  }

  const std::string temp = fmt::format(".{}.{}.{}.tmp", name, static_cast<long>(::getpid()), temp_counter.fetch_add(1));
  auto create = [&] {
    int fd = -1;
    do {
      fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
    pending_.push_back({shard, temp, name, bytes.size()});
    pending_hashes_.insert(hash);
    return hash;
  }

  if (const auto written = write_durably(Fd(fd), bytes)) return write_failed(written);
  if (::renameat(dir, temp.c_str(), dir, name.c_str()) == 0) return hash;
  const std::error_code error = last_error();
  const bool present = ::fstatat(dir, name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode) &&
                       static_cast<std::size_t>(info.st_size) == bytes.size();
  ::unlinkat(dir, temp.c_str(), 0);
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
  pending_hashes_.clear();
  std::optional<krev_core::ErrorReport> failure;
  for (const Pending& object : pending) {
    const int dir = shards_[object.shard];
    if (failure) {
      ::unlinkat(dir, object.temp.c_str(), 0);
      continue;
    }
    if (::renameat(dir, object.temp.c_str(), dir, object.name.c_str()) == 0) continue;
    const std::error_code error = last_error();
    struct stat info {};
    const bool present = ::fstatat(dir, object.name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode) &&
                         static_cast<std::size_t>(info.st_size) == object.size;
    ::unlinkat(dir, object.temp.c_str(), 0);
    if (!present) {
      failure = io_error(
          error, fmt::format("Failed to store CAS object {}", (shard_path(object.shard) / object.name).string()));
    }
  }
  if (failure) return std::unexpected(std::move(*failure));
  return {};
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

std::expected<std::uint64_t, krev_core::ErrorReport> CasStore::collect_garbage(
    const fs::path& cas_root, const std::unordered_set<std::string>& live) {
  std::error_code error;
  const auto root_status = fs::status(cas_root, error);
  if (error || !fs::exists(root_status)) return 0;
  fs::directory_iterator root(cas_root, error);
  if (error) return std::unexpected(krev_core::ErrorReport(error.message()));
  std::uint64_t removed = 0;
  for (; root != fs::directory_iterator(); root.increment(error)) {
    if (error) break;
    const fs::directory_entry& shard_entry = *root;
    std::error_code entry_error;
    if (shard_entry.is_symlink(entry_error) || !shard_entry.is_directory(entry_error)) continue;
    const fs::path shard = shard_entry.path();
    const std::string shard_name = shard.filename().string();
    fs::directory_iterator files(shard, error);
    if (error) return std::unexpected(krev_core::ErrorReport(error.message()));
    for (; files != fs::directory_iterator(); files.increment(error)) {
      if (error) break;
      const fs::directory_entry& file = *files;
      if (file.is_symlink(entry_error) || file.is_directory(entry_error) || entry_error) continue;
      if (live.contains(shard_name + file.path().filename().string())) continue;
      std::error_code remove_error;
      fs::remove(file.path(), remove_error);
      if (remove_error) {
        cas_log()->warn("Failed to remove CAS object {}: {}", file.path().string(), remove_error.message());
      } else {
        ++removed;
      }
    }
    error.clear();
    std::error_code list_error;
    fs::directory_iterator again(shard, list_error);
    if (!list_error && again == fs::directory_iterator()) {
      std::error_code ignored;
      fs::remove(shard, ignored);
    }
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
