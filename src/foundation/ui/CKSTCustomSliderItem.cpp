/*
 * Lets the user change a number in a grid row with a slider laid over the value area, or by typing
 * a decimal that is checked first. Selection and layout lead to Place, which creates or moves the
 * slider if the row is selected, enabled and writable, and deletes it otherwise. A drag runs
 * through OnMoved, which turns the position into a value, shows it with SetValue, then notifies
 * the owner and redraws. PositionForValue goes the other way, with signals blocked so that placing
 * the slider does not look like a user move. Continuous rows convert in proportion, optionally on
 * a logarithm; step rows use the position as an index into a list.
 */
#include "foundation/ui/CKSTCustomSliderItem.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>

#include "foundation/Numerics.h"
#include "platform/CLocale.h"

namespace kst {

namespace {

// Where a slider goes in a value area: right of room for a seven-character value text, or nowhere
// when the area is too narrow for both.
QRect SliderRect(const PropertyGridItem& item) {
    const QRect area = item.ValueRect();
    if (area.isEmpty()) return QRect();
    const int textWidth = QFontMetrics(item.Grid()->Tree()->font()).horizontalAdvance(QStringLiteral("XXXXXXX"));
    // With the area at x 100 and 200 wide, and a text width of 50, the slider starts at 152 and is
    // 148 wide. The empty rectangle returned for a narrow area makes Place remove the slider.
    const int left = area.x() + textWidth + 2;
    const int right = area.x() + area.width();
    if (left >= right) return QRect();
    return QRect(left, area.y(), right - left, area.height());
}

QColor SliderBackground(const PropertyGridItem& item) {
    return item.BackColor().isValid() ? item.BackColor() : item.Grid()->ValueBackColor();
}

} // namespace

CKSTInplaceSlider::CKSTInplaceSlider(QWidget* parent, const QColor& background, std::function<void(int)> onMoved)
    : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::TicksBelow);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    setPalette(p);
    // valueChanged also fires for changes made in code, so the rows wrap their own setRange and
    // setValue calls in a QSignalBlocker.
    connect(this, &QSlider::valueChanged, this, [onMoved = std::move(onMoved)](int v) { onMoved(v); });
}

void CKSTInplaceSlider::keyPressEvent(QKeyEvent* event) {
    // A horizontal slider takes up as "lower"; in the grid up means a larger value.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        QKeyEvent swapped(event->type(), event->key() == Qt::Key_Up ? Qt::Key_Down : Qt::Key_Up, event->modifiers(),
                          event->text(), event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QSlider::keyPressEvent(&swapped);
        return;
    }
    QSlider::keyPressEvent(event);
}

// ---------------------------------------------------------------- continuous slider

CKSTCustomSliderItem::CKSTCustomSliderItem(QString caption, float minValue, float maxValue, bool logScale)
    : CKSTCustomGridItem(std::move(caption)), logScale_(logScale) {
    SetFlags(kNoEdit);
    SetRange(minValue, maxValue);
}

// The viewport is the slider's parent and may have deleted it already; the guarded pointer is then
// null and the delete does nothing. Otherwise the slider must go here, because its callback holds
// this row.
CKSTCustomSliderItem::~CKSTCustomSliderItem() { delete slider_.data(); }

// On a log scale the bounds and span are stored as logarithms: 1 to 1000 becomes 0 to about 6.91.
// value_ is kept in the same form.
void CKSTCustomSliderItem::SetRange(float minValue, float maxValue) {
    if (logScale_) {
        // The logarithm needs a positive bound; 0 (and anything below) is taken as 1.
        minValue = std::log(minValue > 0 ? minValue : 1.0f);
        maxValue = std::log(maxValue > 0 ? maxValue : 1.0f);
    }
    minValue_ = minValue;
    maxValue_ = maxValue;
    span_ = maxValue_ - minValue_;
}

