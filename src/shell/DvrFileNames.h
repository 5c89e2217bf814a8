#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recording/RecordingNames.h"

namespace kst {

// The file-name question of a recording: folder (with its trailing '/'), the proposed name and
// whether it is the video file's (else the tracking-data file's). Returns the name the user
// accepted, or nothing (Cancel, or no to replacing an existing file). The window shows its dialog;
// a driver without a window installs none and the generated names are used.
using RecordingFileNamePrompt =
    std::function<std::optional<std::string>(const std::string& folder, const std::string& proposed, bool videoKind)>;

// What OK of the file-name dialog makes of the typed name: ".AVI" (".DVT") is appended unless the
// name holds it in any case; an existing file is replaced only with the user's consent, and then its
// read-only mark is cleared and it is removed here, so the recorder (which never opens over a file)
// can create it. accepted is false after No, or when the old file cannot be removed (its box says why).
struct FileNameAnswer {
    std::string name;
    bool accepted = false;
};
FileNameAnswer ConfirmRecordingFileName(const std::string& folder, const std::string& typed, bool videoKind);

// One slot as the numbered and file-mode naming sees it.
struct NamingSlot {
    bool inUse = false;      // the slot's camera (camera mode) or file (file mode) is in use
    bool writesVideo = true; // "Output Avi"
    bool writesData = false; // "Output Dvt"
    std::string playedFile;  // file mode: the video file the source plays; empty when none is open
};

struct NumberedNamingRequest {
    std::string folder; // with its trailing '/'
    std::string date;   // YYYYMMDD
    bool cameras = true; // camera mode; false: video files
    bool remoteControl = false; // armed for the acquisition system: no questions, names as found
    int source = -1;            // a source index, or -1 for every source in use
    std::vector<NamingSlot> sourceSlots; // by slot, up to the active-source count
};

struct NumberedNaming {
    bool named = false;
    std::vector<std::optional<RecordingNames>> names; // per slot; empty for a slot not named
    // The video path that the UDP header and 3D data names come from: the first source confirmed
    // through the question, empty when none was asked.
    std::string headerVideoPath;
};

// Numbered names (remote set-up): cameras "YYYYMMDDNNN.AVI" for one source in use, "YYYYMMDDNNN_k.AVI"
// for several (each source its own lowest free number); video files "<base>-NN.AVI" on one number for
// every file source. Boxes for a number overflow (C968) and a name the recorder cannot take.
NumberedNaming BuildNumberedRecordingNames(const NumberedNamingRequest& request, const PathExists& exists,
                                           const RecordingFileNamePrompt& prompt);

} // namespace kst
