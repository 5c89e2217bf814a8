/*
 * Gives settings tests a configurable environment, a message sink and small file helpers. Tests
 * set the public fields of FakeSettingsEnvironment and the settings code reads them through the
 * overridden getters, while RecordingUserMessages keeps what would have been shown. The helpers
 * move whole files between disk and strings or turn a string into a readable stream, and FilePtr
 * closes each stream when it goes out of scope.
 */
#pragma once
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "settings/SettingsEnvironment.h"
#include "support/TempFolder.h"

namespace kst::test {

// The running configuration as the settings code sees it, set field by field by each test.
class FakeSettingsEnvironment : public SettingsEnvironment {
public:
    int activeSources = 1;
    int frameWidth = 640;
    int frameHeight = 480;
    int frameRate = 30;
    // The per-source tables hold nine sources, with three LEDs and twelve markers each. They do
    // not follow activeSources, so a test that goes beyond these sizes must enlarge them as well.
    std::vector<bool> motionMeasure = std::vector<bool>(9, false);
    std::vector<std::vector<bool>> ledActive = std::vector<std::vector<bool>>(9, std::vector<bool>(3, true));
    std::vector<std::vector<bool>> markerActive = std::vector<std::vector<bool>>(9, std::vector<bool>(12, false));
    int trackingMode = 0;
    int monochromeCameras = 0;
    int videoConfiguration = 1;
    bool applyingOverlay = false;

    int GetActiveSourceCount() const override { return activeSources; }
    // The source argument is ignored here and in the next two getters: all sources share one frame
    // size and rate.
    int GetFrameWidth(int) const override { return frameWidth; }
    int GetFrameHeight(int) const override { return frameHeight; }
    int GetFrameRate(int) const override { return frameRate; }
    // An index outside the table throws std::out_of_range and so fails the test instead of reading
    // stray memory.
    bool GetMotionMeasure(int s) const override { return motionMeasure.at(static_cast<size_t>(s)); }
    bool IsLEDActive(int s, int i) const override { return ledActive.at(static_cast<size_t>(s)).at(static_cast<size_t>(i)); }
    bool IsMarkerActive(int s, int i) const override {
        return markerActive.at(static_cast<size_t>(s)).at(static_cast<size_t>(i));
    }
    int GetTrackingMode() const override { return trackingMode; }
    int GetMonochromeCameraCount() const override { return monochromeCameras; }
    int GetVideoConfiguration() const override { return videoConfiguration; }
    bool IsApplyingOverlay() const override { return applyingOverlay; }
};

// Records every box instead of showing it.
class RecordingUserMessages : public SettingsUserMessages {
public:
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    // Caption and text become one entry, so tests compare against "caption: text".
    void ShowError(const std::string& text, const std::string& caption) override { errors.push_back(caption + ": " + text); }
};

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // Binary mode keeps line ends as given, and an existing file is replaced. The stream is closed
    // on return, so the file can be read back right away.
    FilePtr f(std::fopen(path.c_str(), "wb"));
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
}

inline std::string ReadFileBytes(const std::string& path) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    std::string out;
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
    return out;
}

// A text settings file with its CR LF line ends as LF, for comparing its lines with literals.
inline std::string ReadTextFile(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    std::string out;
    // Drops a CR only when an LF follows, so a stray CR still shows up in a comparison: CR CR LF
    // becomes CR LF.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) out += bytes[i];
    return out;
}

// A read stream over the given bytes.
inline FilePtr MemoryStream(const std::string& bytes) {
    // The temporary file is opened in binary update mode, which keeps CR LF intact, and is removed
    // when closed.
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Returns to the first byte; a stream also needs repositioning between writing and reading.
    std::rewind(f);
    return FilePtr(f);
}

} // namespace kst::test
