#pragma once

// The password scrambler: a reversible byte transformer of up to three stages
// (XOR with a key, reversal, a shift of every code), run in the order that
// Sequence names, with an optional decimal notation ("#65#66") of the result.
// Bytes 0..255 are worked on as codes; no code page is involved.

#include <stdexcept>
#include <string>

namespace encode {

// A decimal number in '#' notation that does not fit a signed 32-bit integer.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TEncodeBaseClass {
public:
    TEncodeBaseClass();
    virtual ~TEncodeBaseClass();

    // Key of the XOR stage; empty switches the stage off.
    const std::string& Key() const { return key_; }
    void SetKey(const std::string& key) { key_ = key; }

    // Switches the reversal stage on.
    bool Turning() const { return turning_; }
    void SetTurning(bool turning) { turning_ = turning; }

    // Amount of the shift stage, kept within -100..100; 0 switches it off.
    int MoveNumber() const { return moveNumber_; }
    void SetMoveNumber(int moveNumber);

    // Scrambled output in '#' decimal notation. Turning it on cuts a held
    // text longer than 64 characters to 63.
    bool DecimalOut() const { return decimalOut_; }
    void SetDecimalOut(bool decimalOut);

    // Its first three characters pick the stages and their order:
    // '1' XOR, '2' reversal, '3' shift; anything else runs nothing.
    const std::string& Sequence() const { return sequence_; }
    void SetSequence(const std::string& sequence) { sequence_ = sequence; }

protected:
    // Hands in a new text to convert.
    void InputText(const std::string& text);
    // Converts the held text once and keeps the result as the held text. On
    // EConvertError the held text stays as it was.
    std::string OutputText();

    std::string WorkText;
    int TextLength = 0;
    int KeyBlock = 0;

private:
    void Convert();
    void XorStage();
    void TurningStage();
    void MoveStage();
    void EncodeDecimal();
    void DecodeDecimal();

    std::string key_;
    bool turning_ = true;
    int moveNumber_;
    bool decimalOut_ = true;
    std::string sequence_ = "123";
};

class Tencode : public TEncodeBaseClass {
public:
    // A write hands the text in; each read converts the held text once more,
    // so callers write once and read once.
    void SetTextInOut(const std::string& text) { InputText(text); }
    std::string TextInOut() { return OutputText(); }
};

}  // namespace encode
