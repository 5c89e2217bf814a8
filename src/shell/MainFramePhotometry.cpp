// The photometry of a played recording: the fibres and the per-frame values come from the
// recording's photometry data file, not from measuring the played pictures again.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "experiments/ExperimentList.h"
#include "photometry/PhotometrySource.h"
#include "photometry/PhotometryTrackFile.h"
#include "shell/MainFrameCore.h"

namespace kst {

void MainFrameCore::OpenRecordedPhotometry(SourceEngine& e, int source)
{
    e.ClosePhotometryTrackFile();
    if (source != FindPhotometryCamera()) {
        return;
    }
    // A pair's fibres lie under the pair's name, the photometry video's without its "p" (the name
    // its session record gives them); older recordings kept them beside the photometry video.
    const std::string beside = PhotometryTrackPathFor(e.videoFilePath);
    std::vector<std::string> candidates;
    if (beside.size() > 6 && beside.compare(beside.size() - 6, 6, "p.vqpt") == 0) {
        candidates.push_back(beside.substr(0, beside.size() - 6) + ".vqpt");
    }
    candidates.push_back(beside);
    std::string path;
    for (const std::string& c : candidates) {
        struct stat st{};
        if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode) && e.LoadPhotometryTrackFile(c)) {
            path = c;
            break;
        }
    }
    if (path.empty()) {
        return;
    }
    // The recorded fibres replace the source's zones, so fibre i of the file is zone i again.
    PhotometryTrackReader reader;
    std::string error;
    if (!reader.Open(path, error) || !ExperimentDb().ReadPhotometryZones(source, reader.Head())) {
        e.ClosePhotometryTrackFile();
        return;
    }
    e.RebuildPhotometryKeepRate();
}

} // namespace kst