void CKSTCustomSliderItem::SetSliderRange(int posMin, int posMax) {
    posMin_ = posMin;
    posMax_ = posMax;
    if (slider_) {
        // Narrowing the range can clamp the current position, which would otherwise arrive in
        // OnMoved as a drag.
        const QSignalBlocker block(slider_.data());
        slider_->setRange(posMin_, posMax_);
        posRange_ = posMax_ - posMin_;
    }
}

void CKSTCustomSliderItem::SetPageSize(int n) {
    pageSize_ = n;
    if (slider_) {
        slider_->setPageStep(n);
        slider_->setTickInterval(n);
    }
}

// Moves an open slider without touching the row's value. The position is read back because the
// slider clamps it to its range.
void CKSTCustomSliderItem::SetSliderPos(int position) {
    if (slider_) {
        const QSignalBlocker block(slider_.data());
        slider_->setValue(position);
        lastPos_ = slider_->value();
    }
}

// Takes the plain value even on a log scale, where zero or less falls back to the lower bound. It
// updates the text but does not call NotifyValueChanged; OnMoved does that itself.
void CKSTCustomSliderItem::SetValue(float v) {
    if (logScale_) value_ = v > 0 ? std::log(v) : minValue_;
    else value_ = v;
    QString text;
    if (GetID() == kShutterTextId) {
        // The stored value is an exponent of two whose sign is ignored: 7.6 and -7.6 both give
        // 2^7, shown as "1/128 s".
        text = QString::asprintf("1/%d s", static_cast<int>(std::pow(2.0, std::trunc(std::fabs(value_)))));
    } else if (GetID() == kRadiusTextId) {
        const int level = static_cast<int>(value_);
        // Levels 1 to 20 spread evenly on a logarithm from 1 to 100; level 10 gives 100^(9/19),
        // about 8.9, shown as 9.
        text = QString::asprintf("%d", static_cast<int>(std::lround(1000 * 0.001 * std::pow(100.0, (level - 1) / 19.0))));
    } else if (logScale_ || integerDisplay_) {
        text = QString::asprintf("%.0f", static_cast<double>(logScale_ ? std::exp(value_) : value_));
    } else {
        text = QString::asprintf("%.1f", static_cast<double>(value_));
    }
    OnValueChanged(text);
}

float CKSTCustomSliderItem::GetValue() const { return logScale_ ? std::exp(value_) : value_; }

// Position 0 stands for a stored value of 0, not for the minimum, so the slider's bounds must be
// in the same proportion as the value range. With values -10 to 10 and positions -50 to 50, a
// value of 4 gives 4 * 100 / 20 = 20.
int CKSTCustomSliderItem::PositionForValue() const {
    if (span_ == 0.0f) return 0;
    return static_cast<int>(value_ * static_cast<float>(posRange_) / span_);
}

void CKSTCustomSliderItem::OnSelect() { Place(); }

void CKSTCustomSliderItem::OnDeselect() { delete slider_.data(); }

void CKSTCustomSliderItem::OnLayout() {
    if (slider_ || IsSelected()) Place();
}

void CKSTCustomSliderItem::Place() {
    const QRect r = IsSelected() && !IsReadOnly() && IsEnabled() ? SliderRect(*this) : QRect();
    if (r.isEmpty()) {
        delete slider_.data();
        return;
    }
    if (!slider_) {
        slider_ = new CKSTInplaceSlider(Grid()->Tree()->viewport(), SliderBackground(*this), [this](int p) { OnMoved(p); });
        const QSignalBlocker block(slider_.data());
        slider_->setRange(posMin_, posMax_);
        // Must be set before PositionForValue runs below, which scales by it.
        posRange_ = posMax_ - posMin_;
        slider_->setPageStep(pageSize_);
        slider_->setTickInterval(pageSize_);
    }
    {
        const QSignalBlocker block(slider_.data());
        slider_->setValue(PositionForValue());
        lastPos_ = slider_->value();
    }
    slider_->setGeometry(r);
    slider_->show();
}

