#pragma once
#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;

namespace kst {

// "File Name Options": the name of a recording file, proposed by the naming and edited by the user.
// OK completes the extension and asks before an existing file is replaced; the dialog always ends
// with OK then, and Accepted() says whether the name may be used.
class CFileNameDialog final : public QDialog {
public:
    explicit CFileNameDialog(QWidget* parent = nullptr);

    void SetFolder(const std::string& folder) { folder_ = folder; }
    void SetName(const std::string& name);
    // true: a video file (".AVI"); false: a tracking-data file (".DVT").
    void SetAviKind(bool avi) { aviKind_ = avi; }
    const std::string& Name() const { return name_; }
    bool Accepted() const { return accepted_; }
    QLineEdit* NameField() const { return edit_; }

    void accept() override;

    // Runs the dialog for a proposed name: the accepted name, or nothing.
    static std::optional<std::string> Ask(QWidget* parent, const std::string& folder, const std::string& proposed,
                                          bool aviKind);

private:
    std::string folder_;
    std::string name_;
    bool accepted_ = false;
    bool aviKind_ = true;
    QLineEdit* edit_ = nullptr;
};

} // namespace kst
