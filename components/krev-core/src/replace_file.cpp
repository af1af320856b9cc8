/*
 * Replaces a file by writing a temporary beside it, flushing that and renaming it over the target.
 * stage_file does the first half and returns a StagedFile that owns the temporary; commit does the
 * rename. A staged file destroyed without a commit deletes its temporary and leaves the target
 * untouched. Errors carry the step that failed, both paths and the system code.
 */
#include "krev_core/replace_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace krev_core {

std::string ReplaceFileError::to_string() const {
  const auto why = code.message();
  switch (step) {
    case Step::CreateTemporary:
      return fmt::format("could not create a temporary file beside {}: {}", target.string(), why);
    case Step::Write: return fmt::format("could not write {}: {}", temporary.string(), why);
    case Step::Rename: return fmt::format("could not rename {} to {}: {}", temporary.string(), target.string(), why);
  }
  return why;
}

namespace {

int flush_contents(int fd, ReplaceFlush flush) {
#ifdef __linux__
  if (flush == ReplaceFlush::Ordered) {
    // Writes the data blocks and waits for them, without the journal commit (and cache flush) of fsync; the
    // rename's commit comes after them.
    constexpr unsigned kWriteAndWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    // Offset 0 with length 0 covers the file through to its end.
    return ::sync_file_range(fd, 0, 0, kWriteAndWait) == 0 ? 0 : errno;
  }
#else
  (void)flush;
#endif
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    // The temporary held so far is given up uncommitted, so it is removed before its name is
    // overwritten.
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    target_ = std::move(other.target_);
    // exchange leaves the source with an empty name, so its destructor does not delete the file
    // now owned here.
    temporary_ = std::exchange(other.temporary_, {});
  }
  return *this;
}

StagedFile::~StagedFile() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

std::expected<void, ReplaceFileError> StagedFile::commit() {
  // An empty name means already committed or moved from, and such a call succeeds without doing
  // anything.
  if (temporary_.empty()) return {};
  // Ownership ends before the rename, so the destructor will not unlink that name later.
  const auto temporary = std::exchange(temporary_, {});
  if (::rename(temporary.c_str(), target_.c_str()) != 0) {
    // Saved before unlink can change errno.
    const int err = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(ReplaceFileError{ReplaceFileError::Step::Rename, target_, temporary,
                                            std::error_code(err, std::generic_category())});
  }
  return {};
}

std::expected<StagedFile, ReplaceFileError> stage_file(const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> contents, ReplaceFlush flush) {
  ReplaceFileError error;
  error.target = target;
  auto fail = [&](ReplaceFileError::Step step, int err) {
    error.step = step;
    error.code = std::error_code(err, std::generic_category());
    return std::unexpected(error);
  };

  // mkstemps makes the name unique and creates the file exclusively, so no other writer can open it.
  std::string pattern = target.string() + "." + std::to_string(::getpid()) + ".XXXXXX.tmp";
  // The 4 is the length of the ".tmp" suffix after the X's. The name starts with the target's full
  // path, which keeps both in one directory, as rename cannot cross file systems.
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) return fail(ReplaceFileError::Step::CreateTemporary, errno);
  error.temporary = pattern;

  int err = 0;
  for (std::size_t done = 0; done < contents.size() && err == 0;) {
    // write may take only part of the data, so the loop continues from done; an interrupted call
    // leaves err at 0 and is tried again.
    const auto n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      err = errno;
    } else if (n == 0) {
      err = EIO;
    }
  }
  // Flushed before the rename, so a crash leaves the old file or the whole new one.
  if (err == 0) err = flush_contents(fd, flush);
  // close can report a delayed write failure, but an earlier error is kept in preference.
  if (::close(fd) != 0 && err == 0) err = errno;
  // No StagedFile owns the temporary yet, so it has to be removed by hand.
  if (err != 0) {
    ::unlink(pattern.c_str());
    return fail(ReplaceFileError::Step::Write, err);
  }
  return StagedFile(target, pattern);
}

std::expected<void, ReplaceFileError> replace_file(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> contents, ReplaceFlush flush) {
  auto staged = stage_file(target, contents, flush);
  if (!staged) return std::unexpected(std::move(staged.error()));
  // If the rename fails, commit has already removed the temporary.
  return staged->commit();
}

}  // namespace krev_core
