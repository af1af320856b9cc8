/*
 * Draws the replay listing of one workspace within an ImGui frame, as a flat list or as a tree
 * grouped by date or ship, and measures the width its text needs. replay_listing_view copies the
 * settings, draws the status lines, runs flat_list or tree_list, and hands a replay asked for by
 * double click or Enter to the after_rows port. Both lists read entries through the workspace's
 * listing cache and build row text in make_display, which merges live figures of open replays with
 * indexed summaries. The listing and summaries generations go along as cache keys, so they have to
 * move whenever that data is replaced.
 */
#include "quillhaven/ui/inspector/listing/listing_view.hpp"

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/listing/batch_inputs.hpp"
#include "quillhaven/state/listing/progress_line.hpp"
#include "quillhaven/state/replay_workspace/replay_workspace.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven/ui/inspector/listing_requests/tree_body.hpp"
#include "quillhaven_config/tables/path_text.hpp"
#include "quillhaven_viewmodel/formatting/translate.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <shared_mutex>

namespace quillhaven::ui::inspector::listing {

namespace {

namespace fs = std::filesystem;
namespace vm = quillhaven_viewmodel::listing_row;
using Grouping = quillhaven_config::settings::ReplayGrouping;

// gui_id combines these names with the workspace id, so two workspaces do not share scroll
// position or tree state. The date and ship trees have separate names, so switching the grouping
// brings back the nodes that were open and selected in that tree.
constexpr std::string_view kScrollArea = "replay_listing_scroll_area";
constexpr std::string_view kDateTree = "replay_date_tree";
constexpr std::string_view kShipTree = "replay_ship_tree";
// U+E7EF: the division glyph of the icon font, drawn after the title of a division battle.
constexpr std::string_view kDivisionGlyph = "\xee\x9f\xaf";

// A copy of the settings that the listing needs, taken once per frame so that no settings lock is
// held while rows are drawn.
struct FrameSettings {
  Grouping grouping = Grouping::Date;
  bool previews = false;
  std::optional<std::string> locale;
  std::string game_folder;
};

FrameSettings read_settings(const state::tab_state::TabState& state) {
  // The returned struct, strings included, is built before this lock is released. Its members are
  // filled by position, so the order has to match FrameSettings.
  const auto lock = state.settings->read();
  const auto& settings = state.settings->value().settings;
  return {settings.replay_settings.grouping, settings.replay_settings.enable_replay_previews, settings.locale,
          settings.krev_dir};
}

// The game data one frame draws with. The shared provider pointer keeps the metadata alive until
// the frame is done, even if the build swaps it meanwhile; the translation generation serves as a
// cache key.
struct FrameBuild {
  data::game_data::SharedBuildData build;
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider;
  std::uint64_t translations = 0;
};

// Gives nothing while there is no game data, while the current build is not cached, or while the
// build has no metadata. The lists then draw no rows for that frame and try again on the next.
std::optional<FrameBuild> current_build(const state::tab_state::TabState& state) {
  if (!state.krev_data) return std::nullopt;
  auto build = state.krev_data->cached_build(state.current_build);
  if (!build || !*build) return std::nullopt;
  FrameBuild frame{*build, nullptr, 0};
  {
    // Held just long enough to copy the pointer; the copy is what keeps the provider alive after
    // the lock is gone.
    std::shared_lock lock((*build)->lock);
    frame.provider = (*build)->data.game_metadata;
  }
  if (!frame.provider) return std::nullopt;
  frame.translations = frame.provider->translation_generation();
  return frame;
}

// Pairs the listing and the summaries with their generations. These are pointers into the
// workspace and not copies, so the result must not outlive it.
state::listing::ListingInputs inputs_of(const state::replay_workspace::ReplayWorkspace& workspace) {
  return {&workspace.listing, workspace.listing_generation, &workspace.row_summaries, workspace.summaries_generation};
}

// A replay that a load holds locked is left out for this frame rather than waited for.
OpenReplays open_replays_of(const state::replay_workspace::ReplayWorkspace& workspace) {
  OpenReplays open;
  workspace.for_each_tab([&](const state::listing::WorkspaceTab& tab) {
    const auto& replay = tab.replay;
    if (!replay) return;
    std::shared_lock lock(replay->lock, std::try_to_lock);
    // The path is read only once the lock is known to be held. A replay without a path is skipped
    // because rows find their open replay by path.
    if (lock.owns_lock() && replay->path) open.emplace(*replay->path, replay);
  });
  return open;
}

ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

// Fixed colours per outcome for dark and light themes; Normal leaves the switch and follows the
// text colour of the ImGui style. The Draw colour also paints the division glyph.
ImU32 tone_colour(state::listing::TitleTone tone, bool dark) {
  switch (tone) {
    case state::listing::TitleTone::Strong: return dark ? rgb(232, 229, 220) : rgb(10, 10, 8);
    case state::listing::TitleTone::Win: return dark ? rgb(111, 217, 138) : rgb(12, 80, 39);
    case state::listing::TitleTone::Loss: return dark ? rgb(234, 112, 120) : rgb(96, 17, 24);
    case state::listing::TitleTone::Draw: return dark ? rgb(229, 193, 88) : rgb(119, 88, 0);
    case state::listing::TitleTone::Normal: break;
  }
  return ImGui::GetColorU32(ImGuiCol_Text);
}

// What every row of one frame shares.
struct RowFrame {
  // Mostly references to locals of flat_list or tree_list and to the workspace, so a RowFrame is
  // valid only inside the call that built it.
  const ListingViewPorts& ports;
  const dovuzeruro::game_params::GameDataLookup& provider;
  const OpenReplays& open;
  const state::listing::SummaryMap& summaries;
  const FrameSettings& settings;
  // True only if the setting is on, the preview_popup port is set and the pointer is over the
  // listing. row_interactions relies on this and calls the port without testing it again.
  bool previews = false;
  bool dark = false;
  state::task::WorkspaceId workspace;
  float row_height = 0;
  // Rows receive the frame as const, but a reference member can still be written through; this is
  // how a double click gets out of the row code.
  std::optional<state::listing::ReplayKey>& request;
};

// Without the port, or when it has nothing for this path, the row falls back to its indexed
// summary.
std::optional<state::listing::LiveRowStats> live_of(const RowFrame& frame, const fs::path& path) {
  if (!frame.ports.live_row_stats) return std::nullopt;
  return frame.ports.live_row_stats(frame.open, path);
}

// Null when the index has no summary for the path. The pointer belongs to the workspace's summary
// map and is good only until apply_row_summaries replaces that map.
const state::listing::ReplayRowSummary* summary_of(const RowFrame& frame, const fs::path& path) {
  if (frame.summaries.empty()) return nullptr;
  const auto it = frame.summaries.find(path);
  return it == frame.summaries.end() ? nullptr : it->second.get();
}

// The one place where both lists get their row text: names are resolved against the game data,
// then the live and indexed figures are merged into one set of stats. The flat list passes no
// grouping, the tree passes date or ship.
state::listing::ListingRowDisplay make_display(const RowFrame& frame, const state::listing::ListingEntry& entry,
                                               const std::optional<state::listing::LiveRowStats>& live,
                                               const state::listing::ReplayRowSummary* summary,
                                               state::listing::RowGrouping grouping, bool focused) {
  const auto labels = vm::resolve_listing_labels(entry.header(), frame.provider);
  // A view into the frame's settings, so no string is copied per row.
  std::optional<std::string_view> locale;
  if (frame.settings.locale) locale = *frame.settings.locale;
  return state::listing::build_row_display(labels, state::listing::listing_row_stats(live, summary), grouping, focused,
                                           locale);
}

// The two-line label: it senses clicks, cuts what does not fit with an ellipsis, and is not selectable.
void draw_row_label(const state::listing::ListingRowDisplay& display, const RowFrame& frame) {
  // ImGui does not accept an invisible button of zero width, which a very narrow panel would
  // otherwise produce.
  const float width = std::max(1.0F, ImGui::GetContentRegionAvail().x);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // This is the only ImGui item of the row. The text below goes straight to the draw list, so the
  // hover, click and popup tests that callers make afterwards still refer to this button. The
  // position is read before it because the button advances the cursor.
  ImGui::InvisibleButton("##row", ImVec2(width, frame.row_height));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float line = ImGui::GetTextLineHeight();
  const float right = min.x + width;
  // Measured once, for the ellipsis and for placing the division glyph.
  const ImVec2 title_size = ImGui::CalcTextSize(display.title.c_str(), display.title.c_str() + display.title.size());

  ImGui::PushStyleColor(ImGuiCol_Text, tone_colour(display.tone, frame.dark));
  ImGui::RenderTextEllipsis(draw, min, ImVec2(right, min.y + line), right, right, display.title.c_str(),
                            display.title.c_str() + display.title.size(), &title_size);
  ImGui::PopStyleColor();
  // The glyph appears only if it would start inside the row. With a title 200 wide, it starts at
  // 204: a row 220 wide shows it, a row 203 wide does not. A title that had to be cut therefore
  // has no glyph.
  if (display.in_division && min.x + title_size.x + 4 < right) {
    draw->AddText(ImVec2(min.x + title_size.x + 4, min.y), tone_colour(state::listing::TitleTone::Draw, frame.dark),
                  kDivisionGlyph.data(), kDivisionGlyph.data() + kDivisionGlyph.size());
  }
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
  // The second line starts one text line down and ends at two, which is the row_height both lists
  // reserve.
  ImGui::RenderTextEllipsis(draw, ImVec2(min.x, min.y + line), ImVec2(right, min.y + 2 * line), right, right,
                            display.summary.c_str(), display.summary.c_str() + display.summary.size(), nullptr);
  ImGui::PopStyleColor();
}

// Hover, context menu and double click of the row label just drawn. A row inside a selection of several
// replays offers the menu of the whole selection.
void row_interactions(const RowFrame& frame, const state::listing::ListingEntry& entry,
                      const state::listing::ReplayRowSummary* summary, const std::string& hover,
                      const std::vector<state::listing::ReplayKey>* selection = nullptr) {
  const state::listing::ReplayKey key{entry.path, entry.origin};
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    // The preview request carries the file time from the index, so a row without a summary or
    // without that time shows its hover text instead.
    if (frame.previews && summary != nullptr && summary->file_mtime) {
      frame.ports.preview_popup(PreviewRequest{key, *summary->file_mtime, entry.header().map_name, hover});
    } else {
      ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0F);
      ImGui::TextUnformatted(hover.c_str(), hover.c_str() + hover.size());
      ImGui::PopTextWrapPos();
    }
    ImGui::EndTooltip();
    // The wish is only recorded here. It reaches after_rows once the whole list has been drawn, so
    // nothing is opened while entries are being walked.
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) frame.request = key;
  }
  // A selection of one replay, or a missing selection port, leads to the single replay menu. Both
  // menus can share the popup name because one row takes only one of the branches, and the
  // caller's PushID keeps rows apart.
  if (selection != nullptr && selection->size() > 1 && frame.ports.replay_selection_context_menu) {
    if (ImGui::BeginPopupContextItem("##row_menu")) {
      frame.ports.replay_selection_context_menu(*selection, frame.workspace);
      ImGui::EndPopup();
    }
  } else if (frame.ports.replay_context_menu && ImGui::BeginPopupContextItem("##row_menu")) {
    frame.ports.replay_context_menu(key, frame.settings.game_folder, frame.workspace);
    ImGui::EndPopup();
  }
}

