#include "panels/combo_ctrl.hpp"

#include <QComboBox>

namespace brightloom {

combo_ctrl::combo_ctrl(QWidget* parent)
    : EditablePanelWidget(parent, twips_rect(3480, 720, 5415, 1575),
                          twips_rect(3600, 840, 5175, 1335)) {
  Combo1 = new QComboBox(this);
  Combo1->setObjectName("Combo1");
  Combo1->setEditable(false);
  Combo1->setGeometry(twips_rect(240, 720, 3135, 360));
  QFont font("Arial Narrow");
  font.setPointSizeF(9.75);
  Combo1->setFont(font);
}

void combo_ctrl::add_item(const std::string& item, const std::string& Value) {
  const int k = value_.add(Value);
  const bool had_selection = Combo1->currentIndex() >= 0;
  Combo1->addItem(QString::fromStdString(item), k);
  last_added_ = Combo1->count() - 1;
  // A list picks its first item by itself; this one starts with nothing selected.
  if (!had_selection) Combo1->setCurrentIndex(-1);
}

void combo_ctrl::selected_item(const std::string& item) {
  const QString text = QString::fromStdString(item);
  if (last_added_ >= 0 && Combo1->itemText(last_added_) == text) {
    Combo1->setCurrentIndex(last_added_);
    return;
  }
  const int index = Combo1->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0) Combo1->setCurrentIndex(index);
}

void combo_ctrl::save(const XmlNodeList& Nodes, std::int16_t item_number) {
  const int index = Combo1->currentIndex();
  if (index < 0) throw PanelError("no option selected");
  value_.save(Nodes, item_number, Combo1->itemData(index).toInt());
}

}  // namespace brightloom
