/*
 * Works out the file names of a new recording and fills the session record with them. The pair
 * variant runs the single-source one first and then adds the photometry fields.
 */
#include "experiments/SessionNaming.h"

namespace kst {

const char* const kSessionNumberExhaustedText =
    "Can not start recording. File number cannot exceed 99999. Delete or rename video (*.AVI and *.DVT) files in "
    "the recording folder and try again.";

SessionNames NameExperimentSession(const KST_Experiment& experiment, const std::string& experimentFolder,
                                   const std::string& date, int number, int source, int sourceNumber,
                                   KST_Trial& session)
{
    const SessionNames names = MakeSessionNames(experimentFolder, date, number, sourceNumber, false);
    session.DeleteDescriptors();
    session.source = static_cast<uint16_t>(source);
    session.photometrySource = -1;
    session.recorded = RecordTimeNow();
    session.videoFile = names.main.videoName;
    session.trackFile = names.main.dataName;
    session.dataFile = names.scName;
    session.dataFile2 = names.cbName;
    session.included = 1;
    // The session gets clones, so values set on it later do not reach the experiment's own
    // definitions.
    for (const auto& def : experiment.sessionVariableDefs) session.variables.push_back(def->Clone());
    session.AddDefaultComment();
    return names;
}

SessionNames NamePhotometryPairSession(const KST_Experiment& experiment, const std::string& experimentFolder,
                                       const std::string& date, int number, int source, int photometrySource,
                                       KST_Trial& session)
{
    // Has to come first, because it sets photometrySource to -1 and the lines below replace that.
    // Source number 0 selects the single-source names.
    SessionNames names = NameExperimentSession(experiment, experimentFolder, date, number, source, 0, session);
    // Names are made a second time with the photometry flag set, and the photometry part alone is
    // taken over; the main names stay as they were stored in the session.
    names.photometry = MakeSessionNames(experimentFolder, date, number, 0, true).photometry;
    session.photometrySource = photometrySource;
    session.photometryVideoFile = names.photometry.videoName;
    session.photometryTrackFile = names.photometry.dataName;
    return names;
}

} // namespace kst