void CKSTCustomSliderItem::OnMoved(int position) {
    // A repeated position is dropped, so the value set from outside is not replaced by its rounded
    // slider equivalent.
    if (position == lastPos_) return;
    lastPos_ = position;
    float v = posRange_ != 0 ? static_cast<float>(position) * span_ / static_cast<float>(posRange_) : 0.0f;
    // SetValue takes the logarithm again, so it needs the plain value. For 1 to 1000 on positions
    // 0 to 100, position 50 gives exp(3.45), about 31.6, shown as "32".
    if (logScale_) v = std::exp(v);
    SetValue(v);
    NotifyValueChanged();
    RedrawGrid();
}

// ---------------------------------------------------------------- step sliders

CKSTCustomStepSliderItem::CKSTCustomStepSliderItem(QString caption, std::vector<float> steps, const char* format)
    : CKSTCustomGridItem(std::move(caption)), steps_(std::move(steps)), posMax_(static_cast<int>(steps_.size()) - 1),
      maxValue_(steps_.back()), format_(format), value_(steps_.front()) {
    // The initialisers read the first and last step, so the list must not be empty.
    SetFlags(kNoEdit);
}

CKSTCustomStepSliderItem::~CKSTCustomStepSliderItem() { delete slider_.data(); }

void CKSTCustomStepSliderItem::SetValue(float v) {
    value_ = v;
    OnValueChanged(QString::asprintf(format_, static_cast<double>(v)));
}

// The top position is tested first because the last step has no interval above it. A value between
// two steps takes the upper one: 0.25 between 0.2 and 0.3 gives the position of 0.3. Values
// outside the list give 0.
int CKSTCustomStepSliderItem::PositionForValue() const {
    const auto n = static_cast<int>(steps_.size());
    if (posMax_ >= 0 && posMax_ < n && std::fabs(value_ - steps_[static_cast<size_t>(posMax_)]) < 1e-5f) return posMax_;
    if (std::fabs(value_ - steps_.front()) < 1e-5f) return 0;
    for (int i = 0; i + 1 < n; ++i) {
        if (steps_[static_cast<size_t>(i)] <= value_ && value_ < steps_[static_cast<size_t>(i + 1)]) return i + 1;
    }
    return 0;
}

void CKSTCustomStepSliderItem::OnSelect() { Place(); }

void CKSTCustomStepSliderItem::OnDeselect() { delete slider_.data(); }

void CKSTCustomStepSliderItem::OnLayout() {
    if (slider_ || IsSelected()) Place();
}

void CKSTCustomStepSliderItem::Place() {
    const QRect r = IsSelected() && !IsReadOnly() && IsEnabled() ? SliderRect(*this) : QRect();
    if (r.isEmpty()) {
        delete slider_.data();
        return;
    }
    if (!slider_) {
        slider_ = new CKSTInplaceSlider(Grid()->Tree()->viewport(), SliderBackground(*this), [this](int p) { OnMoved(p); });
        slider_->setTickInterval(1);
        slider_->setPageStep(1);
    }
    {
        const QSignalBlocker block(slider_.data());
        // The range is set on each placement, before the value, so that the value is clamped
        // against the current posMax_.
        slider_->setRange(0, posMax_);
        slider_->setValue(PositionForValue());
        lastPos_ = slider_->value();
    }
    slider_->setGeometry(r);
    slider_->show();
}

void CKSTCustomStepSliderItem::OnMoved(int position) {
    if (position == lastPos_ || position < 0 || position >= static_cast<int>(steps_.size())) return;
    lastPos_ = position;
    // The top position yields maxValue_, which SetMaxValue can set to a number that is not in the
    // list.
    SetValue(position == posMax_ ? maxValue_ : steps_[static_cast<size_t>(position)]);
    NotifyValueChanged();
    RedrawGrid();
}

