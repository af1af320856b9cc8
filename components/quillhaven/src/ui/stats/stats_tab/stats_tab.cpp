#include "quillhaven/ui/stats/stats_tab/stats_tab.hpp"
