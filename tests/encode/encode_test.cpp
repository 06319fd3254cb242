/*
 * Feeds text to Tencode under chosen settings and compares what a read gives back. The read does
 * the work: TextInOut runs the stages named by the digits of the sequence, so settings go in
 * first, then the text, then one read. The table and the round trip use a fresh object per
 * conversion through Convert; other tests keep one object to see what it holds between calls.
 */
#include "encode/encode.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using encode::Tencode;

// Filled by position in the tests below, so the order of the fields matters. An empty sequence
// runs no stage.
struct Settings {
    std::string key = "ABCD";
    bool turning = false;
    int moveNumber = 0;
    bool decimalOut = false;
    std::string sequence;
};

std::string Convert(const Settings& s, const std::string& text) {
    Tencode encode1;
    encode1.SetKey(s.key);
    encode1.SetTurning(s.turning);
    encode1.SetMoveNumber(s.moveNumber);
    encode1.SetDecimalOut(s.decimalOut);
    encode1.SetSequence(s.sequence);
    encode1.SetTextInOut(text);
    return encode1.TextInOut();
}

// Appends code by code so that a zero byte stays in the string; a C string would end there.
std::string Bytes(std::initializer_list<int> codes) {
    std::string text;
    for (int code : codes) text += static_cast<char>(code);
    return text;
}

struct Case {
    const char* what;
    Settings settings;
    std::string input;
    std::string expected;
};

// Stage 1 xors with the key, 2 reverses, 3 adds the move number and brings a result outside 0 to
// 255 back by 255: 255 + 1 gives 1, 0 - 1 gives 254. In the last row ten bytes under a four-byte
// key end in a block of two, and the second xor repeats just A and B: the first byte meets A twice
// and is restored, the third meets C, then A.
const Case kCases[] = {
    {"empty text", {"ABCD", true, 5, false, "123"}, "", ""},
    {"empty text in decimal", {"ABCD", true, 5, true, "123"}, "", ""},
    {"empty sequence in decimal", {"ABCD", true, 5, true, ""}, "AB", "#65#66"},
    {"xor restarts the key per block", {"AB", false, 0, false, "1"}, "abc", Bytes({0x20, 0x20, 0x22})},
    {"turning", {"", true, 0, false, "2"}, "abc", "cba"},
    {"move wraps by 255", {"", false, 1, false, "3"}, Bytes({0, 255, 254}), Bytes({1, 1, 255})},
    {"move down wraps by 255", {"", false, -1, false, "3"}, Bytes({0, 1, 255}), Bytes({254, 0, 254})},
    {"only three stages", {"", true, 1, false, "4442"}, "abc", "abc"},
    {"repeated stage", {"", true, 0, false, "22"}, "abc", "abc"},
    {"decimal input decoded, result raw", {"", true, 0, true, "2"}, "#65#66", "BA"},
    {"decimal modulo 256, any separator", {"", false, 0, true, ""}, "#321x66#", "AB"},
    {"second xor in the reduced block",
     {"ABCD", false, 0, false, "11"},
     "1111111111",
     Bytes({'1', '1', '1' ^ 'C' ^ 'A', '1' ^ 'D' ^ 'B', '1', '1', '1' ^ 'C' ^ 'A', '1' ^ 'D' ^ 'B', '1', '1'})},
};

TEST(Tencode, Conversions) {
    for (const Case& c : kCases) EXPECT_EQ(Convert(c.settings, c.input), c.expected) << c.what;
}

// Undoing needs the stages in reverse order and the move negated. The fourth byte shows the low
// edge: s xor S is 0, moved to 9, and -9 brings it back to 0.
TEST(Tencode, ScrambleAndUnscrambleInTheProgramsWay) {
    const Settings scramble{"KEYS", true, 9, false, "123"};
    const Settings unscramble{"KEYS", true, -9, false, "321"};
    const std::string password = "pass word";
    const std::string stored = Convert(scramble, password);
    EXPECT_EQ(stored.size(), password.size());
    EXPECT_NE(stored, password);
    EXPECT_EQ(Convert(unscramble, stored), password);
}

TEST(Tencode, MoveNumberIsClamped) {
    Tencode encode1;
    encode1.SetMoveNumber(150);
    EXPECT_EQ(encode1.MoveNumber(), 100);
    encode1.SetMoveNumber(-150);
    EXPECT_EQ(encode1.MoveNumber(), -100);
}

// Each byte is written as # and its number, so counting # counts the bytes that were kept.
TEST(Tencode, DecimalOutputCutsLongTextsTo63) {
    const Settings decimal{"", false, 0, true, ""};
    const auto codes = [&](std::size_t length) {
        const std::string out = Convert(decimal, std::string(length, 'a'));
        return std::count(out.begin(), out.end(), '#');
    };
    EXPECT_EQ(codes(63), 63);
    EXPECT_EQ(codes(64), 64);
    EXPECT_EQ(codes(65), 63);

    Tencode encode1;
    encode1.SetSequence("");
    encode1.SetDecimalOut(false);
    encode1.SetTextInOut(std::string(70, 'a'));
    encode1.SetDecimalOut(true);  // cuts the held text as well
    const std::string out = encode1.TextInOut();
    EXPECT_EQ(std::count(out.begin(), out.end(), '#'), 63);
}

TEST(Tencode, EachReadConvertsOnceMore) {
    Tencode encode1;
    encode1.SetDecimalOut(false);
    encode1.SetSequence("2");
    encode1.SetTextInOut("abc");
    EXPECT_EQ(encode1.TextInOut(), "cba");
    EXPECT_EQ(encode1.TextInOut(), "abc");
}

// The largest accepted number, 2147483647, is 255 modulo 256. In the second text 65 is valid and
// the number after it fails, yet the held text stays whole, as the raw read shows.
TEST(Tencode, ANumberBeyond32BitsFailsAndKeepsTheText) {
    Tencode encode1;
    encode1.SetDecimalOut(true);
    encode1.SetSequence("");
    encode1.SetTextInOut("#2147483647");
    EXPECT_EQ(encode1.TextInOut(), Bytes({255}));

    encode1.SetTextInOut("#65#2147483648");
    EXPECT_THROW(encode1.TextInOut(), encode::EConvertError);
    encode1.SetDecimalOut(false);
    EXPECT_EQ(encode1.TextInOut(), "#65#2147483648");
}

}  // namespace
