#pragma once
// The moment from which a raw replay upload may be sent; the upload's log lines print its debug form.

#include "krev_core/instant.hpp"

#include <string>

namespace quillhaven::state::upload_records {

struct RawUploadDeadline {
  krev_core::Instant at;
  friend auto operator<=>(const RawUploadDeadline&, const RawUploadDeadline&) = default;
};

// "RawUploadDeadline(2024-06-01T10:30:00Z)".
std::string debug_string(const RawUploadDeadline& deadline);

}  // namespace quillhaven::state::upload_records
