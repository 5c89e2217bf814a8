#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/RecursiveLock.h"

namespace kst {

class RenderViewWindow;

// Results of the device operations: 0 success, negative values are failures (the codes below).
using RenderResult = int32_t;
namespace render_error {
constexpr RenderResult kOk = 0;
constexpr RenderResult kNoDevice = static_cast<RenderResult>(0x82000001u);
constexpr RenderResult kNoWindow = static_cast<RenderResult>(0x82000002u);
constexpr RenderResult kNoCompatibleDevice = static_cast<RenderResult>(0x82000003u);
constexpr RenderResult kNonZeroReferences = static_cast<RenderResult>(0x8200000au);
constexpr RenderResult kResetFailed = static_cast<RenderResult>(0x8200000cu);
constexpr RenderResult kNullReference = static_cast<RenderResult>(0x8200000du);
constexpr RenderResult kMediaNotFound = static_cast<RenderResult>(0x80070002u);
constexpr RenderResult kOutOfMemory = static_cast<RenderResult>(0x8007000eu);
constexpr RenderResult kOutOfVideoMemory = static_cast<RenderResult>(0x8876017cu);
constexpr RenderResult kFail = static_cast<RenderResult>(0x80004005u);
} // namespace render_error

// The device half of the display: the views' windows and their geometry, the per-view enabled
// flags and "swap chains" (a view presents only once it has one), the main lock, the drawing entry
// and the error boxes. The device is the software compositor: it has one configuration, is never
// lost, and its resources are the layer images of CViewsD3DWnd, created through the hooks below.
//
// The main lock guards the per-view entries, the swap chains and the blend target; it is always the
// innermost lock (engine lock, then at most one layer lock, then this).
class KSTD3D {
public:
    enum class ErrorKind { kWarning, kFatal, kSwitched };

    KSTD3D(int viewCount, int tilesPerSide);
    virtual ~KSTD3D();
    KSTD3D(const KSTD3D&) = delete;
    KSTD3D& operator=(const KSTD3D&) = delete;

    // Hooks of the device's life, in the order they are called.
    virtual bool InitOnce() { return true; }
    virtual RenderResult CreateDeviceResources() { return render_error::kOk; }
    virtual RenderResult CreateBlendShader(int view);
    virtual bool AdvanceFrame() { return true; }
    virtual void ReleaseBlendResources();
    virtual void ReleaseDeviceResources() {}
    virtual bool CleanupOnce() { return true; }
    virtual RenderResult RenderLayers(bool updateArena) = 0;

    // Creates the device for the window of the view; failures are shown as fatal.
    RenderResult Create(int view);
    void Pause(bool) {}
    // Ignored for an index at or beyond the view count.
    void SetViewEnabled(int view, bool enabled);
    bool IsViewEnabled(int view) const;
    // Re-reads the registered views' sizes and resets the device (new swap chains for every view
    // with a window). A failed reset is shown as fatal.
    RenderResult OnViewsResized();
    // The only entry for drawing: blends the layers and presents every enabled view that has a swap
    // chain. updateArena refreshes the arena layer from what was drawn into it.
    RenderResult RenderAndPresent(bool updateArena);
    // Releases the device with everything on it.
    void ReleaseDevice();

    int ViewCount() const { return viewCount_; }
    int TilesPerSide() const { return tilesPerSide_; }
    bool HasDevice() const { return device_; }
    // Renderings that drew, since construction.
    uint64_t RenderCount() const { return renderCount_.load(); }

    // The box of an error (caption "Direct3D"): the text of the code, followed by the kind's note.
    // Nothing is shown once a fatal error was shown in this process; after a fatal error every
    // registered view closes. Returns code.
    RenderResult ShowError(RenderResult code, ErrorKind kind);
    static std::string ErrorText(RenderResult code);
    static bool FatalErrorShown() { return fatal_.load(); }
    // A new process state (for test programs that show a fatal error on purpose).
    static void ClearFatalErrorForTesting() { fatal_.store(false); }

    platform::RecursiveLock& MainLock() const { return mainLock_; }

protected:
    struct ViewEntry {
        RenderViewWindow* window = nullptr;
        int x = 0, y = 0, width = 0, height = 0; // the window rectangle in its pane
        int clientWidth = 0, clientHeight = 0;
        bool swapChain = false;
        bool enabled = false;
    };
    // Hands the view's picture to its window (main lock held).
    virtual void PresentView(int view, RenderViewWindow& window) = 0;
    RenderResult ResetDevice();
    RenderResult InitDevice(int view);
    int FirstViewWithWindow() const;

    mutable platform::RecursiveLock mainLock_;
    const int viewCount_;
    const int tilesPerSide_;
    std::vector<ViewEntry> views_;
    RenderViewWindow* focus_ = nullptr;
    std::atomic<bool> device_{false};
    bool resourcesCreated_ = false;
    bool resourcesRestored_ = false;
    bool ignoreSizeChanges_ = false;
    double appTime_ = 0.0;
    double elapsedTime_ = 0.0;
    uint64_t lastTicks_ = 0;
    std::atomic<uint64_t> renderCount_{0};

private:
    static std::atomic<bool> fatal_;
};

} // namespace kst
