#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "experiments/ByteCursor.h"
#include "experiments/ExperimentModel.h"

namespace kst {

// Byte layouts of the experiment's own files: the experiment file (.vqxf), the session index
// (.vqif), the overlay list (.vqov) and the excluded-sessions file (.vqes). Little-endian, no
// padding, text in zero-padded char[n] fields. The readers take the file's bytes and check every
// count against the bytes left and a sane maximum before anything is sized by it; a damaged file
// gives false and a reason, never a read past its end.

constexpr size_t kExperNameField = 40;
constexpr size_t kExperTextField = 30;
constexpr size_t kExperCommentField = 200;
// Offsets fixed by the experiment file's header.
constexpr uint64_t kExperCounterOffset = 22;
constexpr uint64_t kExperRecordsOffset = 30;
// Sizes the readers accept: nothing the program writes comes near them.
constexpr uint64_t kMaxExperimentFileBytes = UINT64_C(1) << 30;
constexpr int32_t kMaxDescriptorRecords = 10000;

// Bytes of a descriptor record of that kind: 48 integer and float, 74 text, 244 comment; a record
// of another kind holds its name and kind only (44).
size_t DescriptorRecordSize(int32_t kind);

// How many file names a session record holds after trackFile, and whether it holds the
// photometry fields, for an experiment of that version (4.1.4: photometry and four; 4.1.2 and
// 4.1.3: two; 4.1.1: one; older: none).
struct SessionRecordLayout {
    bool photometry = false;
    int dataNames = 0;
};
SessionRecordLayout SessionLayoutFor(const ExperimentVersion& v);

// Header, descriptor records (values first, then comments) and session field definitions
// (variables first, then comment definitions) of a new experiment file.
std::vector<uint8_t> EncodeExperimentHead(const KST_Experiment& e);
// One session record in the experiment's own layout.
void EncodeSessionRecord(ByteWriter& w, const KST_Experiment& e, const KST_Trial& s);

// Reads the header, the descriptors and the session field definitions into e (which must be
// empty); the cursor ends after the definitions.
bool ParseExperimentHead(ByteCursor& c, KST_Experiment& e, std::string& error);

enum class SessionRecordRead { kLoaded, kSkipped, kOtherId, kDamaged };
// Reads the record at position into s when its id equals expectedId and its valid field is 1;
// kSkipped for a record whose valid field is not 1, kOtherId (s.id then holds the record's id) for
// a record of another session, kDamaged when the record runs past the file's end.
SessionRecordRead ParseSessionRecord(std::span<const uint8_t> file, uint64_t position, const KST_Experiment& e,
                                     int32_t expectedId, KST_Trial& s);

struct SessionIndexEntry {
    int32_t id = 0;
    uint64_t position = 0;
};
std::vector<uint8_t> EncodeSessionIndex(const std::vector<SessionIndexEntry>& entries);
bool ParseSessionIndex(std::span<const uint8_t> bytes, std::vector<SessionIndexEntry>& out, std::string& error);

// The overlay list. A list with a negative or repeated id is refused as a whole: ids choose
// folders that are written and deleted.
std::vector<uint8_t> EncodeOverlayList(const std::vector<KST_Overlay>& overlays);
bool ParseOverlayList(std::span<const uint8_t> bytes, std::vector<KST_Overlay>& out, std::string& error);

// Excluded sessions: count and the ids.
std::vector<uint8_t> EncodeExcludedSessions(const std::vector<int32_t>& ids);
bool ParseExcludedSessions(std::span<const uint8_t> bytes, std::vector<int32_t>& out, std::string& error);

// A name stored in the database that the program will join to a folder: a bare file name (no
// folder part, not "." or "..", no control character). Empty names are allowed (no file).
bool IsBareFileName(const std::string& name);

} // namespace kst
