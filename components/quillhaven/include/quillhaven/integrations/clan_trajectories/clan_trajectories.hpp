#pragma once
// Clan-battle trajectories: the extraction from a replay, the payload sent to the group server and the store of what
// was sent.

namespace quillhaven::integrations::clan_trajectories {}  // namespace quillhaven::integrations::clan_trajectories
