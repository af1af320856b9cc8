#include "quillhaven/data/session_stats/session_stats.hpp"
