#pragma once
// The crash log of the last panic on the main thread, shown in the crash window at the next start.

#include "krev_core/panic.hpp"

#include <filesystem>
#include <string>
#include <thread>

namespace quillhaven::boot::startup {

inline constexpr const char* kPanicLogFile = "quillhaven_panic.log";

// "quillhaven_panic.log" in the application-data folder, or in the working folder without one.
std::filesystem::path panic_log_path();

// The panic text, the backtrace and, once start-up has stored them, the render mode, the
// mitigation report and the foreign-module report.
std::string crash_log_text(const krev_core::PanicInfo& info, const std::string& backtrace);

// Installs the crash-log hook (at most once per process). Panics of other threads go to the hook
// that was in place before.
void install_panic_hook(std::thread::id main_thread);

}  // namespace quillhaven::boot::startup
