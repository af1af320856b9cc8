#pragma once
// Rewrites a file in one step: the contents go to a uniquely named temporary sibling, which is flushed and
// renamed over the target. Readers see the old file or the new one, never a part, and two writers of one
// target (threads or processes) never share a temporary file; the last rename wins.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace krev_core {

struct ReplaceFileError {
  enum class Step { CreateTemporary, Write, Rename };
  Step step = Step::CreateTemporary;
  std::filesystem::path target;
  std::filesystem::path temporary;  // empty when it could not be created
  std::error_code code;

  std::string to_string() const;
};

// The temporary sibling is "<target name>.<process id>.<random>.tmp", owner-only, and removed on failure.
[[nodiscard]] std::expected<void, ReplaceFileError> replace_file(const std::filesystem::path& target,
                                                                 std::span<const std::uint8_t> contents);
[[nodiscard]] inline std::expected<void, ReplaceFileError> replace_file(const std::filesystem::path& target,
                                                                        std::string_view contents) {
  return replace_file(target, std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
}

}  // namespace krev_core
