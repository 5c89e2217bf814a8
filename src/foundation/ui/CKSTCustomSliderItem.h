#pragma once
#include <QPointer>
#include <QSlider>

#include <functional>
#include <optional>
#include <vector>

#include "foundation/ui/CKSTCustomGridItem.h"

namespace kst {

// The slider placed in a selected slider row. Up raises and down lowers the value, and it paints
// on the grid's value-area background.
class CKSTInplaceSlider : public QSlider {
public:
    CKSTInplaceSlider(QWidget* parent, const QColor& background, std::function<void(int)> onMoved);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A continuous slider row over a float range, optionally on a natural-logarithm scale. The slider
// exists only while the row is selected; moving it sets the value and notifies the owner.
class CKSTCustomSliderItem : public CKSTCustomGridItem {
public:
    // Item ids with their own value texts: a shutter time and a 20-step point radius.
    static constexpr uint32_t kShutterTextId = 503;
    static constexpr uint32_t kRadiusTextId = 1537;

    CKSTCustomSliderItem(QString caption, float minValue, float maxValue, bool logScale);
    ~CKSTCustomSliderItem() override;
    void SetRange(float minValue, float maxValue);
    void SetSliderRange(int posMin, int posMax);
    void SetPageSize(int n);
    void SetSliderPos(int position);
    void SetIntegerDisplay(bool integer) { integerDisplay_ = integer; }
    // Sets the value and its text and notifies the owner. On a log scale a value of 0 or less
    // stands for the bottom of the range.
    void SetValue(float v);
    float GetValue() const;
    // The slider position that shows the current value.
    int PositionForValue() const;
    QSlider* Slider() const { return slider_.data(); }

    void OnSelect() override;
    void OnDeselect() override;
    void OnLayout() override;

private:
    void Place();
    void OnMoved(int position);
    QPointer<CKSTInplaceSlider> slider_;
    int lastPos_ = 0;
    int posRange_ = 1000;
    int posMin_ = 0, posMax_ = 1000;
    int pageSize_ = 100;
    float minValue_ = 0, maxValue_ = 0, span_ = 0;
    float value_ = 0;
    bool integerDisplay_ = true;
    bool logScale_;
};

// A slider row over a fixed table of values (the float-value and the shutter tables).
class CKSTCustomStepSliderItem : public CKSTCustomGridItem {
public:
    ~CKSTCustomStepSliderItem() override;
    void SetValue(float v);
    float GetValue() const { return value_; }
    int PositionForValue() const;
    int MaxPosition() const { return posMax_; }
    QSlider* Slider() const { return slider_.data(); }

    void OnSelect() override;
    void OnDeselect() override;
    void OnLayout() override;

protected:
    CKSTCustomStepSliderItem(QString caption, std::vector<float> steps, const char* format);
    std::vector<float> steps_;
    int posMax_;
    float maxValue_;

private:
    void Place();
    void OnMoved(int position);
    QPointer<CKSTInplaceSlider> slider_;
    const char* format_;
    int lastPos_ = 0;
    float value_ = 0;
};

// 0.05 … 1.0 in 15 steps, shown "%.2f".
class CKSTCustomFloatValueSliderItem : public CKSTCustomStepSliderItem {
public:
    explicit CKSTCustomFloatValueSliderItem(QString caption);
};

// 23 shutter times from 0.032 to 20000 ms, shown "%.3f"; the top can be lowered to a camera's maximum.
class CKSTCustomShutterSliderItem : public CKSTCustomStepSliderItem {
public:
    explicit CKSTCustomShutterSliderItem(QString caption);
    // The top position then stands for m itself, one step above the last table value below it.
    void SetMaxValue(float m);
};

// The in-place text edit checked as a number: cut to maxLength, digits with one '.' and a leading
// '-', rounded to the decimals, clamped to the range and written with 1 to 5 decimals. A refused
// text leaves the row unchanged.
class CKSTCustomEditFloatGridItem : public CKSTCustomGridItem {
public:
    CKSTCustomEditFloatGridItem(QString caption, double minValue, double maxValue, int maxLength, int decimals);
    // The accepted form of a typed text, or nothing when it is refused.
    std::optional<QString> CheckEntry(const QString& text) const;
    void OnEditText(const QString& text) override;
    int Decimals() const { return decimals_; }

private:
    double minValue_, maxValue_;
    int maxLength_;
    int decimals_;
};

} // namespace kst
