// Tests of the hydrophone ingest.

#include <gtest/gtest.h>
