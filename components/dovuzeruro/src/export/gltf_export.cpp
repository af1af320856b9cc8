/*
 * Collects parts and armor zones into one glTF document, writes it as a GLB byte stream, and
 * provides a file sink that replaces its target only on commit. GlbWriter's add calls fill the
 * Document and note each new node under its category; finish then adds the group nodes, builds the
 * JSON, and sends the header and buffer chunks to a ByteSink. With GlbFileSink, the bytes go to a
 * temporary file, and commit has to follow a successful finish for the target to change. The hash
 * functions here supply the key of the image cache.
 */
#include "dovuzeruro/export/gltf_export.hpp"

#include "export/glb_document.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <system_error>

namespace dovuzeruro::model_export {

namespace {

// The count has to lie between 1 and 63, since a shift by 64 is undefined for a 64-bit value.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// Incremental SipHash with one round per 8-byte word and three at the end. The result depends on
// the bytes and not on how they are split across update calls. A state yields one result, as
// finish mixes into it.
struct SipState {
  // The initial state for key (0, 0).
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;
  std::uint64_t tail = 0;  // bytes not yet in a full word, lowest first
  int tail_bytes = 0;
  std::uint64_t length = 0;

  void round() {
    v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
    v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
  void update(std::span<const std::uint8_t> bytes) {
    length += bytes.size();
    std::size_t i = 0;
    // Fills up a word left open by an earlier call before whole words are read directly. With 3
    // bytes pending and 20 new ones, 5 complete the open word, 8 form the next and 7 stay in the
    // tail.
    for (; i < bytes.size() && tail_bytes != 0; ++i) push_byte(bytes[i]);
    for (; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t m = 0;
      for (int k = 0; k < 8; ++k) m |= std::uint64_t{bytes[i + k]} << (8 * k);
      compress(m);
    }
    for (; i < bytes.size(); ++i) push_byte(bytes[i]);
  }
  void push_byte(std::uint8_t b) {
    tail |= std::uint64_t{b} << (8 * tail_bytes);
    if (++tail_bytes == 8) {
      compress(tail);
      tail = 0;
      tail_bytes = 0;
    }
  }
  std::uint64_t finish() {
    // The tail holds at most 7 bytes here, so the top byte is free for the length. Only the
    // length's low 8 bits survive the shift: 300 bytes contribute 44.
    compress(tail | (length << 56));
    v2 ^= 0xff;
    for (int k = 0; k < 3; ++k) round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

// Writes the lowest byte first, as GLB requires. kGlbMagic thus becomes the bytes 67 6C 54 46,
// which read "glTF".
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

constexpr std::uint32_t kGlbMagic = 0x46546C67;   // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"

}  // namespace

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
  SipState state;
  state.update(bytes);
  return state.finish();
}

// Hashes the length as 8 little-endian bytes and then the data, so the result differs in form from
// siphash13 of the PNG alone. The prefix fills exactly one word, which leaves the tail empty for
// the data.
std::uint64_t png_cache_hash(std::span<const std::uint8_t> png) {
  std::array<std::uint8_t, 8> length{};
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(std::uint64_t{png.size()} >> (8 * i));
  SipState state;
  state.update(length);
  state.update(png);
  return state.finish();
}

struct GlbWriter::State {
  // Not owned: the texture set passed to the constructor has to stay alive until finish has run.
  const GlbTextureSet* texture_set = nullptr;
  glb::Document doc;
  std::map<std::uint8_t, std::vector<std::uint32_t>> groups;  // by category code

