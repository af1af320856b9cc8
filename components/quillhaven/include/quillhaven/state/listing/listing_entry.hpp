#pragma once
// One row of a workspace's listing: the summary of a replay's header, made without parsing the battle.

#include "quillhaven/state/task/listing_event.hpp"
#include "quillhaven_viewmodel/listing_row/header_summary.hpp"

#include <cstdint>

namespace quillhaven::state::task {

struct ListingEntry {
  quillhaven_viewmodel::listing_row::ReplayHeaderSummary header;
  // Where the replay came from; the listing hands it on unchanged to its menus.
  std::uint8_t origin = 0;
};

}  // namespace quillhaven::state::task
