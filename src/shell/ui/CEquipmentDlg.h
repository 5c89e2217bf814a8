#pragma once
#include <QDialog>
#include <QString>

class QComboBox;

namespace kst {

// "External Equipment": the system type the laboratory's acquisition set-up pairs with. Only the
// two types a user picks by hand are offered; the others arrive with the settings.
class CEquipmentDlg : public QDialog {
public:
    explicit CEquipmentDlg(const QString& current, QWidget* parent = nullptr);

    QString Equipment() const { return equipment_; }
    QComboBox* Types() const { return types_; }

private:
    QString equipment_;
    QComboBox* types_ = nullptr;
};

} // namespace kst
