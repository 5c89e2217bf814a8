/*
 * Renders a scene off screen and shows the result as an ordinary image. The first show or
 * non-empty resize creates the context, each such resize replaces the framebuffer object, and a
 * paint draws into it, reads it back and adds the queued texts with QPainter. Derived views take
 * part through the virtual scene steps, which run with the context current. The stock list methods
 * work inside those steps or on their own: they make the context current only when it is not, and
 * release it only in that case.
 */
#include "threed/ui/CGLEnableView.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QSurfaceFormat>

#include <GL/gl.h>
#include <GL/glu.h>

#include "foundation/MorvLog.h"

namespace kst {

namespace {
// One paint of any OpenGL view at a time: a paint asked for while another runs is dropped.
bool drawing = false;
constexpr const char* kNoContextText = "No OpenGL context: the 3D view stays empty";
} // namespace

// ------------------------------------------------------------------ GLDisplayList

void GLDisplayList::Begin(bool executeToo) {
    // The id is kept between compilations, so a second Begin on the same object replaces the
    // list's content instead of using up another id.
    if (id_ == 0) id_ = glGenLists(1);
    if (id_ != 0) glNewList(id_, executeToo ? GL_COMPILE_AND_EXECUTE : GL_COMPILE);
}

void GLDisplayList::End() {
    // GL_LIST_INDEX is 0 while no list is being compiled. Comparing it with id_ keeps this call
    // from closing a list that somebody else opened.
    GLint current = 0;
    glGetIntegerv(GL_LIST_INDEX, &current);
    if (id_ != 0 && static_cast<unsigned>(current) == id_) glEndList();
}

void GLDisplayList::Call() const {
    if (id_ == 0) return;
    if (saveState) {
        glPushMatrix();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
    }
    glCallList(id_);
    // Attributes are popped before the matrix: they include the matrix mode, so glPopMatrix works
    // on the stack that was pushed even if the list changed the mode.
    if (saveState) {
        glPopAttrib();
        glPopMatrix();
    }
}

void GLDisplayList::Delete() {
    if (id_ != 0) glDeleteLists(id_, 1);
    // With the id back at 0, Call does nothing and the next Begin asks for a new one.
    id_ = 0;
}

// ------------------------------------------------------------------ CGLEnableView

CGLEnableView::CGLEnableView(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SizeAllCursor);
    // The picture covers the whole client area: nothing is erased before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CGLEnableView::~CGLEnableView() {
    // List ids and the framebuffer object belong to this context, so they are freed while it is
    // current.
    if (MakeCurrent()) {
        for (unsigned& id : stock_) {
            if (id != 0) glDeleteLists(id, 1);
            id = 0;
        }
        fbo_.reset();
        ReleaseCurrent();
    }
}

void CGLEnableView::ApplyPixelFormat() {
    int colour = 2, depth = 0, doubleBuffer = 1;
    // Only a depth choice of 1 gives 32 bits; every other value gives 16. EnsureContext reads the
    // number once, so a later change has no effect on a context already made.
    ChoosePixelFormatOptions(colour, depth, doubleBuffer);
    // The picture is rendered into a framebuffer object of 8 bits per channel whatever the colour
    // choice; the depth choice sizes its depth buffer. Double buffering is what the image already is.
    depthBits_ = depth == 1 ? 32 : 16;
}

bool CGLEnableView::EnsureContext() {
    // Creation is tried once per view. After a failure later calls return false here, without
    // another attempt or log line.
    if (contextTried_) return contextReady_;
    contextTried_ = true;
    QSurfaceFormat f;
    // The fixed-function pipeline and display lists of the scene need a compatibility context.
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setDepthBufferSize(depthBits_);
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(f);
    bool made = context_->create() && !context_->isOpenGLES();
    if (made) {
        surface_ = std::make_unique<QOffscreenSurface>();
        // The surface takes the format the context really got, which may differ from the one
        // requested, so that the two fit together.
        surface_->setFormat(context_->format());
        surface_->create();
        made = context_->makeCurrent(surface_.get());
    }
    if (!made) {
        context_.reset();
        MorvLog::Instance().LogAt("GLEnableView", 0, 0, "C351", "%s", kNoContextText);
        return false;
    }
    // Set before InitScene, because a derived InitScene may build lists through methods that first
    // ask whether the context is ready.
    contextReady_ = true;
    InitScene();
    context_->doneCurrent();
    return true;
}