void draw_no_database_line(const ListingViewPorts& ports) {
  if (!ports.database_unavailable || !ports.database_unavailable()) return;
  const std::string_view text = quillhaven_viewmodel::tr("ui.replay.listing_no_database");
  // A wrap position of 0 wraps the text at the right edge of the window content.
  ImGui::PushTextWrapPos(0.0F);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
}

void draw_progress_line(const state::replay_workspace::ReplayWorkspace& workspace) {
  // Before the first load there is no progress to tell, so nothing is drawn.
  if (!workspace.load_started) return;
  const auto line = state::listing::progress_line(state::listing::listing_progress_of(workspace.listing_state));
  // A text spinner: one of four quarter marks, turning four times a second.
  static constexpr const char* kSpinner[] = {"|", "/", "-", "\\"};
  // GetTime counts seconds: at 2.6 s, 2.6 * 4 = 10.4 is cut to 10, and 10 % 4 = 2 picks the dash.
  const auto step = static_cast<std::size_t>(ImGui::GetTime() * 4.0) % 4;
  ImGui::TextUnformatted(kSpinner[step]);
  ImGui::SameLine();
  ImGui::TextUnformatted(line.text.c_str(), line.text.c_str() + line.text.size());
  // The bar is drawn only when the share done is known; the empty overlay text keeps ImGui from
  // writing a percentage into it.
  if (line.fraction) {
    const float width = std::max(96.0F, ImGui::GetContentRegionAvail().x);
    ImGui::ProgressBar(*line.fraction, ImVec2(width, 4.0F), "");
  }
}

