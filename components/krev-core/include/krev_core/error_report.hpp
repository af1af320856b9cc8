#pragma once
// An error report: the error that happened first and the context each layer added on top of it.
// It renders as one line, outermost context first, joined by ": ".

#include <any>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace krev_core {

class ErrorReport {
 public:
  // How many sources are printed before the line is cut with ": ...".
  static constexpr std::size_t kMaxSources = 16;

  explicit ErrorReport(std::string message) { links_.push_back({std::move(message), {}}); }

  // Keeps the typed error so callers can find it again with find<E>().
  template <class E>
  static ErrorReport from(E error, std::string message) {
    ErrorReport report(std::move(message));
    report.links_.front().payload = std::move(error);
    return report;
  }

  // Adds a layer of context; the new text becomes the outermost.
  ErrorReport& context(std::string message) & {
    links_.push_back({std::move(message), {}});
    return *this;
  }
  ErrorReport&& context(std::string message) && { return std::move(context(std::move(message))); }

  template <class E>
  ErrorReport&& context(E error, std::string message) && {
    links_.push_back({std::move(message), std::move(error)});
    return std::move(*this);
  }

  // The outermost text alone.
  const std::string& message() const { return links_.back().text; }
  // The texts below the outermost one, nearest first.
  std::vector<std::string_view> sources() const;
  // The root cause's text.
  const std::string& root_message() const { return links_.front().text; }
  // The whole chain on one line, as format_error_chain renders it.
  std::string to_string() const;

  // The outermost layer that carries an error of type E, or null.
  template <class E>
  const E* find() const {
    for (auto it = links_.rbegin(); it != links_.rend(); ++it) {
      if (const E* found = std::any_cast<E>(&it->payload)) return found;
    }
    return nullptr;
  }

 private:
  struct Link {
    std::string text;
    std::any payload;
  };
  std::vector<Link> links_;  // root cause first
};

// One line: the message, then ": " and each source; after 16 sources the line ends with ": ...".
std::string format_error_chain(const ErrorReport& report);
// The same rendering for a message and its source texts, nearest first.
std::string format_error_chain(std::string_view message, const std::vector<std::string_view>& sources);

}  // namespace krev_core
