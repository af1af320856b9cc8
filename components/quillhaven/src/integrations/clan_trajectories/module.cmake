# Clan-battle trajectories: the extraction from a replay, the payload sent to the group server and the store of what was sent.
qh_component(quillhaven-integrations-clan-trajectories
  SOURCES src/integrations/clan_trajectories/clan_trajectories.cpp)
