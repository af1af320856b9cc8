#include "quillhaven/integrations/clan_trajectories/clan_trajectories.hpp"

namespace quillhaven::integrations::clan_trajectories {}  // namespace quillhaven::integrations::clan_trajectories