// Takes the cursor and the space left as the rectangle of the listing, so it has to be called
// before begin_scroll_area, while the panel is still the current window. A held mouse button does
// not count as leaving the listing.
bool pointer_over_listing() {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The rows sit in the scroll area, a child window of the panel.
  return ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
         ImGui::IsMouseHoveringRect(min, ImVec2(min.x + avail.x, min.y + avail.y), true);
}

// A size of zero fills the space left in the panel. ImGui requires EndChild whatever BeginChild
// returned, so callers call it on the false path too. The flat list and both trees of a workspace
// use the same id, hence the same scroll position.
bool begin_scroll_area(state::task::WorkspaceId workspace_id) {
  const auto id = static_cast<ImGuiID>(state::ui_memory::gui_id(workspace_id.value(), kScrollArea));
  return ImGui::BeginChild(id, ImVec2(0, 0), false);
}

// Draws just the rows in view, out of a list whose rows all have one height. Text of rows without
// live figures comes from the workspace's text cache, which is keyed anew at the start of each
// frame.
void flat_list(state::tab_state::TabState& state, state::replay_workspace::ReplayWorkspace& workspace,
               state::task::WorkspaceId workspace_id, const ListingViewPorts& ports, const FrameSettings& settings,
               std::optional<state::listing::ReplayKey>& request) {
  const auto entries = workspace.listing_cache.entries(inputs_of(workspace));
  if (!entries) return;
  const auto build = current_build(state);
  if (!build) return;

  const bool dark = state.effective_theme == state::tab_state::Theme::Dark;
  const OpenReplays open = open_replays_of(workspace);
  // Two text lines make a row; the pitch adds the gap to the next one. With a text line of 13 and
  // a spacing of 4, rows are 26 high and start 30 apart.
  const float row_height = 2.0F * ImGui::GetTextLineHeight();
  const float pitch = row_height + ImGui::GetStyle().ItemSpacing.y;
  const float avail = ImGui::GetContentRegionAvail().y;
  // Rounded up so that a partly visible row counts: 310 / 30 gives 11. A panel without any height
  // gives 0.
  const auto visible_rows = avail > 0 ? static_cast<std::uint64_t>(std::ceil(avail / pitch)) : 0;

  const auto text_cache = workspace.listing_text_cache;
  {
    std::lock_guard lock(text_cache->mutex);
    // Names what the cached text depends on besides the path and the focus flag, which is all that
    // get_or_insert passes below. It therefore has to be handed over before the first row is
    // looked up.
    text_cache->validate({workspace.listing_generation, workspace.summaries_generation, build->build,
                          build->translations, settings.locale, dark});
    text_cache->set_capacity_for_rows(visible_rows);
  }
  const bool previews = settings.previews && static_cast<bool>(ports.preview_popup) && pointer_over_listing();

  RowFrame frame{ports,        *build->provider, open,   workspace.row_summaries, settings, previews, dark,
                 workspace_id, row_height,       request};
  if (!begin_scroll_area(workspace_id)) {
    ImGui::EndChild();
    return;
  }
  const std::size_t count = (*entries)->size();
  // The last row has no gap below it: three rows at pitch 30 with spacing 4 need 86. The lower
  // bound covers an empty listing, which would come out negative.
  const float content_height = std::max(0.0F, pitch * static_cast<float>(count) - ImGui::GetStyle().ItemSpacing.y);
  const float top = ImGui::GetScrollY();
  const float bottom = top + ImGui::GetWindowHeight();
  // Scrolled to 95 in a window 300 high with pitch 30, first is floor(95 / 30) = 3 and last is
  // ceil(395 / 30) + 1 = 15, so rows 3 to 14 are drawn, one more than strictly needed.
  auto first = static_cast<std::size_t>(std::max(0.0F, std::floor(top / pitch)));
  auto last = static_cast<std::size_t>(std::max(0.0F, std::ceil(bottom / pitch))) + 1;
  // Past the end, the range slides up and keeps its length. For the range 3 to 15 and 14 entries
  // the length is 12, so it becomes 2 to 14; with 10 entries it becomes 0 to 10.
  if (last > count) {
    const std::size_t length = last - std::min(first, last);
    last = count;
    first = count > length ? count - length : 0;
  }
  first = std::min(first, last);
  for (std::size_t row = first; row < last; ++row) {
    const auto& entry = (**entries)[row];
    // Rows are placed by number and not one below the other, since the rows above the first one
    // drawn were never submitted.
    ImGui::SetCursorPosY(static_cast<float>(row) * pitch);
    // Ids follow the row, so a row keeps its ids wherever it scrolls.
    ImGui::PushID(static_cast<int>(row));
    const auto live = live_of(frame, entry.path);
    const auto* summary = summary_of(frame, entry.path);
    // Nothing marks the focused tab until the workspace keeps a dock of its own.
    constexpr bool focused = false;
    state::listing::SharedRowDisplay display;
    // Live figures can change without a generation moving, so such a row is built afresh every
    // frame and stays out of the cache.
    if (live) {
      display = std::make_shared<const state::listing::ListingRowDisplay>(
          make_display(frame, entry, live, summary, std::nullopt, focused));
    } else {
      // The text is built inside this call when the cache lacks it, so make_display must not take
      // the same mutex.
      std::lock_guard lock(text_cache->mutex);
      display = text_cache->get_or_insert(
          entry.path, focused, [&] { return make_display(frame, entry, live, summary, std::nullopt, focused); });
    }
    draw_row_label(*display, frame);
    row_interactions(frame, entry, summary, display->hover);
    ImGui::PopID();
  }
  ImGui::SetCursorPosY(content_height);
  // ImGui takes the content height from submitted items. The empty one at the very end makes the
  // scroll bar cover the rows that were not drawn.
  ImGui::Dummy(ImVec2(0.0F, 0.0F));
  ImGui::EndChild();
}