  std::uint32_t add_mesh_node(std::string_view name, std::vector<glb::Primitive> primitives,
                              const std::optional<models::Mat4>& matrix) {
    doc.meshes.push_back({std::string(name), std::move(primitives)});
    glb::Node node;
    node.name = name;
    node.mesh = static_cast<std::uint32_t>(doc.meshes.size() - 1);
    if (matrix) node.matrix = models::mat4_z_flip(*matrix);
    doc.nodes.push_back(std::move(node));
    return static_cast<std::uint32_t>(doc.nodes.size() - 1);
  }
};

GlbWriter::GlbWriter(const GlbTextureSet& texture_set) : state_(std::make_unique<State>()) {
  state_->texture_set = &texture_set;
}
GlbWriter::GlbWriter(GlbWriter&&) noexcept = default;
GlbWriter& GlbWriter::operator=(GlbWriter&&) noexcept = default;
GlbWriter::~GlbWriter() = default;

void GlbWriter::add_part(std::string_view name, std::span<const RenderSetMeshView> meshes,
                         const std::optional<models::Mat4>& transform, MeshCategory group) {
  std::vector<glb::Primitive> primitives;
  primitives.reserve(meshes.size());
  for (const auto& mesh : meshes) {
    primitives.push_back(glb::add_render_set_primitive(state_->doc, mesh, *state_->texture_set));
  }
  const auto node = state_->add_mesh_node(name, std::move(primitives), transform);
  state_->groups[static_cast<std::uint8_t>(group)].push_back(node);
}

void GlbWriter::add_armor(const ArmorZoneMesh& mesh) {
  // Without positions, add_positions would leave its inverted starting bounds in the accessor.
  if (mesh.positions.empty()) return;
  std::vector<glb::Primitive> primitives;
  primitives.push_back(glb::add_armor_primitive(state_->doc, mesh));
  const auto node = state_->add_mesh_node(mesh.name, std::move(primitives), mesh.mount);
  state_->groups[static_cast<std::uint8_t>(MeshCategory::Armor)].push_back(node);
}

// Consumes the writer: group nodes are added to the document and its JSON lists are moved out, so
// it can run only once.
std::expected<void, ExportError> GlbWriter::finish(ByteSink& writer) && {
  auto& doc = state_->doc;
  // Starts as an object so that a scene without groups is written as {} and not as null.
  glb::Json scene = glb::Json::object();
  // Group nodes come after all mesh nodes, which leaves the collected child indices valid. The map
  // is sorted, so the groups appear by ascending category code whatever the order of the add
  // calls.
  for (const auto& [code, children] : state_->groups) {
    glb::Node node;
    node.name = mesh_category_name(static_cast<MeshCategory>(code));
    node.children = children;
    doc.nodes.push_back(std::move(node));
    scene["nodes"].push_back(doc.nodes.size() - 1);
  }
  // Every block leaves the buffer padded to a multiple of 4.

  glb::Json json;
  json["asset"] = {{"version", "2.0"}, {"generator", "dovuzeruro"}};
  glb::declare_extensions(doc, *state_->texture_set, json);
  json["scene"] = 0;
  json["scenes"] = glb::Json::array({std::move(scene)});
  // glTF forbids empty lists, so a list without elements is left out.
  glb::Json rest = glb::Json::object();
  const auto put = [&](const char* key, std::vector<glb::Json>& list) {
    if (!list.empty()) rest[key] = std::move(list);
  };
  put("materials", doc.materials);
  put("textures", doc.textures);
  put("samplers", doc.samplers);
  put("images", doc.images);

  // The large uniform lists are written as text between and after the trees' texts, in the members' order.
  std::string text;
  // Names may hold invalid UTF-8, for which the strict dump throws. Nothing has reached the sink
  // at this point, so a failure here leaves it untouched.
  try {
    text = json.dump(-1, ' ', false, glb::Json::error_handler_t::strict);
    // Removes the closing brace so that more members can follow; it is put back after the buffers
    // entry. The tail's text is added without its own braces, and a tail of just {} has size 2 and
    // is skipped.
    text.pop_back();
    glb::append_nodes_and_meshes(doc, text);
    const auto tail = rest.dump(-1, ' ', false, glb::Json::error_handler_t::strict);
    if (tail.size() > 2) {
      text += ',';
      text.append(tail, 1, tail.size() - 2);
    }
  } catch (const std::exception& e) {
    return std::unexpected(ExportError::serialize(e.what()));
  }
  glb::append_accessors_and_views(doc, text);
  if (!doc.buffer.empty()) text += fmt::format(",\"buffers\":[{{\"byteLength\":{}}}]", doc.buffer.size());
  text += '}';
  // GLB chunks have to end on a multiple of 4, and the JSON chunk is padded with spaces, which
  // JSON ignores.
  text.resize(text.size() + (4 - text.size() % 4) % 4, ' ');

  // 12 bytes of file header and 8 per chunk header. A text of 1004 bytes and a buffer of 16 give
  // 12 + 8 + 1004 + 8 + 16 = 1048. Checking the total also covers the 32-bit casts of both chunk
  // lengths below, as each is smaller than the total.
  const std::uint64_t total = 12 + 8 + text.size() + (doc.buffer.empty() ? 0 : 8 + doc.buffer.size());
  if (total > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(ExportError::serialize("the GLB would exceed the 4 GiB its header can state"));
  }
  std::vector<std::uint8_t> head;
  head.reserve(12 + 8 + text.size() + 8);
  put_u32(head, kGlbMagic);
  put_u32(head, 2);
  put_u32(head, static_cast<std::uint32_t>(total));
  put_u32(head, static_cast<std::uint32_t>(text.size()));
  put_u32(head, kJsonChunk);
  head.insert(head.end(), text.begin(), text.end());
  if (!doc.buffer.empty()) {
    put_u32(head, static_cast<std::uint32_t>(doc.buffer.size()));
    put_u32(head, kBinChunk);
  }
  if (auto ok = writer.write(head); !ok) return std::unexpected(ExportError::io(std::move(ok.error())));
  for (const auto& chunk : doc.buffer.chunks()) {
    if (auto ok = writer.write(chunk); !ok) return std::unexpected(ExportError::io(std::move(ok.error())));
  }
  return {};
}

std::expected<GlbFileSink, krev_core::ReplaceFileError> GlbFileSink::create(std::filesystem::path target) {
  // Unique and created exclusively, so no other writer shares it; removed again unless committed.
  std::string pattern = target.string() + "." + std::to_string(::getpid()) + ".XXXXXX.tmp";
  // The 4 is the length of ".tmp", the part after the X's that is kept. The call writes the name
  // it chose into pattern, which StagedFile then receives.
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) {
    return std::unexpected(krev_core::ReplaceFileError{krev_core::ReplaceFileError::Step::CreateTemporary,
                                                       std::move(target),
                                                       {},
                                                       std::error_code(errno, std::generic_category())});
  }
  // The temporary file is owner-only; the export is an ordinary user file, or keeps the mode it had.
  struct stat existing {};
  ::fchmod(fd, ::stat(target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644);
  return GlbFileSink(krev_core::StagedFile(std::move(target), pattern), fd);
}

GlbFileSink::GlbFileSink(GlbFileSink&& other) noexcept
    : staged_(std::move(other.staged_)), fd_(std::exchange(other.fd_, -1)), write_error_(other.write_error_) {}

GlbFileSink::~GlbFileSink() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> GlbFileSink::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return std::unexpected(std::string("the file is already closed"));
  // A single call may write only part of the bytes, so the loop continues from done. EINTR matches
  // none of the branches and simply retries. Other errors stay in write_error_, which makes later
  // writes and commit fail too.
  for (std::size_t done = 0; done < bytes.size() && write_error_ == 0;) {
    const auto n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      write_error_ = errno;
    } else if (n == 0) {
      write_error_ = EIO;
    }
  }
  if (write_error_ != 0) return std::unexpected(std::error_code(write_error_, std::generic_category()).message());
  return {};
}

std::expected<void, krev_core::ReplaceFileError> GlbFileSink::commit() {
  int err = write_error_;
  // A sink that was already committed or moved from has no descriptor and reports EBADF.
  if (fd_ < 0 && err == 0) err = EBADF;
  if (err == 0 && ::fsync(fd_) != 0) err = errno;
  // The file is closed even after an earlier error, but the first error is the one reported.
  // Setting fd_ to -1 keeps the destructor from closing it again.
  if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && err == 0) err = errno;
  if (err != 0) {
    // Built before staged_ is replaced, because it reads the temporary file's path from it.
    krev_core::ReplaceFileError error{krev_core::ReplaceFileError::Step::Write, staged_.target(), staged_.temporary(),
                                      std::error_code(err, std::generic_category())};
    staged_ = krev_core::StagedFile(staged_.target(), {});  // removes the temporary file
    return std::unexpected(std::move(error));
  }
  return staged_.commit();
}

}  // namespace dovuzeruro::model_export
