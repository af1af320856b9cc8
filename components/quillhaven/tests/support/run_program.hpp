/*
 * Starts a child with its standard output and error on two pipes, which a reader thread drains
 * while the caller waits, so a child that writes more than a pipe holds does not block. The exit
 * code comes from waitpid and the text from the reader. Both waiting methods join the reader
 * before they hand out the result, so it is not read while it still grows.
 */
#pragma once
// Runs a program with an argument vector and an environment, collecting its output and exit code.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qh_test {

struct ProgramResult {
  int exit_code = -1;  // -1 when ended by a signal
  std::string out;
  std::string err;
};

class Program {
 public:
  // `env` replaces the whole environment.
  Program(const std::string& path, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env) {
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec keeps these descriptors out of other children; a write end inherited there
    // would hold back end of file. The copies the file actions make on 1 and 2 do not carry the
    // flag.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<std::string> argv_text{path};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into argv_text, so it must be complete first: growing it afterwards could
    // move the strings. The environment below is built the same way.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // With the parent's write ends closed, the reader sees end of file once the child's copies are
    // gone.
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    reader_ = std::thread([this] { drain(); });
  }
  ~Program() {
    // An unfinished child is killed and reaped, so none outlives its test. The reader must then be
    // joined, since destroying a joinable thread ends the process.
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (reader_.joinable()) reader_.join();
  }

  void signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
  }

  // Waits at most `limit` for the program to end; nothing when it still runs.
  std::optional<ProgramResult> wait_for(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (pid_ > 0 && !waited_) {
      // WNOHANG makes this return 0 while the child runs, which leads on to the time check and the
      // pause.
      const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
      if (ended == pid_) {
        waited_ = true;
        break;
      }
      if (ended < 0 && errno != EINTR) return std::nullopt;
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (reader_.joinable()) reader_.join();
    result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result_;
  }

  ProgramResult wait() {
    int status = 0;
    while (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0) {
    }
    waited_ = true;
    if (reader_.joinable()) reader_.join();
    result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result_;
  }

 private:
  void drain() {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0 && ::poll(fds, 2, -1) >= 0) {
      for (int i = 0; i < 2; ++i) {
        // A hang-up also sets revents, and the read then returns 0. Closed entries become -1,
        // which poll ignores.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        const auto n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        } else {
          (i == 0 ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool waited_ = false;
  std::thread reader_;
  ProgramResult result_;
};

inline ProgramResult run_program(const std::string& path, const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env) {
  Program program(path, args, env);
  return program.wait();
}

// Polls `done` every 50 ms until it holds or `timeout` passes.
inline bool eventually(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look, in case the condition came true during the final sleep.
  return done();
}

}  // namespace qh_test
