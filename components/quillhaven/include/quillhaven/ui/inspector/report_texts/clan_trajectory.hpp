#pragma once
// The clan-battle trajectory sharing's failure texts and per-ship records, as the battle details name them; they
// live with the trajectory extraction.

#include "quillhaven/integrations/clan_trajectories/clan_trajectories.hpp"

namespace quillhaven::ui::inspector::report_texts {

using integrations::clan_trajectories::clan_trajectory_records;
using integrations::clan_trajectories::ClanPerspectiveError;
using integrations::clan_trajectories::ClanTrajectoryExtractError;
using integrations::clan_trajectories::ClanTrajectorySendError;
using integrations::clan_trajectories::match_not_extracted_text;
using integrations::clan_trajectories::match_not_sent_text;
using integrations::clan_trajectories::replay_not_extracted_text;
using integrations::clan_trajectories::TrackedShip;

}  // namespace quillhaven::ui::inspector::report_texts
