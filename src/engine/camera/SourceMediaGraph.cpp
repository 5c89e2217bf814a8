/*
 * Holds the counted references of a capture graph, passes run and stop to its control reference,
 * and gives everything up in a fixed order. Releasing empties each field, so a repeated release or
 * the destructor afterwards finds nothing left to do. The free functions accept a null graph,
 * which lets a slot without one use the same stop and reset paths.
 */
#include "engine/camera/SourceMediaGraph.h"

namespace kst {

namespace {

// Takes the pointer by reference so the caller's own field becomes null, which makes a second call
// harmless.
template <class T>
void ReleaseOnce(T*& reference)
{
    if (reference != nullptr) {
        reference->Release();
        reference = nullptr;
    }
}

} // namespace

SourceMediaGraph::SourceMediaGraph(const References& references, CameraPropertyInterface* picture,
                                   CameraPropertyInterface* camera)
    : refs_(references), cameraProps_(picture, camera)
{
}

SourceMediaGraph::~SourceMediaGraph()
{
    if (refs_.auxA != nullptr) {
        ReleaseInterfaces();
    }
    // cameraProps_ releases its two references as it goes.
}

void SourceMediaGraph::Run()
{
    if (refs_.mediaControl != nullptr) {
        refs_.mediaControl->Run();
    }
}

void SourceMediaGraph::Stop()
{
    if (refs_.mediaControl != nullptr) {
        refs_.mediaControl->Stop();
    }
}

int SourceMediaGraph::ReleaseInterfaces()
{
    // The flow is stopped while the control reference is still held, since the next step gives it
    // up.
    if (refs_.mediaControl != nullptr) {
        refs_.mediaControl->Stop();
    }
    ReleaseOnce(refs_.mediaControl);
    ReleaseOnce(refs_.graph);
    ReleaseOnce(refs_.auxC);
    ReleaseOnce(refs_.auxB);
    ReleaseOnce(refs_.auxA);
    return 0;
}

void StopMediaGraph(SourceMediaGraph* graph)
{
    if (graph != nullptr) {
        graph->Stop();
    }
}

void ResetMediaGraphToDefaults(SourceMediaGraph* graph, int sourceKind, const std::function<void()>& resetFilePlayback)
{
    const bool file = sourceKind == 0;
    if (graph != nullptr && graph->IsBuilt()) {
        CameraPropertyControl& p = graph->CameraProps();
        p.SetAutoPicture(true);
        p.SetAutoExposure(true);
        p.ApplyDefault0();       // brightness
        p.ApplyDefault1();       // contrast
        p.ApplyDefaultCamera4(); // exposure
        p.ApplyDefault3();       // saturation
        p.ApplyDefault4();       // sharpness
        if (file) {
            graph->Stop();
            // An empty std::function throws when called, so it is tested first; the graph runs
            // again either way.
            if (resetFilePlayback) resetFilePlayback();
            graph->Run();
        }
    }
    if (file && resetFilePlayback) {
        resetFilePlayback();
    }
}

} // namespace kst
