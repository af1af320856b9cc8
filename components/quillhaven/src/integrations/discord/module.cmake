# The Discord battle post: the video and statistics messages, the posted-parties store and fixed-width column text.
qh_component(quillhaven-integrations-discord
  SOURCES src/integrations/discord/discord.cpp)
