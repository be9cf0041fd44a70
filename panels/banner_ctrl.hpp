#pragma once

#include <QLabel>

#include "panels/panel_widget.hpp"
#include "panels/title_value.hpp"

namespace brightloom {

// The title panel over its value: shows the creative's title picture at its own size from the
// top-left corner; what exceeds the panel is cut off at its right and bottom edges.
class banner_ctrl : public PanelBase, public TitlePanel {
  Q_OBJECT

 public:
  banner_ctrl(TitleValue& value, QWidget* parent);

  // Throws PanelError, keeping the earlier picture and value, when img_path is no readable
  // picture.
  void image(const std::string& img_path) override;

 private:
  TitleValue& value_;
  QLabel* Image1;
};

}  // namespace brightloom
