#include "quillhaven/integrations/clan_upload/clan_upload.hpp"

namespace quillhaven::integrations::clan_upload {}  // namespace quillhaven::integrations::clan_upload
