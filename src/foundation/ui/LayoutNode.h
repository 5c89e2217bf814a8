#pragma once
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kst {

// One section of a window layout file: named typed values and named sub-sections, both in the
// order written. The same Exchange calls store or load depending on the direction the root was
// made for, so a record writes and reads itself with one function.
//
// File form: the root element, one element per section, and one element per value carrying a
// Type attribute ("Int", "Bool", "String", "Binary") with the value as its text.
class LayoutNode {
public:
    LayoutNode(QString name, bool loading);
    const QString& Name() const { return name_; }
    bool IsLoading() const { return loading_; }

    // Loading: the first sub-section of that name, or an empty one (its values then take their
    // defaults). Storing: a new sub-section appended.
    LayoutNode& Section(const QString& name);
    LayoutNode* FindSection(const QString& name) const;
    std::vector<LayoutNode*> Sections(const QString& name) const;
    const std::vector<std::unique_ptr<LayoutNode>>& Children() const { return children_; }

    void ExchangeInt(const QString& key, int& value, int defaultValue);
    void ExchangeBool(const QString& key, bool& value, bool defaultValue);
    void ExchangeString(const QString& key, QString& value, const QString& defaultValue);
    void ExchangeBinary(const QString& key, QByteArray& value);

    struct Value {
        QString key;
        QString type;
        QString text;
    };
    const std::vector<Value>& Values() const { return values_; }
    const Value* FindValue(const QString& key) const;

    // Writes the tree as indented XML through a temporary file that replaces the target only when
    // complete. False with the reason in error when it cannot.
    bool WriteFile(const QString& path, QString* error) const;
    // Reads a file written by WriteFile, for loading. Null with the reason when it is missing,
    // unreadable, too large or not well-formed.
    static std::unique_ptr<LayoutNode> ReadFile(const QString& path, QString* error);

private:
    void Put(const QString& key, const QString& type, const QString& text);
    QString name_;
    bool loading_;
    std::vector<Value> values_;
    std::vector<std::unique_ptr<LayoutNode>> children_;
    std::vector<std::unique_ptr<LayoutNode>> empties_; // stand-ins for missing sections
};

// A pane's section name: space and - * / ! , . ? = ( ) [ ] { } : ; become "_", and so does every
// other character that an XML name cannot hold; a leading digit gets an "N" in front.
QString MakeLayoutSectionKey(const QString& name);

} // namespace kst
