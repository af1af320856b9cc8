/*
 * Writes one whole line to stderr under a process-wide lock, adding a newline when the text lacks
 * one.
 */
#include "krev_core/stderr_line.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace krev_core {

void write_stderr_line(std::string_view line) {
  static std::mutex lock;
  std::string text(line);
  if (!text.ends_with('\n')) text += '\n';
  const std::scoped_lock guard(lock);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace krev_core
