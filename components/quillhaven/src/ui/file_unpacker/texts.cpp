#include "quillhaven/state/dock/ops.hpp"
#include "quillhaven/ui/file_unpacker/file_unpacker.hpp"
#include "quillhaven_i18n/plural.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <krev_core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillhaven::ui::file_unpacker {
namespace {

bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> endings) {
  return std::ranges::any_of(endings, [&](std::string_view ending) { return name.ends_with(ending); });
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  static constexpr std::string_view kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  const double fraction = value - std::floor(value);
  if (fraction <= std::numeric_limits<double>::epsilon()) return fmt::format("{:.0f} {}", value, kUnits[unit]);
  return fmt::format("{:.2f} {}", value, kUnits[unit]);
}

std::string offset_text(std::uint64_t offset) { return fmt::format("0x{:X}", offset); }

std::string resource_path_text(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return "res/" + std::string(path);
}

std::string context_display_text(std::string_view context) {
  std::string shown;
  shown.reserve(context.size());
  for (std::size_t at = 0; at < context.size();) {
    const krev_core::Utf8Unit unit = krev_core::decode_utf8(context, at);
    const char32_t c = unit.code_point;
    if (c == '\t') {
      shown += ' ';
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == krev_core::kReplacementCharacter) {
      shown += '.';
    } else {
      shown.append(context.substr(at, unit.length));
    }
    at += unit.length;
  }
  return shown;
}

std::string elide_middle(std::string_view text, float width, const std::function<float(std::string_view)>& measure) {
  if (measure(text) <= width) return std::string(text);
  static constexpr std::string_view kDots = "...";
  // The longest head and tail of about equal length that fit with the dots between them.
  std::size_t keep = 0;
  std::size_t low = 0;
  std::size_t high = text.size();
  const auto candidate = [&](std::size_t bytes) {
    const std::string_view head = krev_core::utf8_prefix(text, (bytes + 1) / 2);
    const std::string_view tail = krev_core::utf8_suffix(text, bytes / 2);
    return std::string(head) + std::string(kDots) + std::string(tail);
  };
  while (low <= high) {
    const std::size_t middle = low + (high - low) / 2;
    if (measure(candidate(middle)) <= width) {
      keep = middle;
      low = middle + 1;
    } else if (middle == 0) {
      break;
    } else {
      high = middle - 1;
    }
  }
  return candidate(keep);
}

std::string extract_button_label(std::size_t queued) {
  if (queued == 0) return "\uE20C " + std::string(quillhaven_i18n::text("ui.unpacker.extract"));
  return "\uE20C " +
         quillhaven_i18n::fill_placeholders(quillhaven_i18n::plural_text("ui.unpacker.extract_items", queued),
                                            {{"count", std::to_string(queued)}});
}

std::string queue_button_label(std::size_t queued) {
  if (queued == 0) return "\uE896 " + std::string(quillhaven_i18n::text("ui.unpacker.queue"));
  return "\uE896 " + quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.queued_count"),
                                                        {{"count", std::to_string(queued)}});
}

std::string_view file_type_icon(std::string_view name, bool is_dir) {
  if (is_dir) return "\uE24A";
  if (ends_with_any(name, {".jpg", ".png", ".svg", ".dds", ".pvr"})) return "\uE2CA";
  if (ends_with_any(name, {".xml", ".json", ".txt"})) return "\uE23A";
  if (ends_with_any(name, {".mp3", ".ogg", ".wav", ".wem", ".fev", ".fsb"})) return "\uE33C";
  return "\uE230";
}

std::uint32_t folder_colour(bool dark) { return dark ? 0xE5C158 : 0x775800; }

FileMenu file_menu_for(std::string_view name, bool assets_bin) {
  if (assets_bin) return convertible_prototype(name) ? FileMenu::Prototype : FileMenu::None;
  return ends_with_any(name, {".xml", ".json", ".txt", ".jpg", ".png", ".svg"}) ? FileMenu::File : FileMenu::None;
}

std::optional<std::string> folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (slash == 0) return std::string("/");
  return std::string(path.substr(0, slash));
}

std::vector<std::uint32_t> builds_newest_first(std::span<const std::uint32_t> builds) {
  std::vector<std::uint32_t> sorted(builds.begin(), builds.end());
  std::ranges::sort(sorted, std::greater<>());
  return sorted;
}

std::string pane_title(const UnpackerPane& tab) {
  if (const auto* search = std::get_if<UnpackerSearchTab>(&tab.value)) {
    return "\uE30C " + search->query + (search->running() ? " ..." : "");
  }
  const auto& browser = std::get<UnpackerBrowserTab>(tab.value);
  if (browser.include_assets_bin) return "\uE1DE " + std::string(quillhaven_i18n::text("ui.unpacker.assets_bin"));
  return "\uE00C PKG";
}

