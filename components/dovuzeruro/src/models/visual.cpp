/*
 * Parses visual prototypes, answers questions about their node tree, writes them as JSON and finds
 * the visual record behind an asset path. VisualPrototype::parse copies everything into owned
 * lists, so the node queries and write_json need no access to the original bytes. The queries take
 * an AssetsBin because nodes store name ids, not text. resolve_model_visual works one step
 * earlier: it returns the raw bytes of a visual record, going through a model record if the path
 * names one.
 */
#include "dovuzeruro/models/visual.hpp"

#include "data/le.hpp"
#include "dovuzeruro/data/parser_utils.hpp"
#include "dovuzeruro/models/model.hpp"
#include "dovuzeruro/models/prototype_json.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace dovuzeruro::models {
namespace le = data::le;
namespace {

// A cap on the first allocation, not on the length: a list of 10000 entries reserves 4096 and then
// grows as it is read.
constexpr std::uint64_t kMaxReserve = 4096;

std::unexpected<VisualError> too_short(std::uint64_t offset, std::uint64_t need, std::uint64_t have) {
  return std::unexpected(VisualError{VisualError::Kind::DataTooShort, offset, need, have, {}});
}

std::unexpected<VisualError> parse_error(std::string text) {
  return std::unexpected(VisualError{VisualError::Kind::ParseError, 0, 0, 0, std::move(text)});
}

// `count` values of `width` bytes at offset `p`, each read by `read`; a failure is the text of the
// parse error ("array at 0x...: ...").
template <class T, class Read>
std::expected<std::vector<T>, std::string> read_array(std::span<const std::uint8_t> bytes, std::uint64_t p,
                                                      std::uint64_t count, std::uint64_t width, Read read) {
  const std::uint64_t size = bytes.size();
  const auto need = le::mul_sat(count, width);
  // Kept apart from the next check so that size - p in its message cannot wrap below zero.
  if (p > size) return std::unexpected(fmt::format("array at 0x{:X}: offset is past the end of {} bytes", p, size));
  if (!le::fits(p, need, size)) {
    return std::unexpected(fmt::format("array at 0x{:X}: needs {} bytes, {} remain", p, need, size - p));
  }
  std::vector<T> out;
  out.reserve(std::min(count, kMaxReserve));
  for (std::uint64_t i = 0; i < count; ++i) out.push_back(read(p + width * i));
  return out;
}

auto u16_at(std::span<const std::uint8_t> bytes) {
  // The lambda copies the span, not the data, so the bytes have to outlive the reader.
  return [bytes](std::uint64_t at) { return le::u16(bytes, at); };
}
auto u32_at(std::span<const std::uint8_t> bytes) {
  return [bytes](std::uint64_t at) { return le::u32(bytes, at); };
}

nlohmann::ordered_json floats(std::span<const float> values) {
  auto out = nlohmann::ordered_json::array();
  // Non-finite values become null through json_f32, so the array keeps its length and positions.
  for (const float v : values) out.push_back(json_f32(v));
  return out;
}

template <class E>
krev_core::ErrorReport caused(E error, std::string text) {
  // The text is taken before the error is moved: as arguments of one call, the move and to_string
  // could run in either order.
  auto inner = error.to_string();
  return krev_core::ErrorReport::from(std::move(error), std::move(inner)).context(std::move(text));
}

}  // namespace

std::string VisualError::to_string() const {
  switch (kind) {
    case Kind::DataTooShort:
      return fmt::format("data too short: need {} bytes at offset 0x{:X}, have {}", need, offset, have);
    case Kind::ParseError: return fmt::format("parse error: {}", text);
  }
  return "visual prototype error";
}