bool CGLEnableView::IsCurrent() const { return context_ && QOpenGLContext::currentContext() == context_.get(); }

bool CGLEnableView::MakeCurrent() {
    if (!contextReady_) return false;
    if (!context_->makeCurrent(surface_.get())) return false;
    // Binding here sends the caller's drawing into the picture. Before the first successful resize
    // there is no framebuffer object, and only the offscreen surface is current.
    if (fbo_) fbo_->bind();
    return true;
}

void CGLEnableView::ReleaseCurrent() {
    // A context of another view that has become current in the meantime is left alone.
    if (IsCurrent()) context_->doneCurrent();
}

void CGLEnableView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    EnsureContext();
}

void CGLEnableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double ratio = devicePixelRatioF();
    // Sizes are in device pixels: a 500 × 420 widget at ratio 1.5 gives 750 × 630.
    const int w = static_cast<int>(width() * ratio), h = static_cast<int>(height() * ratio);
    // An empty client area changes nothing: the last size and aspect ratio stay.
    if (w <= 0 || h <= 0) return;
    // Stored before the context is asked for, so the size getters are right even for a view that
    // has none.
    clientWidth_ = w;
    clientHeight_ = h;
    aspect_ = static_cast<double>(w) / h;
    if (!EnsureContext() || !MakeCurrent()) return;
    QOpenGLFramebufferObjectFormat ff;
    ff.setAttachment(QOpenGLFramebufferObject::Depth);
    // The new object is made before the old one is destroyed, both with the context current.
    // MakeCurrent bound the old one, hence the bind that follows.
    fbo_ = std::make_unique<QOpenGLFramebufferObject>(w, h, ff);
    fbo_->bind();
    ResizeScene(w, h);
    ReleaseCurrent();
    update();
}

void CGLEnableView::Render() {
    // MakeCurrent is tested last, so when an earlier condition stops the paint there is no context
    // to release.
    if (drawing || !contextReady_ || !fbo_ || !MakeCurrent()) return;
    drawing = true;
    // The projection is set again for every picture, as the size step left it.
    ResizeScene(clientWidth_, clientHeight_);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // RenderScene refills this queue through DrawTextAt; without the clear, the texts of earlier
    // pictures would pile up.
    texts_.clear();
    RenderScene();
    glFinish();
    ++renders_;
    // The read-back needs the context, the text painting below does not, so the context is
    // released between them.
    picture_ = fbo_->toImage();
    ReleaseCurrent();
    if (!texts_.empty()) {
        QPainter p(&picture_);
        p.setFont(font_);
        const double ratio = devicePixelRatioF();
        for (const PlacedText& t : texts_) {
            p.setPen(t.colour);
            p.drawText(t.at * ratio, t.text);
        }
    }
    // Set only after the texts are drawn. Until then the painter works in device pixels, which is
    // why the positions above are multiplied by the ratio.
    picture_.setDevicePixelRatio(devicePixelRatioF());
    drawing = false;
}

QImage CGLEnableView::GrabFrame() {
    // If Render returns early, this is the last finished picture, or a null image when there has
    // been none.
    Render();
    return picture_;
}

void CGLEnableView::paintEvent(QPaintEvent*) {
    Render();
    QPainter p(this);
    // Since Qt erases nothing for this widget, the black has to be painted here until a picture
    // exists.
    if (picture_.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.drawImage(QPointF(0, 0), picture_);
}

void CGLEnableView::ResizeScene(int cx, int cy) {
    glViewport(0, 0, cx, cy);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40.0, aspect_, 0.1, 10.0);
    // The step back by 4 sits in the projection, so the model view can start as identity. With
    // near 0.1 and far 10, scene depths from z = 3.9 down to z = -6 are visible.
    glTranslatef(0.0f, 0.0f, -4.0f);
    glMatrixMode(GL_MODELVIEW);
}

