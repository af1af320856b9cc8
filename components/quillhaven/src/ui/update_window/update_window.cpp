#include "quillhaven/ui/update_window/update_window.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven/app/shell/app.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <source_location>

namespace quillhaven::ui::update_window {
namespace {

using State = self_update::UpdateState;

constexpr float kWrapEm = 34.0F;
const ImVec4 kErrorColour(220.0F / 255.0F, 80.0F / 255.0F, 80.0F / 255.0F, 1.0F);

bool has_visible_text(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return c != ' ' && c != '\n' && c != '\r' && c != '\t'; });
}

// Plain text, wrapped: release notes come from outside and are never a format.
void label(std::string_view text) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetFontSize() * kWrapEm);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
}

// A turning arc as tall as a button.
void spinner() {
  const float size = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  const ImVec2 centre(at.x + size * 0.5F, at.y + size * 0.5F);
  const float radius = size * 0.35F;
  const auto start = static_cast<float>(ImGui::GetTime() * 6.0);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius, start, start + std::numbers::pi_v<float> * 1.5F, 24);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, size * 0.12F);
}

void notes_area(std::string_view notes) {
  const float wrap = ImGui::GetFontSize() * kWrapEm;
  const ImVec2 text = ImGui::CalcTextSize(notes.data(), notes.data() + notes.size(), false, wrap);
  const float height = std::min(NOTES_MAX_HEIGHT, text.y + ImGui::GetStyle().WindowPadding.y * 2.0F);
  ImGui::BeginChild("##notes",
                    ImVec2(wrap + ImGui::GetStyle().WindowPadding.x * 2.0F + ImGui::GetStyle().ScrollbarSize, height),
                    true);
  ImGui::PushTextWrapPos(wrap);
  ImGui::TextUnformatted(notes.data(), notes.data() + notes.size());
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
}

void call(const std::function<void()>& fn) {
  if (fn) fn();
}

}  // namespace

UpdateView update_view(const State& state, std::string_view running_version) {
  UpdateView view;
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, State::Idle> || std::is_same_v<S, State::Checking>) {
          view.label = "Recherche de la mise à jour sur le serveur du clan...";
          view.repaint = true;
        } else if constexpr (std::is_same_v<S, State::UpToDate>) {
          view.label = "Tu as déjà la dernière version (" + std::string(running_version) + ").";
        } else if constexpr (std::is_same_v<S, State::Available>) {
          view.label = "Nouvelle version disponible : " + s.manifest.version;
          if (has_visible_text(s.manifest.notes)) view.notes = s.manifest.notes;
          view.action = UpdateView::Action::Install;
          view.button = "Installer";
        } else if constexpr (std::is_same_v<S, State::Installing>) {
          view.label = "Installation : " + s.progress;
          view.spinner = true;
          view.repaint = true;
        } else if constexpr (std::is_same_v<S, State::Installed>) {
          view.label = "Version " + s.version +
                       " installée. Tes réglages sont conservés. Elle sera utilisée au prochain démarrage du "
                       "Quillhaven.";
          view.action = UpdateView::Action::Restart;
          view.button = "Redémarrer maintenant";
        } else {
          view.label = "Erreur : " + s.text;
          view.error = true;
          view.action = UpdateView::Action::Retry;
          view.button = "Réessayer";
        }
      },
      state.value);
  return view;
}

