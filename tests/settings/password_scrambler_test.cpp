#include "settings/password_scrambler.h"

#include "encode/encode.h"

#include <gtest/gtest.h>

namespace {

// The program's key, as the build hands it to the settings library.
const std::string kKey = DRAVIK_SCRAMBLE_KEY;

TEST(PasswordScrambler, EveryByteComesBackButTheDocumentedCollisions) {
    encode::Tencode encode1;
    settings::SetUpScrambler(encode1);
    for (int code = 1; code <= 255; ++code) {
        // One character at every key position.
        const std::string password(kKey.size(), static_cast<char>(code));
        const std::string stored = settings::ScramblePassword(encode1, password);
        ASSERT_EQ(stored.size(), password.size());
        EXPECT_EQ(stored.find('\0'), std::string::npos) << code;

        std::string expected = password;
        for (std::size_t j = 0; j < kKey.size(); ++j)
            if ((code ^ static_cast<unsigned char>(kKey[j])) == 255) expected[j] = kKey[j];
        EXPECT_EQ(settings::UnscramblePassword(encode1, stored), expected) << code;
    }
}

}  // namespace
