/*
 * Checks a GLB by running a Node script as a child process and reading the JSON it prints.
 * validate_glb looks for node and the installed package, passes the script the file and the
 * package folder through run, and turns the exit code and both output streams into a
 * GlbValidation. validate_glb_bytes writes its bytes to a temporary file and then takes the same
 * path. A missing node or package gives Unavailable, while a run that does not start or prints no
 * usable report gives Invalid, so a broken run is not taken for a missing tool.
 */
#include "qh_test_gltf/validator.hpp"

#include "krev_core/temp_dir.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include <nlohmann/json.hpp>

extern char** environ;

namespace qh_test {
namespace {

namespace fs = std::filesystem;

// The first executable "node" on PATH, as an absolute path; empty when there is none.
fs::path find_node() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const fs::path folder(std::string(rest.substr(0, colon)));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // Empty and relative entries are passed over: of "bin::/usr/bin" only /usr/bin is tried.
    if (!folder.is_absolute()) continue;
    const auto candidate = folder / "node";
    // X_OK also holds for a folder that may be entered, hence the second test for a regular file.
    if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
  }
  return {};
}

// exit_code stays -1 when the program did not start or was ended by a signal, so 0 means a normal
// exit.
struct Run {
  bool started = false;
  int exit_code = -1;
  std::string out;
  std::string err;
};

Run run(const fs::path& program, const std::vector<std::string>& args) {
  Run result;
  int out_pipe[2];
  int err_pipe[2];
  // With O_CLOEXEC the child keeps none of these descriptors; the copies that adddup2 makes as 1
  // and 2 lose the flag and stay open.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers lead into the strings of argv_text, which must not change or go before the
  // spawn.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  result.started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  // Both pipes are drained together, so a child that fills one never blocks on it.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open = 2;
  char buffer[8192];
  // Ends once both pipes report end of file, which needs the parent's own write ends closed first.
  // After a failed spawn no writer is left, so it ends at once.
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const auto n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fds[i].fd);
        // poll skips a negative descriptor, so the other pipe is then waited for alone.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (const auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  if (result.started) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return result;
}

GlbValidation unavailable(std::string why) {
  GlbValidation v;
  v.outcome = GlbValidation::Outcome::Unavailable;
  v.report = std::move(why);
  return v;
}

}  // namespace

GlbValidation validate_glb(const fs::path& file) {
  const fs::path folder = QH_GLTF_VALIDATOR_DIR;
  const fs::path script = QH_GLTF_VALIDATE_SCRIPT;
  const auto node = find_node();
  if (node.empty()) return unavailable("the glTF validator needs node, which is not on PATH");
  std::error_code error;
  if (!fs::is_regular_file(folder / "node_modules" / "gltf-validator" / "package.json", error)) {
    return unavailable("the glTF validator is not installed in " + folder.string() +
                       " (scripts/install-gltf-validator.sh)");
  }

  const auto ran = run(node, {script.string(), fs::absolute(file).string(), folder.string()});
  GlbValidation v;
  v.outcome = GlbValidation::Outcome::Invalid;  // whatever is not a clean report never passes
  if (!ran.started) {
    v.report = "could not start " + node.string();
    return v;
  }
  // Without exceptions, malformed output becomes a discarded value, which is no object and so ends
  // as "no report" below.
  const auto json = nlohmann::json::parse(ran.out, nullptr, false);
  const auto issues = json.is_object() ? json.find("issues") : json.end();
  if (!json.is_object() || issues == json.end() || !issues->is_object()) {
    v.report = "the validator gave no report (exit " + std::to_string(ran.exit_code) + "): " + ran.err + ran.out;
    return v;
  }
  v.report = ran.out;
  for (const auto& message : issues->value("messages", nlohmann::json::array())) {
    if (message.value("severity", -1) == 0) v.error_codes.push_back(message.value("code", std::string("?")));
  }
  // All three signs must agree. A report with numErrors 2 but no error among its messages stays
  // Invalid, and so does one without numErrors, which reads as -1.
  if (ran.exit_code == 0 && v.error_codes.empty() && issues->value("numErrors", -1) == 0) {
    v.outcome = GlbValidation::Outcome::Valid;
  }
  return v;
}

GlbValidation validate_glb_bytes(std::span<const std::uint8_t> bytes) {
  krev_core::TempDir dir{"qh-glb"};
  const auto file = dir.path() / "model.glb";
  {
    // The inner scope closes the stream, so that buffered bytes are in the file before the
    // validator opens it.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      GlbValidation v;
      v.outcome = GlbValidation::Outcome::Invalid;
      v.report = "could not write " + file.string();
      return v;
    }
  }
  return validate_glb(file);
}

}  // namespace qh_test
