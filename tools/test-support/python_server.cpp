/*
 * Runs a Python script as a child process, learns its port from the first line of its output and
 * copies the rest to stderr on a thread. One pipe carries that output; the other is the child's
 * stdin, never written to, whose closing tells the child that this process is gone. The
 * constructor returns once the port is known. If it fails after the spawn it cleans up first,
 * since a constructor that throws never gets its destructor run.
 */
#include "qh_test_http/python_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

extern char** environ;

namespace qh_test {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("python server: " + what); }

// Runs the script as its own `__main__` and ends the interpreter when its stdin reaches its end: only this
// process holds the pipe's other end, so a test that crashes takes its server with it instead of leaving
// it to hold CTest's output pipe open.
constexpr const char* kBootstrap =
    "import os, runpy, sys, threading\n"
    "def _watch():\n"
    "    while os.read(0, 4096): pass\n"
    "    os._exit(0)\n"
    "threading.Thread(target=_watch, daemon=True).start()\n"
    "sys.argv = sys.argv[1:]\n"
    "sys.path[0] = os.path.dirname(os.path.abspath(sys.argv[0]))\n"
    "runpy.run_path(sys.argv[0], run_name='__main__')\n";

}  // namespace

PythonServer::PythonServer(const std::filesystem::path& script, std::vector<std::string> args, std::uint16_t port,
                           int startup_seconds) {
  std::vector<std::string> argv{"/usr/bin/python3", "-u", "-c", kBootstrap, script.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.emplace_back("--port");
  argv.emplace_back(std::to_string(port));
  std::vector<char*> raw;
  // These pointers refer into the strings of `argv`, which must not change or go away before the
  // spawn.
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);

  int pipe_fds[2];
  // Close-on-exec leaves the child just the two copies made by dup2 below. If it inherited the
  // write end of its own stdin, it would never see that pipe end.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) fail("pipe failed");
  int life_fds[2];
  if (::pipe2(life_fds, O_CLOEXEC) != 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    fail("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, life_fds[0], STDIN_FILENO);
  const int spawned = ::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, raw.data(), environ);
  // The child's ends are closed here next; while this process held a write end, reading `out_`
  // could not reach its end when the child exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  ::close(life_fds[0]);
  out_ = pipe_fds[0];
  life_ = life_fds[1];
  if (spawned != 0) {
    pid_ = -1;
    ::close(out_);
    ::close(life_);
    out_ = life_ = -1;
    fail("could not start python3");
  }

  // The first line is the port; read byte by byte so nothing after it is taken from the drain.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(startup_seconds);
  while (true) {
    // The deadline covers the whole line, so each byte gets only the time that is left.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{out_, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
      stop();
      fail("no port from " + script.filename().string());
    }
    char c = 0;
    const auto n = ::read(out_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      stop();
      fail(script.filename().string() + " exited before it printed its port");
    }
    if (c == '\n') break;
    line.push_back(c);
  }
  try {
    const int value = std::stoi(line);
    // Lands in the catch below together with the errors of stoi, so "0", "70000" and "abc" all
    // fail alike.
    if (value <= 0 || value > 65535) throw std::out_of_range(line);
    port_ = static_cast<std::uint16_t>(value);
  } catch (const std::exception&) {
    stop();
    fail("first line is no port: " + line);
  }
  // Takes the descriptor by value, so the thread never touches members that stop() resets.
  drain_ = std::thread([fd = out_] {
    char buffer[4096];
    while (true) {
      const auto n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::fwrite(buffer, 1, static_cast<std::size_t>(n), stderr);
    }
  });
}

PythonServer::~PythonServer() { stop(); }

std::string PythonServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Can run repeatedly, as each step resets what it released. The order matters: the kill ends the
// output, which lets the join return, and the descriptor is closed only when no thread reads it.
void PythonServer::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  // The process is gone, so the pipe reaches its end and the drain returns.
  if (drain_.joinable()) drain_.join();
  if (out_ >= 0) {
    ::close(out_);
    out_ = -1;
  }
  if (life_ >= 0) {
    ::close(life_);
    life_ = -1;
  }
}

std::uint16_t reserve_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in `address` is still 0 here, which lets the kernel pick a free one; getsockname then
  // reads back its choice.
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  if (!ok) fail("no free port");
  return ntohs(address.sin_port);
}

}  // namespace qh_test