// Two kinds of offset occur here. Those in the main record, for node arrays, render sets and lods,
// count from the start of the span; those inside a render set or lod entry count from that entry.
// Mixing them up still gives plausible ranges, so a new field needs its base checked.
std::expected<VisualPrototype, VisualError> VisualPrototype::parse(std::span<const std::uint8_t> bytes) {
  const std::uint64_t size = bytes.size();
  if (size < kRecordSize) return too_short(0, kRecordSize, size);

  VisualPrototype out;
  // One count for all five node arrays, which therefore have equal lengths after a successful
  // parse. If it is zero they stay empty and their offsets are not read.
  const std::uint64_t n = le::u32(bytes, 0);
  out.merged_geometry_path_id = le::u64(bytes, 48);
  out.underwater_model = bytes[56] != 0;
  out.abovewater_model = bytes[57] != 0;
  const std::uint64_t render_set_count = le::u16(bytes, 58);
  const std::uint64_t lod_count = bytes[60];
  // Each corner has three floats, with the two starts 16 bytes apart: min at 64, 68 and 72, max at
  // 80, 84 and 88.
  for (std::size_t k = 0; k < 3; ++k) {
    out.bounding_box.min[k] = le::f32(bytes, 64 + 4 * k);
    out.bounding_box.max[k] = le::f32(bytes, 80 + 4 * k);
  }

  if (n != 0) {
    auto& nodes = out.nodes;
    // This array and the next form a map by position: entry k here is a name id, and entry k there
    // the index of the node it names.
    auto name_map_names = read_array<std::uint32_t>(bytes, le::u64(bytes, 8), n, 4, u32_at(bytes));
    if (!name_map_names) return parse_error(std::move(name_map_names.error()));
    nodes.name_map_name_ids = std::move(*name_map_names);
    auto name_map_nodes = read_array<std::uint16_t>(bytes, le::u64(bytes, 16), n, 2, u16_at(bytes));
    if (!name_map_nodes) return parse_error(std::move(name_map_nodes.error()));
    nodes.name_map_node_ids = std::move(*name_map_nodes);
    auto names = read_array<std::uint32_t>(bytes, le::u64(bytes, 24), n, 4, u32_at(bytes));
    if (!names) return parse_error(std::move(names.error()));
    nodes.name_ids = std::move(*names);
    auto matrices = read_array<Mat4>(bytes, le::u64(bytes, 32), n, 64,
                                     [bytes](std::uint64_t at) { return *data::read_matrix4(bytes, at); });
    if (!matrices) return parse_error(std::move(matrices.error()));
    nodes.matrices = std::move(*matrices);
    auto parents = read_array<std::uint16_t>(bytes, le::u64(bytes, 40), n, 2, u16_at(bytes));
    if (!parents) return parse_error(std::move(parents.error()));
    nodes.parent_ids = std::move(*parents);
  }

  if (render_set_count != 0) {
    const auto start = le::u64(bytes, 96);
    // Covers all fixed-size entries at once, so the loop can read their fields without further
    // checks. The name lists lie elsewhere and are checked one by one.
    if (!le::fits(start, render_set_count * RenderSet::kSize, size)) {
      return too_short(start, render_set_count * RenderSet::kSize, size);
    }
    out.render_sets.reserve(render_set_count);
    for (std::uint64_t k = 0; k < render_set_count; ++k) {
      const auto e = start + RenderSet::kSize * k;
      RenderSet set;
      set.name_id = le::u32(bytes, e);
      set.material_name_id = le::u32(bytes, e + 4);
      set.vertices_mapping_id = le::u32(bytes, e + 8);
      set.indices_mapping_id = le::u32(bytes, e + 12);
      set.material_mfm_path_id = le::u64(bytes, e + 16);
      set.skinned = bytes[e + 24] != 0;
      if (const std::uint64_t count = bytes[e + 25]; count != 0) {
        // Relative to the entry: a set at 0x200 that stores 0x30 has its ids at 0x230.
        auto ids = read_array<std::uint32_t>(bytes, le::add_sat(e, le::u64(bytes, e + 32)), count, 4, u32_at(bytes));
        // The index k goes into the text because a ParseError has no offset of its own to show
        // which entry failed.
        if (!ids) return parse_error(fmt::format("render_set[{}]: {}", k, ids.error()));
        set.node_name_ids = std::move(*ids);
      }
      out.render_sets.push_back(std::move(set));
    }
  }

  if (lod_count != 0) {
    const auto start = le::u64(bytes, 104);
    if (!le::fits(start, lod_count * Lod::kSize, size)) return too_short(start, lod_count * Lod::kSize, size);
    out.lods.reserve(lod_count);
    for (std::uint64_t k = 0; k < lod_count; ++k) {
      const auto e = start + Lod::kSize * k;
      Lod lod;
      lod.extent = le::f32(bytes, e);
      lod.casts_shadow = bytes[e + 4] != 0;
      // This count has two bytes, unlike the single byte in a render set. At zero the offset is
      // not read and the list stays empty.
      if (const std::uint64_t count = le::u16(bytes, e + 6); count != 0) {
        auto ids = read_array<std::uint32_t>(bytes, le::add_sat(e, le::u64(bytes, e + 8)), count, 4, u32_at(bytes));
        if (!ids) return parse_error(fmt::format("lod[{}]: {}", k, ids.error()));
        lod.render_set_names = std::move(*ids);
      }
      out.lods.push_back(std::move(lod));
    }
  }
  return out;
}