// A click selects the node alone; with Ctrl it joins or leaves the selection; with Shift it selects the rows
// from the kept node to it, as they are shown (with Ctrl as well, added to the selection). Selected groups then
// bring their replays along.
void click_select(state::ui_memory::TreeViewState& tree_state, state::listing::NodeId node,
                  const state::listing::ListingNodeMaps& maps,
                  const std::function<std::vector<state::listing::NodeId>()>& shown_order) {
  const ImGuiIO& io = ImGui::GetIO();
  std::optional<std::vector<state::listing::NodeId>> range;
  // The shown order is worked out only for a Shift click, as it walks the whole tree. If there is
  // no kept node or no range comes back, the click goes on as a plain or Ctrl click.
  if (io.KeyShift && tree_state.kept) {
    range = listing_requests::range_selection(shown_order(), *tree_state.kept, node);
  }
  if (range) {
    if (io.KeyCtrl) {
      // With Ctrl the old selection is added behind the range without duplicates: range b, c, d
      // and selection a, c give b, c, d, a.
      for (const auto id : tree_state.selected) {
        if (std::ranges::find(*range, id) == range->end()) range->push_back(id);
      }
    }
    tree_state.select(std::move(*range));
  } else if (io.KeyCtrl) {
    auto selected = tree_state.selected;
    // Toggles one node; taking out the last one leaves an empty selection.
    if (const auto it = std::ranges::find(selected, node); it != selected.end()) {
      selected.erase(it);
    } else {
      selected.push_back(node);
    }
    tree_state.select(std::move(selected));
  } else {
    tree_state.select_single(node);
  }
  // Has to follow the branches above, since it reads the selection they have just made. No result
  // means there is nothing to add.
  if (auto expanded = listing_requests::expand_group_selection(tree_state.selected, maps)) {
    tree_state.select(std::move(*expanded));
  }
}

