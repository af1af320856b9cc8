#include "krev_core/utf8.hpp"
#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/replay/session_steps/ports.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <cfloat>
#include <functional>

namespace quillhaven::replay::aux_windows {
namespace {

void wrapped(std::string_view text) {
  ImGui::PushTextWrapPos(0.0F);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
}

std::string image_uri(const std::string& name) { return "bytes://" + name; }

}  // namespace

std::string window_name(std::string_view title, std::string_view kind) {
  // A "##" in the title would hide the rest of it or change the id; the id comes only from the suffix.
  std::string visible = krev_core::utf8_lossy(title);
  for (std::size_t at = visible.find("##"); at != std::string::npos; at = visible.find("##", at)) {
    visible.replace(at, 2, "# #");
  }
  return visible + "###" + std::string(kind) + "_" + std::to_string(std::hash<std::string_view>{}(title));
}

TextViewer TextViewer::create(std::string name, TextViewerContent content) {
  TextViewer viewer;
  viewer.name = std::make_shared<const std::string>(std::move(name));
  viewer.content = util::threads::make_shared_locked<TextViewerContent>(std::move(content));
  return viewer;
}

void text_viewer_viewport_ui(TextViewerContent& content, const std::string& name, ImageTextures* textures) {
  if (auto* image = std::get_if<ImageFile>(&content)) {
    auto shown = textures != nullptr
                     ? textures->image(image_uri(name), image->bytes)
                     : std::unexpected(std::string(quillhaven_i18n::text("ui.messages.feature_unavailable")));
    if (!shown) {
      wrapped(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.text_viewer.image_not_shown"),
                                                 {{"reason", shown.error()}}));
      return;
    }
    ImGui::BeginChild("image", ImVec2(0.0F, 0.0F), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::Image(shown->texture, ImVec2(static_cast<float>(shown->width), static_cast<float>(shown->height)));
    ImGui::EndChild();
    return;
  }
  auto& file = std::get<TextFile>(content);
  ImGui::InputTextMultiline("##text", &file.text, ImVec2(-FLT_MIN, -FLT_MIN), ImGuiInputTextFlags_AllowTabInput);
}

void show_plaintext_viewer_window(const TextViewer& viewer, const std::shared_ptr<ImageTextures>& textures) {
  if (!viewer.open->load()) return;
  const std::string& name = *viewer.name;
  ImGui::SetNextWindowSize(ImVec2(640.0F, 480.0F), ImGuiCond_FirstUseEver);
  bool open = true;
  if (ImGui::Begin(window_name(name, "text_viewer").c_str(), &open)) {
    viewer.content->with([&](TextViewerContent& content) { text_viewer_viewport_ui(content, name, textures.get()); });
  }
  ImGui::End();
  if (!open) {
    viewer.open->store(false);
    if (textures) textures->forget(image_uri(name));
  }
}

session_steps::PlaintextViewer plaintext_viewer(TextViewer viewer, std::shared_ptr<ImageTextures> textures) {
  session_steps::PlaintextViewer entry;
  entry.open = viewer.open;
  entry.show = [viewer = std::move(viewer), textures = std::move(textures)] {
    show_plaintext_viewer_window(viewer, textures);
  };
  return entry;
}

}  // namespace quillhaven::replay::aux_windows
