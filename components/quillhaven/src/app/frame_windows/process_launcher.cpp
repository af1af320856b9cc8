/*
 * Starts the game with a replay as its one argument, detached from this process.
 * launch_game_with_replay checks the executable, filters the environment and hands both to a
 * ProcessLauncher. SpawnProcessLauncher forks twice, so the game is not its direct child, and
 * learns through a pipe whether the exec worked. Failures come back as text in the expected value.
 */
#include "quillhaven/app/frame_windows/process_launcher.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace quillhaven::app::frame_windows {

namespace fs = std::filesystem;

std::vector<std::string> game_environment(char** environment) {
  std::vector<std::string> out;
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The name is the part before the first '=', so "PATH=/usr/bin" is compared as "PATH"; an
    // entry without '=' is compared whole.
    const std::string_view name = text.substr(0, text.find('='));
    if (std::ranges::find(kGpuLoaderVariables, name) != std::end(kGpuLoaderVariables)) continue;
    out.emplace_back(text);
  }
  return out;
}

std::expected<fs::path, std::string> game_executable(std::string_view krev_dir) {
  const fs::path program = fs::path(krev_dir) / kGameExecutable;
  // An empty or relative folder stops here, so the result does not depend on the current
  // directory.
  if (!program.is_absolute()) return std::unexpected("the game folder is not an absolute path");
  std::error_code error;
  // With the error code overload, a path that cannot be examined gives false instead of an
  // exception.
  if (!fs::is_regular_file(program, error)) return std::unexpected(program.string() + " is not a file");
  return program;
}

std::expected<void, std::string> launch_game_with_replay(std::string_view krev_dir, const fs::path& replay,
                                                         ProcessLauncher& launcher) {
  auto program = game_executable(krev_dir);
  if (!program) return std::unexpected(program.error());
  const std::string arguments[] = {replay.string()};
  const std::vector<std::string> environment = game_environment(environ);
  return launcher.launch(*program, arguments, environment);
}

std::expected<void, std::string> SpawnProcessLauncher::launch(const fs::path& program,
                                                              std::span<const std::string> arguments,
                                                              std::span<const std::string> environment) {
  // Everything the children use is made before forking: between fork and exec only
  // async-signal-safe calls are allowed in a threaded process.
  const std::string path = program.string();
  // The pointers refer to `path` and the caller's strings, which must stay alive until the exec.
  // The casts only satisfy execve's signature.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  // Close-on-exec on both ends keeps the pipe out of the game and makes a successful exec visible
  // as end of file.
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    // Saved first, because the close calls may overwrite errno.
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(std::string("fork: ") + std::strerror(error));
  }
  if (child == 0) {
    // The intermediate child ends at once, so the game is re-parented and never left as a zombie.
    ::close(report[0]);
    // A new session detaches the game from this process's terminal and process group.
    if (::setsid() < 0) ::_exit(127);
    const pid_t game = ::fork();
    if (game == 0) {
      ::execve(argv[0], argv.data(), envp.data());
      const int error = errno;
      [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    ::_exit(game < 0 ? 127 : 0);
  }
  ::close(report[1]);
  int status = 0;
  // The intermediate child exits right after its own fork, so this wait is short; a signal merely
  // restarts it.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  ssize_t got = 0;
  // Blocks until the exec succeeds or fails. The parent's write end had to be closed before this,
  // or end of file would never arrive.
  do {
    got = ::read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // Covers a failed setsid or second fork, both of which exit with 127.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected("the game could not be started");
  // A complete int is the errno of the failed exec; 0 bytes mean that the pipe closed without a
  // report.
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    return std::unexpected(path + ": " + std::strerror(exec_error));
  }
  return {};
}

}  // namespace quillhaven::app::frame_windows
