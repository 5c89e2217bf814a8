#pragma once
#include <cstddef>
#include <string>

namespace kst {

class UserPrompts;

// The support mail address (a setting; no built-in value).
void SetSupportMailAddress(const std::string& address);
std::string SupportMailAddress();

// "mailto:<address>?subject=…&body=…" with subject and body percent-encoded (UTF-8, line ends as
// CR LF), for the desktop's mail program.
std::string BuildMailtoUrl(const std::string& address, const std::string& subject, const std::string& body);

// Mail programs take a mailto address of about 2,000 characters; a longer body loses its oldest whole
// lines and starts with the note instead.
constexpr size_t kMaxMailtoLength = 2000;
constexpr const char* kShortenedNote = "(The oldest lines of the log were left out to fit into a mail; Save Log keeps them all.)";
std::string BoundedMailBody(const std::string& address, const std::string& subject, const std::string& text);

// Opens a new mail to support with the text (bounded) as body in the user's mail program: 0 when the
// desktop took it, -3 when it did not.
int MailLogToSupport(const std::string& subject, const std::string& text, UserPrompts& prompts);

} // namespace kst