void update_window_ui(std::string_view running_version, const UpdateWindowPorts& ports) {
  label("Version installée : " + std::string(running_version));
  ImGui::Dummy(ImVec2(0.0F, 6.0F));
  // One copy per frame; nothing is locked while drawing.
  const State state = ports.state ? ports.state() : State{};
  const UpdateView view = update_view(state, running_version);
  if (view.spinner) {
    spinner();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
  }
  if (view.error) ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
  label(view.label);
  if (view.error) ImGui::PopStyleColor();
  if (!view.notes.empty()) {
    ImGui::Dummy(ImVec2(0.0F, 4.0F));
    notes_area(view.notes);
  }
  if (view.action != UpdateView::Action::None) ImGui::Dummy(ImVec2(0.0F, 6.0F));
  if (view.repaint && ports.gui) ports.gui->request_repaint_after(REPAINT_DELAY, std::source_location::current());
  if (view.action == UpdateView::Action::None || !ImGui::Button(view.button.c_str())) return;
  switch (view.action) {
    case UpdateView::Action::Install:
      if (const auto* available = std::get_if<State::Available>(&state.value); available && ports.install) {
        ports.install(available->manifest);
      }
      break;
    case UpdateView::Action::Restart:
      if (const auto* installed = std::get_if<State::Installed>(&state.value); installed && ports.restart) {
        ports.restart(installed->replaced);
      }
      break;
    case UpdateView::Action::Retry:
      call(ports.reset_to_idle);
      call(ports.check);
      break;
    case UpdateView::Action::None: break;
  }
}

void show_update_notice(const UpdateWindowPorts& ports, bool& cleaned_up, bool& open) {
  if (!cleaned_up) {
    cleaned_up = true;
    call(ports.remove_old);
  }
  if (!open) return;
  const std::string title(WINDOW_TITLE);
  // Fits each state's content; the notes scroll inside their own area.
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoScrollbar)) {
    update_window_ui(self_update::RUNNING_VERSION, ports);
  }
  ImGui::End();
}

namespace {

// The update entry follows the two settings: available only while the server's address (an allowed one) and
// the verifying key are both set.
void follow_settings(app::shell::App& app, UpdateWindowPorts& ports, const std::string& server,
                     const std::string& key) {
  app.start_update_check = nullptr;
  ports.check = nullptr;
  ports.install = nullptr;
  if (server.empty() || key.empty()) return;
  if (!self_update::update_server_allowed(server)) {
    krev_core::logging::get("quillhaven::self_update")
        ->warn("the group server's address is neither https nor a loopback address; no update check");
    return;
  }
  const auto context = self_update::process_update_context(server, key);
  app.start_update_check = [context] { (void)self_update::start_update_check(context); };
  ports.check = app.start_update_check;
  ports.install = [context](const self_update::Manifest& manifest) {
    (void)self_update::start_update_install(manifest, context);
  };
}

}  // namespace

void wire_update_window(app::shell::App& app) {
  // Read now: once an update renamed the program, the system's link names the ".old" file.
  (void)self_update::running_program_path();
  auto ports = std::make_shared<UpdateWindowPorts>();
  ports->restart = [raw = &app](const std::filesystem::path& replaced) {
    self_update::RestartPorts restart;
    restart.program_path = [] { return self_update::running_program_path(); };
    restart.launcher = raw->launcher;
    restart.exit_save = [raw] { raw->shutdown(); };
    restart.exit = [](int code) {
      spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
      std::_Exit(code);
    };
    self_update::restart_updated_program(replaced, restart);
  };
  ports->remove_old = [] { self_update::remove_old_executable([] { return self_update::running_program_path(); }); };
  struct Followed {
    bool cleaned_up = false;
    bool first = true;
    std::string server, key;
  };
  app.steps.show_update_notice = [ports, followed = Followed{}](app::shell::App& a) mutable {
    if (a.state && a.state->settings) {
      std::string server, key;
      {
        auto lock = a.state->settings->read();
        const auto& settings = a.state->settings->value().settings;
        if (followed.first || settings.group_server_url != followed.server ||
            settings.update_verifying_key != followed.key) {
          server = settings.group_server_url;
          key = settings.update_verifying_key;
          followed.first = true;
        }
      }
      if (followed.first) {
        followed.first = false;
        followed.server = server;
        followed.key = key;
        follow_settings(a, *ports, server, key);
      }
    }
    ports->gui = a.state ? a.state->gui_context : nullptr;
    show_update_notice(*ports, followed.cleaned_up, self_update::update_window_open());
  };
}

}  // namespace quillhaven::ui::update_window
