/*
 * Runs the life of the software device and its drawing cycle. Create builds the layer resources
 * first and the views' swap chain flags second; ReleaseDevice undoes them in reverse, guided by
 * resourcesCreated_ and resourcesRestored_, while a resize renews the flags alone.
 * RenderAndPresent does nothing until device_ is set, then blends all layers and hands each ready
 * view to its window. Failures of Create and of a resize end in ShowError, whose process-wide flag
 * silences later boxes and closes the views.
 */
#include "render/KSTD3D.h"

#include "foundation/UserPrompts.h"
#include "platform/Clock.h"
#include "render/RenderViewWindow.h"

namespace kst {

std::atomic<bool> KSTD3D::fatal_{false};

// A negative count becomes 0 before it sizes views_; cast to size_t as it stands, -1 would ask for
// a huge vector.
KSTD3D::KSTD3D(int viewCount, int tilesPerSide)
    : viewCount_(viewCount < 0 ? 0 : viewCount), tilesPerSide_(tilesPerSide < 1 ? 1 : tilesPerSide),
      views_(static_cast<size_t>(viewCount_))
{
}

KSTD3D::~KSTD3D() = default;

int KSTD3D::FirstViewWithWindow() const
{
    for (int i = 0; i < viewCount_; ++i) {
        if (views_[static_cast<size_t>(i)].window != nullptr) {
            return i;
        }
    }
    return -1;
}

// A swap chain is only a flag here: a view has one if its window is registered at the time of this
// call.
RenderResult KSTD3D::CreateBlendShader(int)
{
    platform::ScopedLock guard(mainLock_);
    for (ViewEntry& v : views_) {
        v.swapChain = v.window != nullptr;
    }
    return render_error::kOk;
}

void KSTD3D::ReleaseBlendResources()
{
    platform::ScopedLock guard(mainLock_);
    for (ViewEntry& v : views_) {
        v.swapChain = false;
    }
}

RenderResult KSTD3D::Create(int view)
{
    if (view < 0 || view >= viewCount_ || views_[static_cast<size_t>(view)].window == nullptr) {
        return ShowError(render_error::kNoWindow, ErrorKind::kFatal);
    }
    // The first window a device is created for stays the focus; later calls keep it.
    if (focus_ == nullptr) {
        focus_ = views_[static_cast<size_t>(view)].window;
    }
    if (!InitOnce()) {
        return ShowError(render_error::kFail, ErrorKind::kFatal);
    }
    const RenderResult r = InitDevice(view);
    if (r < 0) {
        return ShowError(r, ErrorKind::kFatal);
    }
    Pause(false);
    return render_error::kOk;
}

RenderResult KSTD3D::InitDevice(int view)
{
    RenderResult r = CreateDeviceResources();
    if (r < 0) {
        ReleaseDeviceResources();
    } else {
        resourcesCreated_ = true;
        r = CreateBlendShader(view);
        if (r >= 0) {
            resourcesRestored_ = true;
            device_.store(true); // drawing may begin
            return render_error::kOk;
        }
        ReleaseBlendResources();
    }
    // ReleaseDevice returns at once while device_ is false, so it is set just for the cleanup. If
    // the swap chains failed, resourcesCreated_ is already true and the layer resources go too.
    device_.store(true);
    ReleaseDevice();
    return r;
}

// Renews the swap chain flags and leaves the layer resources alone. On failure resourcesRestored_
// stays false, so a later ReleaseDevice does not release the flags a second time.
RenderResult KSTD3D::ResetDevice()
{
    if (resourcesRestored_) {
        resourcesRestored_ = false;
        ReleaseBlendResources();
    }
    const int view = FirstViewWithWindow();
    if (view < 0) {
        return render_error::kFail;
    }
    const RenderResult r = CreateBlendShader(view);
    if (r < 0) {
        ReleaseBlendResources();
        return r;
    }
    resourcesRestored_ = true;
    return render_error::kOk;
}

void KSTD3D::ReleaseDevice()
{
    // The exchange lets one caller through, and renderings that begin afterwards find no device
    // and return.
    if (!device_.exchange(false)) {
        return;
    }
    if (resourcesRestored_) {
        ReleaseBlendResources();
        resourcesRestored_ = false;
    }
    if (resourcesCreated_) {
        ReleaseDeviceResources();
        resourcesCreated_ = false;
    }
}

void KSTD3D::SetViewEnabled(int view, bool enabled)
{
    if (view < 0 || view >= viewCount_) {
        return;
    }
    platform::ScopedLock guard(mainLock_);
    views_[static_cast<size_t>(view)].enabled = enabled;
}

bool KSTD3D::IsViewEnabled(int view) const
{
    if (view < 0 || view >= viewCount_) {
        return false;
    }
    platform::ScopedLock guard(mainLock_);
    return views_[static_cast<size_t>(view)].enabled;
}

RenderResult KSTD3D::OnViewsResized()
{
    if (ignoreSizeChanges_) {
        return render_error::kOk;
    }
    Pause(true);
    RenderResult r = render_error::kOk;
    {
        platform::ScopedLock guard(mainLock_);
        for (ViewEntry& v : views_) {
            if (v.window != nullptr) {
                v.clientWidth = v.width;
                v.clientHeight = v.height;
            }
        }
        // Without a device only the sizes are taken over; the swap chains then come with
        // InitDevice.
        if (device_) {
            r = ResetDevice();
        }
    }
    if (r < 0) {
        // The box names lack of video memory as such and any other failure as a failed reset,
        // while the caller gets the raw code: with no window left, the box shows kResetFailed and
        // kFail is returned.
        ShowError(r == render_error::kOutOfVideoMemory ? r : render_error::kResetFailed, ErrorKind::kFatal);
    }
    Pause(false);
    return r;
}

RenderResult KSTD3D::RenderAndPresent(bool updateArena)
{
    {
        // The render thread and the user-interface thread both present.
        platform::ScopedLock guard(mainLock_);
        if (!device_) {
            return render_error::kOk;
        }
        const uint64_t now = platform::PerformanceCounter();
        const double frequency = static_cast<double>(platform::PerformanceFrequency());
        // A lastTicks_ of 0 means nothing was rendered yet, and the first elapsed time is 0. After
        // that, 500000 ticks at a frequency of 10000000 give 0.05 seconds.
        if (lastTicks_ != 0 && now == lastTicks_) {
            return render_error::kOk; // no time has passed since the last rendering
        }
        elapsedTime_ = lastTicks_ == 0 ? 0.0 : static_cast<double>(now - lastTicks_) / frequency;
        appTime_ = static_cast<double>(now) / frequency;
        lastTicks_ = now;
    }
    if (!AdvanceFrame()) {
        return render_error::kFail;
    }
    // The main lock is free again here: it is the innermost, so a layer lock must be taken before
    // it, not under it.
    const RenderResult r = RenderLayers(updateArena);
    if (r < 0) {
        return r;
    }
    for (int i = 0; i < viewCount_; ++i) {
        // Taken anew for each view, so other threads can get in between two presentations, yet the
        // window pointer cannot change under the lock between the test and its use.
        platform::ScopedLock guard(mainLock_);
        ViewEntry& v = views_[static_cast<size_t>(i)];
        if (v.swapChain && v.enabled && v.window != nullptr) {
            PresentView(i, *v.window);
        }
    }
    renderCount_.fetch_add(1);
    return render_error::kOk;
}

std::string KSTD3D::ErrorText(RenderResult code)
{
    switch (code) {
    case render_error::kNoDevice:
        return "Could not initialize Direct3D; check that the\nlatest version of DirectX is correctly installed\non "
               "your system.";
    case render_error::kNoWindow:
        return "No window to render to was supplied.\n";
    case render_error::kNoCompatibleDevice:
        return "Could not find any compatible Direct3D devices.";
    case render_error::kNonZeroReferences:
        return "A D3D object has a non-zero reference count\n(meaning things were not properly cleaned up).";
    case render_error::kMediaNotFound:
        return "Could not load required media.";
    case render_error::kResetFailed:
        return "Could not reset the Direct3D device.";
    case render_error::kNullReference:
        return "Warning: Nothing will be rendered.\nThe reference rendering device was selected, but\nyour computer "
               "only has a reduced-functionality\nreference device installed. Install the DirectX\nSDK to get the "
               "full reference device.\n";
    case render_error::kOutOfMemory:
        return "Not enough memory.";
    case render_error::kOutOfVideoMemory:
        return "Not enough video memory.";
    // Also reached by kFail, for example when InitOnce refuses.
    default:
        return "Unknown Direct3D error.";
    }
}

RenderResult KSTD3D::ShowError(RenderResult code, ErrorKind kind)
{
    if (fatal_.load()) {
        return code;
    }
    std::string text = ErrorText(code);
    if (kind == ErrorKind::kFatal) {
        text += "\n\nDirect3D cannot continue.";
        // Set before the box opens, so that an error raised while it is still up adds no second
        // one.
        fatal_.store(true);
    } else if (kind == ErrorKind::kSwitched) {
        text += "\n\nSwitching to the reference rasterizer, a\nsoftware device that implements the entire\nDirect3D "
                "feature set, but runs very slowly.";
    }
    Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning, "Direct3D");
    // Read again after the box: a plain warning closes the views as well if a fatal error came up
    // meanwhile. The lock is re-entrant, so CloseView may call back into this object on the same
    // thread.
    if (fatal_.load()) {
        platform::ScopedLock guard(mainLock_);
        for (ViewEntry& v : views_) {
            if (v.window != nullptr) {
                v.window->CloseView();
            }
        }
    }
    return code;
}

} // namespace kst
