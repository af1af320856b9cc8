/*
 * Draws the video export settings: two check boxes, the codec list and the speed list. The widgets
 * work on copies of the shared settings and write back only when the user changes something. The
 * encoder status decides which codecs are listed and which one the automatic entry names. The
 * window overload fetches that status and draws nothing if a settings handle is missing.
 */
#include "quillhaven/replay/view/video_export_view.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include <array>

namespace quillhaven::replay::view {

namespace {

constexpr std::array<double, 5> kSpeedFactors{2.0, 5.0, 10.0, 15.0, 20.0};

// A row in the table is not enough: its value must be set too. One usable encoder, GPU or CPU,
// lists the codec.
bool usable_anywhere(const EncoderStatus& status, VideoCodec codec) {
  const auto usable = [codec](const auto& rows) {
    const auto row = rows.find(codec);
    return row != rows.end() && row->second.has_value();
  };
  return usable(status.gpu) || usable(status.cpu);
}

void hover_text(std::string_view text) {
  // The hover test refers to the item submitted last, so the call must directly follow its widget.
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  // Measured in font sizes, so the wrap width grows with the text: a font size of 18 wraps at 540.
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0F);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

void label(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

// A check box on a copy of the switch; a toggle is stored back.
bool switch_box(std::string_view key, std::string_view tooltip_key, std::atomic<bool>& value) {
  bool copy = value.load();
  const std::string text(quillhaven_i18n::text(key));
  const bool toggled = ImGui::Checkbox(text.c_str(), &copy);
  hover_text(quillhaven_i18n::text(tooltip_key));
  // Storing only after a toggle keeps this frame's copy from overwriting a value set elsewhere in
  // the meantime. The returned copy already includes the toggle.
  if (toggled) value.store(copy);
  return copy;
}

}  // namespace

std::string_view codec_display_name(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::H264: return "H.264 (AVC)";
    case VideoCodec::H265: return "H.265 (HEVC)";
    case VideoCodec::Av1: return "AV1";
  }
  // Reached only by a value outside the three enumerators.
  return "H.264 (AVC)";
}

bool codec_choice_list(VideoCodec resolved_auto, std::optional<VideoCodec>& choice, const EncoderStatus& status) {
  bool changed = false;
  ImGui::Indent();
  // Selectable derives its id from the label, so this scope keeps the automatic entry apart from
  // an equally worded one in the speed list.
  ImGui::PushID("codec_choice");
  const std::string automatic = fmt::format("{} ({})", quillhaven_i18n::text("ui.renderer.settings.codec_auto"),
                                            codec_display_name(resolved_auto));
  // Selectable also reports a click on the entry that is already chosen; the second test lets only
  // a real change through. An empty choice stands for the automatic entry.
  if (ImGui::Selectable(automatic.c_str(), !choice.has_value()) && choice.has_value()) {
    choice.reset();
    changed = true;
  }
  for (VideoCodec codec : {VideoCodec::H264, VideoCodec::H265, VideoCodec::Av1}) {
    if (!usable_anywhere(status, codec)) continue;
    const std::string name(codec_display_name(codec));
    // An empty optional equals no codec, so under the automatic choice no row here is marked, and
    // a click on any of them counts as a change.
    if (ImGui::Selectable(name.c_str(), choice == codec) && choice != codec) {
      choice = codec;
      changed = true;
    }
  }
  ImGui::PopID();
  ImGui::Unindent();
  return changed;
}

bool speed_choice_list(std::optional<double>& speed) {
  bool changed = false;
  ImGui::Indent();
  ImGui::PushID("speed_choice");
  const std::string fit(quillhaven_i18n::text("ui.renderer.settings.speed_auto"));
  if (ImGui::Selectable(fit.c_str(), !speed.has_value()) && speed.has_value()) {
    speed.reset();
    changed = true;
  }
  for (double factor : kSpeedFactors) {
    const std::string name = fmt::format("{}x", factor);
    // Exact comparison of doubles works for picks made here, since the stored value is one of
    // these same constants. Another value, such as 3.0, would leave every row unmarked.
    if (ImGui::Selectable(name.c_str(), speed == factor) && speed != factor) {
      speed = factor;
      changed = true;
    }
  }
  ImGui::PopID();
  ImGui::Unindent();
  return changed;
}

void export_settings_section(std::atomic<bool>& prefer_cpu, std::atomic<bool>& include_pre_battle,
                             util::threads::Locked<std::optional<VideoCodec>>& codec,
                             util::threads::Locked<std::optional<double>>& speed, const EncoderStatus& status) {
  const bool prefer =
      switch_box("ui.renderer.settings.prefer_cpu", "ui.renderer.settings.prefer_cpu_tooltip", prefer_cpu);
  switch_box("ui.renderer.settings.include_pre_battle", "ui.renderer.settings.include_pre_battle_tooltip",
             include_pre_battle);

  // The Auto label follows the box in the frame it is ticked.
  const VideoCodec resolved = resolve_auto(status, prefer);
  // The list edits a local copy, so the lock is held only for the copy and for the store, not
  // while widgets are drawn.
  std::optional<VideoCodec> codec_choice = codec.copy();
  label(quillhaven_i18n::text("ui.renderer.settings.codec"));
  // A stored codec this machine cannot encode stays stored until the user picks another.
  if (codec_choice_list(resolved, codec_choice, status)) codec.with([&](auto& stored) { stored = codec_choice; });

  std::optional<double> speed_choice = speed.copy();
  label(quillhaven_i18n::text("ui.renderer.settings.speed"));
  hover_text(quillhaven_i18n::text("ui.renderer.settings.speed_tooltip"));
  if (speed_choice_list(speed_choice)) speed.with([&](auto& stored) { stored = speed_choice; });
}

void export_settings_section(window::ReplayRendererWindow& window, const VideoExportPorts& ports) {
  if (!window.prefer_cpu_encoder || !window.include_pre_battle || !window.video_codec || !window.speed_multiplier) {
    return;
  }
  // The local pointer keeps the status alive for the whole call below, which takes it by
  // reference.
  const auto status = cached_encoder_status(ports);
  export_settings_section(*window.prefer_cpu_encoder, *window.include_pre_battle, *window.video_codec,
                          *window.speed_multiplier, *status);
}

}  // namespace quillhaven::replay::view
