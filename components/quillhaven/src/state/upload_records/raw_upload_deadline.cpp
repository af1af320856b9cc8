/*
 * Formats a deadline for debugging, as its type name around an RFC 3339 UTC time.
 */
#include "quillhaven/state/upload_records/raw_upload_deadline.hpp"

namespace quillhaven::state::upload_records {

std::string debug_string(const RawUploadDeadline& deadline) {
  return "RawUploadDeadline(" + krev_core::format_rfc3339_utc(deadline.at) + ")";
}

}  // namespace quillhaven::state::upload_records
