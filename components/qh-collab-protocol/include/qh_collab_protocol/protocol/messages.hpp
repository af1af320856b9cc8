/*
 * Defines the vocabulary of a collaboration session as plain value types gathered in one variant.
 * A sender builds one payload struct, which converts into a CollabMessage; the codec archives its
 * variant and rebuilds it on the receiving side. Code that acts on a message asks get_if for the
 * payload it expects, while index and message_name serve the tag and the logs. Nothing here checks
 * contents: lengths, ranges and matching list sizes are left to the validation functions, so a
 * freshly built or decoded value may still break them.
 */
#pragma once
// Every exchange between the members of a collaboration session is one `CollabMessage`. The variant order
// is the tag on the wire and the field order is the wire order: never reorder, only append.
// docs/formats/collab-wire.md gives the bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "krev_minimap_renderer/draw_command/draw_command.hpp"
#include "qh_collab_protocol/protocol/annotation.hpp"

namespace qh_collab_protocol::protocol {

// The QUIC application protocol name; its trailing number is the protocol version.
inline constexpr std::string_view COLLAB_ALPN = "/quillhaven-collab/2";
[[nodiscard]] std::vector<std::uint8_t> collab_alpn();

using Color3 = std::array<std::uint8_t, 3>;  // red, green, blue: a member's colour
using Bytes = std::vector<std::uint8_t>;
using DrawCommand = krev_minimap_renderer::DrawCommand;

// The index of one flag of the shared display-option record; 26 to 31 name no option but are valid.
enum class DisplayOption : std::uint8_t {
  // The values are written out because they double as array indices: show_trails is 17, so its
  // state sits at options[17]. Renumbering one would make two members switch different options for
  // the same message.
  show_hp_bars = 0,
  show_tracers = 1,
  show_torpedoes = 2,
  show_planes = 3,
  show_smoke = 4,
  show_score = 5,
  show_timer = 6,
  show_kill_feed = 7,
  show_player_names = 8,
  show_ship_names = 9,
  show_capture_points = 10,
  show_buildings = 11,
  show_camera_direction = 12,
  show_consumables = 13,
  show_dead_ships = 14,
  show_dead_ship_names = 15,
  show_armament = 16,
  show_trails = 17,
  show_dead_trails = 18,
  show_speed_trails = 19,
  show_battle_result = 20,
  show_buffs = 21,
  show_ship_config = 22,
  show_chat = 23,
  show_advantage = 24,
  show_score_timer = 25,
};
// Larger than the 26 named options, so indices 26 to 31 keep their place in the record, and
// comparing two RenderOptions compares those flags as well.
inline constexpr std::size_t DISPLAY_OPTION_COUNT = 32;
using DisplayOptions = std::array<bool, DISPLAY_OPTION_COUNT>;  // options[i] is DisplayOption i

// The kind of client is the active alternative, not a separate field, so a version text cannot be
// paired with the wrong kind. A default-constructed value is Desktop with an empty version,
// because Desktop comes first.
struct ClientType {
  struct Desktop {
    std::string quillhaven_version;
    friend bool operator==(const Desktop&, const Desktop&) = default;
  };
  struct Web {
    std::string version;
    friend bool operator==(const Web&, const Web&) = default;
  };
  std::variant<Desktop, Web> value;
  friend bool operator==(const ClientType&, const ClientType&) = default;
};

// What the others see of a member. Unlike PeerInfo it has no endpoint address, so it fits where
// the receiver needs no way to connect, as for the identity assigned in SessionInfo.
struct PeerIdentity {
  std::uint64_t user_id = 0;
  std::string name;
  Color3 color{};
  friend bool operator==(const PeerIdentity&, const PeerIdentity&) = default;
};

// Holds the same four fields as PeerAnnounce: SessionInfo lists members in this form, while
// PeerAnnounce carries a single one as a message of its own. A field added to one usually belongs
// in the other.
struct PeerInfo {
  std::uint64_t user_id = 0;
  std::string name;
  Color3 color{};
  std::string endpoint_addr_json;
  friend bool operator==(const PeerInfo&, const PeerInfo&) = default;
};

// Field for field the same as ReplayOpened. SessionInfo uses it to list replays already open, so
// both paths must give a receiver the same knowledge of a replay.
struct ReplayInfo {
  std::uint64_t replay_id = 0;
  std::string replay_name;
  Bytes map_image_png;
  std::string game_version;
  std::string map_name;
  std::string display_name;
  friend bool operator==(const ReplayInfo&, const ReplayInfo&) = default;
};

// The coordinates and radius are compared exactly, without a tolerance. A NaN in one of them makes
// the point unequal even to its own copy, and so does the message that holds it.
struct CapPoint {
  std::uint64_t id = 0;
  std::uint32_t index = 0;
  float world_x = 0;
  float world_z = 0;
  float radius = 0;
  std::int64_t team_id = 0;
  bool frozen = false;
  friend bool operator==(const CapPoint&, const CapPoint&) = default;
};

struct ShipRangeOverride {
  std::uint32_t entity_id = 0;
  RangeFilter filter;
  friend bool operator==(const ShipRangeOverride&, const ShipRangeOverride&) = default;
};

// The size of the pixel buffer follows from the dimensions: 32 x 16 pixels need 32 * 16 * 4 = 2048
// bytes. The struct does not enforce this, so code that indexes pixels needs the check made first.
struct IconAsset {
  std::string key;
  Bytes rgba;  // width x height pixels of four bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const IconAsset&, const IconAsset&) = default;
};

// The primary font has to be given, though its bytes may be empty, whereas an extra font can be
// absent. An absent extra and a present one with no bytes are different values and compare
// unequal.
struct GameFonts {
  Bytes primary;
  std::optional<Bytes> extra_1;
  std::optional<Bytes> extra_2;
  std::optional<Bytes> extra_3;
  friend bool operator==(const GameFonts&, const GameFonts&) = default;
};

// A closed sum type over the payload structs below. Some payloads have identical fields, such as
// UserLeft and PromoteToCoHost with their lone user_id, so the type alone carries the meaning and
// must not be replaced by a shared struct.
struct CollabMessage {
  struct Join {
    std::string name;
    ClientType client_type;
    friend bool operator==(const Join&, const Join&) = default;
  };
  struct SessionInfo {
    std::string quillhaven_version;
    std::vector<PeerInfo> peers;
    // The receiver's own identity travels apart from the peers list, so it need not search that
    // list by name to find out which user_id it was given.
    PeerIdentity assigned_identity;
    std::uint64_t frame_source_id = 0;
    std::vector<ReplayInfo> open_replays;
    friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
  };
  struct Rejected {
    std::string reason;
    friend bool operator==(const Rejected&, const Rejected&) = default;
  };
  struct PeerAnnounce {
    std::uint64_t user_id = 0;
    std::string name;
    Color3 color{};
    std::string endpoint_addr_json;
    friend bool operator==(const PeerAnnounce&, const PeerAnnounce&) = default;
  };
  struct MeshHello {
    std::uint64_t user_id = 0;
    std::string name;
    Color3 color{};
    friend bool operator==(const MeshHello&, const MeshHello&) = default;
  };
  struct CursorPosition {
    std::uint64_t user_id = 0;
    // None is a state of its own and differs from a point at the origin: a cursor without a
    // position must not be drawn at (0, 0).
    std::optional<MapPoint> pos;
    friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
  };
  struct SetAnnotation {
    std::optional<std::uint64_t> board_id;  // none: the replay view's own set
    // An id has to be read together with board_id, since the same number may name one annotation
    // in the replay view's set and another on a board.
    std::uint64_t id = 0;
    Annotation annotation;
    std::uint64_t owner = 0;
    friend bool operator==(const SetAnnotation&, const SetAnnotation&) = default;
  };
  struct RemoveAnnotation {
    std::optional<std::uint64_t> board_id;
    std::uint64_t id = 0;
    friend bool operator==(const RemoveAnnotation&, const RemoveAnnotation&) = default;
  };
  struct ClearAnnotations {
    // Here too none means the replay view's own set. It does not stand for every board, so
    // clearing several sets takes one message for each.
    std::optional<std::uint64_t> board_id;
    friend bool operator==(const ClearAnnotations&, const ClearAnnotations&) = default;
  };
  struct ToggleDisplayOption {
    // Carries the new value and not a request to flip it, so receiving the same message twice
    // leaves the option as it was after the first.
    DisplayOption option = DisplayOption::show_hp_bars;
    bool value = false;
    friend bool operator==(const ToggleDisplayOption&, const ToggleDisplayOption&) = default;
  };
  struct ShipRangeOverrides {
    std::vector<ShipRangeOverride> entries;
    friend bool operator==(const ShipRangeOverrides&, const ShipRangeOverrides&) = default;
  };
  struct ShipTrailOverrides {
    std::vector<std::string> hidden;
    friend bool operator==(const ShipTrailOverrides&, const ShipTrailOverrides&) = default;
  };
  struct Ping {
    std::uint64_t user_id = 0;
    MapPoint pos{};
    Color3 color{};
    friend bool operator==(const Ping&, const Ping&) = default;
  };
  struct Permissions {
    bool annotations_locked = false;
    bool settings_locked = false;
    friend bool operator==(const Permissions&, const Permissions&) = default;
  };
  struct RenderOptions {
    // The full record of 32 flags, where ToggleDisplayOption changes one. Value initialisation
    // starts each flag at false, so a sender must fill in the options that are on.
    DisplayOptions options{};
    friend bool operator==(const RenderOptions&, const RenderOptions&) = default;
  };
  // Three parallel lists of equal length.
  struct AnnotationSync {
    // Entry i of the three lists describes one annotation: annotations[2] has the id ids[2] and
    // the owner owners[2]. Adding, removing or sorting has to touch the three lists together, and
    // a reader must know that the lengths match before indexing one by another.
    std::optional<std::uint64_t> board_id;
    std::vector<Annotation> annotations;
    std::vector<std::uint64_t> owners;
    std::vector<std::uint64_t> ids;
    friend bool operator==(const AnnotationSync&, const AnnotationSync&) = default;
  };
  struct PlaybackState {
    bool playing = false;
    float speed = 0;
    friend bool operator==(const PlaybackState&, const PlaybackState&) = default;
  };
  struct UserJoined {
    std::uint64_t user_id = 0;
    std::string name;
    Color3 color{};
    friend bool operator==(const UserJoined&, const UserJoined&) = default;
  };
  struct UserLeft {
    std::uint64_t user_id = 0;
    friend bool operator==(const UserLeft&, const UserLeft&) = default;
  };
  struct PromoteToCoHost {
    std::uint64_t user_id = 0;
    friend bool operator==(const PromoteToCoHost&, const PromoteToCoHost&) = default;
  };
  struct FrameSourceChanged {
    std::uint64_t user_id = 0;
    friend bool operator==(const FrameSourceChanged&, const FrameSourceChanged&) = default;
  };
  struct Frame {
    std::uint64_t replay_id = 0;
    float clock = 0;  // seconds of game time
    std::uint32_t frame_index = 0;
    std::uint32_t total_frames = 0;
    float game_duration = 0;
    // Held by value, so copying a message copies the whole list. Validation accepts at most 5000
    // commands, and the lists inside one command have limits of their own.
    std::vector<DrawCommand> commands;
    friend bool operator==(const Frame&, const Frame&) = default;
  };
  struct ReplayOpened {
    std::uint64_t replay_id = 0;
    std::string replay_name;
    Bytes map_image_png;
    std::string game_version;
    std::string map_name;
    std::string display_name;
    friend bool operator==(const ReplayOpened&, const ReplayOpened&) = default;
  };
  struct ReplayClosed {
    std::uint64_t replay_id = 0;
    friend bool operator==(const ReplayClosed&, const ReplayClosed&) = default;
  };
  struct TacticsMapOpened {
    std::uint64_t board_id = 0;
    std::uint64_t owner_id = 0;
    std::string map_name;
    std::string display_name;
    std::uint32_t map_id = 0;
    Bytes map_image_png;
    // Optional, so that a board with no known size can be told apart from one whose size is 0.
    std::optional<std::uint32_t> space_size;
    friend bool operator==(const TacticsMapOpened&, const TacticsMapOpened&) = default;
  };
  struct TacticsMapClosed {
    std::uint64_t board_id = 0;
    friend bool operator==(const TacticsMapClosed&, const TacticsMapClosed&) = default;
  };
  struct SetCapPoint {
    std::uint64_t board_id = 0;
    CapPoint cap_point;
    friend bool operator==(const SetCapPoint&, const SetCapPoint&) = default;
  };
  struct RemoveCapPoint {
    std::uint64_t board_id = 0;
    std::uint64_t id = 0;
    friend bool operator==(const RemoveCapPoint&, const RemoveCapPoint&) = default;
  };
  struct CapPointSync {
    std::uint64_t board_id = 0;
    std::vector<CapPoint> cap_points;
    friend bool operator==(const CapPointSync&, const CapPointSync&) = default;
  };
  struct OpenWindowForEveryone {
    std::uint64_t window_id = 0;
    friend bool operator==(const OpenWindowForEveryone&, const OpenWindowForEveryone&) = default;
  };
  struct RequestAssets {
    // With no fields, two requests are equal by definition; the variant number is all the
    // information the message has.
    friend bool operator==(const RequestAssets&, const RequestAssets&) = default;
  };
  struct AssetBundle {
    std::vector<IconAsset> ship_icons;
    std::vector<IconAsset> plane_icons;
    std::vector<IconAsset> consumable_icons;
    std::vector<IconAsset> ribbon_icons;
    std::vector<IconAsset> subribbon_icons;
    std::vector<IconAsset> death_cause_icons;
    std::vector<IconAsset> powerup_icons;
    // Fonts are optional as a group, apart from the optional extras within it, so a bundle can
    // bring icons alone.
    std::optional<GameFonts> game_fonts;
    friend bool operator==(const AssetBundle&, const AssetBundle&) = default;
  };
  struct SelfSilhouette {
    Bytes data;  // width x height pixels of four bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const SelfSilhouette&, const SelfSilhouette&) = default;
  };
  // Besides being a message, this is the placeholder that unarchive_message starts from, because
  // it has no content to build and CollabMessage has no default constructor.
  struct Heartbeat {
    friend bool operator==(const Heartbeat&, const Heartbeat&) = default;
  };

