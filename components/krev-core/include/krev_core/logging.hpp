#pragma once
// Structured logging: one named logger per log target, and `get` is the one way to obtain one. A target is
// the one documented for the events, otherwise the logging code's component and module
// ("dovuzeruro::game_params::cache"); a library never logs under the application's `quillhaven` names.
// Nothing is written until start_file_logging is called (the `enable_logging` setting).

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace krev_core::logging {

// How many hourly files are kept next to the executable.
inline constexpr unsigned kMaxLogFiles = 3;

// The logger of one module target, created on first use with that target's default level.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Starts the non-blocking hourly file writer: "<stem>_<date>_<hour>.log" in `directory`,
// at most kMaxLogFiles kept. Returns false (and logs nothing) when the folder cannot be written.
bool start_file_logging(const std::filesystem::path& directory, std::string_view stem);

// Flushes and closes the file writer; loggers stay valid and write nowhere.
void stop_file_logging();

// Debug for the application and insights modules, info for the others.
bool is_debug_target(std::string_view target);

}  // namespace krev_core::logging
