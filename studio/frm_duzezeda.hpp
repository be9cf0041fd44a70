#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <string>

#include "studio/drag_scroll.hpp"
#include "studio/frm_editor.hpp"
#include "support/settings.hpp"

namespace brightloom {

// A toolbar button that is only a picture. Any mouse button reports down and up; a left
// press released over the button is a click, reported after the up.
class ToolbarButton : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void mouse_down();
  void mouse_up();
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool left_pressed_ = false;
};

class MdiClient;

// The main frame: a toolbar of five picture buttons above the client area, which shows the
// background picture and holds the editor window.
class frm_duzezeda : public QWidget {
  Q_OBJECT

 public:
  explicit frm_duzezeda(PackagePasswords passwords, QWidget* parent = nullptr);

  void MDIForm_Load();
  // Closes the editor window; false when its close step keeps it, and the frame with it.
  bool MDIForm_Unload();
  void MDIForm_Click();

  void cmd_open_Click();
  void cmd_save_Click();
  void cmd_saveas_Click();
  void cmd_preview_Click();
  void cmd_publish_Click();

  // y in twips within the client area; buttons as in drag_scroll.hpp.
  void MDIForm_MouseDown(int button, double y);
  void MDIForm_MouseMove(int buttons, double y);
  void MDIForm_MouseUp(int button);

  // The editor window object; is_loaded() tells whether it is on the screen.
  frm_editor& editor() { return *editor_; }
  QWidget* client_area() const;
  const DragScroll& drag() const { return drag_; }
  // The ten button pictures, 1-based: open, preview, publish, save, save as; released, then
  // pressed.
  const QPixmap& ImageList1(int index) const { return image_list_.at(index - 1); }

  QWidget* Picture1 = nullptr;
  ToolbarButton* cmd_open = nullptr;
  ToolbarButton* cmd_save = nullptr;
  ToolbarButton* cmd_saveas = nullptr;
  ToolbarButton* cmd_preview = nullptr;
  ToolbarButton* cmd_publish = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void make_editor();
  // Unloads the editor window (its close step may keep it, and then nothing else happens),
  // shows a new one at Left 0, Top 0 and opens path there.
  bool recreate_editor(const std::string& path);

  PackagePasswords passwords_;
  std::array<QPixmap, 10> image_list_;
  MdiClient* client_ = nullptr;
  QPointer<frm_editor> editor_;
  DragScroll drag_;
};

}  // namespace brightloom
