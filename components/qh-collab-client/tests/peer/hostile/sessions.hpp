#pragma once
// What the hostile suites set up around an attack: the bounds a target is held to, the real qh-collab-peer
// hosting with Bob joined, the real qh-collab-peer joined to a scripted host, and the checks that the target
// came through alive and within its memory bound.

#include "processes.hpp"
#include "qh_collab_client/transport/quic_transport.hpp"
#include "scripted.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qh_collab_client::hostile {

// What an attack may cost the process it targets, over its resident size before the attack.
inline constexpr std::int64_t MEMORY_BOUND_KIB = 64 * 1024;
// A failing row kills its target here rather than let it take the machine's memory.
inline constexpr std::int64_t SAFETY_CEILING_KIB = 1536 * 1024;

inline constexpr auto START_LIMIT = std::chrono::seconds(20);  // a process up, its token printed, a member joined
inline constexpr auto STEP_LIMIT = std::chrono::seconds(15);   // one exchange that the session serves at once

// The last lines of a log, for a failure's message.
[[nodiscard]] std::string tail(const LineLog& log, std::size_t count = 12);
[[nodiscard]] std::function<bool(const CollabMessage&)> ping_from(std::uint64_t user_id);

// The target's figures now, with its peak started afresh from them: what an attack is measured from.
[[nodiscard]] std::optional<ProcessFigures> baseline_of(const PeerProcess& target);
// The guard did not kill the target and it is still running.
void check_alive(PeerProcess& target, const MemoryGuard& guard);
// The target's peak since `baseline` is within MEMORY_BOUND_KIB.
void check_memory(const PeerProcess& target, const ProcessFigures& baseline);

// The real qh-collab-peer hosting the sample replay on loopback, with the real Bob joined.
class HostWithBob {
 public:
  // Fails the test when either does not come up; the baseline is then taken.
  void start(bool assets = false);
  // What the host holds now is what the attack is measured from.
  void rebase();
  // The member the host announced as joining under `name`.
  [[nodiscard]] std::optional<std::uint64_t> user_id_joined(const std::string& name);
  // A member from a loopback address of its own (another machine to the host), as a session's members are;
  // a name that comes again comes from the same address.
  [[nodiscard]] std::expected<Link, std::string> member(const std::string& name);
  // The transport of a loopback address no member has used yet.
  [[nodiscard]] transport::CollabTransport& next_source();
  // One ping from `from`; true once Bob shows it.
  [[nodiscard]] bool bob_shows_ping_of(Link& from);

  std::shared_ptr<transport::CollabTransport> net = transport::make_quic_transport();
  std::optional<PeerProcess> host;
  std::optional<PeerProcess> bob;
  std::string token_text;
  proto::SessionToken token;
  std::uint64_t bob_id = 0;
  ProcessFigures baseline;

 private:
  std::vector<std::unique_ptr<transport::CollabTransport>> sources_;
  std::map<std::string, transport::CollabTransport*> source_of_name_;
};

// A scripted host with the real qh-collab-peer joined and admitted as Jo.
class JoinerOfScriptedHost {
 public:
  JoinerOfScriptedHost() = default;
  ~JoinerOfScriptedHost();
  JoinerOfScriptedHost(const JoinerOfScriptedHost&) = delete;
  JoinerOfScriptedHost& operator=(const JoinerOfScriptedHost&) = delete;

  // Fails the test when the joiner does not come up; the baseline is then taken.
  void start();
  // A ping from the host that the joiner must show: it has then handled everything sent before.
  [[nodiscard]] bool sentinel();

  std::shared_ptr<transport::CollabTransport> net = transport::make_quic_transport();
  ScriptedHost host{*net};
  std::optional<PeerProcess> joiner;
  Link link;
  ProcessFigures baseline;
};

}  // namespace qh_collab_client::hostile
