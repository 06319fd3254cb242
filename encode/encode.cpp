#include "encode/encode.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace encode {
namespace {

// The component's own defaults; a program sets its own key and amount.
constexpr const char* kDefaultKey = "QWXYZ";
constexpr int kDefaultMoveNumber = 7;

// Cut applied to over-long texts while decimal output is on.
constexpr std::size_t kLongText = 64;
constexpr std::size_t kCutLength = 63;

unsigned char Code(char c) {
    return static_cast<unsigned char>(c);
}

}  // namespace

TEncodeBaseClass::TEncodeBaseClass() : key_(kDefaultKey), moveNumber_(kDefaultMoveNumber) {}

TEncodeBaseClass::~TEncodeBaseClass() = default;

void TEncodeBaseClass::SetMoveNumber(int moveNumber) {
    moveNumber_ = std::clamp(moveNumber, -100, 100);
}

void TEncodeBaseClass::SetDecimalOut(bool decimalOut) {
    decimalOut_ = decimalOut;
    if (decimalOut_ && WorkText.size() > kLongText) WorkText.resize(kCutLength);
}

void TEncodeBaseClass::InputText(const std::string& text) {
    WorkText = text;
    if (decimalOut_ && WorkText.size() > kLongText && WorkText.front() != '#') WorkText.resize(kCutLength);
}

std::string TEncodeBaseClass::OutputText() {
    const std::string before = WorkText;
    try {
        Convert();
    } catch (const EConvertError&) {
        WorkText = before;
        throw;
    }
    return WorkText;
}

void TEncodeBaseClass::Convert() {
    if (WorkText.empty()) return;
    const bool decimalInput = decimalOut_ && WorkText.front() == '#';
    if (decimalInput) DecodeDecimal();
    TextLength = static_cast<int>(WorkText.size());
    KeyBlock = static_cast<int>(key_.size());
    for (char stage : sequence_.substr(0, 3)) {
        if (stage == '1' && !key_.empty()) XorStage();
        if (stage == '2' && turning_) TurningStage();
        if (stage == '3' && moveNumber_ != 0) MoveStage();
    }
    if (decimalOut_ && !decimalInput) EncodeDecimal();
}

// Blocks of KeyBlock characters, the key starting afresh in each. A last block
// that would reach past the end shrinks KeyBlock for the rest of the
// conversion, so a repeated XOR works in blocks of that shorter length.
void TEncodeBaseClass::XorStage() {
    for (int start = 0; start < TextLength; start += KeyBlock) {
        KeyBlock = std::min(KeyBlock, TextLength - start);
        for (int j = 0; j < KeyBlock; ++j)
            WorkText[start + j] = static_cast<char>(Code(WorkText[start + j]) ^ Code(key_[j]));
    }
}

void TEncodeBaseClass::TurningStage() {
    std::reverse(WorkText.begin(), WorkText.end());
}

// Wraps by 255, not 256: the codes 0 and 255 give the same result.
void TEncodeBaseClass::MoveStage() {
    for (char& c : WorkText) {
        int v = Code(c) + moveNumber_;
        if (v > 255) v -= 255;
        if (v < 0) v += 255;
        c = static_cast<char>(v);
    }
}

void TEncodeBaseClass::EncodeDecimal() {
    std::string decimal;
    for (char c : WorkText) decimal += '#' + std::to_string(Code(c));
    WorkText = decimal;
}

// Any non-digit ends a number; each number gives one code, modulo 256.
void TEncodeBaseClass::DecodeDecimal() {
    std::string decoded;
    std::string digits;
    const auto flush = [&] {
        if (digits.empty()) return;
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc() || end != digits.data() + digits.size())
            throw EConvertError("'" + digits + "' is not a valid integer value");
        decoded += static_cast<char>(number % 256);
        digits.clear();
    };
    for (char c : WorkText) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else {
            flush();
        }
    }
    flush();
    WorkText = decoded;
}

}  // namespace encode
