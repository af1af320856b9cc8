/*
 * Renders a GameFileError either as one line of text or as an error report that keeps the cause as
 * its base.
 */
#include "dovuzeruro/rpc/error.hpp"

#include <fmt/format.h>

namespace dovuzeruro::rpc {

std::string GameFileError::to_string() const {
  std::string text = file;
  if (!field.empty()) text += ": " + field;
  if (!message.empty()) text += ": " + message;
  // The whole chain below the cause is flattened into the same line, giving "file: field: message:
  // cause" with empty parts left out.
  if (cause) text += ": " + krev_core::format_error_chain(*cause);
  return text;
}

krev_core::ErrorReport GameFileError::to_report() const {
  if (!cause) return krev_core::ErrorReport::from(*this, to_string());
  krev_core::ErrorReport report = *cause;
  std::string text = file;
  if (!message.empty()) text += ": " + message;
  // The cause is already in the copied report, so the added text leaves it out.
  return std::move(report).context(*this, std::move(text));
}

}  // namespace dovuzeruro::rpc
