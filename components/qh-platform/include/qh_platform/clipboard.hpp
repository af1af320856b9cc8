#pragma once
// The system clipboard's text. The host implementation belongs to the window layer, which owns
// the connection to the display; tests use the fake.

#include <optional>
#include <string>

namespace qh_platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::optional<std::string> text() const = 0;
  virtual void set_text(const std::string& text) = 0;
};

class FakeClipboard final : public Clipboard {
 public:
  std::optional<std::string> text() const override { return content_; }
  void set_text(const std::string& text) override { content_ = text; }

 private:
  std::optional<std::string> content_;
};

}  // namespace qh_platform