// The steps are hundredths up to 0.1 and tenths from there to 1, so equal slider travel is not an
// equal change in value.
CKSTCustomFloatValueSliderItem::CKSTCustomFloatValueSliderItem(QString caption)
    : CKSTCustomStepSliderItem(std::move(caption),
                               {0.05f, 0.06f, 0.07f, 0.08f, 0.09f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
                               "%.2f") {}

CKSTCustomShutterSliderItem::CKSTCustomShutterSliderItem(QString caption)
    : CKSTCustomStepSliderItem(std::move(caption),
                               {0.032f, 0.1f, 0.2f, 0.3f, 0.5f, 1, 2, 3, 5, 10, 20, 30, 50, 100, 200, 300, 500, 1000, 2000,
                                3000, 5000, 10000, 20000},
                               "%.3f") {}

// The top position is one past the last step not above m, and stands for m itself. For 150 the
// last such step is 100 at index 13, so posMax_ becomes 14 and selecting it gives 150, not 200. If
// m is below the first step, position 0 is left and gives m; at the end of the list the index
// stops at the last step.
void CKSTCustomShutterSliderItem::SetMaxValue(float m) {
    maxValue_ = m;
    int top = -1;
    for (size_t i = 0; i < steps_.size(); ++i) {
        if (steps_[i] <= m) top = static_cast<int>(i);
    }
    posMax_ = top < 0 ? 0 : std::min(top + 1, static_cast<int>(steps_.size()) - 1);
    if (Slider()) {
        const QSignalBlocker block(Slider());
        Slider()->setRange(0, posMax_);
    }
}

// ---------------------------------------------------------------- number entry

CKSTCustomEditFloatGridItem::CKSTCustomEditFloatGridItem(QString caption, double minValue, double maxValue,
                                                         int maxLength, int decimals)
    : CKSTCustomGridItem(std::move(caption)), minValue_(minValue), maxValue_(maxValue), maxLength_(maxLength),
      decimals_(std::clamp(decimals, 1, 5)) {}

// Returns the entry limited to the range and formatted with decimals_ places, or nothing if it is
// not a plain decimal number. Exponents, spaces and a plus sign are refused.
std::optional<QString> CKSTCustomEditFloatGridItem::CheckEntry(const QString& typed) const {
    QString t = typed;
    if (t.isEmpty()) return std::nullopt;
    // Cut before the check, so characters beyond the limit cannot cause a refusal.
    if (maxLength_ > 0 && t.size() > maxLength_) t.truncate(maxLength_);
    int dots = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('.')) ++dots;
        else if (c == QLatin1Char('-')) {
            if (i != 0) return std::nullopt;
        } else if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
    }
    if (dots > 1) return std::nullopt;
    const QByteArray bytes = t.toLatin1();
    char* end = nullptr;
    // The C locale keeps the point as decimal separator whatever the user's settings are.
    double v = strtod_l(bytes.constData(), &end, platform::CLocaleHandle());
    if (end == bytes.constData() || *end != '\0') return std::nullopt; // "-" or "." alone
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    // One fractional digit needs no rounding, as decimals_ is at least 1.
    if (dot >= 0 && t.size() - dot - 1 >= 2) {
        v = RoundToDecimals(v, static_cast<unsigned>(decimals_));
    }
    // Limiting comes after rounding, so rounding cannot carry the number past a bound.
    if (v > maxValue_) v = maxValue_;
    if (v < minValue_) v = minValue_;
    static const char* const kFormats[] = {"%.1f", "%.2f", "%.3f", "%.4f", "%.5f"};
    return QString::asprintf(kFormats[decimals_ - 1], v);
}

// A refused entry leaves the old value. The comparison uses the formatted text: with one decimal,
// typing "5" over "5.0" is no change.
void CKSTCustomEditFloatGridItem::OnEditText(const QString& text) {
    const std::optional<QString> accepted = CheckEntry(text);
    if (accepted && *accepted != Value()) OnValueChanged(*accepted);
}

} // namespace kst
