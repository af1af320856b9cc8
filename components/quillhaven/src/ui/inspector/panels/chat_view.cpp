/*
 * Turns the chat of a battle report into plain text for the clipboard and a file, and into an
 * ImGui list with clan tags, colours and a copy button per row. The whole-chat text is built from
 * the recorded names and messages, while the list and its row copies use entries that may be
 * translated or have HTML entities decoded. Those entries are built once and cached, so a frame
 * normally only draws them. The cache is a function-level static shared by every caller, which
 * ties the view to the GUI thread.
 */
#include "quillhaven/ui/inspector/panels/chat_view.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/replay/timeline_view/palette.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/replay_export/build.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <vector>

namespace quillhaven::ui::inspector::panels {

namespace {

constexpr char32_t ICON_COPY = 0xE1CA;
constexpr char32_t ICON_SAVE = 0xE248;

// The result points into the sender's own state, so it must be used while the message still holds
// its player. A sender without a player and a player with an empty tag both give null, which
// callers read as "no tag".
const std::string* clan_tag_of(const ChatMessage& message) {
  if (!message.sender_player) return nullptr;
  const std::string& tag = message.sender_player->initial_state().clan;
  return tag.empty() ? nullptr : &tag;
}

// A tag "ABC", a name "Bob", the team channel and the text "hi" give "[ABC] Bob (Team): hi"; with
// a null tag the line starts at the name. No newline is added here, so a single copied row ends
// without one.
std::string copy_line(const std::string* tag, std::string_view name, const ChatChannel& channel,
                      std::string_view text) {
  std::string line;
  line.reserve(name.size() + text.size() + 24);
  if (tag != nullptr) {
    line += '[';
    line += *tag;
    line += "] ";
  }
  line += name;
  line += " (";
  line += channel_text(channel);
  line += ')';
  line += ": ";
  line += text;
  return line;
}

// Relation 0 is the player's own, 1 is an ally and any higher number counts as an enemy. A message
// with no relation gets the weak colour.
replay::timeline_view::PanelColour relation_colour(std::optional<std::uint32_t> relation) {
  if (!relation) return replay::timeline_view::PanelColour::Weak;
  if (*relation == 0) return replay::timeline_view::PanelColour::Self;
  if (*relation == 1) return replay::timeline_view::PanelColour::Ally;
  return replay::timeline_view::PanelColour::Enemy;
}

replay::timeline_view::PanelColour channel_colour(const ChatChannel& channel) {
  switch (channel.kind()) {
    case ChatChannel::Kind::Division: return replay::timeline_view::PanelColour::Division;
    case ChatChannel::Kind::Global: return replay::timeline_view::PanelColour::Global;
    case ChatChannel::Kind::Team: return replay::timeline_view::PanelColour::TeamChat;
    // System and unknown channels leave the switch and share the system colour after it.
    case ChatChannel::Kind::System:
    case ChatChannel::Kind::Unknown: break;
  }
  return replay::timeline_view::PanelColour::System;
}

// The clan's own colour when the arena recorded one, else the sender's relation colour.
ImVec4 clan_colour(const ChatMessage& message) {
  const std::uint32_t rgb = message.sender_player ? message.sender_player->initial_state().clan_color() : 0;
  // Zero stands for "no colour", so a recorded pure black also falls back to the relation colour.
  // Otherwise the low 24 bits are read as red, green and blue: 0xFF8000 becomes 1.0, about 0.502
  // and 0.0, always fully opaque.
  if (rgb != 0) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0F, static_cast<float>((rgb >> 8) & 0xFF) / 255.0F,
            static_cast<float>(rgb & 0xFF) / 255.0F, 1.0F};
  }
  return replay::timeline_view::panel_colour(relation_colour(message.sender_relation));
}

// The shown texts of one report, kept while the report and the provider stay the same objects.
struct ChatCache {
  std::weak_ptr<const BattleReport> report;
  std::weak_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider;
  // Kept apart from the weak pointer because an empty pointer and one whose provider has died both
  // read as expired; this flag tells "built without a provider" from "the provider is gone".
  bool had_provider = false;
  std::vector<ShownChatEntry> entries;
};

// Compares control blocks rather than addresses. The kept weak pointer holds its control block
// alive, so a new object placed at a freed object's address is still seen as different.
template <class T>
bool same_owner(const std::weak_ptr<T>& kept, const std::shared_ptr<T>& current) {
  return !kept.owner_before(current) && !current.owner_before(kept);
}

