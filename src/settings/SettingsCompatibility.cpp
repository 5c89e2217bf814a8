/*
 * Decides whether a settings file fits the current experiment or cameras, and tells the user why
 * when it does not. Each check opens the file, lets a text or binary reader examine it in
 * check-only mode, closes it, and compares the result with the live environment. The first
 * mismatch ends the check with one warning, so the order of the tests decides which reason is
 * shown. A file that cannot be opened gives false with no warning from this code. The readers are
 * shared between checks, so each Begin that succeeds needs its End.
 */
#include "settings/SettingsCompatibility.h"

#include <cstdio>

#include "settings/SettingsFileForm.h"

namespace kst {

namespace {

// Both wordings of a row must take the same printf arguments, since SizeText fills whichever one
// Text picks. A new row has to go in at its enumerator's place, because the value is used directly
// as the array index.
struct MessageText {
    const char* overlay;
    const char* file;
};

// Indexed by SettingsCompatibility::Message.
const MessageText kTexts[] = {
    {"Cannot use this overlay, since tracking mode defined there is different from the one in the currently selected experiment.",
     "Cannot use this settings file, since tracking mode defined in this file is different from the one in the currently selected experiment."},
    {"Cannot use this overlay, since it is created for tracking mode incompatible with monochrome camera.",
     "Cannot use this settings file, since it is created for tracking mode incompatible with monochrome camera."},
    {"Cannot use this overlay, since its tracking settings are different from the ones in the currently selected experiment.",
     "Cannot use this settings file, since its tracking settings are different from the ones in the currently selected experiment."},
    {"Cannot use this overlay. The tracking mode is the same as in the currently selected experiment, but some tracking settings are missing in this overlay.",
     "Cannot use this settings file. The tracking mode is the same as in the currently selected experiment, but some tracking settings are missing in this settings file."},
    {"Cannot use this overlay. Motion measure wasn't recorded in the currently selected experiment, but it is selected for recording in this overlay.",
     "Cannot use this settings file. Motion measure wasn't recorded in the currently selected experiment, but it is selected for recording in this settings file."},
    {"Cannot use this overlay, since it has been created for a different frame resolution than currently selected experiment.",
     "Cannot use this settings file, since it has been created for a different frame resolution than currently selected experiment."},
    {"Cannot use this overlay, since it has been created for a different frame resolution (%dx%d) than currently selected experiment (%dx%d).",
     "Cannot use this settings file, since it has been created for a different frame resolution (%dx%d) than currently selected experiment (%dx%d)."},
    {"Cannot use this overlay, since it doesn't contain information about frame resolution.",
     "Cannot use this settings file, since it doesn't contain information about frame resolution."},
    {"Cannot use this overlay, since it has been created for a different framerate than currently selected experiment.",
     "Cannot use this settings file, since it has been created for a different framerate than currently selected experiment."},
    {"Cannot use this overlay, since it has been created for a frame resolution not supported by currently connected camera(s).",
     "Cannot use this settings file, since it has been created for a frame resolution not supported by currently connected camera(s)."},
    {"Cannot use this overlay, since it has been created for a frame resolution (%dx%d) not supported by currently connected camera(s) (%dx%d).",
     "Cannot use this settings file, since it has been created for a frame resolution (%dx%d) not supported by currently connected camera(s) (%dx%d)."},
};

} // namespace

SettingsCompatibility::SettingsCompatibility(const SettingsEnvironment& environment, SettingsUserMessages& messages,
                                             SettingsTextReader& textReader, SettingsBinaryReader& binaryReader)
    : environment_(environment), messages_(messages), text_(textReader), binary_(binaryReader) {}

std::string SettingsCompatibility::Text(Message m) const {
    const MessageText& t = kTexts[static_cast<int>(m)];
    // Asked at each call, so the wording follows the state at the moment of refusal.
    return environment_.IsApplyingOverlay() ? t.overlay : t.file;
}

std::string SettingsCompatibility::SizeText(Message m, int fileW, int fileH, int liveW, int liveH) const {
    char buf[512];
    // The chosen text serves as the format, so its %d fields must come in the order file width,
    // file height, live width, live height. A 1280x720 file against a live 640x480 reads
    // "(1280x720)" and then "(640x480)". Text beyond the buffer is cut off.
    std::snprintf(buf, sizeof buf, Text(m).c_str(), fileW, fileH, liveW, liveH);
    return buf;
}

// Has a single wording and does not go through Text, so it stays the same whether or not an
// overlay is being applied.
std::string SettingsCompatibility::SourceCountText(int fileSources, int activeSources) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "Cannot use this overlay, since it has been created for %d source(s), but %d source(s) are active.",
                  fileSources, activeSources);
    return buf;
}

