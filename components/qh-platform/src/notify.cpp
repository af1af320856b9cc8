#include "qh_platform/notify.hpp"

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <spawn.h>

extern char** environ;

namespace qh_platform {
namespace {

void write_to(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Shows the message in a plain X window and waits until it is dismissed.
bool show_message_window(std::string_view title, std::string_view message) {
  static constexpr const char* kXmessage = "/usr/bin/xmessage";
  if (std::getenv("DISPLAY") == nullptr || ::access(kXmessage, X_OK) != 0) return false;
  std::string title_arg(title);
  std::string text(message);
  // Arguments are passed as a vector: the message never reaches a shell.
  const char* argv[] = {kXmessage, "-center",    "-title", title_arg.c_str(), "-buttons", "OK:0",
                        "--",      text.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, kXmessage, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class HostNotifier final : public UserNotifier {
 public:
  void notify(std::string_view title, std::string_view message, NoticeKind kind) override {
    std::FILE* stream = kind == NoticeKind::Error ? stderr : stdout;
    const bool console = ::isatty(STDOUT_FILENO) != 0 || ::isatty(STDERR_FILENO) != 0;
    if (!console && show_message_window(title, message)) return;
    // The text as it is, so that what a caller prints (an adapter list) can be read by a program.
    write_to(stream, message);
  }
};

std::mutex& notifier_mutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<UserNotifier>& current() {
  static std::unique_ptr<UserNotifier> notifier = make_host_notifier();
  return notifier;
}

}  // namespace

std::unique_ptr<UserNotifier> make_host_notifier() { return std::make_unique<HostNotifier>(); }

std::unique_ptr<UserNotifier> set_user_notifier(std::unique_ptr<UserNotifier> notifier) {
  std::lock_guard lock(notifier_mutex());
  std::swap(current(), notifier);
  return notifier;
}

void notify_user(std::string_view title, std::string_view message, NoticeKind kind) {
  std::lock_guard lock(notifier_mutex());
  current()->notify(title, message, kind);
}

}  // namespace qh_platform