// The returned reference points into the static cache, and a later call with another report or
// provider rewrites it, so it must not be kept beyond the current draw. The report must not be
// null.
const std::vector<ShownChatEntry>& cached_entries(
    const std::shared_ptr<const BattleReport>& report,
    const std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider>& provider) {
  static ChatCache cache;  // GUI thread only
  // The entries are reused only if the report is the same living object, the provider is the same
  // or absent both times, and there is one entry per message. The size check catches a chat that
  // grew or shrank inside the same report; a message edited in place would not be noticed.
  const bool valid = !cache.report.expired() && same_owner(cache.report, report) &&
                     cache.had_provider == (provider != nullptr) &&
                     (!provider || (!cache.provider.expired() && same_owner(cache.provider, provider))) &&
                     cache.entries.size() == report->game_chat.size();
  if (!valid) {
    cache.report = report;
    cache.provider = provider;
    cache.had_provider = provider != nullptr;
    cache.entries.clear();
    cache.entries.reserve(report->game_chat.size());
    for (const auto& message : report->game_chat) cache.entries.push_back(shown_chat_entry(message, provider.get()));
  }
  return cache.entries;
}

// Passes both ends of the view, so the text needs no terminating zero and a percent sign in a chat
// message is never taken as a format.
void text(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }

}  // namespace

// Known channels give fixed English words, not translations, so copied and saved chats read the
// same in every interface language.
std::string channel_text(const ChatChannel& channel) {
  switch (channel.kind()) {
    case ChatChannel::Kind::Division: return "Division";
    case ChatChannel::Kind::Global: return "Global";
    case ChatChannel::Kind::Team: return "Team";
    case ChatChannel::Kind::System: return "System";
    case ChatChannel::Kind::Unknown: break;
  }
  // The game's own name, quoted and escaped: a quote, a backslash or a control character in it can neither
  // end the name early nor break the one-line-per-message layout of the copied text.
  const std::string_view name = channel.unknown_name();
  std::string out = "Unknown(\"";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // Each named escape uses continue to go straight to the next byte; only bytes that reach the
    // default case go through the range checks below.
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", byte);
    } else if (byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the second block of control characters.
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(name[++i]));
    } else {
      out += name[i];
    }
  }
  out += "\")";
  return out;
}

// Uses the recorded name and text, without the translation and entity decoding that
// shown_chat_entry applies.
std::string chat_line(const ChatMessage& message) {
  std::string line = copy_line(clan_tag_of(message), message.sender_name, message.channel, message.text);
  line += '\n';
  return line;
}

// Every message ends in a newline, the last included, and an empty chat gives an empty string. The
// reserve only saves reallocations; longer chats still grow the string.
std::string chat_text(std::span<const ChatMessage> messages) {
  std::string out;
  out.reserve(8192);
  for (const auto& message : messages) out += chat_line(message);
  return out;
}

std::string chat_file_name(const BattleReport& report) {
  std::string name(report.game_type.name());
  name += ' ';
  name += report.scenario_name;
  name += ' ';
  name += report.map_name;
  name += " - Game Chat.txt";
  return name;
}

// Works out everything a row needs apart from its colours, which the view takes from the message
// itself. A null provider is allowed and simply skips translation.
ShownChatEntry shown_chat_entry(const ChatMessage& message,
                                const dovuzeruro::game_params::GameMetadataProvider* provider) {
  ShownChatEntry entry;
  if (const std::string* tag = clan_tag_of(message)) entry.clan_tag = *tag;
  entry.name = message.sender_name;
  entry.text = message.text;
  bool text_translated = false;
  const bool is_bot = message.sender_player && message.sender_player->initial_state().is_bot;
  // Only senders without a relation and bots are looked up, since their names and texts can be
  // translation keys. What a human player typed is never translated, even if it happens to match a
  // key.
  if ((!message.sender_relation || is_bot) && provider != nullptr) {
    if (auto name = provider->translate(message.sender_name); name && *name != message.sender_name) {
      entry.name = std::move(*name);
    }
    // A result equal to its input counts as untranslated, so such a text still goes through the
    // entity decoding below.
    if (auto translated = provider->translate(message.text); translated && *translated != message.text) {
      entry.text = std::move(*translated);
      text_translated = true;
    }
  }
  // Decoding is for recorded text only; a translated string is shown exactly as the provider gave
  // it. When the decoder returns nothing, the text stays as it is.
  if (!text_translated) {
    if (auto decoded = quillhaven_viewmodel::replay_export::decode_html_entities(entry.text)) {
      entry.text = std::move(*decoded);
    }
  }
  // Built last, so that the row's copy button yields the same name and text the user sees.
  entry.copy_text =
      copy_line(entry.clan_tag.empty() ? nullptr : &entry.clan_tag, entry.name, message.channel, entry.text);
  return entry;
}

