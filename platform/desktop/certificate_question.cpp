#include "platform/desktop/certificate_question.h"

#include <QFontDatabase>

#include <utility>

namespace platform {
namespace {

const std::string kChanged =
    "WARNING: THE CERTIFICATE OF THIS SERVER HAS CHANGED since you trusted it. Someone may be listening in on "
    "the connection. Trust the new certificate only if you know why it changed.";

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::string Headline(const TCertificateQuestion& question) {
    return "The certificate of " + question.server + " could not be verified: " + Joined(question.problems) + ".";
}

std::vector<std::pair<std::string, std::string>> Facts(const TCertificateQuestion& question) {
    return {{"Host", question.server},          {"Subject", question.subject},
            {"Issuer", question.issuer},        {"Valid from", question.validFrom},
            {"Valid until", question.validUntil}};
}

QString Escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

// "AA:BB:...:FF" cut after the middle colon, so that 32 bytes take two lines.
QString FingerprintLines(const std::string& fingerprint) {
    const QString text = Escaped(fingerprint);
    const qsizetype middle = text.indexOf(QLatin1Char(':'), text.size() / 2 - 1);
    if (middle < 0) return text;
    return text.left(middle + 1) + QStringLiteral("<br>") + text.mid(middle + 1);
}

}  // namespace

std::string CertificateText(const TCertificateQuestion& question) {
    std::string text = question.changed ? kChanged + "\n\n" : std::string();
    text += Headline(question) + "\n";
    for (const auto& [name, value] : Facts(question)) text += "\n" + name + ": " + value;
    return text + "\nSHA-256 fingerprint: " + question.fingerprint;
}

QString CertificateRichText(const TCertificateQuestion& question) {
    QString html;
    if (question.changed) html += QStringLiteral("<p><b>") + Escaped(kChanged) + QStringLiteral("</b></p>");
    html += QStringLiteral("<p>") + Escaped(Headline(question)) + QStringLiteral("</p><table cellspacing=\"2\">");
    const auto row = [&html](const QString& name, const QString& value) {
        html += QStringLiteral("<tr><td style=\"padding-right: 8px\">") + name + QStringLiteral(":</td><td>") + value +
                QStringLiteral("</td></tr>");
    };
    for (const auto& [name, value] : Facts(question)) row(Escaped(name), Escaped(value));
    row(QStringLiteral("SHA-256 fingerprint"),
        QStringLiteral("<span style=\"font-family: '%1'\">%2</span>")
            .arg(QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toHtmlEscaped(),
                 FingerprintLines(question.fingerprint)));
    return html + QStringLiteral("</table>");
}

}  // namespace platform
