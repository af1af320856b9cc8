#include "python.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace dovuzeruro::game_params::testing {

std::vector<std::uint8_t> run_python(const std::string& script, const std::string& interpreter) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string arg0 = interpreter;
  std::string arg1 = "-c";
  std::string arg2 = script;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, interpreter.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start python3");
  }
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("python3 failed:\n" + script);
  return out;
}

std::vector<std::uint8_t> game_params_file(const std::string& expression, int protocol, const std::string& prelude) {
  return run_python("import pickle, sys, zlib\n" + prelude + "\nvalue = " + expression +
                    "\nsys.stdout.buffer.write(zlib.compress(pickle.dumps(value, protocol=" + std::to_string(protocol) +
                    "))[::-1])\n");
}

}  // namespace dovuzeruro::game_params::testing
