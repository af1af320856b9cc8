#pragma once
// The indexed details of one listed replay, as "load-row-summaries" hands them to the listing.

#include "quillhaven_config/index/search.hpp"

namespace quillhaven::state::listing {

struct ReplayRowSummary : quillhaven_config::index::ReplayRecordSummary {};

}  // namespace quillhaven::state::listing
