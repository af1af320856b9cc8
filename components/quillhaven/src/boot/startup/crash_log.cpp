/*
 * Writes a report to the panic log when the main thread panics, and passes panics on other threads
 * to the hook that was there before. The hook and crash_log_text build on the same list of
 * entries, so the file and the text agree.
 */
#include "quillhaven/boot/startup/crash_log.hpp"

#include "quillhaven/boot/startup/render_mode.hpp"
#include "quillhaven_config/paths.hpp"
#include "quillhaven_hardening/mitigations.hpp"
#include "quillhaven_hardening/modules.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace quillhaven::boot::startup {
namespace {

// write may accept only part of the text, so the loop goes on from what was taken, and a call
// interrupted by a signal is repeated.
void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // this entry is lost; the next one is still tried
    done += static_cast<std::size_t>(n);
  }
}

// The five entries of the crash log; the last three only once start-up has stored them.
std::vector<std::string> crash_log_entries(const krev_core::PanicInfo& info, const std::string& backtrace) {
  std::vector<std::string> entries{krev_core::panic_text(info) + "\n", "Backtrace:\n" + backtrace + "\n"};
  if (auto mode = active_render_mode()) entries.push_back("\nRender mode: " + std::string(to_string(*mode)) + "\n");
  if (const auto* report = quillhaven_hardening::mitigation_report()) entries.push_back(report->to_text());
  if (quillhaven_hardening::foreign_modules() != nullptr) {
    entries.push_back(quillhaven_hardening::format_module_report());
  }
  return entries;
}

}  // namespace

std::filesystem::path panic_log_path() {
  auto dir = quillhaven_config::app_data_dir();
  // With no app data folder, the log goes to the working directory.
  return dir ? *dir / kPanicLogFile : std::filesystem::path(kPanicLogFile);
}

std::string crash_log_text(const krev_core::PanicInfo& info, const std::string& backtrace) {
  std::string text;
  for (const auto& entry : crash_log_entries(info, backtrace)) text += entry;
  return text;
}

void install_panic_hook(std::thread::id main_thread) {
  static std::once_flag once;
  // Only the first call installs the hook; a later one, even with another thread id, changes
  // nothing. A second install would chain the hook to itself.
  std::call_once(once, [main_thread] {
    auto previous = krev_core::take_panic_hook();
    krev_core::set_panic_hook([main_thread, previous](const krev_core::PanicInfo& info) {
      if (info.thread != main_thread) {
        previous(info);
        return;
      }
      // The backtrace is taken first so that it shows the panicking frames, not the file work.
      const std::string backtrace = krev_core::capture_backtrace();
      const auto path = panic_log_path();
      // Truncating keeps only the latest panic, and mode 0600 makes a new file readable by its
      // owner alone.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      // Without a file there is nowhere to write, and the previous hook isn't called for this
      // thread.
      if (fd < 0) return;
      for (const auto& entry : crash_log_entries(info, backtrace)) write_all(fd, entry);
      ::close(fd);
    });
  });
}

}  // namespace quillhaven::boot::startup