bool is_selected(const state::ui_memory::TreeViewState& tree_state, state::listing::NodeId node) {
  return std::ranges::find(tree_state.selected, node) != tree_state.selected.end();
}

// Draws the groups and, inside open ones, the rows in view. It works on a copy of the stored tree
// state: clicks change the copy, which goes back to memory at the end if it differs.
void tree_list(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
               state::replay_workspace::ReplayWorkspace& workspace, state::task::WorkspaceId workspace_id,
               const ListingViewPorts& ports, const FrameSettings& settings, bool by_ship,
               std::optional<state::listing::ReplayKey>& request) {
  const auto entries = workspace.listing_cache.entries(inputs_of(workspace));
  if (!entries) return;
  const auto build = current_build(state);
  if (!build) return;
  const auto inputs = inputs_of(workspace);
  // Group members are indices into entries, so the tree, the headers and the entries all have to
  // stem from the same listing within one frame.
  const auto tree = workspace.listing_cache.grouped_tree(inputs, workspace_id.value(), by_ship, build->provider,
                                                         build->translations, settings.locale);
  if (!tree) return;
  const auto headers = workspace.listing_cache.group_headers(inputs, by_ship, **tree, **entries);
  const bool previews = settings.previews && static_cast<bool>(ports.preview_popup) && pointer_over_listing();
  const bool dark = state.effective_theme == state::tab_state::Theme::Dark;
  const OpenReplays open = open_replays_of(workspace);
  const float row_height = 2.0F * ImGui::GetTextLineHeight();
  const float pitch = row_height + ImGui::GetStyle().ItemSpacing.y;
  RowFrame frame{ports,        *build->provider, open,   workspace.row_summaries, settings, previews, dark,
                 workspace_id, row_height,       request};
  const state::listing::RowGrouping grouping = by_ship ? vm::ReplayGrouping::Ship : vm::ReplayGrouping::Date;

  // Groups of open replays whose live outcome differs from the index's count by the live outcome.
  CorrectedCounts corrected;
  // Goes through the open replays and not through the rows, so that a closed or scrolled away
  // group gets its header corrected as well.
  if (ports.live_row_stats) {
    for (const auto& [path, replay] : open) {
      const auto live = ports.live_row_stats(open, path);
      if (!live) continue;
      const auto* summary = summary_of(frame, path);
      // A replay that is not indexed has no outcome here, which never equals a live one, so its
      // live result is still added to the group.
      const auto summary_outcome =
          summary ? std::optional(state::listing::row_outcome(summary->outcome)) : std::nullopt;
      if (summary_outcome == live->outcome) continue;
      const auto listed =
          workspace.listing ? workspace.listing->find(path) : state::listing::ReplayMap::const_iterator{};
      // Without a listing, listed is just a default iterator; testing the listing first keeps it
      // from being compared.
      if (!workspace.listing || listed == workspace.listing->end() || !listed->second) continue;
      const auto key = state::listing::listing_group_key(by_ship, listed->second->header, build->provider.get());
      const auto group = (*tree)->group_index.find(key);
      if (group == (*tree)->group_index.end()) continue;
      // Several open replays of the same group add up in the same entry of corrected.
      correct_group_counts(corrected, static_cast<std::uint32_t>(group->second), *headers, summary_outcome,
                           live->outcome);
    }
  }

  if (!begin_scroll_area(workspace_id)) {
    ImGui::EndChild();
    return;
  }
  const auto state_id = state::ui_memory::gui_id(workspace_id.value(), by_ship ? kShipTree : kDateTree);
  auto tree_state = memory.get_or_default<state::ui_memory::TreeViewState>(state_id);
  // Taken before the default collapse, so that what the collapse changes is also stored at the
  // end.
  const auto before = tree_state;
  listing_requests::apply_default_collapse(workspace.default_collapse_applied, (*entries)->size(), **tree, tree_state);
  const auto& groups = (*tree)->groups;
  const auto& maps = *(*tree)->node_maps;
  // The rows as they are shown: each group, then its replays while it is open. Asked for by a shift-click only.
  const auto shown_order = [&] {
    std::vector<state::listing::NodeId> order;
    for (const auto& group : groups) {
      order.push_back(group.node_id);
      const auto open_it = tree_state.open.find(group.node_id);
      // A node without an entry counts as open; only a stored false closes it. The group loop
      // below uses the same rule.
      if (open_it != tree_state.open.end() && !open_it->second) continue;
      for (const std::uint32_t member : group.members) {
        if (member < (*entries)->size()) {
          order.push_back(state::listing::leaf_node_id(workspace_id.value(), (**entries)[member].path));
        }
      }
    }
    return order;
  };
  // The replays behind a selection of several nodes, for the menu of the whole selection.
  std::vector<state::listing::ReplayKey> selection;
  // Fixed before any row is drawn, so a click in this frame shows in the menu from the next one.
  // With fewer than two selected nodes it stays empty and rows offer the single replay menu.
  if (tree_state.selected.size() > 1) selection = state::listing::collect_selected_replays(tree_state.selected, maps);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& group = groups[i];
    std::string label;
    // Corrected counts need a newly made header text; other groups use the prepared one, or the
    // bare label if there is none for the index.
    if (const auto it = corrected.find(static_cast<std::uint32_t>(i)); it != corrected.end()) {
      label = state::listing::group_header_text(group.label, group.members.size(), it->second);
    } else {
      label = i < headers->labels.size() ? headers->labels[i] : group.label;
    }
    const auto open_it = tree_state.open.find(group.node_id);
    const bool was_open = open_it == tree_state.open.end() || open_it->second;
    ImGui::PushID(static_cast<int>(i));
    // Sets the stored state every frame, so tree_state.open decides and not ImGui's own memory. A
    // click during this frame makes TreeNodeEx return the opposite, which is then recorded.
    ImGui::SetNextItemOpen(was_open, ImGuiCond_Always);
    // Without the tree push no TreePop is needed; the rows are indented by hand instead.
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (is_selected(tree_state, group.node_id)) flags |= ImGuiTreeNodeFlags_Selected;
    // The fixed id keeps the node the same when the counts in its label change, and "%s" keeps a
    // percent sign in the label from being read as a format.
    const bool is_open = ImGui::TreeNodeEx("##group", flags, "%s", label.c_str());
    if (is_open != was_open) tree_state.open[group.node_id] = is_open;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) click_select(tree_state, group.node_id, maps, shown_order);
    // This menu is for the replays of this group, whatever is selected. Children that do not
    // resolve to a replay are left out.
    if (ports.replay_selection_context_menu && ImGui::BeginPopupContextItem("##group_menu")) {
      std::vector<state::listing::ReplayKey> replays;
      if (const auto children = maps.group_children.find(group.node_id); children != maps.group_children.end()) {
        for (const state::listing::NodeId child : children->second) {
          if (auto key = maps.replay_of(child)) replays.push_back(std::move(*key));
        }
      }
      ports.replay_selection_context_menu(replays, workspace_id);
      ImGui::EndPopup();
    }
    if (is_open) {
      ImGui::Indent();
      // Rows have one height, so only those in view are drawn; the block keeps the height of all of them.
      const float block_top = ImGui::GetCursorPosY();
      const std::size_t rows = group.members.size();
      // The view relative to the block. For a block at 500 with scroll 200, a window 400 high and
      // pitch 30, it runs from -300 to 100: first is clamped to 0 and last is ceil(100 / 30) + 1 =
      // 5. For a block scrolled far above, both end up at the row count and nothing is drawn.
      const float view_top = ImGui::GetScrollY() - block_top;
      const float view_bottom = view_top + ImGui::GetWindowHeight();
      const std::size_t first = std::min(rows, static_cast<std::size_t>(std::max(0.0F, std::floor(view_top / pitch))));
      const std::size_t last =
          std::min(rows, static_cast<std::size_t>(std::max(0.0F, std::ceil(view_bottom / pitch))) + 1);
      for (std::size_t row = first; row < last; ++row) {
        const std::uint32_t member = group.members[row];
        ImGui::SetCursorPosY(block_top + static_cast<float>(row) * pitch);
        // Leaves the slot blank. It comes before PushID, so skipping keeps the id stack balanced.
        if (member >= (*entries)->size()) continue;
        const auto& entry = (**entries)[member];
        // Made from the path, so a selected replay stays selected when its position in the listing
        // changes.
        const state::listing::NodeId leaf = state::listing::leaf_node_id(workspace_id.value(), entry.path);
        ImGui::PushID(static_cast<int>(member));
        const auto live = live_of(frame, entry.path);
        const auto* summary = summary_of(frame, entry.path);
        const auto display = make_display(frame, entry, live, summary, grouping, false);
        const bool selected = is_selected(tree_state, leaf);
        // Filled before the label is drawn, otherwise it would cover the text.
        if (selected) {
          const ImVec2 min = ImGui::GetCursorScreenPos();
          const ImVec2 max(min.x + ImGui::GetContentRegionAvail().x, min.y + frame.row_height);
          ImGui::GetWindowDrawList()->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_Header));
        }
        draw_row_label(display, frame);
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) click_select(tree_state, leaf, maps, shown_order);
        row_interactions(frame, entry, summary, display.hover, selected ? &selection : nullptr);
        ImGui::PopID();
      }
      // Moves to the end of the block even if no row was in view, so that the next group starts
      // where it would with every row drawn.
      ImGui::SetCursorPosY(block_top + static_cast<float>(rows) * pitch);
      ImGui::Unindent();
    }
    ImGui::PopID();
  }
  // Enter on the focused tree opens the first selected replay, as a double click does.
  if (!request && ImGui::IsWindowFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
    // A double click in the same frame takes precedence, and key repeat is off, so holding Enter
    // asks once. The focus test means the scroll area, which is still the current window here.
    request = listing_requests::first_replay(tree_state.selected, maps);
  }
  // Comes after the Enter check, which still reads the selection that is moved away here.
  if (tree_state != before) memory.store(state_id, std::move(tree_state));
  ImGui::EndChild();
}

}  // namespace

