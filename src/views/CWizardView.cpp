/*
 * Shows a two-page wizard for choosing how the animal is tracked, inside a pane of the main frame.
 * The view creates its controls once, keeps them in a map by id, and holds both pages in the same
 * widget, switching from the first to the second by hiding and showing. Construction runs the
 * initial update, which must create every control before the layout can measure them; later
 * resizes only repeat the layout. The pane creates the view and publishes it as the current one,
 * and the Done button reports to the main window by message.
 */
#include "views/CWizardView.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>

#include "platform/PostedMessages.h"
#include "shell/FrameCommands.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/FramePanes.h"

namespace kst {

namespace {

// A QPointer turns null by itself when the widget is destroyed, so a view deleted by its Qt parent
// leaves no dangling pointer.
QPointer<CWizardView>& CurrentView()
{
    static QPointer<CWizardView> view;
    return view;
}

const char* const kContourText = "Select this mode if the center of gravity and outline of the single animal's body "
                                 "is to be tracked (no LED or color markers).";
const char* const kLedText = "Select this mode if LEDs are to be tracked, and they are the brightest objects in the "
                             "image (e.g., tracking of LEDs in darkness).";
const char* const kMarkersText =
    "Select this mode if color markers or LEDs are to be tracked when the arena is illuminated.";
// The first page opens with this shorter text; choosing a mode replaces it.
const char* const kInitialText =
    "Select this mode if the center of gravity of the animal's body is to be tracked (no LED or color markers).";

// The controls in the order the initial update walks them.
constexpr int kOrder[] = {CWizardView::kContour,   CWizardView::kLed,         CWizardView::kMarkers,
                          CWizardView::kDescription, CWizardView::kResetNote, CWizardView::kStart,
                          CWizardView::kTitle,     CWizardView::kOptionTitle, CWizardView::kStepBox,
                          CWizardView::kBack,      CWizardView::kNext,        CWizardView::kDone};

// Alignment is a paragraph property and applies to the selected text, so everything is selected
// first. The selection is then dropped, or the text would show highlighted.
void SetCentredText(QTextEdit* edit, const QString& text)
{
    edit->setPlainText(text);
    edit->selectAll();
    edit->setAlignment(Qt::AlignCenter);
    QTextCursor c = edit->textCursor();
    c.clearSelection();
    edit->setTextCursor(c);
}

// Returns its argument so that a box can be created and set up in one expression.
QTextEdit* MakeReadOnlyBox(QTextEdit* edit)
{
    edit->setReadOnly(true);
    edit->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return edit;
}

} // namespace

CColoredEditBox::CColoredEditBox(const QColor& face, QWidget* parent) : QTextEdit(parent)
{
    MakeReadOnlyBox(this);
    QPalette p = palette();
    // A text edit paints its text area with Base; Window is set as well, so both roles carry the
    // same colour.
    p.setColor(QPalette::Base, face);
    p.setColor(QPalette::Window, face);
    setPalette(p);
    viewport()->setAutoFillBackground(true);
}

const QColor CWizardView::kStepBoxFace(255, 255, 182);

CWizardView::CWizardView(MainFrameCore& core, QWidget* parent)
    : QWidget(parent), core_(core), normal_(QApplication::font()), bold_(QApplication::font())
{
    setObjectName(QStringLiteral("WizardView"));
    // The bold font must be ready before OnInitialUpdate, which hands it to the controls.
    bold_.setBold(true);
    containers_[0] = std::make_unique<CBodyWizard>();
    containers_[1] = std::make_unique<CLedWizard>();
    containers_[2] = std::make_unique<CMarkersWizard>();
    OnInitialUpdate();
}

CWizardView::~CWizardView()
{
    // Cleared here because the QPointer would reset only later, in the base destructors, and until
    // then Current() would return a partly destroyed view. Another view that has become current is
    // left alone.
    if (CurrentView().data() == this) {
        CurrentView() = nullptr;
    }
}

CWizardView* CWizardView::Current() { return CurrentView().data(); }

void CWizardView::SetCurrent(CWizardView* view) { CurrentView() = view; }

// Gives null for an id that has not been created; OnInitialUpdate relies on this to decide what to
// create.
QWidget* CWizardView::Control(int id) const
{
    const auto it = controls_.find(id);
    return it != controls_.end() ? it->second.data() : nullptr;
}

QTextEdit* CWizardView::Description() const { return qobject_cast<QTextEdit*>(Control(kDescription)); }

// Builds one control, stores it under its id and connects its click. Each control has the view as
// parent, so Qt deletes it with the view. An unknown id returns null and stores nothing.
QWidget* CWizardView::Create(int id)
{
    QWidget* w = nullptr;
    auto iconButton = [this](QStyle::StandardPixmap icon, QSize size) {
        auto* b = new QPushButton(this);
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(size);
        return b;
    };
    switch (id) {
    // The three radio buttons exclude one another without a button group, because Qt does this for
    // radio buttons with the same parent.
    case kContour: w = new QRadioButton(QStringLiteral("Object Contour Tracking"), this); break;
    case kLed: w = new QRadioButton(QStringLiteral("LED Tracking"), this); break;
    case kMarkers: w = new QRadioButton(QStringLiteral("Reflective Colors Tracking"), this); break;
    case kDescription: w = MakeReadOnlyBox(new QTextEdit(this)); break;
    case kResetNote: {
        auto* l = new QLabel(QStringLiteral("Clicking Start button will reset all of the parameters to their default."), this);
        l->setAlignment(Qt::AlignCenter);
        w = l;
        break;
    }
    case kStart: w = iconButton(QStyle::SP_ArrowRight, QSize(22, 16)); break;
    case kTitle: {
        auto* l = new QLabel(QStringLiteral("Object Contour Wizard"), this);
        l->setAlignment(Qt::AlignCenter);
        w = l;
        break;
    }
    case kOptionTitle: w = new QLabel(QStringLiteral("Option Title"), this); break;
    case kStepBox: w = new CColoredEditBox(kStepBoxFace, this); break;
    case kBack: w = iconButton(QStyle::SP_ArrowLeft, QSize(22, 16)); break;
    case kNext: w = iconButton(QStyle::SP_ArrowRight, QSize(22, 16)); break;
    case kDone: {
        auto* b = new QPushButton(QStringLiteral("Done"), this);
        b->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
        b->setIconSize(QSize(16, 16));
        w = b;
        break;
    }
    default: return nullptr;
    }
    w->setObjectName(QStringLiteral("Wizard%1").arg(id));
    // A provisional place; the layout puts it where it belongs.
    w->setGeometry(QRect(QPoint(0, 0), w->sizeHint()));
    controls_[id] = w;
    // The clicked signal comes from the user, not from setChecked(), so preselecting a mode in
    // OnInitialUpdate does not replace the shorter opening text.
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        QObject::connect(radio, &QRadioButton::clicked, this, [this, id] { OnModeChosen(id); });
    } else if (id == kStart) {
        QObject::connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this, [this] { OnStart(); });
    } else if (id == kDone) {
        QObject::connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this, [this] { OnDone(); });
    }
    // Back and next have no steps to move through.
    return w;
}

