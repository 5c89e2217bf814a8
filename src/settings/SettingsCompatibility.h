#pragma once
#include <string>

#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsEnvironment.h"
#include "settings/SettingsTextReader.h"

namespace kst {

// Checks whether a settings file or an overlay may be made current for the selected experiment,
// or fits the connected cameras. Each check reads the file anew for every step with the reader of
// its form in check-only mode (nothing is applied, no index entry is made), shows one warning box
// at the first mismatch and returns false; a file that cannot be opened gives false without a box.
class SettingsCompatibility {
public:
    SettingsCompatibility(const SettingsEnvironment& environment, SettingsUserMessages& messages,
                          SettingsTextReader& textReader, SettingsBinaryReader& binaryReader);

    bool CheckTextSettingsCompatibility(const std::string& path);
    bool CheckBinarySettingsCompatibility(const std::string& path);
    bool CheckBinarySourceCount(const std::string& path);
    bool CheckTextCameraFrameSize(const std::string& path);
    bool CheckBinaryCameraFrameSize(const std::string& path);

    // The texts of the boxes, in the overlay or settings-file form as the experiment list says.
    enum class Message { A, B, C, D, M, E, F, G, H, K, L };
    std::string Text(Message m) const;
    std::string SizeText(Message m, int fileW, int fileH, int liveW, int liveH) const;
    static std::string SourceCountText(int fileSources, int activeSources);

private:
    bool Refuse(const std::string& text);
    // Opens the file, resets the reader and sets check-only; false when the file cannot be opened.
    bool BeginText(const std::string& path, std::FILE*& file);
    bool BeginBinary(const std::string& path, std::FILE*& file);
    void EndText(std::FILE* file);
    void EndBinary(std::FILE* file);

    const SettingsEnvironment& environment_;
    SettingsUserMessages& messages_;
    SettingsTextReader& text_;
    SettingsBinaryReader& binary_;
};

} // namespace kst
