/*
 * Runs each settings command on a SettingsWorkspace of its own: a file is loaded into sources,
 * then written out again through the workspace's store or turned into bytes for comparison. A
 * failed load ends the command with the status LoadInto gives, so no output is written from
 * sources that were not filled. Text is appended to out, which is not cleared here, so a caller
 * that reuses the string keeps the earlier text.
 */
#include "shell/SettingsCommands.h"

#include <algorithm>

#include "platform/SafeFiles.h"
#include "settings/SettingsBinaryWriter.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"
#include "shell/SettingsWorkspace.h"

namespace kst::settings_commands {

namespace {

void AddMessages(const SettingsWorkspace& ws, std::string& out)
{
    for (const std::string& m : ws.Messages()) out += "message: " + m + "\n";
}

// 2 when the file cannot be read at all, 1 when it is no settings file this program reads.
int LoadInto(SettingsWorkspace& ws, const std::string& path, std::string& out)
{
    std::string error;
    if (ws.Load(path, error)) {
        AddMessages(ws, out);
        return 0;
    }
    out += path + ": " + error + "\n";
    // The failed load does not tell which of the two statuses applies, so the file is read once
    // more, with 64 MiB (64 << 20 bytes) passed as the size; the content is thrown away.
    std::string probe;
    return platform::ReadRegularFile(path, 64ull << 20, probe) ? 1 : 2;
}

int Convert(const std::string& input, const std::string& output, bool binary, std::string& out)
{
    SettingsWorkspace ws;
    if (const int rc = LoadInto(ws, input, out); rc != 0) return rc;
    const platform::FileResult written =
        binary ? ws.Store().WriteBinarySettings(output) : ws.Store().WriteTextSettings(output);
    if (!written) {
        out += written.message() + "\n";
        return 1;
    }
    out += output + ": " + std::to_string(ws.SourceCount()) + " source(s) written as a " +
           (binary ? "binary" : "text") + " settings file\n";
    return 0;
}

// The first line where two texts differ, 1-based; 0 when they are the same.
int FirstDifferentLine(const std::string& a, const std::string& b)
{
    // Lines are counted by the newlines both texts share. "a\nb" against "a\nc" gives 2; when one
    // text is the start of the other, as "a\n" and "a\nb", the loop finds no difference and the
    // line reached, again 2, is returned.
    int line = 1;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return line;
        if (a[i] == '\n') ++line;
    }
    return a.size() == b.size() ? 0 : line;
}

// Equal strings give their length, not a special value, so the caller must know beforehand that
// they differ. If one is the start of the other, the result is the length of the shorter.
size_t FirstDifferentByte(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return n;
}

} // namespace

int ToBinary(const std::string& input, const std::string& output, std::string& out)
{
    return Convert(input, output, true, out);
}

int ToText(const std::string& input, const std::string& output, std::string& out)
{
    return Convert(input, output, false, out);
}

int Update(const std::string& binary, uint16_t id, int32_t a, int32_t b, int32_t c, const std::string& from,
           std::string& out)
{
    if (!SettingsLoader::IsBinarySettingsFile(binary)) {
        out += binary + ": not a binary settings file\n";
        std::string probe;
        return platform::ReadRegularFile(binary, 64ull << 20, probe) ? 1 : 2;
    }
    // Tested before anything is loaded, so an id that cannot be rewritten leaves the file
    // untouched.
    if (!SettingsBinaryWriter::CanRewrite(id)) {
        out += "block " + std::to_string(id) + " is no block of a binary settings file that can be updated\n";
        return 2;
    }
    SettingsWorkspace ws;
    if (const int rc = LoadInto(ws, binary, out); rc != 0) return rc;
    // This must come after the binary file is loaded and before the block is written, because the
    // block is made from the sources as they stand then. If it fails, the return keeps the
    // half-changed sources out of the file.
    if (!from.empty()) {
        std::string error;
        if (!ws.Apply(from, error)) {
            out += error + "\n";
            return 1;
        }
        AddMessages(ws, out);
    }
    const OverlaySave outcome = ws.Store().UpdateFileBlock(binary, id, a, b, c);
    out += binary + ": block " + std::to_string(id) + " (" + std::to_string(a) + ", " + std::to_string(b) + ", " +
           std::to_string(c) + ") " + OverlaySaveText(outcome) + "\n";
    if (outcome == OverlaySave::Failed) out += ws.Store().LastResult().message() + "\n";
    // NotSaved counts as a failure too, though only Failed adds the store's message to the outcome
    // text.
    return outcome == OverlaySave::Failed || outcome == OverlaySave::NotSaved ? 1 : 0;
}

int MeaningRoundtrip(const std::string& path, std::string& out)
{
    SettingsWorkspace ws;
    if (const int rc = LoadInto(ws, path, out); rc != 0) return rc;
    // Both forms are kept before LoadBytes refills this same workspace; afterwards the first state
    // could no longer be written.
    const std::string text1 = ws.TextBytes();
    const std::string binary1 = ws.BinaryBytes();
    std::string error;
    // Through the other form and back: the binary form into fresh sources, then both forms again.
    if (!ws.LoadBytes(binary1, error)) {
        out += "the binary form of the settings does not read back: " + error + "\n";
        return 1;
    }
    const std::string text2 = ws.TextBytes();
    const std::string binary2 = ws.BinaryBytes();
    int rc = 0;
    if (const int line = FirstDifferentLine(text1, text2); line != 0) {
        out += "text form: first difference at line " + std::to_string(line) + "\n";
        rc = 1;
    } else {
        out += "text form: identical, " + std::to_string(text1.size()) + " bytes\n";
    }
    // Compared even when the text forms differ, so one run reports on both; either difference
    // makes the status 1.
    if (binary1 != binary2) {
        out += "binary form: first difference at offset " + std::to_string(FirstDifferentByte(binary1, binary2)) + "\n";
        rc = 1;
    } else {
        out += "binary form: identical, " + std::to_string(binary1.size()) + " bytes\n";
    }
    return rc;
}

} // namespace kst::settings_commands