// Creates what is missing and reuses what exists, then sets fonts, opening text and sizes before
// the first layout.
void CWizardView::OnInitialUpdate()
{
    for (const int id : kOrder) {
        QWidget* w = Control(id);
        if (w == nullptr) {
            w = Create(id);
        }
        // Set before the size is taken below, since the size hint depends on the font and bold
        // text is wider.
        w->setFont(id == kContour || id == kTitle ? bold_ : normal_);
        if (id == kContour) {
            static_cast<QRadioButton*>(w)->setChecked(true);
        } else if (id == kDescription) {
            SetCentredText(static_cast<QTextEdit*>(w), QString::fromUtf8(kInitialText));
        }
        // Grows a control to its hint but never shrinks it: a hint of 90x20 on a size of 100x15
        // gives 100x20.
        w->resize(w->sizeHint().expandedTo(w->size()));
    }
    // An explicit hide is needed, because Qt shows the children along with the parent unless they
    // were hidden themselves.
    for (const int id : {kBack, kNext, kDone, kStepBox, kTitle, kOptionTitle}) {
        Control(id)->hide();
    }
    Layout(width(), height());
}

void CWizardView::OnModeChosen(int id)
{
    const char* text = id == kLed ? kLedText : id == kMarkers ? kMarkersText : kContourText;
    SetCentredText(Description(), QString::fromUtf8(text));
}

