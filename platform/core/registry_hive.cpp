/*
 * Holds a registry tree in memory and converts it to and from registry-editor text. ParseHive
 * decodes the bytes to UTF-8, joins continued lines, then feeds each header or value line into a
 * tree of TKey; one malformed line refuses the whole text. FormatHive walks the tree the other
 * way, and FormatData picks for each value a form that DataOf can read back. A key finds its
 * sub-keys and values by FoldedName, so names differing only in case reach the same entry.
 */
#include "platform/core/registry_hive.h"

#include <QByteArray>
#include <QList>
#include <QChar>
#include <QString>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <utility>

namespace platform::hive {
namespace {

QString NameText(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// A line break in a quoted text would split its line, so text that has control characters or is
// not UTF-8 goes out as bytes: "a", line feed, "b" becomes 61,0a,62.
bool IsPrintableUtf8(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError() &&
           std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// ---- writing ----

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string HexBytes(std::string_view bytes) {
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex(',').toStdString();
}

std::string HexNumber(std::uint32_t number, int width) {
    return QString::number(number, 16).rightJustified(width, '0').toStdString();
}

std::string FormatData(const TValue& value) {
    if (value.type == REG_SZ && IsPrintableUtf8(value.data)) return Quoted(value.data);
    // A REG_DWORD of another length falls through to the last form, which keeps its type and
    // bytes.
    if (value.type == REG_DWORD && value.data.size() == 4) return "dword:" + HexNumber(DwordValue(value.data), 8);
    if (value.type == REG_BINARY) return "hex:" + HexBytes(value.data);
    return "hex(" + HexNumber(value.type, 0) + "):" + HexBytes(value.data);
}

void FormatKey(const TKey& key, const std::string& path, std::string& out) {
    // A key with sub-keys but no values needs no header, since reading the sub-keys' paths creates
    // it. A key with neither needs one or it would be lost.
    if (!key.Values().empty() || key.SubKeys().empty()) {
        out += "\n[" + path + "]\n";
        for (const TValue& value : key.Values()) out += Quoted(value.name) + "=" + FormatData(value) + "\n";
    }
    for (const TKey& sub : key.SubKeys()) FormatKey(sub, path + "\\" + sub.Name(), out);
}

// ---- reading ----

std::string_view Trimmed(std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// A trailing backslash is dropped and the next line joined on without its indent: "hex:01,\" then
// "  02" gives "hex:01,02". The test is made on the joined line, so a run of continued lines
// becomes one.
std::vector<std::string> LogicalLines(std::string_view text) {
    std::vector<std::string> lines;
    bool continued = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (continued) {
            lines.back() += line;
        } else {
            lines.emplace_back(line);
        }
        continued = !lines.back().empty() && lines.back().back() == '\\';
        if (continued) lines.back().pop_back();
    }
    return lines;
}

// Reads a "..." name or text from the front of rest, undoing \\ and \".
std::optional<std::string> TakeQuoted(std::string_view& rest) {
    // rest moves on only when a closing quote is found, so after a failure DataOf can test the
    // same text for other forms. A backslash before any character but a quote or another backslash
    // is kept.
    if (rest.empty() || rest.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '"') {
            rest.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\' && i + 1 < rest.size() && (rest[i + 1] == '\\' || rest[i + 1] == '"')) ++i;
        out += rest[i];
    }
    return std::nullopt;
}

std::optional<std::uint32_t> HexNumberOf(std::string_view digits) {
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
    // All digits must be used up: 1g stops early, nine significant digits overflow, and both are
    // refused.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

// An empty list gives no bytes and a comma at the end is accepted, but a gap is not: "01,02,"
// gives two bytes, "01,,02" fails on the empty item.
std::optional<std::string> BytesOf(std::string_view list) {
    std::string bytes;
    while (!Trimmed(list).empty()) {
        const auto comma = list.find(',');
        const auto byte = HexNumberOf(Trimmed(list.substr(0, comma)));
        if (!byte || *byte > 0xff) return std::nullopt;
        bytes += static_cast<char>(*byte);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return bytes;
}

// ---- the exported forms ----

constexpr std::string_view kRegedit4 = "REGEDIT4";
constexpr std::string_view kVersion5 = "Windows Registry Editor Version 5.00";

// A closing zero unit is kept: 41 00 00 00 in little-endian order becomes "A" and a zero byte,
// where ReadString later cuts.
std::optional<std::string> Utf16AsUtf8(std::string_view bytes, QStringConverter::Encoding encoding) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) return std::nullopt;
    return text.toStdString();
}

// The file as UTF-8: a UTF-8 byte-order mark is dropped, and UTF-16 with its
// mark, as Windows' registry editor writes, is converted.
std::optional<std::string> Utf8Text(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return Utf16AsUtf8(bytes.substr(2), QStringConverter::Utf16LE);
    if (bytes.starts_with("\xFE\xFF")) return Utf16AsUtf8(bytes.substr(2), QStringConverter::Utf16BE);
    return std::string(bytes);
}

std::optional<TValue> DataOf(std::string_view data, bool utf16Texts) {
    if (auto text = TakeQuoted(data)) {
        if (!data.empty()) return std::nullopt;
        return TValue{{}, REG_SZ, *text};
    }
    if (data.starts_with("dword:")) {
        const auto digits = data.substr(6);
        const auto number = digits.size() <= 8 ? HexNumberOf(digits) : std::nullopt;
        if (!number) return std::nullopt;
        return TValue{{}, REG_DWORD, DwordBytes(*number)};
    }
    std::uint32_t type = REG_BINARY;
    if (data.starts_with("hex(")) {
        const auto close = data.find("):");
        // The type stands in hex between the parentheses: for "hex(7):" close is 5, so one digit
        // is taken and seven characters are removed.
        const auto number = close == std::string_view::npos ? std::nullopt : HexNumberOf(data.substr(4, close - 4));
        if (!number) return std::nullopt;
        type = *number;
        data.remove_prefix(close + 2);
    } else if (data.starts_with("hex:")) {
        data.remove_prefix(4);
    } else {
        return std::nullopt;
    }
    auto bytes = BytesOf(data);
    // Windows' registry editor writes the texts it gives in hex as UTF-16.
    if (bytes && utf16Texts && (type == REG_SZ || type == REG_EXPAND_SZ))
        bytes = Utf16AsUtf8(*bytes, QStringConverter::Utf16LE);
    if (!bytes) return std::nullopt;
    return TValue{{}, type, *bytes};
}

std::optional<TValue> ValueLine(std::string_view line, bool utf16Texts) {
    auto name = TakeQuoted(line);
    if (!name || line.empty() || line.front() != '=') return std::nullopt;
    auto value = DataOf(Trimmed(line.substr(1)), utf16Texts);
    if (value) value->name = *name;
    return value;
}

}  // namespace

std::string DwordBytes(std::uint32_t number) {
    std::string bytes(4, '\0');
    // Fixed byte order, so the bytes do not depend on the machine: 0x1f gives 1f 00 00 00.
    qToLittleEndian(number, bytes.data());
    return bytes;
}

// Reads four bytes without looking at the length; the caller must have checked it.
std::uint32_t DwordValue(std::string_view bytes) {
    return qFromLittleEndian<std::uint32_t>(bytes.data());
}

// QString's case-insensitive comparison folds each character on its own
// (simple case folding); the folded text compares the same way.
TFoldedName FoldedName(std::string_view name) {
    TFoldedName folded;
    folded.reserve(name.size());
    // Works on whole code points, so a letter that needs a surrogate pair is folded as one and
    // then split again.
    for (const char32_t c : NameText(name).toUcs4()) {
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            folded += static_cast<char16_t>(QChar::highSurrogate(f));
            folded += static_cast<char16_t>(QChar::lowSurrogate(f));
        } else {
            folded += static_cast<char16_t>(f);
        }
    }
    return folded;
}

bool SameName(std::string_view a, std::string_view b) {
    return FoldedName(a) == FoldedName(b);
}

TKey::TKey(std::string keyName) : name_(std::move(keyName)) {}

TKey* TKey::FindSubKey(std::string_view keyName) {
    return const_cast<TKey*>(std::as_const(*this).FindSubKey(keyName));
}

const TKey* TKey::FindSubKey(std::string_view keyName) const {
    const auto it = subKeys_.find(FoldedName(keyName));
    return it == subKeys_.end() ? nullptr : &it->second;
}

TKey& TKey::SubKey(std::string_view keyName) {
    // A key that is there keeps the name it was first given.
    return subKeys_.try_emplace(FoldedName(keyName), std::string(keyName)).first->second;
}

bool TKey::RemoveSubKey(std::string_view keyName) {
    return subKeys_.erase(FoldedName(keyName)) != 0;
}

const TValue* TKey::FindValue(std::string_view valueName) const {
    const auto it = valueIndex_.find(FoldedName(valueName));
    return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

void TKey::SetValue(std::string_view valueName, std::uint32_t type, std::string data) {
    // values_.size() is the position the push_back below will fill. Writing "port" after "Port"
    // finds that position, replaces type and data, and keeps the first spelling and order.
    const auto [it, added] = valueIndex_.try_emplace(FoldedName(valueName), values_.size());
    if (added) {
        values_.push_back(TValue{std::string(valueName), type, std::move(data)});
    } else {
        values_[it->second].type = type;
        values_[it->second].data = std::move(data);
    }
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> names;
    while (!path.empty()) {
        const auto slash = path.find('\\');
        // Empty names are skipped, so "\A\\B\" gives A and B.
        if (slash != 0) names.emplace_back(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return names;
}

bool IsValidValueName(std::string_view name) {
    // The length is given because the literal holds a zero byte, where a plain string_view would
    // end. Quotes and backslashes are allowed, since Quoted escapes them.
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Key names are written unescaped between brackets, so a backslash would split one into two. A
// closing bracket can stay, as ParseHive strips only the last one.
bool IsValidKeyName(std::string_view name) {
    return !name.empty() && IsValidValueName(name) && name.find('\\') == std::string_view::npos;
}

std::optional<TKey> ParseHive(std::string_view bytes) {
    const auto text = Utf8Text(bytes);
    if (!text) return std::nullopt;
    TKey top;
    TKey* current = nullptr;
    std::optional<std::string> signature;
    for (const std::string& line : LogicalLines(*text)) {
        if (line.empty() || line.front() == ';') continue;
        if (!signature) {
            if (line != kRegedit4 && line != kVersion5) return std::nullopt;
            signature = line;
        } else if (line.front() == '[') {
            // For a lone "[" the length wraps round and substr clamps it to an empty text, which
            // the next line refuses.
            const auto names = SplitKeyPath(std::string_view(line).substr(1, line.size() - 2));
            if (line.back() != ']' || names.empty() || names.size() > kDeepestKey) return std::nullopt;
            current = &top;
            for (const std::string& name : names) current = &current->SubKey(name);
        } else {
            // Only the version 5 signature marks hex texts as UTF-16; under REGEDIT4 their bytes
            // are taken as they are.
            auto value = ValueLine(line, signature == kVersion5);
            if (!current || !value) return std::nullopt;
            current->SetValue(value->name, value->type, std::move(value->data));
        }
    }
    return top;  // a file of nothing but blank lines is an empty hive
}

// Starts at the keys below top, which gets no header of its own. The signature makes ParseHive
// take hex texts as the plain bytes FormatData wrote.
std::string FormatHive(const TKey& top) {
    std::string out = "REGEDIT4\n";
    for (const TKey& root : top.SubKeys()) FormatKey(root, root.Name(), out);
    return out;
}

}  // namespace platform::hive
