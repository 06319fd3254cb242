/*
 * Turns a run's journal into indented JSON text and back, without touching the disk. JournalText
 * and ReadJournal mirror each other through paired helpers (Encoded and Decoded, Number and
 * NumberOf, Names::Of and Names::Parse), so a change to a key or a spelling on one side needs the
 * same change on the other. Reading works from the outside in: the JSON itself, then format and
 * version, then the keys it cannot do without, then items and files. The first problem found there
 * ends it with no journal at all, never a partial one.
 */
#include "transfer/journal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <utility>

namespace transfer {
namespace {

constexpr char kFormat[] = "dravik-run-journal";

// Printable ASCII but "%" stays as it is: a path stays readable.
QByteArray KeptBytes() {
    QByteArray kept;
    for (char c = 0x20; c < 0x7f; ++c)
        if (c != '%') kept += c;
    return kept;
}

// The percent sign has to be escaped too, or a name that really contains "%41" would come back as
// "A". For example "50% é" in UTF-8 becomes "50%25 %C3%A9". The result is pure ASCII, so the
// Latin-1 conversions here and in Decoded lose nothing.
QString Encoded(const std::string& bytes) {
    static const QByteArray kept = KeptBytes();
    return QString::fromLatin1(QByteArray::fromStdString(bytes).toPercentEncoding(kept));
}

// A missing key or a value that is not a string gives an empty string, so callers that must tell
// the two apart check isString() first.
std::string Decoded(const QJsonValue& value) {
    return QByteArray::fromPercentEncoding(value.toString().toLatin1()).toStdString();
}

QString Number(std::int64_t number) {
    // JSON numbers lose precision past 2^53: kept as text.
    return QString::number(number);
}

// Missing or malformed text gives 0, not an error. An entry without "localSize" therefore reads as
// size 0 and not as the -1 a fresh JournalEntry has.
std::int64_t NumberOf(const QJsonValue& value) {
    return value.toString().toLongLong();
}

// A two-way table between an enum and its word in the file. Lookups are linear and exact,
// including case.
template <typename Enum, std::size_t N>
struct Names {
    std::array<std::pair<Enum, const char*>, N> table;
    QString Of(Enum value) const {
        for (const auto& [each, name] : table)
            if (each == value) return QString::fromLatin1(name);
        return {};
    }
    // A value that is not a string compares as empty text, which matches no word in the tables
    // below, so it ends as nullopt like an unknown word.
    std::optional<Enum> Parse(const QJsonValue& value) const {
        for (const auto& [each, name] : table)
            if (value.toString() == QLatin1String(name)) return each;
        return std::nullopt;
    }
};

// These words are the stored form: changing one makes ReadJournal refuse every journal that holds
// the old word. The enum's own order is not stored and may change.
constexpr Names<JournalEntry::State, 5> kStates{{{
    {JournalEntry::State::Waiting, "waiting"},
    {JournalEntry::State::InFlight, "in flight"},
    {JournalEntry::State::Confirmed, "confirmed"},
    {JournalEntry::State::Skipped, "skipped"},
    {JournalEntry::State::Failed, "failed"},
}}};

constexpr Names<ExistingFiles, 5> kExisting{{{
    {ExistingFiles::Replace, "replace"},
    {ExistingFiles::Skip, "skip"},
    {ExistingFiles::Resume, "resume"},
    {ExistingFiles::Ask, "ask"},
    {ExistingFiles::ReplaceChanged, "changed"},
}}};

// Only what the item was given as is stored; its rejection and its walked folder tree are left out
// and come back empty from ReadJournal.
QJsonObject ItemObject(const RunItem& item) {
    return {{"path", Encoded(item.localPath)}, {"ascii", item.ascii}, {"shownName", Encoded(item.shownName)}};
}

QJsonObject EntryObject(const JournalEntry& entry) {
    QJsonObject object{{"path", Encoded(entry.localPath)},
                       {"remoteName", Encoded(entry.remoteName)},
                       {"ascii", entry.ascii},
                       {"localSize", Number(entry.localSize)},
                       {"localModifiedNs", Number(entry.localModifiedNs)},
                       {"state", kStates.Of(entry.state)}};
    // Only the details that belong to the current state are written. A file that failed after 4096
    // bytes keeps its reason but not its sentBytes, which reads back as 0.
    switch (entry.state) {
        case JournalEntry::State::InFlight: object["sentBytes"] = Number(entry.sentBytes); break;
        case JournalEntry::State::Confirmed:
            object["confirmedSize"] = Number(entry.confirmed.size);
            object["sizeConfirmed"] = entry.confirmed.sizeConfirmed;
            // Hash and reason are stored as plain UTF-8 text, not percent-encoded, and EntryOf
            // reads them the same way.
            object["confirmedHash"] = QString::fromStdString(entry.confirmed.hash);
            break;
        case JournalEntry::State::Failed: object["reason"] = QString::fromStdString(entry.reason); break;
        case JournalEntry::State::Waiting:
        case JournalEntry::State::Skipped: break;
    }
    return object;
}

std::optional<JournalEntry> EntryOf(const QJsonObject& object) {
    const std::optional<JournalEntry::State> state = kStates.Parse(object["state"]);
    // State, path and remote name are the least an entry needs, since the two names together
    // identify it. Everything below falls back to 0, false or empty when absent, which is normal
    // for details of another state.
    if (!state || !object["path"].isString() || !object["remoteName"].isString()) return std::nullopt;
    JournalEntry entry;
    entry.localPath = Decoded(object["path"]);
    entry.remoteName = Decoded(object["remoteName"]);
    entry.ascii = object["ascii"].toBool();
    entry.localSize = NumberOf(object["localSize"]);
    entry.localModifiedNs = NumberOf(object["localModifiedNs"]);
    entry.state = *state;
    entry.sentBytes = NumberOf(object["sentBytes"]);
    entry.confirmed.size = NumberOf(object["confirmedSize"]);
    entry.confirmed.sizeConfirmed = object["sizeConfirmed"].toBool();
    entry.confirmed.hash = object["confirmedHash"].toString().toStdString();
    entry.reason = object["reason"].toString().toStdString();
    return entry;
}

JournalRead Problem(std::string problem) {
    return JournalRead{std::nullopt, std::move(problem)};
}

}  // namespace

int RunJournal::Count(JournalEntry::State state) const {
    return static_cast<int>(
        std::count_if(files.begin(), files.end(), [state](const JournalEntry& entry) { return entry.state == state; }));
}

// The pair is the key, because one local file may go to the server under two names. The pointer
// reaches into `files` and is valid only until that vector grows.
const JournalEntry* RunJournal::Find(const std::string& localPath, const std::string& remoteName) const {
    const auto found = std::find_if(files.begin(), files.end(), [&](const JournalEntry& entry) {
        return entry.localPath == localPath && entry.remoteName == remoteName;
    });
    return found == files.end() ? nullptr : &*found;
}

JournalEntry* RunJournal::Find(const std::string& localPath, const std::string& remoteName) {
    // Casting const away is allowed here because this overload runs only on a journal that is not
    // const.
    return const_cast<JournalEntry*>(std::as_const(*this).Find(localPath, remoteName));
}

QByteArray JournalText(const RunJournal& journal) {
    QJsonArray items, files, ascii;
    for (const RunItem& item : journal.items) items.append(ItemObject(item));
    for (const JournalEntry& entry : journal.files) files.append(EntryObject(entry));
    for (const std::string& extension : journal.asciiExtensions) ascii.append(Encoded(extension));
    const QJsonObject root{
        {"format", kFormat},
        {"version", RunJournal::kVersion},
        {"profile", Encoded(journal.destinationName)},
        {"server", Encoded(journal.serverName)},
        {"remoteDirectory", Encoded(journal.remoteDirectory)},
        {"existingFiles", kExisting.Of(journal.existing)},
        {"temporaryNames", journal.temporaryNames},
        {"keepTimes", journal.keepTimes},
        {"asciiExtensions", ascii},
        {"started", Number(journal.startedUtc)},
        {"updated", Number(journal.updatedUtc)},
        {"items", items},
        {"files", files},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

JournalRead ReadJournal(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Valid JSON whose top level is an array is refused here as well, since the keys below need an
    // object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Problem("it is not JSON (" + error.errorString().toStdString() + ")");
    const QJsonObject root = document.object();
    if (root["format"].toString() != QLatin1String(kFormat)) return Problem("it is not a journal of Dravik's");
    // The version must match exactly; older ones are not converted. A missing version reads as 0,
    // so the message then says "version 0, not 1". The format is checked first so that another
    // program's file is not described by its version.
    if (root["version"].toInt() != RunJournal::kVersion)
        return Problem("it has version " + std::to_string(root["version"].toInt()) + ", not " +
                       std::to_string(RunJournal::kVersion));
    // Without a known rule for existing files the run could not be continued as it was asked for,
    // so there is no default. The yes-or-no options below do have one: absent means false.
    const std::optional<ExistingFiles> existing = kExisting.Parse(root["existingFiles"]);
    if (!existing || !root["items"].isArray() || !root["files"].isArray())
        return Problem("it lacks what a journal holds");
    RunJournal journal;
    journal.destinationName = Decoded(root["profile"]);
    journal.serverName = Decoded(root["server"]);
    journal.remoteDirectory = Decoded(root["remoteDirectory"]);
    journal.existing = *existing;
    journal.temporaryNames = root["temporaryNames"].toBool();
    journal.keepTimes = root["keepTimes"].toBool();
    for (const QJsonValue extension : root["asciiExtensions"].toArray())
        journal.asciiExtensions.push_back(Decoded(extension));
    journal.startedUtc = NumberOf(root["started"]);
    journal.updatedUtc = NumberOf(root["updated"]);
    for (const QJsonValue value : root["items"].toArray()) {
        const QJsonObject object = value.toObject();
        if (!object["path"].isString()) return Problem("an item has no path");
        journal.items.push_back(
            RunItem{Decoded(object["path"]), object["ascii"].toBool(), Decoded(object["shownName"]), {}, {}});
    }
    for (const QJsonValue value : root["files"].toArray()) {
        std::optional<JournalEntry> entry = EntryOf(value.toObject());
        // One unreadable entry refuses the whole journal, because dropping it would silently lose
        // a file of the run.
        if (!entry) return Problem("a file's entry cannot be read");
        journal.files.push_back(std::move(*entry));
    }
    return JournalRead{std::move(journal), {}};
}

}  // namespace transfer
