#pragma once

// The stored form of a saved password, made with the main window's
// scrambler under the program's fixed key and shift.

#include <string>

namespace encode {
class Tencode;
}

namespace settings {

// The fixed settings of the window's scrambler: the program's key, Turning
// on, decimal output off.
void SetUpScrambler(encode::Tencode& encode1);

std::string ScramblePassword(encode::Tencode& encode1, const std::string& password);
std::string UnscramblePassword(encode::Tencode& encode1, const std::string& stored);

}  // namespace settings
