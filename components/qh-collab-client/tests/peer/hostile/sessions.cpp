#include "sessions.hpp"

#include <gtest/gtest.h>

namespace qh_collab_client::hostile {

std::string tail(const LineLog& log, std::size_t count) {
  const auto lines = log.lines();
  std::string text;
  for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
    text += "\n  " + lines[i].substr(0, 300);
  }
  return text;
}

std::function<bool(const CollabMessage&)> ping_from(std::uint64_t user_id) {
  return [user_id](const CollabMessage& m) {
    const auto* ping = m.get_if<proto::Ping>();
    return ping != nullptr && ping->user_id == user_id;
  };
}

std::optional<ProcessFigures> baseline_of(const PeerProcess& target) {
  auto figures = figures_of(target.pid());
  if (!figures || !reset_peak(target.pid())) return std::nullopt;
  return figures;
}

void check_alive(PeerProcess& target, const MemoryGuard& guard) {
  ASSERT_FALSE(guard.tripped()) << target.name() << " passed " << SAFETY_CEILING_KIB / 1024
                                << " MiB resident and was killed";
  ASSERT_TRUE(target.alive()) << target.exit_text() << tail(target.err);
}

void check_memory(const PeerProcess& target, const ProcessFigures& baseline) {
  auto now = figures_of(target.pid());
  ASSERT_TRUE(now.has_value());
  EXPECT_LE(now->peak_rss_kib - baseline.rss_kib, MEMORY_BOUND_KIB)
      << target.name() << " peaked at " << now->peak_rss_kib / 1024 << " MiB resident, "
      << (now->peak_rss_kib - baseline.rss_kib) / 1024 << " MiB over its " << baseline.rss_kib / 1024
      << " MiB before the attack";
}

void HostWithBob::start(bool assets) {
  std::vector<std::string> arguments{"--host", "sample.krevreplay", "--name", "Alice", "--loopback"};
  if (assets) arguments.emplace_back("--assets");
  host.emplace("host", arguments);
  ASSERT_TRUE(host->started());
  auto line =
      host->out.wait_for([](const std::string& l) { return l.starts_with("quillhaven-"); }, after(START_LIMIT));
  ASSERT_TRUE(line.has_value()) << "the host printed no token" << tail(host->err);
  token_text = host->out.line(*line);
  auto parsed = proto::SessionToken::parse(token_text);
  ASSERT_TRUE(parsed.has_value());
  token = *parsed;
  bob.emplace("bob", std::vector<std::string>{"--join", token_text, "--name", "Bob"});
  ASSERT_TRUE(bob->out.wait_for(event("Started"), after(START_LIMIT))) << tail(bob->out) << tail(bob->err);
  auto joined = user_id_joined("Bob");
  ASSERT_TRUE(joined.has_value());
  bob_id = *joined;
  ASSERT_NO_FATAL_FAILURE(rebase());
}

void HostWithBob::rebase() {
  auto figures = baseline_of(*host);
  ASSERT_TRUE(figures.has_value());
  baseline = *figures;
}

std::optional<std::uint64_t> HostWithBob::user_id_joined(const std::string& name) {
  auto line = host->out.wait_for(
      [&](const std::string& l) {
        auto value = parse_line(l);
        return value && value->value("event", "") == "UserJoined" && (*value)["user"].value("name", "") == name;
      },
      after(STEP_LIMIT));
  if (!line) return std::nullopt;
  return (*parse_line(host->out.line(*line)))["user"].value<std::uint64_t>("user_id", 0);
}

std::expected<Link, std::string> HostWithBob::member(const std::string& name) {
  auto [source, added] = source_of_name_.try_emplace(name, nullptr);
  if (added) source->second = &next_source();
  return join_as(*source->second, token, name, after(STEP_LIMIT));
}

transport::CollabTransport& HostWithBob::next_source() {
  // 127.0.2.1 onwards, then 127.0.3.1 and so on.
  const std::size_t i = sources_.size();
  transport::QuicOptions quic;
  quic.loopback_address = {127, 0, static_cast<std::uint8_t>(2 + i / 250), static_cast<std::uint8_t>(1 + i % 250)};
  sources_.push_back(transport::make_quic_transport(transport::steady_clock(), quic));
  return *sources_.back();
}

bool HostWithBob::bob_shows_ping_of(Link& from) {
  const std::size_t mark = bob->out.size();
  if (!from.write(CollabMessage{proto::Ping{from.user_id, {13.0F, 17.0F}, {1, 2, 3}}})) return false;
  return bob->out.wait_for(event("Ping", {{"user_id", from.user_id}}), after(STEP_LIMIT), mark).has_value();
}

JoinerOfScriptedHost::~JoinerOfScriptedHost() {
  link.close();
  host.close();
}

void JoinerOfScriptedHost::start() {
  ASSERT_TRUE(host.online());
  joiner.emplace("joiner", std::vector<std::string>{"--join", host.token_text(), "--name", "Jo"});
  auto accepted = host.accept(after(START_LIMIT));
  ASSERT_TRUE(accepted.has_value()) << accepted.error() << tail(joiner->err);
  link = std::move(*accepted);
  ASSERT_TRUE(host.admit(link, 1, "Jo"));
  ASSERT_TRUE(joiner->out.wait_for(event("Started"), after(START_LIMIT))) << tail(joiner->out);
  auto figures = baseline_of(*joiner);
  ASSERT_TRUE(figures.has_value());
  baseline = *figures;
}

bool JoinerOfScriptedHost::sentinel() {
  const std::size_t mark = joiner->out.size();
  if (!link.write(CollabMessage{proto::Ping{0, {5.0F, 6.0F}, {1, 2, 3}}})) return false;
  return joiner->out.wait_for(event("Ping", {{"user_id", 0}}), after(STEP_LIMIT), mark).has_value();
}

}  // namespace qh_collab_client::hostile
