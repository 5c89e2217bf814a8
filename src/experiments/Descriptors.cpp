/*
 * Implements the descriptors' limited text setters, their copying through the base type, and the
 * conversion of values to and from text. The two text conversions choose a branch by GetType and
 * then cast without a further check, so a type must report the kind that matches its class.
 */
#include "experiments/Descriptors.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "experiments/ByteCursor.h"
#include "platform/NumberText.h"

namespace kst {

// The limit counts bytes, and a zero byte ends the name earlier, so what is kept fits a fixed-size
// field.
void KST_BasicDescr::SetName(const std::string& name) { name_ = LimitText(name, kNameLength); }

void KST_StringDescr::SetValue(const std::string& v) { value_ = LimitText(v, kValueLength); }

void KST_CommentDescr::SetText(const std::string& t) { text_ = LimitText(t, kTextLength); }

std::unique_ptr<KST_BasicDescr> KST_IntDescr::Clone() const { return std::make_unique<KST_IntDescr>(*this); }

std::unique_ptr<KST_BasicDescr> KST_FloatDescr::Clone() const { return std::make_unique<KST_FloatDescr>(*this); }

std::unique_ptr<KST_BasicDescr> KST_StringDescr::Clone() const { return std::make_unique<KST_StringDescr>(*this); }

// CloneComment makes the same copy but keeps the concrete type. It is a separate method because an
// override cannot narrow a unique_ptr return type.
std::unique_ptr<KST_BasicDescr> KST_CommentDescr::Clone() const { return CloneComment(); }

std::unique_ptr<KST_CommentDescr> KST_CommentDescr::CloneComment() const
{
    return std::make_unique<KST_CommentDescr>(*this);
}

std::unique_ptr<KST_BasicDescr> MakeValueDescriptor(int kind, const std::string& name)
{
    std::unique_ptr<KST_BasicDescr> d;
    switch (kind) {
    case kDescrInt: d = std::make_unique<KST_IntDescr>(); break;
    case kDescrFloat: d = std::make_unique<KST_FloatDescr>(); break;
    case kDescrText: d = std::make_unique<KST_StringDescr>(); break;
    // Comment descriptors are not made here: their kind gives null like an unknown one, so callers
    // must check the result.
    default: return nullptr;
    }
    d->SetName(name);
    return d;
}

std::string DescriptorValueText(const KST_BasicDescr& d)
{
    switch (d.GetType()) {
    case kDescrInt: return platform::FormatC("%d", static_cast<const KST_IntDescr&>(d).GetValue());
    case kDescrFloat:
        // Two decimals are kept, so 1.239 becomes "1.24" and reading that text back does not
        // restore the value.
        return platform::FormatC("%.2f", static_cast<double>(static_cast<const KST_FloatDescr&>(d).GetValue()));
    case kDescrText: return static_cast<const KST_StringDescr&>(d).GetValue();
    case kDescrComment: return static_cast<const KST_CommentDescr&>(d).GetText();
    default: return {};
    }
}

void SetDescriptorValueFromText(KST_BasicDescr& d, const std::string& text)
{
    switch (d.GetType()) {
    case kDescrInt: {
        // atoi's reading, without its undefined overflow: out-of-range values are held at the limits.
        const long long v = std::strtoll(text.c_str(), nullptr, 10);
        // The text "3000000000" is stored as 2147483647, and text that does not start with a
        // number gives 0.
        static_cast<KST_IntDescr&>(d).SetValue(static_cast<int32_t>(
            std::clamp<long long>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
        break;
    }
    case kDescrFloat: {
        // The starting value is what gets stored if the scan finds no number.
        double v = 0.0;
        platform::ScanC(text.c_str(), "%lf", &v);
        static_cast<KST_FloatDescr&>(d).SetValue(static_cast<float>(v));
        break;
    }
    // Going through the setter applies the length limit to typed text as well.
    case kDescrText: static_cast<KST_StringDescr&>(d).SetValue(text); break;
    case kDescrComment: static_cast<KST_CommentDescr&>(d).SetText(text); break;
    default: break;
    }
}

} // namespace kst