// The caller must keep the report unchanged while this runs, because rows read the entries and the
// messages side by side. The toasts must outlive any open file question, since its callback holds
// a plain pointer to them.
void game_chat_view(const std::shared_ptr<const BattleReport>& report, replay::timeline_view::Toasts& toasts,
                    const std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider>& provider,
                    const replay::timeline_view::AskFile& ask_file) {
  if (!report) return;
  const auto& messages = report->game_chat;
  ImGui::PushID("game_chat_view");
  // ImGui takes the id from the part after ###, so the button keeps its identity when the
  // translated label changes.
  const std::string copy_all =
      app::menus::icon_label(ICON_COPY, quillhaven_i18n::text("ui.replay.copy_all")) + "###copy_all";
  if (ImGui::Button(copy_all.c_str())) {
    ImGui::SetClipboardText(chat_text(messages).c_str());
    toasts.with([](auto& list) {
      list.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Success,
                                                   std::string(quillhaven_i18n::text("ui.replay.chat_copied"))));
    });
  }
  ImGui::SameLine();
  const std::string save =
      app::menus::icon_label(ICON_SAVE, quillhaven_i18n::text("ui.replay.save_to_file")) + "###save_chat";
  if (ImGui::Button(save.c_str()) && ask_file) {
    // The text is made now and owned by the callback, so a path chosen many frames later saves the
    // chat as it was at the click, even if the report is gone by then.
    auto contents = std::make_shared<std::string>(chat_text(messages));
    replay::timeline_view::Toasts* sink = &toasts;
    ask_file(replay::timeline_view::save_request(chat_file_name(*report)),
             [contents, sink](const std::filesystem::path& path) {
               (void)replay::timeline_view::save_file(path, *contents, "Failed to save the game chat", *sink);
             });
  }
  ImGui::Separator();

  const auto& entries = cached_entries(report, provider);
  std::string copy_button = app::menus::icon_label(ICON_COPY, "");
  // An empty or blank label would leave nothing to see on the button, so the translated word is
  // used instead.
  if (copy_button.empty() || copy_button == " ") copy_button = std::string(quillhaven_i18n::text("ui.buttons.copy"));
  ImGui::BeginChild("game_chat_window_scroll", ImVec2(0, 0), false);
  const float left = ImGui::GetWindowPos().x;
  const float right = left + ImGui::GetWindowContentRegionMax().x;
  // Still hovered while its own copy button is held down, so the button stays for the release.
  const bool window_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // One index serves both lists because the cache holds exactly one entry per message, in the same
  // order.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ShownChatEntry& entry = entries[i];
    const ChatMessage& message = messages[i];
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // The group turns tag, name and wrapped text into one item, so the rectangle read after
    // EndGroup reaches down to the last wrapped line.
    ImGui::BeginGroup();
    if (!entry.clan_tag.empty()) {
      ImGui::PushStyleColor(ImGuiCol_Text, clan_colour(message));
      const std::string tag = "[" + entry.clan_tag + "] ";
      text(tag);
      ImGui::PopStyleColor();
      ImGui::SameLine(0.0F, 0.0F);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, replay::timeline_view::panel_colour(relation_colour(message.sender_relation)));
    const std::string name = entry.name + ":";
    text(name);
    ImGui::PopStyleColor();
    ImGui::PushStyleColor(ImGuiCol_Text, replay::timeline_view::panel_colour(channel_colour(message.channel)));
    // A wrap position of 0 wraps at the right edge of the window's content, so long messages grow
    // downwards.
    ImGui::PushTextWrapPos(0.0F);
    text(entry.text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::EndGroup();
    const ImVec2 bottom = ImGui::GetItemRectMax();
    if (window_hovered && ImGui::IsMouseHoveringRect(ImVec2(left, top.y), ImVec2(right, bottom.y))) {
      // The button is laid over the row's top right corner, and the cursor is put back afterwards,
      // so hovering a row does not move the rows below it.
      const ImVec2 after = ImGui::GetCursorScreenPos();
      ImGui::SetCursorScreenPos(ImVec2(right - 8.0F - 20.0F, top.y));
      // The row buttons all have the same label; the index keeps their ids distinct.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::SmallButton(copy_button.c_str())) ImGui::SetClipboardText(entry.copy_text.c_str());
      if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", std::string(quillhaven_i18n::text("ui.replay.copy_message")).c_str());
      }
      ImGui::PopID();
      ImGui::SetCursorScreenPos(after);
    }
    ImGui::Separator();
  }
  ImGui::EndChild();
  ImGui::PopID();
}

}  // namespace quillhaven::ui::inspector::panels
