#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

// A test that crashes never runs its server's destructor; the server must not outlive it, or it keeps
// the output pipe it inherited open and CTest waits on that pipe until its time-out.
TEST(PythonServer, EndsWithTheProcessThatStartedItWhenThatProcessNeverStopsIt) {
  int output[2];
  int port_pipe[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(port_pipe, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The server inherits this stderr, as it inherits CTest's.
    ::dup2(output[1], STDERR_FILENO);
    std::uint16_t port = 0;
    try {
      port = (new qh_test::PythonServer(qh_test_paths::source_dir() / "tools/test-support/scripted_server.py"))->port();
    } catch (...) {
    }
    (void)!::write(port_pipe[1], &port, sizeof port);
    ::_exit(0);
  }
  ::close(output[1]);
  ::close(port_pipe[1]);
  std::uint16_t port = 0;
  ASSERT_EQ(::read(port_pipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ::close(port_pipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_NE(port, 0) << "the server did not start";

  // The pipe reaches its end once every holder is gone: the child has exited, so only the server is left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd p{output[0], POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buffer[256];
    ended = ::read(output[0], buffer, sizeof buffer) == 0;
  }
  ::close(output[0]);
  EXPECT_TRUE(ended) << "the server on port " << port << " outlived the process that started it";
}

}  // namespace