// Swaps the pages without a new layout, because Layout places the controls of both pages whether
// they are visible or not.
void CWizardView::OnStart()
{
    for (const int id : {kContour, kLed, kMarkers, kStart, kResetNote, kDescription}) {
        Control(id)->hide();
    }
    for (const int id : {kBack, kNext, kStepBox, kTitle, kOptionTitle}) {
        Control(id)->show();
    }
}

void CWizardView::OnDone() { platform::Post(core_.MainWindowId(), frame_msg::kWizardDone, 0, 0); }

void CWizardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
}

void CWizardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout(event->size().width(), event->size().height());
}

// Places both pages from the measured control sizes. Each page has one box that takes the spare
// height, with a minimum of 20, so in a very low window the lower controls run past the bottom
// edge.
void CWizardView::Layout(int cx, int cy)
{
    QWidget* radio = Control(kContour);
    // A resize can arrive before the controls exist; then there is nothing to measure.
    if (radio == nullptr) {
        return;
    }
    const int h = radio->height(), w = radio->width();
    const int hb = Control(kBack)->height(), wb = Control(kBack)->width();
    const int hs = Control(kResetNote)->height();
    const int ht = Control(kTitle)->height(), wt = Control(kTitle)->width();
    auto place = [this](int id, int x, int y, int width, int height) { Control(id)->setGeometry(x, y, width, height); };
    auto move = [this](int id, int x, int y) { Control(id)->move(x, y); };

    // All three buttons use the width of the contour button for centring, so their left edges line
    // up.
    move(kContour, (cx - w) / 2, 10);
    move(kLed, (cx - w) / 2, h + 20);
    move(kMarkers, (cx - w) / 2, 2 * h + 30);
    // With cy 400, h 20, hs 16 and hb 24 the description gets 240 pixels from y 100, the note
    // starts at 347 and the Start button at 370, ending at 394.
    const int c = std::max(20, cy - 3 * (h + 20) - hs - hb);
    place(kDescription, 10, 3 * h + 40, cx - 20, c);
    place(kResetNote, 10, 3 * h + 47 + c, cx - 20, hs);
    place(kStart, cx - wb - 10, static_cast<int>(3.4 * h + 46 + c + hs), wb, hb);

    move(kTitle, (cx - wt) / 2, 10);
    place(kOptionTitle, 10, ht + 15, Control(kOptionTitle)->width(), ht);
    // Unless the minimum applies, this height makes the button row end 5 pixels above the bottom
    // edge.
    const int d = std::max(20, cy - (2 * ht + hb + 30));
    place(kStepBox, 10, 2 * ht + 15, cx - 20, d);
    const int buttons = 2 * ht + 25 + d;
    place(kBack, 10, buttons, wb, hb);
    place(kNext, cx - wb - 10, buttons, wb, hb);
    // Done takes the same rectangle as Next, so showing both at once would stack them.
    place(kDone, cx - wb - 10, buttons, wb, hb);
}

CWizardPane::CWizardPane(MainFrameCore& core) : CMorvPane(cmd::kWizard), core_(core) {}

// The current view is withdrawn before the deletion, so nobody can fetch it while it is being
// destroyed. If the view is already gone, deleting null does nothing.
CWizardPane::~CWizardPane()
{
    CWizardView::SetCurrent(nullptr);
    delete view_.data();
}

QWidget* CWizardPane::CreateChild(QWidget* parent) { return new CWizardView(core_, parent); }

// Publishes the view once the pane has it. A child of another type makes the cast give null, and
// then there is no current view.
void CWizardPane::SetView(QWidget* child)
{
    CMorvPane::SetView(child);
    view_ = dynamic_cast<CWizardView*>(child);
    CWizardView::SetCurrent(view_.data());
}

void RegisterWizardPane(MainFrameCore& core)
{
    // The factory keeps a reference to core, which must therefore outlive the registration. The
    // integer argument is ignored.
    FramePaneRegistry::Register(cmd::kWizard, [&core](int) { return std::make_unique<CWizardPane>(core); });
}

} // namespace kst
