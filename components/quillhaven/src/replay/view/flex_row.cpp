#include "quillhaven/replay/view/flex_row.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillhaven::replay::view {

namespace {

float basis_of(const FlexItem& item) {
  // A growing cell's content takes whatever width it is given, so only its minimum is its own.
  const float own = item.style.grow > 0.0F ? 0.0F : item.width;
  return std::max(own, item.style.min_width);
}

// Takes `shortfall` from the cells that may shrink, in proportion to shrink factor times size, never below
// a cell's minimum; cells that reach their minimum drop out and the rest is shared again.
void shrink_cells(std::span<const FlexItem> items, std::vector<float>& sizes, float shortfall) {
  std::vector<bool> frozen(items.size(), false);
  for (std::size_t round = 0; round < items.size() && shortfall > 0.0F; ++round) {
    float weights = 0.0F;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!frozen[i]) weights += items[i].style.shrink * sizes[i];
    }
    if (weights <= 0.0F) return;
    float taken = 0.0F;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (frozen[i]) continue;
      const float want = shortfall * items[i].style.shrink * sizes[i] / weights;
      const float room = sizes[i] - items[i].style.min_width;
      const float take = std::min(want, std::max(room, 0.0F));
      if (take < want) frozen[i] = true;
      sizes[i] -= take;
      taken += take;
    }
    shortfall -= taken;
  }
}

// The narrowest a cell can be made in its line.
float least_width(const FlexItem& item) { return item.style.shrink > 0.0F ? item.style.min_width : basis_of(item); }

ImGuiID storage_key(ImGuiID row, int key, char what) {
  const ImGuiID cell = ImHashData(&key, sizeof key, row);
  return ImHashData(&what, 1, cell);
}

// `layout_flex_row` for cells that all take part.
FlexLayout place_row(std::span<const FlexItem> items, float width, float gap) {
  FlexLayout layout;
  if (items.empty()) return layout;
  std::vector<float> sizes(items.size());
  std::ranges::transform(items, sizes.begin(), basis_of);
  const float gaps = gap * static_cast<float>(items.size() - 1);
  const float free = width - std::accumulate(sizes.begin(), sizes.end(), 0.0F) - gaps;
  if (free > 0.0F) {
    const float grow = std::accumulate(items.begin(), items.end(), 0.0F,
                                       [](float sum, const FlexItem& item) { return sum + item.style.grow; });
    if (grow > 0.0F) {
      for (std::size_t i = 0; i < items.size(); ++i) sizes[i] += free * items[i].style.grow / grow;
    }
  } else if (free < 0.0F) {
    shrink_cells(items, sizes, -free);
  }
  for (const FlexItem& item : items) layout.height = std::max(layout.height, item.height);
  float x = 0.0F;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Whole points: ImGui floors line positions, so a fractional start would change the measured height.
    layout.cells.push_back({x, std::floor((layout.height - items[i].height) / 2.0F), sizes[i]});
    x += sizes[i] + (i + 1 < items.size() ? gap : 0.0F);
  }
  layout.used_width = x;
  return layout;
}

}  // namespace

FlexLayout layout_flex_row(std::span<const FlexItem> items, float width, float gap) {
  std::size_t first = 0;
  std::size_t end = items.size();
  while (first < end && items[first].style.separator) ++first;
  while (end > first && items[end - 1].style.separator) --end;
  FlexLayout layout = place_row(items.subspan(first, end - first), width, gap);
  const FlexPlacement left_out{.shown = false};
  layout.cells.insert(layout.cells.begin(), first, left_out);
  layout.cells.insert(layout.cells.end(), items.size() - end, left_out);
  return layout;
}

FlexLayout layout_flex_lines(std::span<const FlexItem> items, float width, float gap, float line_gap) {
  FlexLayout layout;
  std::size_t first = 0;
  std::size_t lines = 0;
  while (first < items.size()) {
    if (items[first].style.separator) {
      // A separator does not start a line.
      layout.cells.push_back({.shown = false});
      ++first;
      continue;
    }
    float need = least_width(items[first]);
    std::size_t end = first + 1;
    while (end < items.size() && need + gap + least_width(items[end]) <= width) {
      need += gap + least_width(items[end]);
      ++end;
    }
    const FlexLayout line = layout_flex_row(items.subspan(first, end - first), width, gap);
    const float top = lines == 0 ? 0.0F : std::floor(layout.height + line_gap);
    ++lines;
    for (FlexPlacement cell : line.cells) {
      if (cell.shown) cell.y += top;
      layout.cells.push_back(cell);
    }
    layout.height = top + line.height;
    layout.used_width = std::max(layout.used_width, line.used_width);
    first = end;
  }
  return layout;
}

FlexRow::FlexRow(const char* id, float width, float gap, std::optional<float> line_gap)
    : id_(ImGui::GetID(id)), width_(width), gap_(gap), line_gap_(line_gap), origin_(ImGui::GetCursorScreenPos()) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID seen = ImHashStr("frame", 0, id_);
  // A second row with this id in the same frame would share the first one's measurements.
  IM_ASSERT(storage->GetInt(seen, -1) != ImGui::GetFrameCount() && "two flex rows with one id in a window");
  storage->SetInt(seen, ImGui::GetFrameCount());
}

FlexRow::~FlexRow() { end(); }

void FlexRow::cell(int key, const FlexStyle& style, std::function<void(float width)> draw) {
  cells_.push_back({key, style, std::move(draw)});
}

void FlexRow::end() {
  if (finished_) return;
  finished_ = true;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  std::vector<FlexItem> items;
  items.reserve(cells_.size());
  for (const Drawn& cell : cells_) {
    items.push_back({cell.style, storage->GetFloat(storage_key(id_, cell.key, 'w'), 0.0F),
                     storage->GetFloat(storage_key(id_, cell.key, 'h'), 0.0F)});
  }
  const FlexLayout layout =
      line_gap_ ? layout_flex_lines(items, width_, gap_, *line_gap_) : layout_flex_row(items, width_, gap_);
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const FlexPlacement& place = layout.cells[i];
    // A separator left out keeps the size it was measured with for when it stands between cells again.
    if (!place.shown) continue;
    ImGui::SetCursorScreenPos(ImVec2(origin_.x + place.x, origin_.y + place.y));
    ImGui::PushID(cells_[i].key);
    ImGui::BeginGroup();
    cells_[i].draw(place.width);
    ImGui::EndGroup();
    ImGui::PopID();
    const ImVec2 size = ImGui::GetItemRectSize();
    const bool grows = cells_[i].style.grow > 0.0F;
    if ((!grows && size.x != items[i].width) || size.y != items[i].height) unsettled_ = true;
    storage->SetFloat(storage_key(id_, cells_[i].key, 'w'), grows ? 0.0F : size.x);
    storage->SetFloat(storage_key(id_, cells_[i].key, 'h'), size.y);
  }
  ImGui::SetCursorScreenPos(origin_);
  ImGui::Dummy(ImVec2(std::max(width_, layout.used_width), layout.height));
}

}  // namespace quillhaven::replay::view
