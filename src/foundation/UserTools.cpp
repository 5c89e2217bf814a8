/*
 * Keeps the user's tools, converts them to and from one line of text, and starts them. FromText
 * splits at the delimiters without any escaping, so it reads back what ToText wrote only if the
 * fields pass HasToolDelimiter. RunUserTool expands the argument template for the active path,
 * launches the program and shows a message on failure.
 */
#include "foundation/UserTools.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/MorvLog.h"
#include "foundation/ProgramFolders.h"
#include "foundation/UserPrompts.h"

namespace kst {

namespace {

// Bounds the entries read from a text, damaged ones included, whatever count it promises.
constexpr int kMaxTools = 1000;

std::string Trim(const std::string& s) {
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

} // namespace

bool HasToolDelimiter(const std::string& text) { return text.find_first_of("(,)") != std::string::npos; }

// iconId is not written, so it returns to 0 after a round trip through the text.
std::string CToolsList::ToText() const {
    std::string out = std::to_string(tools.size()) + " : ";
    for (const CToolRec& t : tools) out += "(" + t.title + "," + t.arguments + "," + t.command + "," + t.initialDirectory + ") ";
    return out;
}

bool CToolsList::FromText(const std::string& text) {
    tools.clear();
    const size_t colon = text.find(':');
    // The count needs at least one digit and the space before the colon. In "10 : " the colon is
    // at 3, and the first two characters give 10.
    if (colon == std::string::npos || colon < 2) return false;
    const long count = std::strtol(text.substr(0, colon - 1).c_str(), nullptr, 10);
    // A count of zero, or one that is not a number, is a valid empty list.
    if (count <= 0) return true;
    std::string rest = text.substr(colon + 1);
    long read = 0;
    for (; read < count && read < kMaxTools; ++read) {
        const size_t close = rest.find(')');
        if (close == std::string::npos) break;
        const std::string entry = Trim(rest.substr(0, close + 1));
        // The entry is removed before it is checked, so a damaged one is skipped and reading goes
        // on with the next.
        rest.erase(0, close + 1);
        // "(title,arguments,command,directory)"
        if (entry.size() < 2 || entry.front() != '(') {
            KST_LOG(0, "C403", "Tools list: entry %ld is damaged and left out", read + 1);
            continue;
        }
        std::vector<std::string> fields;
        size_t start = 1;
        for (;;) {
            const size_t comma = entry.find(',', start);
            if (comma == std::string::npos) {
                // The last field ends before the closing parenthesis, which is the entry's last
                // character.
                fields.push_back(entry.substr(start, entry.size() - 1 - start));
                break;
            }
            fields.push_back(entry.substr(start, comma - start));
            start = comma + 1;
        }
        if (fields.size() == 3) fields.emplace_back(); // written without the directory's comma
        if (fields.size() != 4 || fields[0].empty()) {
            KST_LOG(0, "C403", "Tools list: entry %ld is damaged and left out", read + 1);
            continue;
        }
        CToolRec t(fields[0], fields[2]);
        t.arguments = fields[1];
        t.initialDirectory = fields[3];
        tools.push_back(std::move(t));
    }
    if (read < count) KST_LOG(0, "C404", "Tools list promises %ld tools but holds %ld; the rest is left out", count, read);
    return true;
}

CToolsList& UserTools() {
    static CToolsList list;
    return list;
}

std::string ExpandToolArguments(const std::string& arguments, const std::string& activePath) {
    if (activePath.empty()) {
        std::string out;
        for (size_t i = 0; i < arguments.size(); ++i) {
            if (arguments[i] == '%' && i + 1 < arguments.size() && (arguments[i + 1] == '1' || arguments[i + 1] == '2')) {
                ++i;
                continue;
            }
            out += arguments[i];
        }
        return Trim(out);
    }
    // An online directory has no file to offer, so only %2 gets a value.
    std::string p1, p2;
    if (IsOnlineDirectory(activePath)) {
        p2 = activePath;
    } else {
        p1 = activePath;
        p2 = FolderOfPath(activePath);
    }
    // One pass over the template: inserted paths are not scanned again, so a percent sign in a
    // file name stays as it is. With "/d/a.txt" active, "-f %1 100%%" becomes "-f /d/a.txt 100%".
    // A lone percent sign at the end and unknown pairs such as "%x" are kept.
    std::string out;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const char c = arguments[i];
        if (c != '%' || i + 1 == arguments.size()) {
            out += c;
            continue;
        }
        const char n = arguments[++i];
        if (n == '%') out += '%';
        else if (n == '1') out += p1;
        else if (n == '2') out += p2;
        else {
            out += c;
            out += n;
        }
    }
    return out;
}

bool RunUserTool(const CToolRec& tool, const std::string& activePath, const MorvPaths& paths, UserPrompts& prompts) {
    const std::string args = ExpandToolArguments(tool.arguments, activePath);
    if (paths.LaunchProgram(tool.command, args)) return true;
    char text[4096];
    // Shows the expanded arguments, as they were passed to the launch; text beyond the buffer is
    // cut off.
    std::snprintf(text, sizeof text, "Unable to run tool\nTitle : %s\nCommand : %s\nArguments : %s\nDirectory : %s",
                  tool.title.c_str(), tool.command.c_str(), args.c_str(), tool.initialDirectory.c_str());
    prompts.ShowMessage(text, PromptButtons::Ok, PromptIcon::None);
    return false;
}

} // namespace kst