// Searches the name map linearly and compares the text of each id. The result is an index valid
// for nodes.matrices, which both matrix queries rely on.
std::optional<std::uint16_t> VisualPrototype::find_node(std::string_view name, const data::AssetsBin& assets) const {
  const auto& map_names = nodes.name_map_name_ids;
  // parse gives both lists the same length; the minimum keeps k in range for an object filled in
  // another way.
  const auto pairs = std::min(map_names.size(), nodes.name_map_node_ids.size());
  for (std::size_t k = 0; k < pairs; ++k) {
    const auto text = assets.lookup_id(map_names[k]);
    // An id without text is passed over and does not end the search.
    if (!text || *text != name) continue;
    const auto node = nodes.name_map_node_ids[k];
    // The first entry with the right name decides: if its index is out of range the answer is
    // empty, even if a later entry has the same name.
    if (node >= nodes.matrices.size()) return std::nullopt;
    return node;
  }
  return std::nullopt;
}

std::optional<Mat4> VisualPrototype::node_local_matrix(std::string_view name, const data::AssetsBin& assets) const {
  const auto node = find_node(name, assets);
  if (!node) return std::nullopt;
  return nodes.matrices[*node];
}

// Starts with the node's own matrix and multiplies in each ancestor's, with the parent as the
// first operand. For node 5 under 2 under root 0 the result is mat4_mul(M0, mat4_mul(M2, M5)).
std::optional<Mat4> VisualPrototype::node_world_matrix(std::string_view name, const data::AssetsBin& assets) const {
  const auto node = find_node(name, assets);
  if (!node) return std::nullopt;
  const auto count = nodes.matrices.size();
  std::size_t i = *node;
  Mat4 m = nodes.matrices[i];
  // A chain without loops reaches a root within `count` steps.
  for (std::size_t step = 0; step < count; ++step) {
    if (i >= nodes.parent_ids.size()) return m;
    i = nodes.parent_ids[i];
    // A parent index outside the list is treated like kNoParent: the node counts as a root and the
    // matrix so far is returned.
    if (i == kNoParent || i >= count) return m;
    m = mat4_mul(nodes.matrices[i], m);
  }
  // Reached when the parents form a loop, for example a node that is its own parent.
  return std::nullopt;
}

void VisualNodes::write_json(nlohmann::ordered_json& out) const {
  out = nlohmann::ordered_json::object();
  out["name_map_name_ids"] = name_map_name_ids;
  out["name_map_node_ids"] = name_map_node_ids;
  out["name_ids"] = name_ids;
  // list refers into out and may dangle once "parent_ids" is added, so the matrices are written
  // first.
  auto& list = out["matrices"] = nlohmann::ordered_json::array();
  // Each matrix becomes one flat array of numbers in storage order, not nested rows.
  for (const auto& m : matrices) list.push_back(floats(m));
  out["parent_ids"] = parent_ids;
}

void BoundingBox::write_json(nlohmann::ordered_json& out) const {
  out = nlohmann::ordered_json::object();
  out["min"] = floats(min);
  out["max"] = floats(max);
}

void RenderSet::write_json(nlohmann::ordered_json& out) const {
  out = nlohmann::ordered_json::object();
  out["name_id"] = name_id;
  out["material_name_id"] = material_name_id;
  out["vertices_mapping_id"] = vertices_mapping_id;
  out["indices_mapping_id"] = indices_mapping_id;
  out["material_mfm_path_id"] = material_mfm_path_id;
  out["skinned"] = skinned;
  out["node_name_ids"] = node_name_ids;
}

