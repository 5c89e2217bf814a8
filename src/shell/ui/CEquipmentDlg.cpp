/*
 * Offers two system types in a combo box and keeps the text of the chosen one in equipment_, which
 * the caller reads through Equipment() once exec() has returned Accepted.
 */
#include "shell/ui/CEquipmentDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace kst {

CEquipmentDlg::CEquipmentDlg(const QString& current, QWidget* parent) : QDialog(parent), equipment_(current)
{
    setWindowTitle(QStringLiteral("External Equipment"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select System Type"), this));
    types_ = new QComboBox(this);
    types_->setObjectName(QStringLiteral("types"));
    types_->addItem(QStringLiteral("Morvane Zorbel"));
    types_->addItem(QStringLiteral("External equipment controlled by Atelion"));
    // A stored type the list does not offer leaves nothing selected, and the member keeps it.
    types_->setCurrentIndex(types_->findText(current));
    layout->addWidget(types_);
    // Connected only after the stored type is selected: adding the first entry to an empty box
    // selects it, and that would otherwise overwrite equipment_. An index of -1 means no selection
    // and changes nothing.
    connect(types_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            equipment_ = types_->itemText(index);
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace kst
