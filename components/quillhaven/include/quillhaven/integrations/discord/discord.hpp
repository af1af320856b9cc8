#pragma once
// The Discord battle post: the video and statistics messages, the posted-parties store and fixed-width column text.

namespace quillhaven::integrations::discord {}  // namespace quillhaven::integrations::discord
