#pragma once
// Starting the game with a replay: a program started with an argument vector, never through a shell,
// only from an absolute path to an existing regular file.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::app::frame_windows {

// The loader variables the program may set for its own GPU start; the game must not inherit them.
inline constexpr std::string_view kGpuLoaderVariables[] = {"VK_LOADER_DRIVERS_SELECT", "VK_DRIVER_FILES",
                                                           "VK_ICD_FILENAMES", "VK_LOADER_LAYERS_DISABLE"};
inline constexpr std::string_view kGameExecutable = "Brinmoor.exe";

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `program` with `arguments` (not counting the program itself) and `environment`
  // ("NAME=value" entries) without waiting for it; the error says why it could not start.
  [[nodiscard]] virtual std::expected<void, std::string> launch(const std::filesystem::path& program,
                                                                std::span<const std::string> arguments,
                                                                std::span<const std::string> environment) = 0;
};

// The real one: the child is detached so that it never lingers as a zombie of this process.
class SpawnProcessLauncher final : public ProcessLauncher {
 public:
  [[nodiscard]] std::expected<void, std::string> launch(const std::filesystem::path& program,
                                                        std::span<const std::string> arguments,
                                                        std::span<const std::string> environment) override;
};

// This process's environment without the GPU loader variables.
std::vector<std::string> game_environment(char** environment);

// The game's executable in `krev_dir`, only when it is an absolute path to an existing regular file.
[[nodiscard]] std::expected<std::filesystem::path, std::string> game_executable(std::string_view krev_dir);

// Starts the game with the replay path as its only argument.
[[nodiscard]] std::expected<void, std::string> launch_game_with_replay(std::string_view krev_dir,
                                                                       const std::filesystem::path& replay,
                                                                       ProcessLauncher& launcher);

}  // namespace quillhaven::app::frame_windows
