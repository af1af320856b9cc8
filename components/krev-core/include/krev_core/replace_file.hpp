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

// How the temporary file reaches the disk before the rename.
enum class ReplaceFlush {
  // fsync: the new contents are on stable storage when the call returns.
  Durable,
  // The contents are written out (not waiting for a journal commit) before the rename, so the rename cannot
  // reach the disk ahead of them: a crash leaves the old file or the whole new one, but the new one may be
  // lost. For files that can be rebuilt, such as caches whose data is also kept elsewhere.
  Ordered,
};

// The temporary sibling is "<target name>.<process id>.<random>.tmp", owner-only, and removed on failure.
[[nodiscard]] std::expected<void, ReplaceFileError> replace_file(const std::filesystem::path& target,
                                                                 std::span<const std::uint8_t> contents,
                                                                 ReplaceFlush flush = ReplaceFlush::Durable);
[[nodiscard]] inline std::expected<void, ReplaceFileError> replace_file(const std::filesystem::path& target,
                                                                        std::string_view contents,
                                                                        ReplaceFlush flush = ReplaceFlush::Durable) {
  return replace_file(target, std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()),
                      flush);
}

}  // namespace krev_core