std::uint64_t pane_id(const UnpackerPane& tab) {
  // Search ids count from 0; the browsers take the two ids above every search id.
  if (const auto* search = std::get_if<UnpackerSearchTab>(&tab.value)) return search->search_id;
  return std::get<UnpackerBrowserTab>(tab.value).include_assets_bin ? ~std::uint64_t{0} : ~std::uint64_t{0} - 1;
}

bool pane_closeable(const UnpackerPane& tab) { return std::holds_alternative<UnpackerSearchTab>(tab.value); }

bool push_unique_by_name(ExtractQueue& queue, const VirtualPath& entry) {
  std::lock_guard lock(queue.lock);
  if (std::ranges::any_of(queue.entries,
                          [&](const VirtualPath& queued) { return queued.fs_path() == entry.fs_path(); }))
    return false;
  queue.entries.push_back(entry);
  return true;
}

void remove_by_name(ExtractQueue& queue, std::string_view path) {
  std::lock_guard lock(queue.lock);
  std::erase_if(queue.entries, [&](const VirtualPath& queued) { return queued.fs_path() == path; });
}

std::vector<VirtualPath> copy_queue(ExtractQueue& queue) {
  std::lock_guard lock(queue.lock);
  return queue.entries;
}

void place_search_tab(UnpackerDock& dock, UnpackerPane tab) {
  auto& tree = dock.surfaces.at(0).tree;
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    auto& node = tree.nodes[i];
    if (node.kind != state::dock::Node<UnpackerPane>::Kind::Leaf) continue;
    if (std::ranges::none_of(node.leaf.tabs,
                             [](const UnpackerPane& t) { return std::holds_alternative<UnpackerSearchTab>(t.value); }))
      continue;
    node.leaf.tabs.push_back(std::move(tab));
    state::dock::focus_tab(dock, state::dock::TabPath{state::dock::SurfaceIndex{0}, state::dock::NodeIndex{i},
                                                      state::dock::TabIndex{node.leaf.tabs.size() - 1}});
    return;
  }
  // Below everything: the old tree moves under a new root split, the new leaf beside it.
  std::vector<state::dock::Node<UnpackerPane>> moved;
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    if (tree.nodes[i].kind == state::dock::Node<UnpackerPane>::Kind::Empty) continue;
    const std::size_t to = state::dock::detail::relocate(i, 0, 1);
    if (moved.size() <= to) moved.resize(to + 1);
    moved[to] = std::move(tree.nodes[i]);
  }
  if (moved.size() < 3) moved.resize(3);
  state::dock::Node<UnpackerPane> split;
  split.kind = state::dock::Node<UnpackerPane>::Kind::Horizontal;
  split.split.fraction = 0.6F;
  moved[0] = std::move(split);
  state::dock::Node<UnpackerPane> leaf;
  leaf.kind = state::dock::Node<UnpackerPane>::Kind::Leaf;
  leaf.leaf.tabs.push_back(std::move(tab));
  moved[2] = std::move(leaf);
  tree.nodes = std::move(moved);
  tree.focused_node = state::dock::NodeIndex{2};
  dock.focused_surface = state::dock::SurfaceIndex{0};
}

void apply_dock_requests(UnpackerState& unpacker, DockRequests& requests, const util::ui_channel::GuiHandle& gui,
                         const SearchStarter& start_search) {
  const auto first_of = [&](bool assets_bin) -> UnpackerBrowserTab* {
    UnpackerBrowserTab* found = nullptr;
    app::main_tabs::for_each_unpacker_tab(unpacker.dock, [&](UnpackerPane& tab) {
      auto* browser = std::get_if<UnpackerBrowserTab>(&tab.value);
      if (found == nullptr && browser != nullptr && browser->include_assets_bin == assets_bin) found = browser;
    });
    return found;
  };
  if (auto navigate = std::exchange(requests.navigate, std::nullopt)) {
    if (auto* browser = first_of(navigate->first)) browser->current_folder = std::move(navigate->second);
  }
  if (auto reset = std::exchange(requests.reset, std::nullopt)) {
    if (auto* browser = first_of(*reset)) {
      browser->filter_text.clear();
      browser->applied_filter.reset();
      browser->filter_matches.reset();
      browser->folder_listing.clear();
      browser->listing_path.reset();
    }
  }
  if (auto search = std::exchange(requests.search, std::nullopt)) {
    auto* browser = first_of(*search);
    if (browser == nullptr || !browser->file_listing || browser->search_query.empty() || !start_search) return;
    UnpackerSearchTab pane;
    pane.search_id = unpacker.search_counter++;
    pane.query = browser->search_query;
    pane.from_assets_bin = *search;
    auto started = start_search(browser->search_query, browser->path_filter, browser->file_listing, gui);
    pane.events.emplace(std::move(started.events));
    pane.cancel = std::move(started.cancel);
    place_search_tab(unpacker.dock, UnpackerPane{std::move(pane)});
  }
}

}  // namespace quillhaven::ui::file_unpacker
