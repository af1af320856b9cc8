#include "quillhaven/ui/file_unpacker/install.hpp"

#include "quillhaven/app/gui_setup/images.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/data/game_data/resolve_build.hpp"
#include "quillhaven/replay/aux_windows/gl_textures.hpp"
#include "quillhaven/ui/file_unpacker/file_unpacker.hpp"
#include "quillhaven/ui/mod_manager/preview_decode.hpp"
#include "quillhaven/util/threads/thread.hpp"

namespace quillhaven::ui::file_unpacker {
namespace {

// Game files are outside input: PNG and JPEG have their size checked from the header before any pixel buffer is
// made, and an SVG is rasterised from memory with no base address, so it can reach no other file.
app::gui_setup::ImageLoaders viewer_image_loaders() {
  app::gui_setup::ImageLoaders standard;
  app::gui_setup::install_image_loaders(standard);
  app::gui_setup::ImageLoaders loaders;
  loaders.decoders.push_back({"image", [](std::span<const std::uint8_t> bytes, std::uint32_t) {
                                const mod_manager::ImageLimits limits{64u << 20, 8192};
                                auto decoded = mod_manager::decode_preview_image(
                                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                    limits);
                                if (!decoded) return std::optional<app::gui_setup::RgbaImage>();
                                return std::optional<app::gui_setup::RgbaImage>(app::gui_setup::RgbaImage{
                                    static_cast<std::uint32_t>(decoded->width),
                                    static_cast<std::uint32_t>(decoded->height), std::move(decoded->rgba)});
                              }});
  for (auto& entry : standard.decoders) {
    if (entry.name == "svg") loaders.decoders.push_back(std::move(entry));
  }
  return loaders;
}

}  // namespace

std::shared_ptr<UnpackerPorts> install_file_unpacker(app::shell::App& app,
                                                     std::shared_ptr<replay::session_steps::SessionSteps> session) {
  auto ports = std::make_shared<UnpackerPorts>();
  app::shell::App* raw = &app;
  ports->pick_folder = [raw](std::function<void(const std::filesystem::path&)> chosen) {
    if (!raw->menu_ports.pick) {
      raw->report_not_available("the folder picker");
      return;
    }
    raw->menu_ports.pick(
        {app::shell::PickRequest::Kind::Folder},
        [chosen = std::move(chosen)](app::shell::App&, const std::filesystem::path& folder) { chosen(folder); });
  };
  ports->save_file = [raw](std::string proposed, std::function<void(const std::filesystem::path&)> chosen) {
    if (!raw->menu_ports.pick) {
      raw->report_not_available("the save dialog");
      return;
    }
    app::shell::PickRequest request(app::shell::PickRequest::Kind::SaveFile, {}, {}, {}, std::move(proposed), {}, true);
    raw->menu_ports.pick(
        std::move(request),
        [chosen = std::move(chosen)](app::shell::App&, const std::filesystem::path& file) { chosen(file); });
  };
  std::shared_ptr<replay::aux_windows::ImageTextures> textures =
      replay::aux_windows::gl_image_textures(viewer_image_loaders());
  ports->open_viewer = [session, textures](replay::aux_windows::TextViewer viewer) {
    session->plaintext_viewers->with([&](std::vector<replay::session_steps::PlaintextViewer>& viewers) {
      viewers.push_back(replay::aux_windows::plaintext_viewer(std::move(viewer), textures));
    });
  };
  ports->watch_progress = [raw](util::ui_channel::UiReceiver<ExtractionMessage> receiver) {
    auto& slot = raw->task_bookkeeping.extraction;
    // The earlier job goes on; closing its queue makes its later messages fail quietly.
    if (slot.progress) slot.progress->queue()->close();
    slot.progress.emplace(std::move(receiver));
    slot.status.reset();
  };
  ports->resolve_build = [](state::tab_state::TabState& state, std::uint32_t build) {
    if (!state.krev_data) return;
    state::task::BackgroundTask pending =
        data::game_data::start_resolve_build(*state.krev_data, build, state.gui_context);
    // A refused send means the status row is gone; the task goes with it.
    (void)util::ui_channel::UiSender<state::task::BackgroundTask>(state.new_tasks).send(std::move(pending));
  };
  ports->spawn = [](std::string name, std::function<void()> job) {
    util::threads::spawn_named_thread(std::move(name), std::move(job));
  };
  ports->cancel = status_stop_flag();
  install_unpacker_bodies(app.main_tabs.bodies, ports);
  return ports;
}

}  // namespace quillhaven::ui::file_unpacker
