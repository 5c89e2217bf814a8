#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace kst {

// Kind codes of descriptors as the experiment file stores them; the user interface calls them
// "Integer", "Numeric", "Text" and "Comment".
enum KST_DescrKind : int32_t { kDescrInt = 0, kDescrFloat = 1, kDescrText = 2, kDescrComment = 3 };

// A named value of an experiment (descriptor, comment) or of a session (variable, comment). Names
// and values are held to the sizes of their fixed fields in the experiment file, so that a value
// can always be rewritten in place.
class KST_BasicDescr {
public:
    static constexpr size_t kNameLength = 40;

    virtual ~KST_BasicDescr() = default;

    const std::string& GetName() const { return name_; }
    // Keeps at most 40 bytes (up to a zero byte).
    void SetName(const std::string& name);
    // The kind for 0 to 3, -1 for any other stored value.
    int GetType() const { return kind_ >= kDescrInt && kind_ <= kDescrComment ? kind_ : -1; }

    // A new descriptor of the same kind, name and value.
    virtual std::unique_ptr<KST_BasicDescr> Clone() const = 0;

protected:
    explicit KST_BasicDescr(int32_t kind) : kind_(kind) {}

private:
    std::string name_;
    int32_t kind_;
};

class KST_IntDescr final : public KST_BasicDescr {
public:
    KST_IntDescr() : KST_BasicDescr(kDescrInt) {}
    int32_t GetValue() const { return value_; }
    void SetValue(int32_t v) { value_ = v; }
    std::unique_ptr<KST_BasicDescr> Clone() const override;

private:
    int32_t value_ = 0;
};

class KST_FloatDescr final : public KST_BasicDescr {
public:
    KST_FloatDescr() : KST_BasicDescr(kDescrFloat) {}
    float GetValue() const { return value_; }
    void SetValue(float v) { value_ = v; }
    std::unique_ptr<KST_BasicDescr> Clone() const override;

private:
    float value_ = 0.0f;
};

class KST_StringDescr final : public KST_BasicDescr {
public:
    static constexpr size_t kValueLength = 30;

    KST_StringDescr() : KST_BasicDescr(kDescrText) {}
    const std::string& GetValue() const { return value_; }
    // Keeps at most 30 bytes.
    void SetValue(const std::string& v);
    std::unique_ptr<KST_BasicDescr> Clone() const override;

private:
    std::string value_;
};

class KST_CommentDescr final : public KST_BasicDescr {
public:
    static constexpr size_t kTextLength = 200;

    KST_CommentDescr() : KST_BasicDescr(kDescrComment) {}
    const std::string& GetText() const { return text_; }
    // Keeps at most 200 bytes.
    void SetText(const std::string& t);
    std::unique_ptr<KST_BasicDescr> Clone() const override;
    std::unique_ptr<KST_CommentDescr> CloneComment() const;

private:
    std::string text_;
};

// A new, empty descriptor of kind 0 to 2 (null for any other kind).
std::unique_ptr<KST_BasicDescr> MakeValueDescriptor(int kind, const std::string& name);

// The value as the group names and the tool print it: "%d", "%.2f", the text; empty otherwise.
std::string DescriptorValueText(const KST_BasicDescr& d);

// Sets the value from text as the grids do: atoi for integers, atof for floats, the text cut to 30
// bytes for text values (C locale).
void SetDescriptorValueFromText(KST_BasicDescr& d, const std::string& text);

} // namespace kst
