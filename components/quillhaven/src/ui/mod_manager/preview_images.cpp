/*
 * Draws images by web address with ImGui, keeping one slot per address. The first draw of an
 * address starts a thread that fetches and decodes it; a later draw finds the pixels in the slot,
 * turns them into a texture and shows it. The thread holds the slot through a shared_ptr, so it
 * can still write there after the cache is gone. The map of slots has no lock of its own, so draw
 * and status belong on one thread; each slot's mutex guards what the fetching thread shares with
 * them.
 */
#include "quillhaven/ui/mod_manager/preview_images.hpp"

#include "krev_core/logging.hpp"
#include "krev_data_mgr/http.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/ui/mod_manager/mod_manager.hpp"
#include "quillhaven/util/threads/thread.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace quillhaven::ui::mod_manager {

// Starts as Loading with both optionals empty, and stays Loading while decoded waits. The draw
// that takes decoded sets Ready with a texture, or Failed without one.
struct PreviewImageCache::Slot {
  std::mutex mutex;
  Status status = Status::Loading;
  std::optional<DecodedImage> decoded;  // waiting for its upload on the GUI thread
  std::optional<PreviewTexture> texture;
};

PreviewImageCache::PreviewImageCache(Fetch fetch, Upload upload, ImageLimits limits)
    : fetch_(std::move(fetch)), upload_(std::move(upload)), limits_(limits) {}

PreviewImageCache::Status PreviewImageCache::status(std::string_view url) const {
  if (!app::menus::is_web_address(url)) return Status::Refused;
  const auto found = slots_.find(url);
  // An address that was not drawn yet also reads as Loading; asking for its status starts no
  // fetch.
  if (found == slots_.end()) return Status::Loading;
  std::lock_guard lock(found->second->mutex);
  return found->second->status;
}

void PreviewImageCache::draw(std::string_view url, float max_width, float max_height) {
  // Catalogue data names these addresses: only web addresses are fetched, never files or other schemes.
  if (!app::menus::is_web_address(url) || !fetch_) return;
  auto found = slots_.find(url);
  if (found == slots_.end()) {
    auto slot = std::make_shared<Slot>();
    found = slots_.emplace(std::string(url), slot).first;
    util::threads::spawn_named_thread("mod-preview-image", [slot, url = std::string(url), fetch = fetch_,
                                                            limits = limits_] {
      // Called on the spot, so a failed fetch and a failed decode end in the same expected. It
      // runs before the lock is taken, so a draw does not wait for the network.
      auto decoded = [&]() -> std::expected<DecodedImage, std::string> {
        auto bytes = fetch(url, limits.max_bytes);
        if (!bytes) return std::unexpected(bytes.error());
        return decode_preview_image(*bytes, limits);
      }();
      std::lock_guard lock(slot->mutex);
      if (decoded) {
        slot->decoded = std::move(*decoded);
      } else {
        // The reason only: the address may carry a token.
        krev_core::logging::get("quillhaven::mod_manager")
            ->warn("a mod preview image was not shown: {}", decoded.error());
        slot->status = Status::Failed;
      }
    });
  }
  Slot& slot = *found->second;
  std::optional<PreviewTexture> texture;
  {
    std::lock_guard lock(slot.mutex);
    if (slot.decoded) {
      slot.texture = upload_ ? upload_(*slot.decoded) : std::nullopt;
      slot.status = slot.texture ? Status::Ready : Status::Failed;
      // Dropped whether or not the upload worked: the pixels are freed and a failed upload is not
      // tried again.
      slot.decoded.reset();
    }
    texture = slot.texture;
  }
  if (!texture) return;
  const auto [w, h] =
      fit_preview(static_cast<float>(texture->width), static_cast<float>(texture->height), max_width, max_height);
  if (w <= 0.0F || h <= 0.0F) return;
  ImGui::Image(reinterpret_cast<ImTextureID>(texture->id), ImVec2(w, h));
}

std::optional<PreviewTexture> upload_gl_texture(const DecodedImage& image) {
  // GL calls need a context current on the calling thread, which is why the fetching thread leaves
  // the upload to draw.
  if (glfwGetCurrentContext() == nullptr) return std::nullopt;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) return std::nullopt;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // The rows are packed without padding. Alignment and binding are put back below, as other
  // drawing in this context shares them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return PreviewTexture{texture, image.width, image.height};
}

PreviewImageCache::Fetch web_image_fetch() {
  return [](const std::string& url, std::size_t max_bytes) -> std::expected<std::string, std::string> {
    krev_data_mgr::http::HttpOptions options;
    options.max_body = max_bytes;
    auto response = krev_data_mgr::http::http_get(url, options);
    if (!response) return std::unexpected(response.error().text);
    // Any status outside 200 to 299 is an error, so the body of an error page is not decoded as an
    // image.
    if (response->status < 200 || response->status >= 300) {
      return std::unexpected("HTTP " + std::to_string(response->status));
    }
    return std::move(response->body);
  };
}

}  // namespace quillhaven::ui::mod_manager