// Replaces the summaries as a whole. Null entries are dropped, and of two summaries for one path
// the later one stays.
void apply_row_summaries(state::replay_workspace::ReplayWorkspace& workspace,
                         const std::vector<std::shared_ptr<const state::listing::ReplayRowSummary>>& summaries) {
  state::listing::SummaryMap map;
  map.reserve(summaries.size());
  for (const auto& summary : summaries) {
    if (summary) map.insert_or_assign(quillhaven_config::tables::path_from_text(summary->replay_path), summary);
  }
  workspace.row_summaries = std::move(map);
  // Part of the keys of the listing cache and the text cache; without the step they could not tell
  // the new summaries from the old.
  ++workspace.summaries_generation;
  workspace.summaries_loaded = true;
}

// Moves one replay from its indexed outcome to its live one. With a header of 5 wins and 3 losses,
// indexed Loss and live Win give 6 and 2; with no indexed outcome, live Win gives 6 and 3. A live
// outcome that is neither adds nothing.
void correct_group_counts(CorrectedCounts& counts, std::uint32_t group, const state::listing::GroupHeaders& headers,
                          std::optional<state::listing::RowOutcome> summary_outcome,
                          state::listing::RowOutcome live_outcome) {
  auto [it, inserted] = counts.try_emplace(group);
  // Only the first correction of a group starts from the header's counts; later ones build on the
  // result so far.
  if (inserted && group < headers.outcomes.size()) it->second = headers.outcomes[group];
  auto& c = it->second;
  // The tests against zero keep a count from going below it when the header did not include this
  // replay.
  if (summary_outcome == state::listing::RowOutcome::Win && c.wins > 0) --c.wins;
  if (summary_outcome == state::listing::RowOutcome::Loss && c.losses > 0) --c.losses;
  if (live_outcome == state::listing::RowOutcome::Win) ++c.wins;
  if (live_outcome == state::listing::RowOutcome::Loss) ++c.losses;
}

