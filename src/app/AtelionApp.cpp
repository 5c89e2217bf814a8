#include "app/AtelionApp.h"
#include "app/AppOptions.h"
#include "app/TerminationWatch.h"

#include <QApplication>
#include <QSettings>
#include <QVariant>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/BuildSettings.h"
#include "foundation/MorvLog.h"
#include "foundation/ProcessorInfo.h"
#include "foundation/SupportMail.h"
#include "foundation/ui/QtUserPrompts.h"
#include "platform/CpuFeatures.h"
#include "platform/Folders.h"
#include "shell/ProcessSignals.h"
#include "shell/ApplicationSettings.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsLoader.h"
#include "shell/SingleInstance.h"
#include "shell/ui/CMainFrame.h"

namespace kst {

namespace {

constexpr const char* kDisplayName = "Kestrio Atelion";
constexpr const char* kInstanceName = "KestrioAtelion";

// Message boxes for scripted runs: the text goes to stderr, the default answer comes back.
class StderrPrompts final : public UserPrompts {
public:
    PromptAnswer ShowMessage(const std::string& text, PromptButtons buttons, PromptIcon, const std::string&) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        return buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoCancel ? PromptAnswer::No
               : buttons == PromptButtons::OkCancel                                    ? PromptAnswer::Cancel
                                                                                        : PromptAnswer::Ok;
    }
    std::optional<std::string> AskOpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> AskSaveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> AskFolder(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<uint32_t> AskColor(uint32_t) override { return std::nullopt; }
    bool OpenUrl(const std::string&) override { return false; }
};

// The installation's settings in the desktop's per-user configuration (the support address and the
// external equipment are kept there).
class QtApplicationSettings final : public ApplicationSettings {
public:
    explicit QtApplicationSettings(QSettings& settings) : settings_(settings) {}
    std::optional<std::string> Read(const std::string& key) override
    {
        const QVariant v = settings_.value(QString::fromStdString(key));
        if (!v.isValid()) {
            return std::nullopt;
        }
        return v.toString().toStdString();
    }
    void Write(const std::string& key, const std::string& value) override
    {
        settings_.setValue(QString::fromStdString(key), QString::fromStdString(value));
        settings_.sync();
    }

private:
    QSettings& settings_;
};

// The folder of the crash reports: the per-user "Morvane" folder beside the layouts.
std::string ReportFolder()
{
    std::string config = platform::ConfigurationFolder(platform::ExecutableBaseName());
    while (!config.empty() && config.back() == '/') {
        config.pop_back();
    }
    const size_t slash = config.rfind('/');
    return slash == std::string::npos ? std::string("./") : config.substr(0, slash + 1);
}

} // namespace

int RunAtelion(int argc, char** argv)
{
    // The command line is read before anything else: --help and a refused line need no display.
    const AppOptions options = ParseAppOptions(argc, argv);
    const std::string name = argc > 0 && argv[0] != nullptr ? std::string(argv[0]) : std::string("kestrio-atelion");
    const std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    if (options.help) {
        std::fputs(AppUsage(base).c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s: %s\n%s", base.c_str(), options.error.c_str(), AppUsage(base).c_str());
        return 2;
    }
    InstallCrashHandlers(ReportFolder(), platform::ExecutableBaseName());
    InstallTerminationHandlers();
    QApplication app(argc, argv);
    // From here on a termination signal ends whatever box the start-up or the window shows.
    TerminationWatch termination;
    QApplication::setApplicationDisplayName(QString::fromLatin1(kDisplayName));
    QApplication::setApplicationVersion(QString::fromLatin1(build::kVersion));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QtUserPrompts qtPrompts;
    StderrPrompts stderrPrompts;
    const char* mode = std::getenv("KST_PROMPTS");
    UserPrompts& prompts = mode != nullptr && std::strcmp(mode, "stderr") == 0 ? static_cast<UserPrompts&>(stderrPrompts)
                                                                                : qtPrompts;
    SetPrompts(&prompts);
    // The support address is a setting of the build; an installation may name its own.
    QSettings settings(QStringLiteral("Morvane Inc"), QString::fromLatin1(kDisplayName));
    SetSupportMailAddress(settings.value(QStringLiteral("Settings/SupportMail"), QString::fromLatin1(build::kSupportMail))
                              .toString()
                              .toStdString());
    struct PromptsReset {
        ~PromptsReset() { SetPrompts(nullptr); }
    } reset;

    SingleInstanceLock instance;
    if (instance.Acquire(kInstanceName) == SingleInstanceLock::Result::kOtherInstance) {
        prompts.ShowMessage(SecondInstanceText(kDisplayName), PromptButtons::Ok, PromptIcon::Warning);
        return 1;
    }
    switch (platform::CheckProcessorRequirements(GetProcessorCoreCount(), platform::ReadCpuFeatures())) {
    case platform::ProcessorCheck::kTooFewProcessors:
        prompts.ShowMessage(std::string(kDisplayName) + " requires minimum two Intel Core 2 Duo processors (or later) to run.",
                            PromptButtons::Ok, PromptIcon::Warning);
        return 1;
    case platform::ProcessorCheck::kMissingFeatures:
        prompts.ShowMessage(std::string(kDisplayName) + " can run only on Intel Core 2 Duo processors or later.",
                            PromptButtons::Ok, PromptIcon::Warning);
        return 1;
    case platform::ProcessorCheck::kOk: break;
    }
    const std::string crash = TakeUnseenCrashReport(ReportFolder());
    if (!crash.empty()) {
        prompts.ShowMessage(CrashNoticeText(kDisplayName, ReportFolder(), SupportMailAddress()), PromptButtons::Ok,
                            PromptIcon::Warning);
    }
    if (termination.Requested()) {
        return 0; // asked to end before the window existed
    }

    const std::string openPath = options.openPath, recordFolder = options.recordFolder,
                      settingsPath = options.settingsPath;
    QtApplicationSettings applicationSettings(settings);
    MainFrameCore::Options start;
    start.applicationSettings = &applicationSettings;
    if (options.cameras > 0) {
        // The simulated camera layer finds the cameras it is told of; the program then starts in
        // the camera configuration, as one that ran with cameras last.
        start.cameras = options.cameras;
        start.previousConfig = kConfigCameras;
    }
    int result = 0;
    {
        CMainFrame frame(QString(), start);
        // The acquisition system's server reaches this instance (the one holding the lock).
        std::string serverError;
        if (!frame.Core().ListenForServer(std::string(), serverError)) {
            KST_LOG(0, "C309", "The acquisition system's server cannot reach the program: %s", serverError.c_str());
        }
        frame.ReadWindowPlacement(frame.AutoLayoutPath());
        frame.Create();
        if (frame.PaneCount() == 0) {
            frame.CreateDefaultPanes(1);
        }
        frame.ShowWindowFromPlacement(1);
        // SIGTERM and SIGINT close the window as its close command does: recordings end first.
        termination.Watch(&frame);
        if (!openPath.empty()) {
            QTimer::singleShot(0, &frame, [&frame, openPath, recordFolder, settingsPath] {
                frame.OnFirstActivation();
                std::string error;
                MainFrameCore& core = frame.Core();
                if (!core.OpenFileInSource(0, openPath, error)) {
                    Prompts().ShowMessage(error, PromptButtons::Ok, PromptIcon::Warning);
                    return;
                }
                // A settings file the loaders refused with a box of their own (the reason, the
                // file's name) gets no second one; the run stops there either way.
                if (!settingsPath.empty() && !core.ApplySettingsFile(settingsPath, error)) {
                    if (core.Loader() == nullptr || core.Loader()->LastProblem().empty()) {
                        Prompts().ShowMessage(error, PromptButtons::Ok, PromptIcon::Warning);
                    }
                    return;
                }
                if (!recordFolder.empty() && !core.StartRecording(recordFolder, error)) {
                    Prompts().ShowMessage(error, PromptButtons::Ok, PromptIcon::Warning);
                    return;
                }
                core.OnPlaybackFile();
            });
        }
        result = QApplication::exec();
    }
    return result;
}

} // namespace kst