// Returns false so that a check can warn and fail in one return statement. The checks call it
// after closing the file, so no file of theirs is open while the warning is shown.
bool SettingsCompatibility::Refuse(const std::string& text) {
    messages_.ShowWarning(text);
    return false;
}

bool SettingsCompatibility::BeginText(const std::string& path, std::FILE*& file) {
    (void)OpenSettingsFile(path, &file);
    // Success is judged by the pointer, as the call's own result is dropped. The reader has not
    // been touched yet, so a failed Begin needs no End.
    if (file == nullptr) return false;
    text_.Reset();
    text_.SetCheckOnly(true);
    return true;
}

// Takes the reader out of check-only mode, so that a later real load through it is not affected.
// The reader is reset too, so callers copy what they need from it beforehand.
void SettingsCompatibility::EndText(std::FILE* file) {
    text_.SetCheckOnly(false);
    text_.Reset();
    if (file) std::fclose(file);
}

// Binary counterpart of BeginText, with the same pairing rule towards EndBinary.
bool SettingsCompatibility::BeginBinary(const std::string& path, std::FILE*& file) {
    (void)OpenSettingsFile(path, &file);
    if (file == nullptr) return false;
    binary_.Reset();
    binary_.SetCheckOnly(true);
    return true;
}

// The frame width and height must be fetched from the reader before this resets it.
void SettingsCompatibility::EndBinary(std::FILE* file) {
    binary_.SetCheckOnly(false);
    binary_.Reset();
    if (file) std::fclose(file);
}

// Makes three passes over the file, each with a fresh open and a reset reader, so no pass depends
// on where the previous one stopped.
bool SettingsCompatibility::CheckTextSettingsCompatibility(const std::string& path) {
    std::FILE* f = nullptr;
    // 1, 2: tracking mode as stored, and monochrome cameras.
    if (!BeginText(path, f)) return false;
    int mode = 0;
    text_.ReadCommonBlock(f, mode);
    // Mode and rate are copied before EndText resets the reader. The mode comes from the common
    // block as stored, not from the mode argument, and the rate is kept for the last test.
    const int fileMode = text_.LastCommonBlock().trackingMode;
    const int fileRate = text_.LastCommonBlock().frameRate;
    EndText(f);
    // The loaders apply a file's colour-marker mode 3 as 4: compared as it would run.
    const int comparedMode = fileMode == 3 ? 4 : fileMode;
    // A stored 3 therefore passes when the live mode is 4 and is refused when it is 3.
    if (comparedMode != environment_.GetTrackingMode()) return Refuse(Text(Message::A));
    // Uses the stored mode; 3 and its replacement 4 both lie in the refused range 2 to 4. One
    // monochrome camera is enough to refuse.
    if (environment_.GetMonochromeCameraCount() > 0 && fileMode >= 2 && fileMode <= 4) return Refuse(Text(Message::B));
    // 3: tracking settings.
    if (!BeginText(path, f)) return false;
    // Read again because the reader was reset and the file reopened since the first pass.
    text_.ReadCommonBlock(f, mode);
    const int tracking = text_.CheckTrackingSettings(f, fileMode);
    EndText(f);
    // Results other than 1 and 2 let the check go on.
    if (tracking == 1) return Refuse(Text(Message::C));
    if (tracking == 2) return Refuse(Text(Message::D));
    // 4: frame size.
    if (!BeginText(path, f)) return false;
    const int size = text_.CheckFrameSize(f);
    EndText(f);
    if (size == 2) return Refuse(Text(Message::E));
    if (size == 1) return Refuse(Text(Message::G));
    // 5: frame rate.
    if (fileRate != environment_.GetFrameRate(0)) return Refuse(Text(Message::H));
    return true;
}

