#include <gtest/gtest.h>

#include "SettingsFile.h"

namespace launcher::publish {
namespace {

TEST(SettingsFileTest, SwarmStaysOnLoopbackUnlessPublic) {
    SettingsFileValues values;
    values.packNames = {"data"};
    std::string local = SettingsFileText(values, "en");
    for (const char* line : {"<ListenInterfaces>127.0.0.1:0</ListenInterfaces>", "<EnableDHT>0</EnableDHT>",
                             "<EnableLSD>0</EnableLSD>", "<EnableNATPMP>0</EnableNATPMP>", "<UPnP>0</UPnP>"}) {
        EXPECT_NE(local.find(line), std::string::npos) << line;
    }
    values.publicSwarm = true;
    std::string open = SettingsFileText(values, "en");
    for (const char* key : {"ListenInterfaces", "EnableDHT", "EnableLSD", "EnableNATPMP"}) {
        EXPECT_EQ(open.find(key), std::string::npos) << key;
    }
    EXPECT_NE(open.find("<UPnP>1</UPnP>"), std::string::npos);
}

}  // namespace
}  // namespace launcher::publish
