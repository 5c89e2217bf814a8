/*
 * Holds a layout as a tree of named sections with typed text values and moves it to and from XML.
 * The loading flag decides what the Exchange methods and Section do: a saving node appends what it
 * is given, a loading node looks it up and falls back to a default. One routine of the owner can
 * thus serve both directions. WriteFile walks the tree recursively; ReadFile rebuilds it with a
 * stack of open sections.
 */
#include "foundation/ui/LayoutNode.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "platform/SafeFiles.h"

namespace kst {

namespace {
// Checked against the file's size before parsing starts.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
// Counts the open sections, root included: any element that starts while 32 are open ends the read
// with an error.
constexpr int kMaxDepth = 32;
} // namespace

LayoutNode::LayoutNode(QString name, bool loading) : name_(std::move(name)), loading_(loading) {}

LayoutNode& LayoutNode::Section(const QString& name) {
    // When loading, a missing section yields an empty node, so its values take their defaults. It
    // is kept in empties_, apart from the children, so FindSection and Sections do not report it.
    if (loading_) {
        if (LayoutNode* found = FindSection(name)) return *found;
        empties_.push_back(std::make_unique<LayoutNode>(name, true));
        return *empties_.back();
    }
    // Saving appends even if the name exists, which is how lists of equal sections arise; read
    // those back with Sections, as Section finds the first one. Nodes sit behind unique_ptr, so
    // references stay good when the vector grows.
    children_.push_back(std::make_unique<LayoutNode>(name, false));
    return *children_.back();
}

LayoutNode* LayoutNode::FindSection(const QString& name) const {
    for (const auto& c : children_) {
        if (c->name_ == name) return c.get();
    }
    return nullptr;
}

std::vector<LayoutNode*> LayoutNode::Sections(const QString& name) const {
    // Pointers in file order; the nodes still belong to this one.
    std::vector<LayoutNode*> out;
    for (const auto& c : children_) {
        if (c->name_ == name) out.push_back(c.get());
    }
    return out;
}

const LayoutNode::Value* LayoutNode::FindValue(const QString& key) const {
    for (const Value& v : values_) {
        if (v.key == key) return &v;
    }
    return nullptr;
}

// Keys are not checked for duplicates: both entries are kept, and FindValue returns the first.
void LayoutNode::Put(const QString& key, const QString& type, const QString& text) { values_.push_back({key, type, text}); }

void LayoutNode::ExchangeInt(const QString& key, int& value, int defaultValue) {
    if (!loading_) {
        Put(key, QStringLiteral("Int"), QString::number(value));
        return;
    }
    const Value* v = FindValue(key);
    bool ok = false;
    // A missing key, text that is no number or a number too big for int leaves ok false and gives
    // the default: " 42 " loads as 42, "4x" as defaultValue.
    const int parsed = v ? v->text.trimmed().toInt(&ok) : 0;
    value = ok ? parsed : defaultValue;
}

void LayoutNode::ExchangeBool(const QString& key, bool& value, bool defaultValue) {
    if (!loading_) {
        Put(key, QStringLiteral("Bool"), value ? QStringLiteral("true") : QStringLiteral("false"));
        return;
    }
    // The spelling is exact: "true" and "1" or "false" and "0" count, while "True" gives the
    // default. The stored type is not looked at.
    const Value* v = FindValue(key);
    if (!v) value = defaultValue;
    else if (v->text.trimmed() == QLatin1String("true") || v->text.trimmed() == QLatin1String("1")) value = true;
    else if (v->text.trimmed() == QLatin1String("false") || v->text.trimmed() == QLatin1String("0")) value = false;
    else value = defaultValue;
}

void LayoutNode::ExchangeString(const QString& key, QString& value, const QString& defaultValue) {
    if (!loading_) {
        Put(key, QStringLiteral("String"), value);
        return;
    }
    const Value* v = FindValue(key);
    // Not trimmed, unlike numbers and flags, since blanks may belong to the text.
    value = v ? v->text : defaultValue;
}

void LayoutNode::ExchangeBinary(const QString& key, QByteArray& value) {
    if (!loading_) {
        Put(key, QStringLiteral("Binary"), QString::fromLatin1(value.toBase64()));
        return;
    }
    const Value* v = FindValue(key);
    // There is no default here: a missing key empties the array.
    value = v ? QByteArray::fromBase64(v->text.toLatin1()) : QByteArray();
}

namespace {

void WriteNode(QXmlStreamWriter& w, const LayoutNode& node) {
    w.writeStartElement(node.Name());
    // Values are written before subsections. The Type attribute is what tells ReadFile that an
    // element is a value and not a section.
    for (const LayoutNode::Value& v : node.Values()) {
        w.writeStartElement(v.key);
        w.writeAttribute(QStringLiteral("Type"), v.type);
        w.writeCharacters(v.text);
        w.writeEndElement();
    }
    for (const auto& c : node.Children()) WriteNode(w, *c);
    w.writeEndElement();
}

} // namespace

bool LayoutNode::WriteFile(const QString& path, QString* error) const {
    // The whole document is built in memory and handed to the replacing writer, which checks every
    // write, the flush and the sync before it renames: a full disk leaves the earlier file as it was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buffer);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    WriteNode(w, *this);
    w.writeEndDocument();
    // Checked before the file is touched, so a failed document never replaces a good one.
    if (w.hasError()) {
        if (error) *error = QStringLiteral("%1: the layout could not be written as XML").arg(path);
        return false;
    }
    const platform::FileResult r =
        platform::WriteFileReplacing(QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!r) {
        if (error) *error = QString::fromLocal8Bit(r.message().c_str());
        return false;
    }
    return true;
}

std::unique_ptr<LayoutNode> LayoutNode::ReadFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return nullptr;
    }
    if (file.size() > kMaxFileSize) {
        if (error) *error = QStringLiteral("file too large");
        return nullptr;
    }
    QXmlStreamReader r(&file);
    std::unique_ptr<LayoutNode> root;
    // The sections open at this point, outermost first. The pointers do not own; the tree under
    // root does.
    std::vector<LayoutNode*> stack;
    QString valueKey, valueType, valueText;
    bool inValue = false;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Values hold text only. An error raised here ends the loop and is reported by the
            // check after it.
            if (inValue) {
                r.raiseError(QStringLiteral("element inside a value"));
                break;
            }
            if (stack.size() >= static_cast<size_t>(kMaxDepth)) {
                r.raiseError(QStringLiteral("sections nested too deeply"));
                break;
            }
            const QString name = r.name().toString();
            if (r.attributes().hasAttribute(QStringLiteral("Type"))) {
                if (stack.empty()) {
                    r.raiseError(QStringLiteral("value outside a section"));
                    break;
                }
                inValue = true;
                valueKey = name;
                valueType = r.attributes().value(QStringLiteral("Type")).toString();
                valueText.clear();
            } else if (stack.empty()) {
                if (root) {
                    r.raiseError(QStringLiteral("second root"));
                    break;
                }
                root = std::make_unique<LayoutNode>(name, true);
                stack.push_back(root.get());
            } else {
                stack.back()->children_.push_back(std::make_unique<LayoutNode>(name, true));
                stack.push_back(stack.back()->children_.back().get());
            }
        } else if (token == QXmlStreamReader::Characters) {
            // The reader may deliver one text in several pieces, so they are joined. Text outside
            // a value, such as the indentation WriteFile adds, is dropped.
            if (inValue) valueText += r.text();
        } else if (token == QXmlStreamReader::EndElement) {
            // No element can open inside a value, so this end tag is the value's own and the
            // section stack stays as it is.
            if (inValue) {
                stack.back()->Put(valueKey, valueType, valueText);
                inValue = false;
            } else if (!stack.empty()) {
                stack.pop_back();
            }
        }
    }
    // A broken file gives null and the part already read is freed with root; the caller never gets
    // half a layout.
    if (r.hasError() || !root) {
        if (error) *error = r.hasError() ? r.errorString() : QStringLiteral("no root element");
        return nullptr;
    }
    return root;
}

// Makes a name fit for an XML element: "My View-1" becomes "My_View_1". Different names can meet
// in one key, as "a b" and "a-b" both give "a_b".
QString MakeLayoutSectionKey(const QString& name) {
    QString out;
    for (QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
        out += plain ? c : QLatin1Char('_');
    }
    // An XML name cannot be empty or start with a digit, so "3D" becomes "N3D" and an empty name
    // "N".
    if (out.isEmpty() || (out[0] >= QLatin1Char('0') && out[0] <= QLatin1Char('9'))) out.prepend(QLatin1Char('N'));
    return out;
}

} // namespace kst
