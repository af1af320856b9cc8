#pragma once
// Unrecoverable failures of a thread ("panics"). `panic` runs the process's panic hook on the failing
// thread, then throws `Panic`, which thread guards and `main` catch. An exception that escapes to
// std::terminate runs the hook too.

#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <thread>

namespace krev_core {

struct PanicInfo {
  std::source_location location;
  std::optional<std::string> message;  // none when the panic carries no text
  std::thread::id thread;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Removes the current hook and returns it; the default hook when none was set.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);

// The name panic reports give the calling thread: the one set here (whole, where the OS keeps only
// a cut), else the OS name, else "<unnamed>".
void set_current_thread_name(std::string name);
std::string current_thread_name();

// The default hook: "thread '<name>' panicked at <file>:<line>:<column>:" and the message on stderr.
void default_panic_hook(const PanicInfo& info);

class Panic : public std::exception {
 public:
  explicit Panic(std::optional<std::string> message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_ ? message_->c_str() : "explicit panic"; }
  const std::optional<std::string>& message() const { return message_; }

 private:
  std::optional<std::string> message_;
};

// Runs the installed hook (or the default one) for a failure caught without `panic`.
void run_panic_hook(const PanicInfo& info);

[[noreturn]] void panic(std::optional<std::string> message,
                        std::source_location location = std::source_location::current());

// "panicked at <file>:<line>:<column>", then ":\n<message>" when there is one.
std::string panic_text(const PanicInfo& info);

// The current call stack, innermost frame first, one numbered frame per line with the function
// and, on the next line, the module it lives in.
std::string capture_backtrace();

// Makes exceptions that reach std::terminate run the panic hook before the process aborts.
void route_terminate_to_panic_hook();

}  // namespace krev_core
