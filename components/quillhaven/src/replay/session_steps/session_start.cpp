/*
 * Starts shared sessions from wishes set in the tab state, and follows the hosted one until it
 * ends. A wish to join or host waits while the network warning is up, then goes to the starter,
 * and the handle it returns is kept in the steps. Events of the hosted session are read once per
 * frame and turned into toasts. After an end or an error the windows and boards are detached
 * first, then the handle is dropped, and the shared session state is emptied last.
 */
#include "krev_core/unicode.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "quillhaven/replay/window/opener.hpp"

#include <imgui.h>

#include <limits>
#include <utility>
#include <vector>

namespace quillhaven::replay::session_steps {

namespace {

using state::tab_state::Toast;

std::string display_name(cfg::SettingsHandle& settings) {
  auto read = settings.read();
  // The string is copied while the read lock is held, so the caller needs no lock to use it.
  return settings.value().settings.collab_display_name;
}

void add_toast(state::tab_state::TabState& state, Toast::Level level, std::string text) {
  state.toasts->with([&](std::vector<Toast>& toasts) { toasts.push_back(Toast::make(level, std::move(text))); });
}

void show_network_warning(state::tab_state::TabState& state, const NetworkWarningBody& body) {
  bool continue_pressed = false;
  bool cancel_pressed = false;
  // Dear ImGui takes the part after ### as the window's identity, so the visible title can change
  // with the language without making it a different window.
  const std::string title =
      std::string(quillhaven_i18n::text("ui.windows.network_warning")) + "###ui.windows.network_warning";
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Centred across and 40% down: a viewport of 1000 by 500 at the origin puts the middle of the
  // window at (500, 200). The position is applied only when the window appears, so the user can
  // move it afterwards.
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5F, viewport->Pos.y + viewport->Size.y * 0.4F),
                          ImGuiCond_Appearing, ImVec2(0.5F, 0.5F));
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin(title.c_str(), nullptr, kFlags) && body) body(*state.settings, continue_pressed, cancel_pressed);
  ImGui::End();
  // Continuing only hides the warning. The pending flags stay set, and run_session_start acts on
  // them right after this call.
  if (continue_pressed) state.show_network_warning = false;
  // Cancelling also withdraws both wishes, otherwise they would be carried out as soon as the
  // warning is gone.
  if (cancel_pressed) {
    state.show_network_warning = false;
    state.join_pending = false;
    state.host_pending = false;
  }
}

}  // namespace

// The two overloads differ only in the field that holds the pixels.
std::vector<std::uint8_t> encode_map_png(const MapImage& image) {
  return window::encode_png_rgba(image.width, image.height, image.rgba);
}

std::vector<std::uint8_t> encode_map_png(const assets::RgbaImage& image) {
  return window::encode_png_rgba(image.width, image.height, image.data);
}

void network_warning_body(cfg::SettingsHandle& settings, bool& continue_pressed, bool& cancel_pressed,
                          const std::function<void()>& open_more_info) {
  const std::string_view warning = quillhaven_i18n::text("ui.dialogs.p2p_warning");
  // Wraps the text 420 units to the right of the cursor. The window sizes itself to its content,
  // so without a limit here a long warning would have no width to wrap at.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0F);
  ImGui::TextUnformatted(warning.data(), warning.data() + warning.size());
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  const std::string more_info = std::string(quillhaven_i18n::text("ui.labels.more_info")) + "###more_info";
  if (open_more_info) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    // The last argument leaves the ### part out of the measurement, so the clickable area is as
    // wide as the visible words.
    if (ImGui::Selectable(more_info.c_str(), false, 0, ImGui::CalcTextSize(more_info.c_str(), nullptr, true))) {
      open_more_info();
    }
    ImGui::PopStyleColor();
  } else {
    // With no handler the label is greyed and cannot be clicked. Passing it through "%s" keeps a
    // percent sign in a translation from being read as a format.
    ImGui::TextDisabled("%s", std::string(quillhaven_i18n::text("ui.labels.more_info")).c_str());
  }
  ImGui::Dummy(ImVec2(0.0F, 8.0F));
  bool suppress = false;
  {
    // The lock covers only the copy, so it is free again when the checkbox handler asks for the
    // write lock.
    auto read = settings.read();
    suppress = settings.value().settings.suppress_p2p_ip_warning;
  }
  const std::string box =
      std::string(quillhaven_i18n::text("ui.labels.suppress_warning")) + "###suppress_p2p_ip_warning";
  // Stored at the click itself, so the choice remains even if the user then cancels.
  if (ImGui::Checkbox(box.c_str(), &suppress)) {
    auto write = settings.write();
    settings.value().settings.suppress_p2p_ip_warning = suppress;
  }
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  const std::string go_on = std::string(quillhaven_i18n::text("ui.buttons.continue_")) + "###continue";
  // The flags are only ever raised here, so the caller must set them to false beforehand.
  if (ImGui::Button(go_on.c_str())) continue_pressed = true;
  ImGui::SameLine();
  const std::string cancel = std::string(quillhaven_i18n::text("ui.buttons.cancel")) + "###cancel";
  if (ImGui::Button(cancel.c_str())) cancel_pressed = true;
}

