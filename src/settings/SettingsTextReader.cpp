/*
 * Walks a text settings file line by line, turns tag lines into record numbers and hands a block
 * to the reader registered for its number. Two uses share this dispatch: ReadAll applies a file,
 * while the Check functions scan forward to one wanted block and compare it with the running
 * configuration. Both depend on the current source, which block 1004 moves and ShouldApply tests,
 * so a block's lines have to be consumed even when they are not applied. ReadCommonBlock counts
 * lines from the file's start and stops behind the values of block 1000, where ReadAll takes over.
 */
#include "settings/SettingsTextReader.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/MorvLog.h"
#include "foundation/SettingsLineReaders.h"

namespace kst {

namespace {

constexpr int kHeaderLineMax = 49;
constexpr int kSkipLineMax = 499;
constexpr int kFirstVersion = 30;

// Three words with exactly one separator character between them. Two blanks between words do not
// split into the same three words, so such a header is refused.
bool SplitHeaderWords(const std::string& line, std::string words[3]) {
    size_t pos = 0;
    for (int w = 0; w < 3; ++w) {
        const size_t start = pos;
        while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
        if (pos == start) return false;
        words[w] = line.substr(start, pos - start);
        if (w < 2) {
            // The line end counts as a separator too, so a header of one word passes this test and
            // fails on the empty second word instead.
            if (pos >= line.size()) return false;
            ++pos; // the one separator character
        }
    }
    // Whatever follows the third word is not looked at.
    return true;
}

// The results of the reads are dropped, so a file that ends early still runs the loop to its full
// count.
void SkipLines(std::FILE* file, int count) {
    std::string line;
    for (int i = 0; i < count; ++i) ReadSettingsLine(file, line, kSkipLineMax);
}

} // namespace

// Consumes the header, the tag line and the version line. ReadCommonBlock skips the same three
// lines, so the file has to be rewound between the two calls.
TextHeaderCheck CheckTextSettingsHeader(std::FILE* file) {
    std::string line;
    if (!ReadSettingsLine(file, line, kHeaderLineMax)) return TextHeaderCheck::UnsupportedHeader;
    std::string words[3];
    if (!SplitHeaderWords(line, words)) return TextHeaderCheck::UnsupportedHeader;
    const bool current = words[0] == "//Kestrio" && words[1] == "Atelion" && words[2] == "Settings";
    const bool older = words[0] == "//Ombrial" && words[1] == "Application" && words[2] == "Settings";
    if (!current && !older) return TextHeaderCheck::UnsupportedHeader;
    if (ReadBlockTag(file) != 1000) return TextHeaderCheck::UnsupportedVersion;
    std::string versionLine;
    // Stays 0 when the line is missing, and atoi gives 0 for text without a number; both end as
    // UnsupportedVersion.
    int version = 0;
    if (ReadSettingsLine(file, versionLine, kHeaderLineMax)) version = std::atoi(versionLine.c_str());
    return version >= kFirstVersion ? TextHeaderCheck::Accepted : TextHeaderCheck::UnsupportedVersion;
}

SettingsTextReader::SettingsTextReader(const SettingsEnvironment& environment) : environment_(environment) {}

// Puts the parse state back to its defaults but keeps the registered readers and the applier.
// Check-only mode is switched off as well, so SetCheckOnly has to follow this call.
void SettingsTextReader::Reset() {
    sourceCount_ = 0;
    currentSource_ = 0;
    ledCount_ = kMaxLEDs;
    markerCount_ = kMaxMarkers;
    arenaShapeCount_ = 0;
    arenaZoneCount_ = 0;
    zoneCount_ = 0;
    sequenceCount_ = 0;
    eventCount_ = 0;
    frameWidth_ = 640;
    frameHeight_ = 480;
    checkOnly_ = false;
    lastCommon_ = TextCommonBlock{};
}

bool SettingsTextReader::RegisterBlockReader(int number, std::shared_ptr<TextBlockReader> reader) {
    const SettingsRecordInfo* info = FindSettingsRecord(number);
    // Block 1000 has its own path through ReadCommonBlock and must not reach the dispatcher.
    if (info == nullptr || !info->textRead || number == 1000 || reader == nullptr) return false;
    readers_[number] = std::move(reader);
    return true;
}

bool SettingsTextReader::HasBlockReader(int number) const { return readers_.count(number) != 0; }

// A current source outside the active ones holds back per-source and per-item blocks, while blocks
// of global scope still apply.
bool SettingsTextReader::ShouldApply(SettingsScope scope) const {
    if (checkOnly_) return false;
    if (scope == SettingsScope::PerSource || scope == SettingsScope::PerItem)
        return currentSource_ >= 0 && currentSource_ < environment_.GetActiveSourceCount();
    return true;
}

int SettingsTextReader::ReadCommonBlock(std::FILE* file, int& trackingMode) {
    SkipLines(file, 3);
    TextCommonBlock block;
    block.sourceCount = ReadInt(file);
    block.frameRate = ReadInt(file);
    block.playSpeed = ReadInt(file);
    block.trackingMode = ReadInt(file);
    block.independent3D = ReadInt(file);
    lastCommon_ = block;
    int count = block.sourceCount;
    if (count < 0) count = 0;
    if (count > environment_.GetActiveSourceCount()) count = environment_.GetActiveSourceCount();
    sourceCount_ = count;
    // sourceCount_ is set before this call, so the applier can ask the reader for the capped
    // count.
    if (!checkOnly_ && commonApplier_) commonApplier_->Apply(*this, block);
    if (count > 0) trackingMode = (block.trackingMode >= 0 && block.trackingMode <= 4) ? block.trackingMode : 0;
    return count;
}

// For a number without a reader the block's lines stay unread; the caller then meets them as
// ordinary lines and passes over those without a tag.
bool SettingsTextReader::Dispatch(std::FILE* file, int number) {
    if (number == 1004) {
        // The source line moves the current source in every mode, so that the blocks after it go
        // to that source or, for a source that is not active, are dropped.
        currentSource_ = ReadInt(file);
        auto it = readers_.find(number);
        if (it != readers_.end()) it->second->Read(*this, file, number);
        // True even with no reader registered, because the source line was consumed and ReadAll
        // must test for the end of the file after it.
        return true;
    }
    auto it = readers_.find(number);
    if (it == readers_.end()) return false;
    it->second->Read(*this, file, number);
    return true;
}

bool SettingsTextReader::ReadAll(std::FILE* file) {
    lastStop_.clear();
    std::string line;
    for (;;) {
        // Taken before the read, so that LastStop names the byte where the line or block begins.
        const long at = std::ftell(file);
        if (!ReadSettingsLine(file, line, kDispatchLineMax)) break;
        // A line cut at the length limit has no line end either, so the end of the file is tested
        // as well before the line counts as broken off.
        const bool ended = !line.empty() && line.back() == '\n';
        if (!ended && std::feof(file)) {
            lastStop_ = "the file ends inside its line at byte " + std::to_string(at);
            return false;
        }
        const int number = ParseBlockTag(line);
        if (number == 0 || !Dispatch(file, number)) continue;
        // A block's reader that asked for more lines than were left met the end of the file.
        if (std::feof(file)) {
            // The end flag is set by a read that runs into the end, so a last block whose final
            // line has its line end does not come here.
            lastStop_ = "block " + std::to_string(number) + " at byte " + std::to_string(at) +
                        " ends before its last line";
            return false;
        }
    }
    return true;
}

int SettingsTextReader::ReadSourceCount(std::FILE* file) {
    SkipLines(file, 3);
    return ReadInt(file);
}

int SettingsTextReader::ReadFrameRate(std::FILE* file) {
    SkipLines(file, 4);
    return ReadInt(file);
}

// Blocks on the way go through Dispatch, so block 1004 keeps moving the current source, and their
// readers apply values unless check-only mode is on. The wanted block itself is not dispatched:
// its value lines are left for the caller.
int SettingsTextReader::ScanTo(std::FILE* file, std::initializer_list<int> wanted) {
    std::string line;
    while (ReadSettingsLine(file, line, kDispatchLineMax)) {
        const int number = ParseBlockTag(line);
        if (number == 0) continue;
        for (int w : wanted)
            if (number == w) return number;
        // The line after this tag is dropped without being parsed as a tag.
        if (number == 10095) {
            SkipLines(file, 1);
            continue;
        }
        Dispatch(file, number);
    }
    return 0;
}

// mode 0 exact, 1 camera (equal, half or double), 2 the default 640 x 480.
int SettingsTextReader::CheckSize(std::FILE* file, int mode) {
    // The scan starts at the file's current position. The size read next stays in frameWidth_ and
    // frameHeight_ whatever the comparison gives.
    if (ScanTo(file, {1039}) == 0) return 1;
    frameWidth_ = ReadInt(file);
    frameHeight_ = ReadInt(file);
    if (mode == 2) return (frameWidth_ == 640 && frameHeight_ == 480) ? 0 : 2;
    const int w = environment_.GetFrameWidth(0);
    const int h = environment_.GetFrameHeight(0);
    if (frameWidth_ == w && frameHeight_ == h) return 0;
    if (mode == 1) {
        // With a live frame of 1280 x 960, a file of 640 x 480 passes here and one of 2560 x 1920
        // passes the next test, which doubles in 64 bits to avoid overflow.
        if (frameWidth_ == w / 2 && frameHeight_ == h / 2) return 0;
        if (static_cast<long long>(frameWidth_) == 2LL * w && static_cast<long long>(frameHeight_) == 2LL * h) return 0;
    }
    return 2;
}

int SettingsTextReader::CheckFrameSize(std::FILE* file) { return CheckSize(file, 0); }
int SettingsTextReader::CheckCameraFrameSize(std::FILE* file) { return CheckSize(file, 1); }
int SettingsTextReader::CheckDefaultFrameSize(std::FILE* file) { return CheckSize(file, 2); }

int SettingsTextReader::CheckTrackingSettings(std::FILE* file, int trackingMode) {
    switch (trackingMode) {
    case 0: return 0;
    case 1: return CheckBodySettings(file);
    case 2: return CheckLEDSettings(file);
    case 3:
    case 4: return CheckMarkerSettings(file);
    default: return 1;
    }
}

int SettingsTextReader::CheckBodySettings(std::FILE* file) {
    const int number = ScanTo(file, {1014, 1045, 1072, 1090});
    if (number == 0) return 2;
    const int line = number == 1014 ? 6 : number == 1045 ? 7 : 8;
    SkipLines(file, line - 1);
    const bool fileValue = ReadBool(file);
    // Without a valid current source there is nothing to compare with, and the result is "same".
    if (currentSource_ < 0 || currentSource_ >= environment_.GetActiveSourceCount()) return 0;
    return fileValue == environment_.GetMotionMeasure(currentSource_) ? 0 : 1;
}

int SettingsTextReader::CheckActiveFlags(std::FILE* file, int number, int maxItems, bool led) {
    if (ScanTo(file, {number}) == 0) return 2;
    int n = ReadInt(file);
    // The count comes from the file and bounds both the loop and the live lookups: 20 markers
    // become 12, a negative count becomes 0.
    if (n < 0) n = 0;
    if (n > maxItems) n = maxItems;
    if (led)
        ledCount_ = n;
    else
        markerCount_ = n;
    const bool compare = currentSource_ >= 0 && currentSource_ < environment_.GetActiveSourceCount();
    for (int i = 0; i < n; ++i) {
        const bool flag = ReadBool(file);
        if (!compare) continue;
        const bool live = led ? environment_.IsLEDActive(currentSource_, i) : environment_.IsMarkerActive(currentSource_, i);
        // Leaves the remaining flags unread, so the file then stands inside the block.
        if (flag != live) return 1;
    }
    return 0;
}

int SettingsTextReader::CheckLEDSettings(std::FILE* file) { return CheckActiveFlags(file, 1016, kMaxLEDs, true); }
int SettingsTextReader::CheckMarkerSettings(std::FILE* file) { return CheckActiveFlags(file, 1018, kMaxMarkers, false); }

} // namespace kst
