// The photometry of a played recording: the fibres and the per-frame values come from the
// recording's photometry data file, not from measuring the played pictures again.
#include <sys/stat.h>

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
    const std::string path = PhotometryTrackPathFor(e.videoFilePath);
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !e.LoadPhotometryTrackFile(path)) {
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