void CGLEnableView::RenderScene() {
    const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    glBegin(GL_LINES);
    for (int a = 0; a < 3; ++a) {
        const float* d = axes[a];
        glColor3fv(d);
        glVertex3f(0, 0, 0);
        glVertex3fv(d);
        // Two head strokes ending 0.9 along the axis and 0.1 off it.
        const float off[2][3] = {{d[1] * 0.1f + d[2] * 0.1f, d[0] * 0.1f, 0}, {0, d[2] * 0.1f, d[0] * 0.1f + d[1] * 0.1f}};
        // For the y axis the offsets are (0.1, 0, 0) and (0, 0, 0.1), so the strokes run from (0,
        // 1, 0) to (0.1, 0.9, 0) and (0, 0.9, 0.1).
        for (const auto& o : off) {
            glVertex3fv(d);
            glVertex3f(0.9f * d[0] + o[0], 0.9f * d[1] + o[1], 0.9f * d[2] + o[2]);
        }
    }
    glEnd();
}

void CGLEnableView::ChoosePixelFormatOptions(int& colour, int& depth, int& doubleBuffer) {
    colour = 2;
    depth = 0;
    doubleBuffer = 1;
}

void CGLEnableView::InitScene() {
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
}

void CGLEnableView::BeginStockList() {
    // OpenGL compiles one list at a time, so a nested begin is ignored and the open list goes on.
    if (listUnderConstruction_) return;
    int slot = -1;
    for (int i = 0; i < kStockLists; ++i) {
        if (stock_[static_cast<size_t>(i)] == 0) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return;
    // Remembers for EndStockList whether this call made the context current. A caller that already
    // had it current, such as InitScene, must still have it afterwards.
    madeCurrentForList_ = false;
    if (!IsCurrent()) {
        if (!MakeCurrent()) return;
        madeCurrentForList_ = true;
    }
    const unsigned id = glGenLists(1);
    if (id == 0) {
        if (madeCurrentForList_) ReleaseCurrent();
        return;
    }
    stock_[static_cast<size_t>(slot)] = id;
    lastSlot_ = slot;
    listUnderConstruction_ = true;
    glNewList(id, GL_COMPILE);
}

void CGLEnableView::EndStockList() {
    if (!listUnderConstruction_) return;
    glEndList();
    listUnderConstruction_ = false;
    if (madeCurrentForList_) ReleaseCurrent();
    madeCurrentForList_ = false;
}

void CGLEnableView::ClearStockLists() {
    const bool wasCurrent = IsCurrent();
    if (!wasCurrent && !MakeCurrent()) return;
    for (unsigned& id : stock_) {
        if (id != 0) glDeleteLists(id, 1);
        id = 0;
    }
    if (!wasCurrent) ReleaseCurrent();
}

void CGLEnableView::CallStockLists() {
    const bool wasCurrent = IsCurrent();
    if (!wasCurrent && !MakeCurrent()) return;
    // Lists run in slot order. The ids are kept, so the same lists can be called for each picture.
    for (const unsigned id : stock_)
        if (id != 0) glCallList(id);
    if (!wasCurrent) ReleaseCurrent();
}

int CGLEnableView::UsedStockLists() const {
    int n = 0;
    for (const unsigned id : stock_) n += id != 0 ? 1 : 0;
    return n;
}

void CGLEnableView::BuildBitmapFont(const QString& face, int height, bool bold, bool italic) {
    font_ = QFont(face);
    // A height of zero or less falls back to 12 pixels. QPainter alone uses the font, so no
    // context is needed here.
    font_.setPixelSize(height > 0 ? height : 12);
    font_.setBold(bold);
    font_.setItalic(italic);
    fontReady_ = true;
}

void CGLEnableView::DrawTextAt(float x, float y, float z, const std::string& text) {
    if (!fontReady_ || text.empty()) return;
    GLdouble model[16], proj[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble wx = 0, wy = 0, wz = 0;
    if (gluProject(x, y, z, model, proj, viewport, &wx, &wy, &wz) != GL_TRUE) return;
    GLfloat c[4] = {1, 1, 1, 1};
    glGetFloatv(GL_CURRENT_COLOR, c);
    const double ratio = devicePixelRatioF();
    PlacedText t;
    t.text = QString::fromStdString(text);
    // OpenGL counts window y from the bottom in device pixels, the widget from the top in its own
    // units: with a viewport 630 high, wy = 600 and ratio 1.5 the text lands at y = 20.
    t.at = QPointF(wx / ratio, (viewport[3] - wy) / ratio);
    t.colour = QColor::fromRgbF(c[0], c[1], c[2]);
    texts_.push_back(std::move(t));
}

} // namespace kst
