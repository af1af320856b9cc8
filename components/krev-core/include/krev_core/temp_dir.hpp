#pragma once
// A private folder made with mkdtemp (mode 0700, unpredictable name) and removed with its contents
// when the object goes away. The path is empty when the folder could not be made.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace krev_core {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "qh") {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    if (path_.empty()) return;
    // A thread of the code under test may still remove files in here as it ends (SQLite drops the
    // -wal and -shm at its last close). remove_all gives up at an entry that went between its listing
    // and its unlink, so another pass takes the rest.
    for (int pass = 0; pass < 3; ++pass) {
      std::error_code failed;
      std::filesystem::remove_all(path_, failed);
      if (!failed) return;
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace krev_core
