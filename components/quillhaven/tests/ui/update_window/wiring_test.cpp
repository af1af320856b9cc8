// The update window's program wiring: the File menu's entry follows the two settings.
#include "quillhaven/ui/update_window/wiring.hpp"

#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/integrations/self_update/self_update.hpp"

#include <gtest/gtest.h>

namespace quillhaven::ui::update_window {
namespace {

TEST(UpdateWindowWiring, EntryAvailableOnlyWithAnAllowedServerAndAKey) {
  app::shell::App app;
  wire_update_window(app);
  ASSERT_TRUE(app.steps.show_update_notice);
  integrations::self_update::update_window_open() = false;  // the step then draws nothing
  const std::string key(64, 'a');
  struct Case {
    const char* server;
    std::string key;
    bool available;
  };
  const Case cases[] = {
      {"", "", false},
      {"https://clan.example", "", false},
      {"", key, false},
      {"https://clan.example", key, true},
      {"http://clan.example", key, false},  // plain http only to this machine
      {"http://127.0.0.1:8080", key, true},
      {"ftp://clan.example", key, false},
      {"", key, false},  // cleared again
  };
  for (const auto& c : cases) {
    {
      auto lock = app.state->settings->write();
      app.state->settings->value().settings.group_server_url = c.server;
      app.state->settings->value().settings.update_verifying_key = c.key;
    }
    app.steps.show_update_notice(app);
    EXPECT_EQ(static_cast<bool>(app.start_update_check), c.available) << c.server << " / " << c.key.size();
  }
}

}  // namespace
}  // namespace quillhaven::ui::update_window
