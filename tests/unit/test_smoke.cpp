/*
 * Pins AppVersion to 1.0.5, so a version bump must change both.
 */
#include <gtest/gtest.h>

#include "data/config.h"

TEST(Build, VersionIsConfigured) { EXPECT_EQ(tarvelle::AppVersion, "1.0.5"); }
