/*
 * Builds one certificate question in two forms, plain text and HTML, from shared helpers, so that
 * both give the same facts in the same order. Each form puts the warning of a changed certificate
 * first when it applies, then the headline with the problems, the facts, and the fingerprint last.
 * Joined, Headline and Facts return raw text; the rich form escapes it just before placing it
 * between tags, and the plain form uses it as it is.
 */
#include "platform/desktop/certificate_question.h"

#include <QFontDatabase>
#include <QStringList>

#include <utility>

namespace platform {
namespace {

const std::string kChanged =
    "WARNING: THE CERTIFICATE OF THIS SERVER HAS CHANGED since you trusted it. Someone may be listening in on "
    "the connection. Trust the new certificate only if you know why it changed.";

// The separator goes in only once text is there, so "self-signed" and "expired" give "self-signed;
// expired", and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::string Headline(const TCertificateQuestion& question) {
    return "The certificate of " + question.server + " could not be verified: " + Joined(question.problems) + ".";
}

std::vector<std::pair<std::string, std::string>> Facts(const TCertificateQuestion& question) {
    return {{"Host", question.server},
            {"Subject", question.subject},
            {"Issuer", question.issuer},
            {"Valid from", question.validFrom},
            {"Valid until", question.validUntil}};
}

QString Escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

// "AA:BB:...:FF" eight bytes a line, so that the 32 of SHA-256 fit a box
// also in a large font.
QString FingerprintLines(const std::string& fingerprint) {
    // Escaping before the split is harmless, because no HTML entity contains a colon.
    const QStringList bytes = Escaped(fingerprint).split(QLatin1Char(':'));
    QStringList lines;
    // Steps through the bytes by eight: 32 bytes give four lines, and mid() returns a shorter last
    // line when fewer than eight remain. The join below puts back the colon that each line break
    // would otherwise lose.
    for (qsizetype first = 0; first < bytes.size(); first += 8) lines << bytes.mid(first, 8).join(QLatin1Char(':'));
    return lines.join(QStringLiteral(":<br>"));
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
    // Inserts its arguments into the markup unchanged, so whatever is passed as name or value must
    // already be escaped.
    const auto row = [&html](const QString& name, const QString& value, const QString& valueStyle) {
        html += QStringLiteral("<tr><td style=\"padding-right: 8px; white-space: pre\">") + name +
                QStringLiteral(":</td><td style=\"") + valueStyle + QStringLiteral("\">") + value +
                QStringLiteral("</td></tr>");
    };
    for (const auto& [name, value] : Facts(question)) row(Escaped(name), Escaped(value), {});
    // Never cut inside a line.
    row(QStringLiteral("SHA-256 fingerprint"), FingerprintLines(question.fingerprint),
        QStringLiteral("white-space: pre; font-family: '%1'")
            .arg(QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toHtmlEscaped()));
    return html + QStringLiteral("</table>");
}

}  // namespace platform
