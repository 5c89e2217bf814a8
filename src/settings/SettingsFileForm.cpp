/*
 * Tells a binary settings file from a text one by its first bytes, and opens or reads settings
 * files under one common size limit. The form checks build on each other, from path to stream to
 * bytes, so the decision itself is made in one place.
 */
#include "settings/SettingsFileForm.h"

#include <cstring>

#include "platform/SafeFiles.h"
#include "settings/SettingsBinaryFile.h"

namespace kst {

SettingsFileForm SettingsFormOfStart(std::string_view start)
{
    using namespace settings_binary;
    if (start.size() >= kHeaderSize) {
        // The header text and its terminating zero byte, as the binary loader compares them.
        const std::string_view header = start.substr(0, kHeaderSize);
        for (const char* text : {kHeaderText, kOlderHeaderText}) {
            // The length is given explicitly so that the terminating zero takes part in the
            // comparison; a header text followed by some other byte is not Binary.
            if (header == std::string_view(text, kHeaderSize)) return SettingsFileForm::Binary;
        }
    }
    if (start.size() >= 2 && start[0] == '/' && start[1] == '/') return SettingsFileForm::Text;
    return SettingsFileForm::Unknown;
}

platform::FileResult OpenSettingsFile(const std::string& path, std::FILE** out)
{
    *out = nullptr;
    if (path.empty()) return platform::FileResult::Fail("no settings file named");
    return platform::OpenRegularFile(path, kMaxSettingsFileBytes, out);
}

platform::FileResult ReadSettingsFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    if (path.empty()) return platform::FileResult::Fail("no settings file named");
    return platform::ReadRegularFile(path, kMaxSettingsFileBytes, bytes);
}

SettingsFileForm SettingsFormOf(std::FILE* file)
{
    char start[settings_binary::kHeaderSize] = {};
    std::rewind(file);
    const size_t n = std::fread(start, 1, sizeof start, file);
    std::rewind(file);
    // Only the n bytes read are passed on, so a file shorter than the header can be Text or
    // Unknown but not Binary.
    return SettingsFormOfStart(std::string_view(start, n));
}

SettingsFileForm SettingsFormOfFile(const std::string& path)
{
    std::FILE* f = nullptr;
    if (!OpenSettingsFile(path, &f)) return SettingsFileForm::Unknown;
    const SettingsFileForm form = SettingsFormOf(f);
    std::fclose(f);
    return form;
}

} // namespace kst
