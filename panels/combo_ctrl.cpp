#include "panels/combo_ctrl.hpp"

#include <QComboBox>
#include <QSignalBlocker>

namespace brightloom {

combo_ctrl::combo_ctrl(ComboValue& value, QWidget* parent)
    : EditablePanelWidget(value, parent, twips_rect(3480, 720, 5415, 1575),
                          twips_rect(3600, 840, 5175, 1335)),
      value_(value) {
  Combo1 = new QComboBox(this);
  Combo1->setObjectName("Combo1");
  Combo1->setEditable(false);
  Combo1->setGeometry(twips_rect(240, 720, 3135, 360));
  QFont font("Arial Narrow");
  font.setPointSizeF(9.75);
  Combo1->setFont(font);
  // What the user picks is the value's selection.
  connect(Combo1, &QComboBox::currentIndexChanged, this,
          [this](int index) { value_.select(index < 0 ? -1 : Combo1->itemData(index).toInt()); });
}

void combo_ctrl::add_item(const std::string& item, const std::string& Value) {
  value_.add_item(item, Value);
  const QSignalBlocker quiet(Combo1);
  Combo1->addItem(QString::fromStdString(item), value_.option_count() - 1);
  // A list picks its first item by itself; this one shows only what the value selects.
  show_selection();
}

void combo_ctrl::selected_item(const std::string& item) {
  value_.selected_item(item);
  show_selection();
}

void combo_ctrl::show_selection() {
  const QSignalBlocker quiet(Combo1);
  Combo1->setCurrentIndex(value_.selected());
}

}  // namespace brightloom