void run_session_start(state::tab_state::TabState& state, SessionSteps& steps, const NetworkWarningBody& body) {
  if (state.show_network_warning) show_network_warning(state, body);
  // Tested again after the dialog was drawn: pressing continue lets the start go ahead in the same
  // frame, while an open warning leaves the pending flags untouched.
  if (state.show_network_warning) return;

  // Taking and clearing each flag in one step means a wish is tried once and not repeated in the
  // next frame.
  const bool join = std::exchange(state.join_pending, false);
  const bool host = std::exchange(state.host_pending, false);
  if ((join || host) && !steps.starter) {
    // A program part put together without the session layer cannot meet the wish: say so instead of waiting.
    if (join) state.join_token_text.clear();
    add_toast(state, Toast::Level::Warning, std::string(quillhaven_i18n::text("ui.messages.collab_not_available")));
    return;
  }
  if (join) {
    peer::session_config::Join config;
    // Spaces or line breaks pasted around the token do not become part of it.
    config.token = std::string(krev_core::trim_unicode(state.join_token_text));
    config.display_name = std::string(krev_core::trim_unicode(display_name(*state.settings)));
    config.quillhaven_version = std::string(kSessionVersion);
    steps.joined_session = steps.starter->start(std::move(config), steps.session_state);
    // Cleared only after the token was copied into the config.
    state.join_token_text.clear();
  }
  if (host) {
    // Each hosted session gets a slot of its own. It may stay empty if no bundle is ready, and
    // run_hosted_session_events then fills it later. No lock is taken here because the session
    // that will share the slot has not started yet.
    steps.shared_asset_bundle = std::make_shared<AssetBundleSlot>();
    if (steps.share_asset_bundle) {
      if (std::optional<AssetBundle> bundle = steps.share_asset_bundle()) {
        steps.shared_asset_bundle->bytes = std::make_shared<const AssetBundle>(std::move(*bundle));
      }
    }
    peer::session_config::Host config;
    config.quillhaven_version = std::string(kSessionVersion);
    config.display_name = display_name(*state.settings);
    config.asset_bundle = steps.shared_asset_bundle;
    // Called after the other fields are set, so the hook sees them and can replace them.
    if (steps.configure_host) steps.configure_host(config);
    steps.hosted_session = steps.starter->start(std::move(config), steps.session_state);
  }
}

// Cuts the ties to a session but leaves windows and boards open. The session's channels and shared
// state are released, and the markers are put back to their starting values.
void detach_session_windows(SessionSteps& steps) {
  steps.renderer_windows->with([](std::vector<std::shared_ptr<RendererWindow>>& windows) {
    for (const auto& window : windows) {
      window->shared->with([](RendererShared& shared) {
        shared.session_frame_tx = {};
        shared.session_header_tx = {};
        shared.session_action_tx = {};
        // Without an id and with the header flag down, wire_and_announce treats the window as new,
        // so a later hosted session gives it a fresh id and announces its replay again.
        shared.session_replay_id.reset();
        shared.session_header_sent = false;
        shared.session.reset();
        // The next session counts its revisions from 1 again, so everything it shares is applied.
        shared.session_versions = {};
      });
    }
  });
  steps.tactics_boards->with([](std::vector<std::shared_ptr<TacticsBoard>>& boards) {
    for (const auto& board : boards) {
      board->collab_local_tx = {};
      board->session_command_tx = {};
      board->session.reset();
      board->session_bound = false;
      board->announced = false;
      // The next session counts its revisions from 1 again, so everything it shares is applied.
      board->state->with([](board_state::TacticsBoardState& state) {
        state.applied_annotations_revision = 0;
        state.applied_cap_points_revision = 0;
        state.applied_boards_revision = 0;
      });
    }
  });
}

