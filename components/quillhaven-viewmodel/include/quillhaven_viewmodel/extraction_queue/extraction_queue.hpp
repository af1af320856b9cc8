#pragma once
// The resource unpacker's extraction queue: the entries the user ticked, at most one per path text, in
// the order they were queued.

#include <vector>

#include "dovuzeruro/data/vfs.hpp"

namespace quillhaven_viewmodel::extraction_queue {

using dovuzeruro::data::VirtualPath;

struct ExtractionQueue {
  std::vector<VirtualPath> entries;
  void clear() { entries.clear(); }
};

// Appends `path` unless an entry has the same path text (file systems are not compared); true when appended.
bool push_unique_by_name(ExtractionQueue& queue, VirtualPath path);

}  // namespace quillhaven_viewmodel::extraction_queue
