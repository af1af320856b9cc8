/*
 * Appends a path to the queue unless an entry with the same text is already there; the result
 * tells whether it was added.
 */
#include "quillhaven_viewmodel/extraction_queue/extraction_queue.hpp"

#include <algorithm>

namespace quillhaven_viewmodel::extraction_queue {

bool push_unique_by_name(ExtractionQueue& queue, VirtualPath path) {
  const bool queued =
      std::ranges::any_of(queue.entries, [&](const VirtualPath& e) { return e.as_str() == path.as_str(); });
  if (queued) return false;
  queue.entries.push_back(std::move(path));
  return true;
}

}  // namespace quillhaven_viewmodel::extraction_queue
