// libFuzzer target: downloaded bytes as the update archive, the program extracted from it into a new file
// (at most 1 MiB here, so that a small archive cannot fill the disk).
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
  const auto target = folder.path() / "quillhaven.exe";
  std::error_code ec;
  std::filesystem::remove(target, ec);
  constexpr std::uint64_t kMaxBytes = 1 << 20;
  const auto done = quillhaven::integrations::self_update::extract_update_program(
      std::string_view(reinterpret_cast<const char*>(data), size), target, kMaxBytes);
  if (done && std::filesystem::file_size(target, ec) > kMaxBytes) __builtin_trap();
  std::filesystem::remove(target, ec);
  return 0;
}
