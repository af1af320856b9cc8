// libFuzzer target: downloaded bytes as the update archive, its program and texts extracted into a folder
// (at most 1 MiB here, so that a small archive cannot fill the disk); nothing is written outside it.
#include "krev_core/temp_dir.hpp"
#include "quillhaven/integrations/self_update/self_update.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const krev_core::TempDir folder("qh-fuzz-update");  // removed at the process's exit
  if (folder.path().empty()) std::abort();
  const auto work = folder.path() / "work";
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  constexpr std::uint64_t kMaxBytes = 1 << 20;
  const auto done = quillhaven::integrations::self_update::extract_update_archive(
      std::string_view(reinterpret_cast<const char*>(data), size), work, kMaxBytes);
  std::uint64_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path() != work) __builtin_trap();  // written beside the folder
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work, ec)) {
    if (entry.is_directory()) __builtin_trap();  // the archive's folders are never made
    total += entry.file_size();
  }
  if (total > kMaxBytes) __builtin_trap();
  if (done && done->program != work / "quillhaven.exe") __builtin_trap();
  std::filesystem::remove_all(work, ec);
  return 0;
}
