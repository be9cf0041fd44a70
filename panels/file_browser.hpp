#pragma once

#include <QLabel>
#include <QWidget>

#include "panels/panel_widget.hpp"
#include "panels/picture_preview.hpp"
#include "panels/picture_value.hpp"

namespace brightloom {

// The picture panel over its value: title, description, a 145 x 105 pixel preview of the
// chosen picture (or a box reading "SWF" for a Flash movie), and the browse, default and remove
// buttons.
class file_browser : public EditablePanelWidget, public PicturePanel {
  Q_OBJECT

 public:
  static constexpr const char* kFilter =
      "All suported types ( *.jpg,*.png,*.gif,*.swf) | *.jpg;*.png;*.gif;*.swf";

  file_browser(PictureValue& value, QWidget* parent);
  ~file_browser() override;

  void current_pic(const std::string& current_pic_path) override;
  void default_(const std::string& path) override;

  void cmd_browse_Click();
  void cmd_default_Click();
  void cmd_remove_Click();

 private:
  // Shows the picture at path in the preview, or the SWF box, or neither.
  void show_preview(const std::string& path);

  PictureValue& value_;
  int thumb_width = 145;
  int thumb_height = 105;
  // The Open dialog keeps the name chosen last, as a dialog control does.
  std::string dialog_file_name_;

  PictureButton* cmd_browse;
  PictureButton* cmd_default;
  PictureButton* cmd_remove;
  PicturePreview* ImageStudio1;
  QWidget* pic_swf;
  QLabel* lbl_swf;
};

}  // namespace brightloom
