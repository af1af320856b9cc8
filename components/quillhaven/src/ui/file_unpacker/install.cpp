#include "quillhaven/ui/file_unpacker/install.hpp"

#include "quillhaven/app/gui_setup/images.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/data/game_data/resolve_build.hpp"
#include "quillhaven/replay/aux_windows/gl_textures.hpp"
#include "quillhaven/ui/file_unpacker/file_unpacker.hpp"
#include "quillhaven/ui/mod_manager/preview_decode.hpp"
#include "quillhaven/util/threads/thread.hpp"

namespace quillhaven::file_unpacker {
namespace {

// Game files are outside input: PNG and JPEG have their size checked from the header before any pixel buffer is
// made, and an SVG is rasterised from memory with no base address, so it can reach no other file.
gui_setup::ImageLoaders viewer_image_loaders() {
  gui_setup::ImageLoaders standard;
  gui_setup::install_image_loaders(standard);
  gui_setup::ImageLoaders loaders;
  loaders.decoders.push_back({"image", [](std::span<const std::uint8_t> bytes, std::uint32_t) {
                                const mod_manager::ImageLimits limits{64u << 20, 8192};
                                auto decoded = mod_manager::decode_preview_image(
                                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                    limits);
                                if (!decoded) return std::optional<gui_setup::RgbaImage>();
                                return std::optional<gui_setup::RgbaImage>(gui_setup::RgbaImage{
                                    static_cast<std::uint32_t>(decoded->width),
                                    static_cast<std::uint32_t>(decoded->height), std::move(decoded->rgba)});
                              }});
  for (auto& entry : standard.decoders) {
    if (entry.name == "svg") loaders.decoders.push_back(std::move(entry));
  }
  return loaders;
}

}  // namespace

std::shared_ptr<UnpackerPorts> install_file_unpacker(shell::App& app,
                                                     std::shared_ptr<session_steps::SessionSteps> session) {
  auto ports = std::make_shared<UnpackerPorts>();
  shell::App* raw = &app;
  ports->pick_folder = [raw](std::function<void(const std::filesystem::path&)> chosen) {
    if (!raw->menu_ports.pick) {
      raw->report_not_available("the folder picker");
      return;
    }
    raw->menu_ports.pick(
        {shell::PickRequest::Kind::Folder},
        [chosen = std::move(chosen)](shell::App&, const std::filesystem::path& folder) { chosen(folder); });
  };
  ports->save_file = [raw](std::string proposed, std::function<void(const std::filesystem::path&)> chosen) {
    if (!raw->menu_ports.pick) {
      raw->report_not_available("the save dialog");
      return;
    }
    shell::PickRequest request(shell::PickRequest::Kind::SaveFile, {}, {}, {}, std::move(proposed), {}, true);
    raw->menu_ports.pick(std::move(request), [chosen = std::move(chosen)](
                                                 shell::App&, const std::filesystem::path& file) { chosen(file); });
  };
  std::shared_ptr<aux_windows::ImageTextures> textures = aux_windows::gl_image_textures(viewer_image_loaders());
  ports->open_viewer = [session, textures](aux_windows::TextViewer viewer) {
    session->plaintext_viewers->with([&](std::vector<session_steps::PlaintextViewer>& viewers) {
      viewers.push_back(aux_windows::plaintext_viewer(std::move(viewer), textures));
    });
  };
  ports->watch_progress = [raw](ui_channel::UiReceiver<ExtractionMessage> receiver) {
    auto& slot = raw->task_bookkeeping.extraction;
    // The earlier job goes on; closing its queue makes its later messages fail quietly.
    if (slot.progress) slot.progress->queue()->close();
    slot.progress.emplace(std::move(receiver));
    slot.status.reset();
  };
  ports->resolve_build = [](tab_state::TabState& state, std::uint32_t build) {
    if (!state.krev_data) return;
    task::BackgroundTask pending = game_data::start_resolve_build(*state.krev_data, build, state.gui_context);
    // A refused send means the status row is gone; the task goes with it.
    (void)ui_channel::UiSender<task::BackgroundTask>(state.new_tasks).send(std::move(pending));
  };
  ports->spawn = [](std::string name, std::function<void()> job) {
    util::spawn_named_thread(std::move(name), std::move(job));
  };
  ports->cancel = status_stop_flag();
  install_unpacker_bodies(app.main_tabs.bodies, ports);
  return ports;
}

}  // namespace quillhaven::file_unpacker
