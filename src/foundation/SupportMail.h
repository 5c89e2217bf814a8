#pragma once
#include <string>

namespace kst {

class UserPrompts;

// The support mail address (a setting; no built-in value).
void SetSupportMailAddress(const std::string& address);
std::string SupportMailAddress();

// "mailto:<address>?subject=…&body=…" with subject and body percent-encoded (UTF-8, line ends as
// CR LF), for the desktop's mail program.
std::string BuildMailtoUrl(const std::string& address, const std::string& subject, const std::string& body);

// Opens a new mail to support with the text as body in the user's mail program: 0 when the desktop
// took it, -3 when it did not.
int MailLogToSupport(const std::string& subject, const std::string& text, UserPrompts& prompts);

} // namespace kst
