#include "quillhaven/ui/stats/overview/overview.hpp"
