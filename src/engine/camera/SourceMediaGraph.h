#pragma once
#include <functional>

#include "engine/camera/Camera.h"

namespace kst {

// One counted reference that a source's media graph holds; given up once with Release.
class MediaGraphReference {
public:
    virtual ~MediaGraphReference() = default;
    virtual void Release() = 0;
};

// The graph's control reference: runs and stops the flow of frames.
class MediaGraphControl : public MediaGraphReference {
public:
    virtual void Run() = 0;
    virtual void Stop() = 0;
};

// The media graph of a capture device behind a source slot, with the device's image-property
// controls. The camera layer builds and hands over graphs; this program has none of its own (the null
// back end), so a slot's graph stays empty unless a camera layer supplies one.
//
// Each reference is empty or held once and released exactly once, after which it is empty. Only
// mediaControl is called for anything but Release. Destruction releases the graph's references only
// when auxA is held, so a builder holds auxA whenever it holds any of the other four.
class SourceMediaGraph {
public:
    struct References {
        MediaGraphReference* graph = nullptr;
        MediaGraphReference* auxA = nullptr;
        MediaGraphControl* mediaControl = nullptr;
        MediaGraphReference* auxB = nullptr;
        MediaGraphReference* auxC = nullptr;
    };

    SourceMediaGraph(const References& references, CameraPropertyInterface* picture, CameraPropertyInterface* camera);
    ~SourceMediaGraph();
    SourceMediaGraph(const SourceMediaGraph&) = delete;
    SourceMediaGraph& operator=(const SourceMediaGraph&) = delete;

    // Run and Stop do nothing without the control reference; their results are not examined.
    void Run();
    void Stop();
    // Stops the graph and releases the five references (control, graph, auxC, auxB, auxA); 0.
    int ReleaseInterfaces();
    // The slot counts the graph as built while the graph reference is held.
    bool IsBuilt() const { return refs_.graph != nullptr; }
    CameraPropertyControl& CameraProps() { return cameraProps_; }

private:
    References refs_;
    CameraPropertyControl cameraProps_;
};

// What a source slot does with its graph (null: the slot holds none).
// The source-stop path of a camera source.
void StopMediaGraph(SourceMediaGraph* graph);
// Resetting the source to its defaults: a built graph gets its automatic image settings back (both
// automatic flags, then the stored defaults of brightness, contrast, exposure, saturation and
// sharpness) and, for a file source (kind 0), is stopped around one reset of the file playback;
// then, graph or not, a file source's playback is reset once more. The caller holds the engine lock.
void ResetMediaGraphToDefaults(SourceMediaGraph* graph, int sourceKind, const std::function<void()>& resetFilePlayback);

} // namespace kst
