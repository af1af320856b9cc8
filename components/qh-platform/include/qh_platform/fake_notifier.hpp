#pragma once
// A notifier that records what it was asked to show, for tests.

#include "qh_platform/notify.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qh_platform {

class FakeNotifier final : public UserNotifier {
 public:
  struct Notice {
    std::string title;
    std::string message;
    NoticeKind kind = NoticeKind::Information;
  };
  // Shared so a test can keep reading after handing the notifier to set_user_notifier.
  std::shared_ptr<std::vector<Notice>> notices = std::make_shared<std::vector<Notice>>();

  void notify(std::string_view title, std::string_view message, NoticeKind kind) override {
    notices->push_back({std::string(title), std::string(message), kind});
  }
};

}  // namespace qh_platform