void Lod::write_json(nlohmann::ordered_json& out) const {
  out = nlohmann::ordered_json::object();
  out["extent"] = json_f32(extent);
  out["casts_shadow"] = casts_shadow;
  out["render_set_names"] = render_set_names;
}

void VisualPrototype::write_json(nlohmann::ordered_json& out) const {
  out = nlohmann::ordered_json::object();
  nodes.write_json(out["nodes"]);
  out["merged_geometry_path_id"] = merged_geometry_path_id;
  out["underwater_model"] = underwater_model;
  out["abovewater_model"] = abovewater_model;
  bounding_box.write_json(out["bounding_box"]);
  // Filled before "lods" is added, since a new member can move the existing ones and leave sets
  // dangling. The same holds for each emplace_back result, which is used at once.
  auto& sets = out["render_sets"] = nlohmann::ordered_json::array();
  for (const auto& set : render_sets) set.write_json(sets.emplace_back());
  auto& list = out["lods"] = nlohmann::ordered_json::array();
  for (const auto& lod : lods) lod.write_json(list.emplace_back());
}

// Accepts a path to a visual, whose record is returned directly, or to a model, whose
// visual_resource_id is followed to a visual. Any other database number is an error. The returned
// span is a view and does not own its bytes.
std::expected<std::span<const std::uint8_t>, krev_core::ErrorReport> resolve_model_visual(
    const data::AssetsBin& assets, std::string_view path, const data::PathIdIndex& index) {
  constexpr std::uint32_t kVisual = 1, kModel = 3;
  const auto ref = assets.find_prototype(path, index);
  if (!ref) return std::unexpected(caused(ref.error(), fmt::format("Could not resolve visual: {}", path)));
  if (ref->database == kVisual) {
    auto bytes = assets.record_at(kVisual, ref->record, VisualPrototype::kRecordSize);
    if (!bytes) return std::unexpected(caused(bytes.error(), "Failed to get visual prototype data"));
    return *bytes;
  }
  if (ref->database != kModel) {
    return std::unexpected(krev_core::ErrorReport(
        fmt::format("'{}' resolved to blob {} (expected 1=Visual or 3=Model)", path, ref->database)));
  }
  const auto record = assets.record_at(kModel, ref->record, ModelPrototype::kRecordSize);
  if (!record) return std::unexpected(caused(record.error(), "Failed to get model prototype data"));
  // Decodes the whole model although one field is used, so a broken animation or dye list also
  // makes the lookup fail.
  const auto model = ModelPrototype::parse(*record, 0);
  if (!model) return std::unexpected(caused(model.error(), fmt::format("Failed to parse ModelPrototype for {}", path)));
  const auto id = model->visual_resource_id;
  // Zero means that the model names no visual; testing it here gives a clearer error than a failed
  // map lookup.
  if (id == 0) {
    return std::unexpected(
        krev_core::ErrorReport(fmt::format("ModelPrototype for '{}' has null visualResourceId", path)));
  }
  const auto value = assets.lookup_r2p(id);
  if (!value) {
    return std::unexpected(krev_core::ErrorReport(
        fmt::format("visualResourceId 0x{:016X} from ModelPrototype '{}' not found in r2p map", id, path)));
  }
  // The map yields a packed value, which still has to be split into a database and a record
  // number.
  const auto visual = assets.decode_r2p(*value);
  if (!visual) return std::unexpected(caused(visual.error(), "Failed to decode r2p value for visual resource"));
  // One hop is followed: a model whose id leads to another model is refused, so no loop can arise.
  if (visual->database != kVisual) {
    return std::unexpected(krev_core::ErrorReport(
        fmt::format("ModelPrototype '{}' visualResourceId resolved to blob {} (expected 1)", path, visual->database)));
  }
  auto bytes = assets.record_at(kVisual, visual->record, VisualPrototype::kRecordSize);
  if (!bytes) return std::unexpected(caused(bytes.error(), "Failed to get visual prototype data via ModelPrototype"));
  return *bytes;
}

}  // namespace dovuzeruro::models
