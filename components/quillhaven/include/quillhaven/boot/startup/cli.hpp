#pragma once
// The program's command line: start normally, finish a self-update, or list the display adapters.

#include "quillhaven/util/version/version.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven::boot::startup {

inline constexpr const char* kProgramVersion = quillhaven::util::version::PROGRAM_VERSION.data();

struct FinalizeUpdateCommand {
  std::filesystem::path replaced;
};

struct Cli {
  bool cpu_renderer = false;
  std::optional<std::string> gpu_adapter;
  bool gpu_safe_mode = false;
  bool list_gpus = false;
  bool no_hardening = false;
  std::optional<FinalizeUpdateCommand> command;
};

struct Invocation {
  struct Run {
    Cli cli;
  };
  struct FinalizeUpdate {
    std::filesystem::path replaced;
  };
  struct ListGpus {};
  std::variant<Run, FinalizeUpdate, ListGpus> value;
};

// A command line the parser did not accept, or a request for the help or the version text.
struct ParseFailure {
  enum class Kind { Help, Version, Error };
  Kind kind = Kind::Error;
  std::string message;  // plain text with its usage line, ending with a line feed
};

// Reads the process arguments (the program's own path first).
[[nodiscard]] std::expected<Invocation, ParseFailure> parse_invocation(const std::vector<std::string>& args);

// The single-argument form of the update hand-over: exactly one argument, valid UTF-8, not starting
// with "-" and not "help" or "finalize-update"; an empty argument is an empty path.
std::optional<std::filesystem::path> bare_replaced_argument(const std::vector<std::string>& args);

}  // namespace quillhaven::boot::startup
