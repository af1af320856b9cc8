#pragma once
// Stand-ins for the collaboration session, its starter and the windows that the session steps drive.

#include "quillhaven/replay/session_steps/session_steps.hpp"

#include <memory>
#include <string>
#include <vector>

namespace session_fakes {

using namespace quillhaven::replay::session_steps;

// A session whose queues record what was sent; a closed session refuses every send.
class FakeSession final : public CollabSession {
 public:
  std::vector<HostEvent> events;
  std::vector<SessionCommand> commands;
  std::vector<SessionFrame> frames;
  std::vector<SessionMessage> messages;
  bool closed = false;

  std::vector<HostEvent> take_events() override { return std::exchange(events, {}); }
  // The joined side's events, and how often they were asked for.
  std::vector<ClientEvent> client_events;
  int client_takes = 0;
  std::vector<ClientEvent> take_client_events() override {
    ++client_takes;
    return std::exchange(client_events, {});
  }
  Sender<SessionCommand> command_sender() override { return record(commands); }
  Sender<SessionFrame> frame_sender() override { return record(frames); }
  Sender<SessionMessage> message_sender() override { return record(messages); }

  template <class T>
  std::vector<T> messages_of() const {
    std::vector<T> out;
    for (const auto& m : messages)
      if (auto* v = std::get_if<T>(&m)) out.push_back(*v);
    return out;
  }
  template <class T>
  std::vector<T> commands_of() const {
    std::vector<T> out;
    for (const auto& c : commands)
      if (auto* v = std::get_if<T>(&c)) out.push_back(*v);
    return out;
  }

 private:
  template <class T>
  Sender<T> record(std::vector<T>& into) {
    return [this, &into](T value) {
      if (closed) return false;
      into.push_back(std::move(value));
      return true;
    };
  }
};

struct JoinCall {
  std::string token;
  std::string name;
  std::string version;
};
struct HostCall {
  std::string version;
  std::string name;
  HostSessionOptions options;
  AssetBundleCell bundle;
};

class FakeStarter final : public SessionStarter {
 public:
  std::vector<JoinCall> joins;
  std::vector<HostCall> hosts;
  std::vector<std::shared_ptr<FakeSession>> sessions;

  std::shared_ptr<CollabSession> start_joined(const std::shared_ptr<quillhaven_config::tables::Runtime>&,
                                              std::string token, std::string name, std::string_view version,
                                              std::shared_ptr<SessionState>) override {
    joins.push_back({std::move(token), std::move(name), std::string(version)});
    return sessions.emplace_back(std::make_shared<FakeSession>());
  }
  std::shared_ptr<CollabSession> start_hosted(const std::shared_ptr<quillhaven_config::tables::Runtime>&,
                                              std::string_view version, std::string name,
                                              const HostSessionOptions& options, AssetBundleCell bundle,
                                              std::shared_ptr<SessionState>) override {
    hosts.push_back({std::string(version), std::move(name), options, std::move(bundle)});
    return sessions.emplace_back(std::make_shared<FakeSession>());
  }
};

class CountingSessionState final : public SessionState {
 public:
  int replay_clears = 0;
  void clear_replay() override { ++replay_clears; }
};

// A window that counts its draws.
inline std::shared_ptr<RendererWindow> fake_renderer_window(std::string title, int* draws = nullptr) {
  auto window = std::make_shared<RendererWindow>();
  window->title = std::move(title);
  window->show = [draws] {
    if (draws != nullptr) ++*draws;
  };
  return window;
}

inline MapImage checker_image(std::uint32_t width, std::uint32_t height) {
  MapImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t i = 0; i < width * height; ++i) {
    std::uint8_t* pixel = image.rgba.data() + std::size_t{i} * 4;
    pixel[0] = (i % 2 == 0) ? 255 : 16;
    pixel[1] = static_cast<std::uint8_t>(i * 7);
    pixel[2] = 64;
    pixel[3] = 255;
  }
  return image;
}

}  // namespace session_fakes
