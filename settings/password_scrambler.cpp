/*
 * Runs a password through the caller's Tencode object, with the sequence and the sign of the shift
 * reversed for the way back. SetUpScrambler has to come first, because the conversions themselves
 * set neither the key nor the modes.
 */
#include "settings/password_scrambler.h"

#include "encode/encode.h"

namespace settings {
namespace {

// Build settings (DRAVIK_SCRAMBLE_KEY, DRAVIK_SCRAMBLE_SHIFT).
constexpr const char* kScrambleKey = DRAVIK_SCRAMBLE_KEY;
constexpr int kScrambleShift = DRAVIK_SCRAMBLE_SHIFT;

// Sequence and shift are set on every call, since the previous one may have run the other way.
std::string Convert(encode::Tencode& encode1, const char* sequence, int moveNumber, const std::string& text) {
    encode1.SetSequence(sequence);
    encode1.SetMoveNumber(moveNumber);
    encode1.SetTextInOut(text);
    return encode1.TextInOut();
}

}  // namespace

void SetUpScrambler(encode::Tencode& encode1) {
    encode1.SetKey(kScrambleKey);
    encode1.SetTurning(true);
    encode1.SetDecimalOut(false);
}

std::string ScramblePassword(encode::Tencode& encode1, const std::string& password) {
    return Convert(encode1, "123", kScrambleShift, password);
}

std::string UnscramblePassword(encode::Tencode& encode1, const std::string& stored) {
    return Convert(encode1, "321", -kScrambleShift, stored);
}

}  // namespace settings
