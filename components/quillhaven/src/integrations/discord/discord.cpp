#include "quillhaven/integrations/discord/discord.hpp"

namespace quillhaven::integrations::discord {}  // namespace quillhaven::integrations::discord
