#pragma once
// A paste as another program makes it: a connection and a window of its own ask the owner of CLIPBOARD for a
// target and wait, up to a deadline, for the answer. Every wait ends: a silent owner gives an error, never a hang.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

struct _XDisplay;

namespace qh_test_x11 {

struct Pasted {
  std::string type;   // the atom name of the property's type
  std::string bytes;  // the property as bytes (format 8), or atom names joined by "\n" (type ATOM)
};

class ClipboardRequester {
 public:
  // On $DISPLAY; `ok()` false when it cannot be opened.
  ClipboardRequester();
  ~ClipboardRequester();
  ClipboardRequester(const ClipboardRequester&) = delete;
  ClipboardRequester& operator=(const ClipboardRequester&) = delete;

  [[nodiscard]] bool ok() const { return display_ != nullptr; }
  // The window that owns CLIPBOARD now (0: none).
  [[nodiscard]] std::uint64_t owner() const;
  // Converts CLIPBOARD to `target`, as a paste does; the owner refusing, or no answer within `limit`, is an error.
  [[nodiscard]] std::expected<Pasted, std::string> paste(const std::string& target,
                                                         std::chrono::milliseconds limit = std::chrono::seconds(5));
  // The same question sent straight to `window`, as if it still owned the clipboard.
  [[nodiscard]] std::expected<Pasted, std::string> ask(std::uint64_t window, const std::string& target,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Asks for `target` and destroys this requester's window at once, as a program that quits mid-paste; the
  // requester is of no further use.
  void paste_and_vanish(const std::string& target);
  // Takes CLIPBOARD for this requester's window, as another program's copy does; true once it is the owner.
  bool take_clipboard();

 private:
  std::expected<Pasted, std::string> wait_for_answer(const std::string& target, std::chrono::milliseconds limit);
  std::uint64_t server_time();

  ::_XDisplay* display_ = nullptr;
  std::uint64_t window_ = 0;
};

}  // namespace qh_test_x11
