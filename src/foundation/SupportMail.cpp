/*
 * Turns a log text into a mailto URL and hands it to the prompt service to open. MailLogToSupport
 * takes the stored address, lets BoundedMailBody shorten the text until the encoded URL fits, and
 * builds the final URL from the same parts. The address is shared between threads under a mutex.
 */
#include "foundation/SupportMail.h"

#include <mutex>

#include "foundation/BuildSettings.h"
#include "foundation/UserPrompts.h"

namespace kst {

namespace {

std::mutex addressMutex;
// The build's address until an installation names its own: no notice ever reads "support at .".
std::string supportAddress = build::kSupportMail;

std::string PercentEncode(const std::string& text, bool crlf, char keep = '\0') {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A bare LF becomes CR LF. An LF after a CR falls through and is encoded alone, since the
        // CR has already given %0D; the pair is not doubled.
        if (crlf && c == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += "%0D%0A";
            continue;
        }
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                                c == '.' || c == '_' || c == '~' || (keep != '\0' && c == static_cast<unsigned char>(keep));
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

void SetSupportMailAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(addressMutex);
    supportAddress = address;
}

// Returns a copy, so the caller can use it after the lock is released.
std::string SupportMailAddress() {
    std::lock_guard<std::mutex> lock(addressMutex);
    return supportAddress;
}

std::string BuildMailtoUrl(const std::string& address, const std::string& subject, const std::string& body) {
    // The address is encoded too, so a setting cannot add its own header fields.
    return "mailto:" + PercentEncode(address, false, '@') + "?subject=" + PercentEncode(subject, true) + "&body=" + PercentEncode(body, true);
}

// The limit applies to the encoded URL, where a space takes three characters and a line break six,
// so each attempt is measured by building the URL. "a\nb\nc" is tried as "b\nc", then "c", each
// after the note; if no line fits, the note goes alone.
std::string BoundedMailBody(const std::string& address, const std::string& subject, const std::string& text) {
    if (BuildMailtoUrl(address, subject, text).size() <= kMaxMailtoLength) return text;
    // The newest lines matter most: the oldest whole lines go until the address fits.
    const std::string note = std::string(kShortenedNote) + "\r\n";
    size_t from = 0;
    while (from < text.size()) {
        const size_t next = text.find('\n', from);
        from = next == std::string::npos ? text.size() : next + 1;
        const std::string body = note + text.substr(from);
        if (BuildMailtoUrl(address, subject, body).size() <= kMaxMailtoLength) return body;
    }
    return note;
}

int MailLogToSupport(const std::string& subject, const std::string& text, UserPrompts& prompts) {
    const std::string address = SupportMailAddress();
    return prompts.OpenUrl(BuildMailtoUrl(address, subject, BoundedMailBody(address, subject, text))) ? 0 : -3;
}

} // namespace kst
