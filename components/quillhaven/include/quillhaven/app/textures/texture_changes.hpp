#pragma once
// Which textures' pictures changed. A frame redraws only what differs from the frame before, and a texture
// keeps its name when new pixels are uploaded into it: whoever uploads says so here. A texture nobody
// reported is taken to change every frame.

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace quillhaven::app::textures {

class TextureChanges {
 public:
  struct Picture {
    std::uint64_t generation = 0;  // new on every upload into the texture
    bool opaque = false;           // every pixel has full alpha
  };

  // New pixels in `id` (created, or uploaded into).
  void uploaded(const void* id, bool opaque);
  // `id` is deleted; the name may come back for another texture.
  void released(const void* id);
  [[nodiscard]] std::optional<Picture> find(const void* id) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<const void*, Picture> pictures_;
  std::uint64_t next_generation_ = 1;
};

}  // namespace quillhaven::app::textures
