#pragma once

// The user's registry hive in memory, and its REGEDIT4 text form:
//
//     REGEDIT4
//
//     [HKEY_CURRENT_USER\Software\Dravik\Hosts]
//     "lasthost"="home server"
//     "password"=hex(1):5a,12,9c
//
// A text is written "..." (with \\ and \" escaped) when its bytes are
// printable UTF-8, else as hex(1): with its exact bytes; REG_EXPAND_SZ is
// hex(2):, REG_DWORD dword: with eight hex digits, other types hex(N): as read.
// Keys are written in case-insensitive alphabetical order, values in the order
// first written; a key is written when it has values or no sub-keys (a
// parent with only sub-keys is implied by them).

#include <cstdint>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::hive {

enum TValueType : std::uint32_t {
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

// A REG_DWORD's data: four bytes, low first.
std::string DwordBytes(std::uint32_t number);
std::uint32_t DwordValue(std::string_view bytes);  // of exactly four bytes

// Registry names ignore letter case.
bool SameName(std::string_view a, std::string_view b);

struct TValue {
    std::string name;
    std::uint32_t type = REG_SZ;
    std::string data;  // the exact bytes; a REG_DWORD as four bytes, low first
};

// A name as registry names compare: each character case-folded.
using TFoldedName = std::u16string;
TFoldedName FoldedName(std::string_view name);

// One key. Every look-up, insertion and removal by name costs O(log n) in
// the key's sub-keys and O(1) in its values, in whatever order a file lists
// them, so that files of many thousand profiles load at once.
class TKey {
public:
    TKey() = default;
    explicit TKey(std::string keyName);

    const std::string& Name() const { return name_; }
    const std::vector<TValue>& Values() const { return values_; }  // in the order first written
    // Case-insensitive alphabetical order; a range of const TKey&.
    auto SubKeys() const { return std::views::values(subKeys_); }

    TKey* FindSubKey(std::string_view keyName);
    const TKey* FindSubKey(std::string_view keyName) const;
    // The sub-key of that name, created when missing.
    TKey& SubKey(std::string_view keyName);
    bool RemoveSubKey(std::string_view keyName);

    const TValue* FindValue(std::string_view valueName) const;
    // Replaces the data and type of an existing value (keeping its place and
    // the name as first written) or appends a new one.
    void SetValue(std::string_view valueName, std::uint32_t type, std::string data);

private:
    std::string name_;
    std::vector<TValue> values_;
    std::unordered_map<TFoldedName, std::size_t> valueIndex_;  // folded name -> place in values_
    std::map<TFoldedName, TKey> subKeys_;                      // by folded name
};

// Splits "A\B\C" into its names; empty names (doubled or outer backslashes)
// are skipped.
std::vector<std::string> SplitKeyPath(std::string_view path);

// A name the text form can hold: no CR, LF or NUL, and no backslash in a key
// name.
bool IsValidKeyName(std::string_view name);
bool IsValidValueName(std::string_view name);

// The most names a key's path has, its root included. No real file nests
// keys that deep; the tree is freed and written by recursion on its depth,
// so a file with a deeper key is one that cannot be read.
inline constexpr std::size_t kDeepestKey = 512;

// The whole file; the returned key is the unnamed top whose sub-keys are the
// roots (HKEY_CURRENT_USER). Accepts what FormatHive writes plus blank lines,
// ';' comments, CR LF line ends and '\' continuation of hex data, a UTF-8
// byte-order mark, and what Windows' registry editor exports: UTF-16 with
// its byte-order mark, headed "Windows Registry Editor Version 5.00", whose
// hex(1) and hex(2) texts are UTF-16 too (they are read as UTF-8). Nothing
// for a text it cannot read.
std::optional<TKey> ParseHive(std::string_view text);
std::string FormatHive(const TKey& top);

}  // namespace platform::hive
