#pragma once
// Start-up notices: written to the console the program was started from, or shown in a message box.

#include <memory>
#include <string>
#include <string_view>

namespace qh_platform {

enum class NoticeKind { Information, Error };

class UserNotifier {
 public:
  virtual ~UserNotifier() = default;
  virtual void notify(std::string_view title, std::string_view message, NoticeKind kind) = 0;
};

// The host's notifier. With a terminal on stdout or stderr (the parent console) the text goes there
// unchanged: stdout for information, stderr for errors. Otherwise it is shown in a message window
// (xmessage) when a display is there, and as the last resort written unchanged to the same stream.
std::unique_ptr<UserNotifier> make_host_notifier();

// Replaces the process-wide notifier (tests install a fake); returns the previous one.
std::unique_ptr<UserNotifier> set_user_notifier(std::unique_ptr<UserNotifier> notifier);

// Shows one start-up message through the process-wide notifier; never fails.
void notify_user(std::string_view title, std::string_view message, NoticeKind kind = NoticeKind::Information);

}  // namespace qh_platform