void run_hosted_session_events(state::tab_state::TabState& state, SessionSteps& steps) {
  // Events are read for a hosted session only, so nothing below runs for a joined one.
  if (!steps.hosted_session) return;
  if (steps.shared_asset_bundle && steps.share_asset_bundle) {
    bool empty = false;
    {
      // The lock is held for the check and again for the store, but not while the bundle is
      // fetched, so a reader of the slot does not wait for that.
      std::lock_guard lock(steps.shared_asset_bundle->lock);
      empty = !steps.shared_asset_bundle->bytes.has_value();
    }
    if (empty) {
      if (std::optional<AssetBundle> bundle = steps.share_asset_bundle()) {
        auto bytes = std::make_shared<const AssetBundle>(std::move(*bundle));
        std::lock_guard lock(steps.shared_asset_bundle->lock);
        steps.shared_asset_bundle->bytes = std::move(bytes);
      }
    }
  }

  // What is queued now, all of it; later events wait for the next frame.
  std::vector<SessionEvent> events;
  while (auto next = steps.hosted_session->events.try_recv()) events.push_back(std::move(*next));
  // Only noted during the loop, so events queued behind the end still get their toasts before
  // anything is torn down.
  bool over = false;
  for (SessionEvent& next : events) {
    std::optional<std::pair<Toast::Level, std::string>> toast;
    // An event type without a branch of its own passes without a toast.
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, event::Started>) {
            toast.emplace(Toast::Level::Info, std::string(quillhaven_i18n::text("ui.messages.session_started")));
          } else if constexpr (std::is_same_v<E, event::UserJoined>) {
            toast.emplace(Toast::Level::Info,
                          quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.user_joined"),
                                                             {{"name", e.user.name}}));
          } else if constexpr (std::is_same_v<E, event::UserLeft>) {
            // One event covers both ways of leaving: a timeout has its own text and shows as a
            // warning, a normal departure as information.
            const std::string_view key = e.timed_out ? "ui.messages.user_timeout" : "ui.messages.user_left";
            toast.emplace(e.timed_out ? Toast::Level::Warning : Toast::Level::Info,
                          quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), {{"name", e.name}}));
          } else if constexpr (std::is_same_v<E, event::BoardNotShared>) {
            toast.emplace(Toast::Level::Warning,
                          quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.board_not_shared"),
                                                             {{"count", std::to_string(e.max_boards)}}));
          } else if constexpr (std::is_same_v<E, event::Ended>) {
            toast.emplace(Toast::Level::Info, std::string(quillhaven_i18n::text("ui.messages.session_ended")));
            over = true;
          } else if constexpr (std::is_same_v<E, event::Error>) {
            toast.emplace(Toast::Level::Error,
                          quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.session_error"),
                                                             {{"msg", e.text}}));
            // An error ends the session just as a regular end does.
            over = true;
          }
        },
        next);
    if (toast) add_toast(state, toast->first, std::move(toast->second));
  }
  if (!over) return;

  // Done while the handle still exists, so the windows and boards have let go of the channels
  // before the session is dropped.
  detach_session_windows(steps);
  steps.hosted_session.reset();
  steps.shared_asset_bundle.reset();
  std::lock_guard lock(steps.session_state->lock);
  // Calls the reset of the state object, not of the pointer. The object stays the same, so its
  // other holders see it emptied and the next session can use it again.
  steps.session_state->reset();
}

}  // namespace quillhaven::replay::session_steps
