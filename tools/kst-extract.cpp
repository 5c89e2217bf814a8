// kst-extract: the Extractor's exports of a recorded video file, for scripts and checks.
//   kst-extract RECORDING                        lists the data items the recording offers
//   kst-extract RECORDING [--items LIST] [--decimals 2|3] [--csv FILE] [--dvt FILE] [--settings FILE]
// LIST: item numbers as the listing shows them, comma-separated ("1,3,5"), or "all" (the default).
// The tracking mode, calibration and frame width are those the recording's settings hold. Existing
// files are replaced, except read-only ones (C995); a file is only replaced once it has been written
// completely. SIGTERM or SIGINT stops an export: the rows written so far are kept (as the window's
// Stop keeps them) and the exit status is 1.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "experiments/extractor/ExtractExport.h"
#include "experiments/extractor/ExtractItems.h"
#include "experiments/extractor/ExtractRecording.h"
#include "experiments/extractor/ExtractSource.h"
#include "experiments/extractor/SettingsTextExporter.h"
#include "platform/NumberText.h"
#include "shell/ProcessSignals.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace kst;

int Usage()
{
    std::fprintf(stderr, "usage: kst-extract RECORDING [--items LIST|all] [--decimals 2|3] [--csv FILE] [--dvt FILE]"
                         " [--settings FILE]\n");
    return 2;
}

// Item numbers from 1; false for a number outside the list or a malformed list.
bool ParseItems(const std::string& list, const std::vector<ExtractListEntry>& available,
                std::vector<ExtractDataItem>& out)
{
    out.clear();
    if (list == "all") {
        for (const ExtractListEntry& e : available) {
            out.push_back(e.item);
        }
        return true;
    }
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string field = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int32_t k = 0;
        if (!platform::ParseInt(field, k) || k < 1 || static_cast<size_t>(k) > available.size()) {
            return false;
        }
        out.push_back(available[static_cast<size_t>(k - 1)].item);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return !out.empty();
}

// A target that cannot be written (a read-only file among them) is refused as the Extractor
// refuses it.
void CannotWrite(const platform::FileResult& why)
{
    std::fprintf(stderr, "kst-extract: C995 %s (%s)\n", kExtractCannotWriteText, why.message().c_str());
}

bool Export(ExtractExport& job, const std::string& path)
{
    if (platform::FileResult opened = job.Begin(path); !opened) {
        CannotWrite(opened);
        return false;
    }
    ExtractExport::Callbacks callbacks;
    callbacks.progress = [&job](int) {
        if (TakeTerminationRequest()) job.Stop();
    };
    const ExtractExportResult r = job.Run(callbacks);
    if (r.status == ExtractExportResult::Status::Failed) {
        std::fprintf(stderr, "kst-extract: %s\n", r.message.c_str());
        return false;
    }
    if (r.status == ExtractExportResult::Status::Stopped) {
        std::fprintf(stderr, "kst-extract: stopped by signal %d: %s holds the first %lld rows\n", TerminationSignal(),
                     path.c_str(), static_cast<long long>(r.rows));
        return false;
    }
    std::printf("%s: %lld rows\n", path.c_str(), static_cast<long long>(r.rows));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    InstallTerminationHandlers();
    if (argc < 2) {
        return Usage();
    }
    std::string recordingPath, items = "all", csv, dvt, settings;
    int decimals = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--items" && value) {
            items = argv[++i];
        } else if (a == "--csv" && value) {
            csv = argv[++i];
        } else if (a == "--dvt" && value) {
            dvt = argv[++i];
        } else if (a == "--settings" && value) {
            settings = argv[++i];
        } else if (a == "--decimals" && value) {
            const std::string d = argv[++i];
            if (d != "2" && d != "3") {
                return Usage();
            }
            decimals = d == "2" ? 2 : 3;
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else if (recordingPath.empty()) {
            recordingPath = a;
        } else {
            return Usage();
        }
    }
    if (recordingPath.empty()) {
        return Usage();
    }
    std::string error;
    std::unique_ptr<ExtractRecording> recording = ExtractRecording::Open(recordingPath, error);
    if (!recording) {
        std::fprintf(stderr, "kst-extract: %s\n", error.c_str());
        return 1;
    }
    const ExtractSource source = SourceOfRecording(*recording);
    const std::vector<ExtractListEntry> available = AvailableItems(
        source.index, source.trackingMode, recording->HasSideData() ? &recording->SideData() : nullptr,
        recording->Settings());
    if (csv.empty() && dvt.empty() && settings.empty()) {
        for (size_t k = 0; k < available.size(); ++k) {
            std::printf("%zu\t%s\n", k + 1, available[k].text.c_str());
        }
        return 0;
    }
    bool ok = true;
    if (!csv.empty()) {
        std::vector<ExtractDataItem> chosen;
        if (!ParseItems(items, available, chosen)) {
            std::fprintf(stderr, "kst-extract: bad item list \"%s\" (1 to %zu)\n", items.c_str(), available.size());
            return 2;
        }
        auto job = ExtractExport::ForData(*recording, std::make_unique<CsvRowWriter>(
                                                          std::move(chosen), source.units, recording->Version(),
                                                          recording->Settings(), recording->HasSideData()));
        job->SetDecimals(decimals);
        ok = Export(*job, csv) && ok;
    }
    if (!dvt.empty()) {
        auto job = ExtractExport::ForDvt(
            *recording, std::make_unique<DvtRowWriter>(source.trackingMode, source.coordScale, recording->Settings()));
        ok = Export(*job, dvt) && ok;
    }
    if (!settings.empty()) {
        if (!recording->IsProgramFile()) {
            std::fprintf(stderr, "kst-extract: %s holds no settings records\n", recordingPath.c_str());
            ok = false;
        } else {
            SettingsTextExporter exporter;
            exporter.SetVersion(recording->Version());
            const int view = extract_records::ReadViewInfo(recording->Settings()).view;
            if (const platform::FileResult r = WriteSettingsTextFile(settings, exporter, recording->Settings(), view); !r) {
                CannotWrite(r);
                ok = false;
            } else {
                std::printf("%s: settings\n", settings.c_str());
            }
        }
    }
    return ok ? 0 : 1;
}
