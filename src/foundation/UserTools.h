#pragma once
#include <string>
#include <vector>

namespace kst {

class MorvPaths;
class UserPrompts;

// One entry of the user's Tools menu: a program started with an argument template in which
// "%1" is the active file, "%2" its folder and "%%" a percent sign.
class CToolRec {
public:
    CToolRec() = default;
    CToolRec(std::string title, std::string command) : title(std::move(title)), command(std::move(command)) {}
    virtual ~CToolRec() = default;
    CToolRec(const CToolRec&) = default;
    CToolRec& operator=(const CToolRec&) = default;
    bool operator==(const CToolRec& o) const {
        return title == o.title && arguments == o.arguments && command == o.command && initialDirectory == o.initialDirectory;
    }

    int iconId = 0;
    std::string title;
    std::string arguments;
    std::string command;
    std::string initialDirectory; // kept and shown; programs start in the caller's folder
};

// The ordered tool list and its one-line text form "N : (title,arguments,command,dir) …", each entry
// followed by a space. No field may hold "(", "," or ")" (the customize page refuses them).
class CToolsList {
public:
    std::string ToText() const;
    // Replaces the list. False when the text has no count at all. Entries the text cannot complete
    // (a count that promises more than it holds, an entry without its four fields or its title) are
    // left out and logged; the complete ones are kept.
    bool FromText(const std::string& text);
    bool SameTools(const CToolsList& other) const { return tools == other.tools; }

    std::vector<CToolRec> tools;
};

// Characters that a tool's title and fields may not contain.
bool HasToolDelimiter(const std::string& text);

// The tool list of the Tools menu, one per process (GUI thread only).
CToolsList& UserTools();

// The arguments with "%1"/"%2" replaced: with an active file %1 is the file and %2 its folder, with
// an active folder %1 is empty and %2 the folder; without either both are removed and the result
// trimmed ("%%" stays as written then).
std::string ExpandToolArguments(const std::string& arguments, const std::string& activePath);

// Starts the tool for the active path; on failure tells the user which tool failed.
bool RunUserTool(const CToolRec& tool, const std::string& activePath, const MorvPaths& paths, UserPrompts& prompts);

} // namespace kst