// One step of a running maximum: the caller passes the width so far and the next entry. With 180
// so far, a title of 150 and a summary line of 210, the result is 210. The text is measured uncut,
// from the same labels and stats that a drawn row uses.
float listing_row_width(const state::replay_workspace::ReplayWorkspace& workspace,
                        const dovuzeruro::game_params::GameDataLookup& provider, const ListingViewPorts& ports,
                        state::listing::RowGrouping grouping, const std::optional<std::string>& locale,
                        float width_so_far, const state::listing::ListingEntry& entry) {
  std::optional<state::listing::LiveRowStats> live;
  if (ports.live_row_stats) {
    const OpenReplays open = open_replays_of(workspace);
    live = ports.live_row_stats(open, entry.path);
  }
  const state::listing::ReplayRowSummary* summary = nullptr;
  if (const auto it = workspace.row_summaries.find(entry.path); it != workspace.row_summaries.end()) {
    summary = it->second.get();
  }
  const auto labels = vm::resolve_listing_labels(entry.header(), provider);
  std::optional<std::string_view> locale_text;
  if (locale) locale_text = *locale;
  const std::string title = state::listing::listing_row_title(labels, grouping);
  const std::string summary_line =
      vm::listing_row_summary(labels, state::listing::listing_row_stats(live, summary).texts, grouping, locale_text);
  const float width = std::max(ImGui::CalcTextSize(title.c_str(), title.c_str() + title.size()).x,
                               ImGui::CalcTextSize(summary_line.c_str(), summary_line.c_str() + summary_line.size()).x);
  return std::max(width_so_far, width);
}

