#include "quillhaven/ui/stats/plot/plot.hpp"
