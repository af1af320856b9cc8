#pragma once
// Start-up notices: a console line when the process has one, a message box otherwise.

#include <memory>
#include <string>
#include <string_view>

namespace qh_platform {

class UserNotifier {
 public:
  virtual ~UserNotifier() = default;
  virtual void notify(std::string_view title, std::string_view message) = 0;
};

// The host's notifier: stderr when it is a terminal; otherwise a message window (xmessage) when a
// display is there, and stderr as the last resort.
std::unique_ptr<UserNotifier> make_host_notifier();

// Replaces the process-wide notifier (tests install a fake); returns the previous one.
std::unique_ptr<UserNotifier> set_user_notifier(std::unique_ptr<UserNotifier> notifier);

// Writes a start-up message to the parent console, or shows it in a message box when there is none.
void notify_user(std::string_view title, std::string_view message);

}  // namespace qh_platform
