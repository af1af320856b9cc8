#include "krev_core/file_bytes.hpp"

#include "krev_core/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace krev_core {

std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (f == nullptr) return std::nullopt;
  std::error_code ec;
  const auto expected = std::filesystem::file_size(path, ec);
  std::vector<std::uint8_t> bytes(ec ? 0 : static_cast<std::size_t>(expected));
  std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f.get());
  if (got < bytes.size()) {
    if (std::ferror(f.get()) != 0) return std::nullopt;
    bytes.resize(got);  // shrank while being read
  }
  // Anything the file grew by, or all of it when its size is not known.
  std::uint8_t chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  if (std::ferror(f.get()) != 0) return std::nullopt;
  return bytes;
}

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// The file up to its size as fstat gives it, in as few reads as the system allows. Only a file whose size is
// not known that way (not a regular file, or one that reports 0 such as those of /proc) is read on to its end.
template <class Bytes>
std::expected<Bytes, std::error_code> read_whole(const char* path) {
  const auto file = open_for_reading(path);
  if (!file) return std::unexpected(last_error());
  Bytes out;
  struct stat info {};
  std::size_t filled = 0;
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    out.resize(static_cast<std::size_t>(info.st_size));
    while (filled < out.size()) {
      const auto n = ::read(file.get(), out.data() + filled, out.size() - filled);
      if (n > 0) {
        filled += static_cast<std::size_t>(n);
      } else if (n == 0) {
        break;  // shrank while being read
      } else if (errno != EINTR) {
        return std::unexpected(last_error());
      }
    }
    out.resize(filled);
    return out;
  }
  char chunk[65536];
  for (;;) {
    const auto n = ::read(file.get(), chunk, sizeof chunk);
    if (n > 0) {
      out.insert(out.end(), chunk, chunk + n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return std::unexpected(last_error());
    }
  }
  return out;
}

}  // namespace

std::expected<std::string, std::error_code> read_file_text(const std::filesystem::path& path) {
  return read_whole<std::string>(path.c_str());
}

std::expected<FileContents, std::error_code> read_file_contents(const std::filesystem::path& path) {
  return read_whole<FileContents>(path.c_str());
}

std::expected<FileContents, std::error_code> read_file_contents(const char* path) {
  return read_whole<FileContents>(path);
}

}  // namespace krev_core
