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
#include <utility>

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

// A replacement whose contents are written and flushed but not yet renamed over its target. Staging several
// files first and renaming them afterwards replaces none of them unless every one was written. Dropped without
// a commit, it removes its temporary file.
class StagedFile {
 public:
  StagedFile(std::filesystem::path target, std::filesystem::path temporary)
      : target_(std::move(target)), temporary_(std::move(temporary)) {}
  StagedFile(StagedFile&& other) noexcept
      : target_(std::move(other.target_)), temporary_(std::exchange(other.temporary_, {})) {}
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  const std::filesystem::path& target() const { return target_; }
  // Empty once committed.
  const std::filesystem::path& temporary() const { return temporary_; }
  // Renames the temporary file over the target; on failure the temporary file is removed.
  [[nodiscard]] std::expected<void, ReplaceFileError> commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
};

// The temporary sibling is "<target name>.<process id>.<random>.tmp", owner-only, and removed on failure.
[[nodiscard]] std::expected<StagedFile, ReplaceFileError> stage_file(const std::filesystem::path& target,
                                                                   std::span<const std::uint8_t> contents,
                                                                   ReplaceFlush flush = ReplaceFlush::Durable);
[[nodiscard]] inline std::expected<StagedFile, ReplaceFileError> stage_file(const std::filesystem::path& target,
                                                                          std::string_view contents,
                                                                          ReplaceFlush flush = ReplaceFlush::Durable) {
  return stage_file(target, std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()),
                    flush);
}

// stage_file, then commit.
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
