#pragma once

#include <QWidget>

#include <string>

#include "studio/drag_scroll.hpp"
#include "studio/editor_core.hpp"
#include "support/settings.hpp"

namespace brightloom {

// The editor window: the main frame's only child; shows the one open editable package that
// `core` holds. Geometry is kept in twips, as the drag and the panel layout compute in them.
class frm_editor : public QWidget, public ScrollTarget {
  Q_OBJECT

 public:
  static constexpr double kDesignWidth = 9375;
  static constexpr double kDesignHeight = 2835;

  explicit frm_editor(PackagePasswords passwords, QWidget* parent = nullptr);

  // Loads the window when it is not loaded, then shows it.
  void Show();
  // Runs the close step; false when it keeps the window (the close question's Cancel).
  bool Unload();
  bool is_loaded() const { return loaded_; }

  double Left() const override { return left_; }
  double Top() const override { return top_; }
  double Width() const { return width_; }
  double Height() const override { return height_; }
  void Move(double left, double top) override;
  void set_Left(double left) { Move(left, top_); }
  void set_Top(double top) override { Move(left_, top); }
  void set_Height(double height);

  void open_duzezeda(const std::string& qmf_file);
  void save_duzezeda();
  void save_duzezeda_as();
  void preview_duzezeda();
  void publish_duzezeda();

  // The open package, its work folder, document and walk state.
  EditorCore core;

 protected:
  // Clicks on the editor are its own; they must not reach the frame's drag.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Form_Load();
  void Form_Unload(bool& cancel);
  void place();

  bool loaded_ = false;
  double left_ = 0;
  double top_ = 0;
  double width_ = kDesignWidth;
  double height_ = kDesignHeight;
};

}  // namespace brightloom
