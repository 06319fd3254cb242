/*
 * Finds out what the server has under a name before a file is stored there. LookUpServerCopy picks
 * MLST or SIZE, sends it through Ask and turns the outcome into a TServerCopy; ServerTime reads
 * the date from the MLST facts. The client's error text and failure origin are set aside for the
 * request and put back at the end, while HostFileName keeps the name asked about.
 */
#include "app/server_copy.h"

#include "app/listing_line.h"
#include "ftp/ftpcli.h"

#include <utility>

namespace app {
namespace {

constexpr int kNotFound = 550;

TServerCopy FromMlst(const std::string& factLine) {
    TServerCopy copy;
    const std::optional<ListingEntry> entry = ParseMlstLine(factLine);
    if (!entry) {
        copy.reply = "MLST gave no facts";
        return copy;
    }
    // A folder (or a link) under the name is nothing a file may be stored over.
    const bool file = entry->kind == ListingEntry::Kind::File || entry->kind == ListingEntry::Kind::Other;
    copy.state = file ? TServerCopy::State::Present : TServerCopy::State::Absent;
    // A missing size fact leaves -1, so Present does not promise a known size.
    copy.size = entry->size.value_or(-1);
    copy.modified = ServerTime(entry->modify);
    return copy;
}

bool Ask(ftp::TFtpClient& client, bool mlst) {
    if (mlst) return client.ExecuteBlocking(&ftp::TCustomFtpCli::StartMlst);
    if (!client.Binary() && !client.BinaryTypeSync()) return false;
    return client.ExecuteBlocking(&ftp::TCustomFtpCli::StartSize);
}

}  // namespace

TServerCopy LookUpServerCopy(ftp::TFtpClient& client, const std::string& remoteName) {
    const bool mlst = client.Features().Has("MLST");
    // Emptied first, so that any error text read below comes from this request.
    std::string errorBefore = std::exchange(client.ErrorMessage, {});
    const ftp::TFtpFailureOrigin originBefore = std::exchange(client.FailureOrigin, ftp::ftpFailureElsewhere);
    client.HostFileName = remoteName;
    const bool answered = Ask(client, mlst);
    TServerCopy copy;
    if (answered && mlst) {
        copy = FromMlst(client.MlstFactLine);
    } else if (answered) {
        copy.state = TServerCopy::State::Present;
        copy.size = client.SizeReplyValue;
    } else if (client.ControlConnectionOpen() && client.ReplyCode == kNotFound) {
        copy.state = TServerCopy::State::Absent;
    } else {
        // The state stays Unknown here; the reply line serves only when the client left no error
        // text.
        copy.reply = client.ErrorMessage.empty() ? client.ReplyLine : client.ErrorMessage;
    }
    client.ErrorMessage = std::move(errorBefore);
    client.FailureOrigin = originBefore;
    return copy;
}

QDateTime ServerTime(const std::string& modify) {
    // Fourteen characters, then nothing or a fraction, which is dropped: "20240131235959.123"
    // gives 31 January 2024, 23:59:59 UTC.
    if (modify.size() < 14 || (modify.size() > 14 && modify[14] != '.')) return {};
    const QString text = QString::fromStdString(modify);
    const QDate date = QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(text.mid(8, 6), QStringLiteral("HHmmss"));
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace app
