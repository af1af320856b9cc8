#pragma once
// A whole file mapped read-only into memory; unmapped when the last reference goes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace krev_core {

class MappedFile {
 public:
  // The error text is the system's reason.
  [[nodiscard]] static std::expected<std::shared_ptr<const MappedFile>, std::string> open(
      const std::filesystem::path& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace krev_core
