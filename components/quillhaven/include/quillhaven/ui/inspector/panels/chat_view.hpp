#pragma once
// The game chat of a battle in the replay inspector: the lines Copy All and Save To File write, the texts
// each entry shows (game texts of bots and system senders translated, HTML character references decoded),
// and the window body that draws them.

#include "krev_battle_world/report/battle_report.hpp"
#include "krev_battle_world/resources/chat.hpp"
#include "quillhaven/replay/timeline_view/file_port.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}

namespace quillhaven::ui::inspector::panels {

using krev_battle_world::ChatChannel;
using krev_battle_world::ChatMessage;
using krev_battle_world::report::BattleReport;

// "Team"; an unknown channel as Unknown("name"), its name quoted with quotes, backslashes and control
// characters escaped.
std::string channel_text(const ChatChannel& channel);
// The stored-text line of Copy All and Save To File: "[TAG] name (Channel): text\n", the tag part only for a
// sender with a clan tag. Nothing translated or decoded.
std::string chat_line(const ChatMessage& message);
// Every message's chat_line, in order.
std::string chat_text(std::span<const ChatMessage> messages);
// "<game type> <scenario> <map> - Game Chat.txt", before the save request makes it one file-name component.
std::string chat_file_name(const BattleReport& report);

// What one entry shows.
struct ShownChatEntry {
  std::string clan_tag;  // empty when the sender has none
  std::string name;
  std::string text;
  std::string copy_text;  // "[TAG] name (Channel): text" as chat_line has it, no line feed
};
// The shown texts: for a sender that is no known player, or a bot, both name and text are looked up as
// game text keys when `provider` is there; a text not replaced is decoded of character references (kept as
// stored when the decoding fails). The name is never decoded.
ShownChatEntry shown_chat_entry(const ChatMessage& message,
                                const dovuzeruro::game_params::GameMetadataProvider* provider);

// The "Game Chat" window body for one frame: Copy All and Save To File, then one coloured entry per message
// with a copy button while the pointer is over it. The shown texts are computed once per report and
// provider and kept until either changes.
void game_chat_view(const std::shared_ptr<const BattleReport>& report, replay::timeline_view::Toasts& toasts,
                    const std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider>& provider,
                    const replay::timeline_view::AskFile& ask_file);

}  // namespace quillhaven::ui::inspector::panels