// Works outside BeginBinary and EndBinary, since the count comes from a static function that needs
// just the open file. The counts must be equal: a file for 2 sources is refused with 1 active as
// well as with 3.
bool SettingsCompatibility::CheckBinarySourceCount(const std::string& path) {
    std::FILE* f = nullptr;
    (void)OpenSettingsFile(path, &f);
    if (f == nullptr) return false;
    binary_.Reset();
    const int sources = SettingsBinaryReader::ReadSourceCount(f);
    // Closed before the comparison, so both outcomes leave no file open.
    std::fclose(f);
    if (sources != environment_.GetActiveSourceCount())
        return Refuse(SourceCountText(sources, environment_.GetActiveSourceCount()));
    return true;
}

bool SettingsCompatibility::CheckBinarySettingsCompatibility(const std::string& path) {
    // A mismatch has already been shown to the user there, so this returns without a second
    // warning.
    if (!CheckBinarySourceCount(path)) return false;
    std::FILE* f = nullptr;
    if (!BeginBinary(path, f)) return false;
    int mode = 0;
    binary_.ReadCommonBlock(f, mode);
    const int fileMode = binary_.LastCommonBlock().trackingMode;
    const int fileRate = binary_.LastCommonBlock().frameRate;
    EndBinary(f);
    // Same mapping as in the text form: a stored 3 is compared as 4, while the tests after it get
    // the stored mode.
    const int comparedMode = fileMode == 3 ? 4 : fileMode;
    if (comparedMode != environment_.GetTrackingMode()) return Refuse(Text(Message::A));
    if (environment_.GetMonochromeCameraCount() > 0 && fileMode >= 2 && fileMode <= 4) return Refuse(Text(Message::B));

    if (!BeginBinary(path, f)) return false;
    binary_.ReadCommonBlock(f, mode);
    const int tracking = binary_.CheckTrackingSettings(f, fileMode);
    EndBinary(f);
    if (tracking == 1) return Refuse(Text(Message::C));
    if (tracking == 2) return Refuse(Text(Message::D));
    // The binary reader's tracking check has a third refusal result, which the text form does not
    // handle.
    if (tracking == 3) return Refuse(Text(Message::M));

    if (!BeginBinary(path, f)) return false;
    binary_.ReadCommonBlock(f, mode);
    const int size = binary_.CheckFrameSize(f);
    // Taken before EndBinary resets the reader; the refusal below prints them beside the live size
    // of source 0.
    const int fileW = binary_.GetFrameWidth(), fileH = binary_.GetFrameHeight();
    EndBinary(f);
    if (size == 2)
        return Refuse(SizeText(Message::F, fileW, fileH, environment_.GetFrameWidth(0), environment_.GetFrameHeight(0)));
    if (size == 1) return Refuse(Text(Message::G));
    // Compares the rate saved in the first pass, so no further read is needed.
    if (fileRate != environment_.GetFrameRate(0)) return Refuse(Text(Message::H));
    return true;
}

bool SettingsCompatibility::CheckTextCameraFrameSize(const std::string& path) {
    // In other video configurations the file is accepted without being opened, so even a missing
    // file gives true here.
    if (environment_.GetVideoConfiguration() != 1) return true;
    std::FILE* f = nullptr;
    if (!BeginText(path, f)) return false;
    const int size = text_.CheckCameraFrameSize(f);
    EndText(f);
    if (size == 2) return Refuse(Text(Message::K));
    if (size == 1) return Refuse(Text(Message::G));
    return true;
}

bool SettingsCompatibility::CheckBinaryCameraFrameSize(const std::string& path) {
    // Comes before the configuration test, so a wrong source count is refused in every video
    // configuration, unlike in the text form.
    if (!CheckBinarySourceCount(path)) return false;
    if (environment_.GetVideoConfiguration() != 1) return true;
    std::FILE* f = nullptr;
    if (!BeginBinary(path, f)) return false;
    int mode = 0;
    // The common block is read ahead of the size check, as in the full binary check; the mode it
    // gives is not used here.
    binary_.ReadCommonBlock(f, mode);
    const int size = binary_.CheckCameraFrameSize(f);
    const int fileW = binary_.GetFrameWidth(), fileH = binary_.GetFrameHeight();
    EndBinary(f);
    if (size == 2)
        return Refuse(SizeText(Message::L, fileW, fileH, environment_.GetFrameWidth(0), environment_.GetFrameHeight(0)));
    if (size == 1) return Refuse(Text(Message::G));
    return true;
}

} // namespace kst
