#include "ftp/features.h"

#include <gtest/gtest.h>

namespace ftp {
namespace {

using Strings = std::vector<std::string>;

TEST(Features, AreReadFromTheFeatLines) {
    const TFtpFeatures features = TFtpFeatures::FromLines(
        {" UTF8", " REST STREAM\r", " MLST type*;size*;modify*;", "  SIZE  ", " ", " AUTH TLS"});
    EXPECT_TRUE(features.Known());
    EXPECT_EQ(features.Lines(), (Strings{"UTF8", "REST STREAM", "MLST type*;size*;modify*;", "SIZE", "AUTH TLS"}));
    EXPECT_TRUE(features.Has("UTF8"));
    EXPECT_TRUE(features.Has("utf8")) << "names ignore letter case";
    EXPECT_TRUE(features.Has("SIZE"));
    EXPECT_FALSE(features.Has("UTF")) << "a whole name, not a prefix";
    EXPECT_FALSE(features.Has("STREAM")) << "a parameter is no feature";
    EXPECT_EQ(features.Parameters("REST"), "STREAM");
    EXPECT_EQ(features.Parameters("mlst"), "type*;size*;modify*;");
    EXPECT_EQ(features.Parameters("UTF8"), "");
    EXPECT_EQ(features.Parameters("MDTM"), std::nullopt);
}

TEST(Features, UnknownAndRefusedAreTold) {
    EXPECT_FALSE(TFtpFeatures().Known());
    EXPECT_FALSE(TFtpFeatures().Has("UTF8"));
    const TFtpFeatures refused = TFtpFeatures::NoneOffered();
    EXPECT_TRUE(refused.Known());
    EXPECT_TRUE(refused.Lines().empty());
    EXPECT_FALSE(refused.Has("UTF8"));
}

}  // namespace
}  // namespace ftp