  using Variant =
      std::variant<Join, SessionInfo, Rejected, PeerAnnounce, MeshHello, CursorPosition, SetAnnotation,
                   RemoveAnnotation, ClearAnnotations, ToggleDisplayOption, ShipRangeOverrides, ShipTrailOverrides, Ping,
                   Permissions, RenderOptions, AnnotationSync, PlaybackState, UserJoined, UserLeft, PromoteToCoHost,
                   FrameSourceChanged, Frame, ReplayOpened, ReplayClosed, TacticsMapOpened, TacticsMapClosed,
                   SetCapPoint, RemoveCapPoint, CapPointSync, OpenWindowForEveryone, RequestAssets, AssetBundle,
                   SelfSilhouette, Heartbeat>;

  // Public because the codec works on the variant itself: it serializes from this member and
  // converts a received archive into it.
  Variant value;

  // Deliberately implicit, so a payload can be passed or returned where a CollabMessage is
  // expected. The constraint keeps this template out of copies and moves of CollabMessage itself,
  // which the implicit constructors handle. Taking the payload by value lets a caller move large
  // pictures or lists in without a copy.
  template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, CollabMessage>)
  CollabMessage(T message) : value(std::move(message)) {}

  // The variant number, which is also the tag on the wire: 0 (Join) to 33 (Heartbeat).
  std::size_t index() const { return value.index(); }
  // Gives null when another alternative is active, so the result must be tested before use. The
  // pointer refers into this message and dies with it or when value is assigned another
  // alternative. A type that is not in the variant fails to compile.
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  // The mutable form changes the payload in place but cannot change which alternative is active.
  template <typename T>
  T* get_if() {
    return std::get_if<T>(&value);
  }
  friend bool operator==(const CollabMessage&, const CollabMessage&) = default;
};

inline constexpr std::size_t COLLAB_MESSAGE_VARIANTS = std::variant_size_v<CollabMessage::Variant>;
// Makes a changed number of alternatives stop the build until this count is updated, a reminder to
// update the tag range and names too. It counts only: swapping two alternatives passes here and
// still changes the wire tags.
static_assert(COLLAB_MESSAGE_VARIANTS == 34);

// The variant's name as the logs show it ("SetAnnotation"); "Unknown" past the last variant.
[[nodiscard]] std::string_view message_name(std::size_t variant_index);
[[nodiscard]] inline std::string_view message_name(const CollabMessage& message) {
  return message_name(message.index());
}

// A member's colour from its display name: FNV-1a of the UTF-8 bytes, hue = hash mod 360, HSV at
// saturation 0.75 and value 0.9.
[[nodiscard]] Color3 color_for_name(std::string_view name);

// The options that differ between two records as (index, current value), lowest index first.
[[nodiscard]] std::vector<std::pair<std::uint8_t, bool>> display_option_changes(const DisplayOptions& previous,
                                                                               const DisplayOptions& current);

}  // namespace qh_collab_protocol::protocol