// Adds to the widest row what the tree needs: rows shift right by one indent, and headers need
// room for the arrow. A widest row of 200 with an indent of 21 gives 221, unless a header is
// wider. Without grouping or listing the width comes back unchanged.
float grouped_listing_width(const state::replay_workspace::ReplayWorkspace& workspace,
                            const dovuzeruro::game_params::GameDataLookup& provider,
                            state::listing::RowGrouping grouping, float widest_row) {
  if (!grouping || !workspace.listing) return widest_row;
  const bool by_ship = *grouping == vm::ReplayGrouping::Ship;
  const auto entries = std::make_shared<const std::vector<state::listing::ListingEntry>>(
      state::listing::collect_listing_entries(*workspace.listing));
  // Built apart from the workspace's listing cache and dropped on return, since only the header
  // labels are measured.
  const state::listing::GroupedListing tree = state::listing::build_grouped_tree(0, by_ship, entries, &provider);
  const state::listing::GroupHeaders headers =
      state::listing::build_group_headers(tree.groups, *entries, workspace.row_summaries);
  float widest = widest_row + ImGui::GetStyle().IndentSpacing;
  for (const std::string& label : headers.labels) {
    const float width = ImGui::GetTreeNodeToLabelSpacing() + ImGui::CalcTextSize(label.c_str()).x;
    widest = std::max(widest, width);
  }
  return widest;
}

// Draws the picture, or an empty square of the same size so that the popup does not jump when the
// picture arrives, then the status text and the caption. The returned delay tells the caller when
// to draw again, if at all.
std::optional<std::chrono::nanoseconds> replay_preview_popup(const state::listing::PreviewState& state,
                                                             std::string_view caption,
                                                             const std::function<void(float size)>& draw_picture) {
  constexpr float kPicture = 384.0F;
  constexpr float kSpinner = 24.0F;
  const auto status = state::listing::preview_status(state);
  // Read before the picture moves the cursor, since the spinner is centred on this corner.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (draw_picture) {
    draw_picture(kPicture);
  } else {
    ImGui::Dummy(ImVec2(kPicture, kPicture));
  }
  if (status.spinner) {
    // A quarter arc turning once a second, centred on the picture.
    const ImVec2 centre(at.x + kPicture / 2, at.y + kPicture / 2);
    const float turn = static_cast<float>(ImGui::GetTime()) * 2.0F * IM_PI;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The radius is 24 / 2 - 2 = 10, so a stroke 3 wide stays within the 24 of the spinner. Going
    // through the draw list, it takes no room in the layout and the text stays below the picture.
    draw->PathArcTo(centre, kSpinner / 2 - 2, turn, turn + IM_PI * 1.5F, 16);
    draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 3.0F);
  }
  if (status.text) ImGui::TextUnformatted(status.text->c_str(), status.text->c_str() + status.text->size());
  ImGui::TextUnformatted(caption.data(), caption.data() + caption.size());
  return status.repaint_after;
}

void replay_listing_view(state::tab_state::TabState& state, state::ui_memory::UiMemory& memory,
                         state::task::WorkspaceId workspace_id, const ListingViewPorts& ports) {
  // If the workspace is gone, nothing is drawn and after_rows is not called either.
  auto* workspace = state::workspaces::find_workspace(state, workspace_id);
  if (workspace == nullptr) return;
  const FrameSettings settings = read_settings(state);
  draw_no_database_line(ports);
  draw_progress_line(*workspace);
  std::optional<state::listing::ReplayKey> request;
  if (settings.grouping == Grouping::None) {
    flat_list(state, *workspace, workspace_id, ports, settings, request);
  } else {
    tree_list(state, memory, *workspace, workspace_id, ports, settings, settings.grouping == Grouping::Ship, request);
  }
  // Called on every frame that gets here, with an empty request when no replay was asked for.
  if (ports.after_rows) ports.after_rows(workspace_id, std::move(request));
}

}  // namespace quillhaven::ui::inspector::listing
