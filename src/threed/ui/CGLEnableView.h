#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace kst {

// A display list held by its user (the 3D view keeps one per trajectory). The list is compiled
// and called with the owning view's context current.
class GLDisplayList {
public:
    GLDisplayList() = default;
    ~GLDisplayList() = default; // lists go with their context; Delete() frees one earlier
    GLDisplayList(const GLDisplayList&) = delete;
    GLDisplayList& operator=(const GLDisplayList&) = delete;

    // Creates the list id when there is none and starts compiling (and executing, when asked).
    void Begin(bool executeToo);
    // Ends the list when it is the one being compiled.
    void End();
    // Calls the list, inside a push of the model view and of every attribute when saveState is set.
    void Call() const;
    void Delete();
    unsigned Id() const { return id_; }
    bool saveState = false;

private:
    unsigned id_ = 0;
};

// The base of the program's OpenGL views: runs the set-up, size and paint steps with the view's
// context current and calls four overridable steps in which a derived view sets up, sizes and
// draws its scene. It also keeps up to 20 stock display lists and a font for texts placed in the
// scene, drawn over the picture with QPainter once the scene is rendered.
//
// The view renders with its own compatibility context into a framebuffer object and paints the
// picture as an image: the same path on a desktop, on a virtual display and on the offscreen
// platform (which cannot compose a GL widget into a window). Where no context can be made the
// view stays black and says so once in the log.
class CGLEnableView : public QWidget {
public:
    static constexpr int kStockLists = 20;

    explicit CGLEnableView(QWidget* parent = nullptr);
    ~CGLEnableView() override;

    virtual void ResizeScene(int cx, int cy);
    virtual void RenderScene();
    // colour: 0 8-bit index, 1 16 bits, 3 32 bits, else 24; depth: 0 16 bits, 1 32 bits;
    // doubleBuffer: non-zero for double buffering.
    virtual void ChoosePixelFormatOptions(int& colour, int& depth, int& doubleBuffer);
    virtual void InitScene();

    // True when the view has a usable context (made when the view is first sized or shown).
    bool HasContext() const { return contextReady_; }
    // Renders the scene now and returns the picture with its texts (what the next paint shows).
    QImage GrabFrame();
    // Makes the view's context current; false when the view has none.
    bool MakeCurrent();
    void ReleaseCurrent();

    void BeginStockList();
    void EndStockList();
    void ClearStockLists();
    void CallStockLists();
    int UsedStockLists() const;
    // The slot of the last list begun (-1 before the first).
    int LastStockSlot() const { return lastSlot_; }

    void BuildBitmapFont(const QString& face, int height, bool bold, bool italic);
    bool HasFont() const { return fontReady_; }
    // Places text at a scene point through the current matrices, in the current colour; nothing
    // without a font or with an empty text.
    void DrawTextAt(float x, float y, float z, const std::string& text);

    double AspectRatio() const { return aspect_; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    // How many paints ran RenderScene (dropped re-entrant paints are not counted).
    int RenderCount() const { return renders_; }

protected:
    // Applies ChoosePixelFormatOptions to the view's surface format; the most derived view calls
    // it from its constructor, before the view is first shown.
    void ApplyPixelFormat();
    QOpenGLContext* Context() const { return context_.get(); }
    bool IsCurrent() const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct PlacedText {
        QString text;
        QPointF at; // widget coordinates of the text's baseline start
        QColor colour;
    };

    bool EnsureContext();
    void Render();

    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    bool contextTried_ = false;
    int depthBits_ = 16;
    QImage picture_;
    std::array<unsigned, kStockLists> stock_{};
    bool listUnderConstruction_ = false;
    bool madeCurrentForList_ = false;
    int lastSlot_ = -1;
    QFont font_;
    bool fontReady_ = false;
    std::vector<PlacedText> texts_;
    double aspect_ = 1.0;
    int clientWidth_ = 0, clientHeight_ = 0;
    bool contextReady_ = false;
    int renders_ = 0;
};

} // namespace kst
