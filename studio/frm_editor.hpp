#pragma once

#include <QWidget>

#include <cstdint>
#include <map>
#include <string>

#include "studio/drag_scroll.hpp"
#include "studio/editor_core.hpp"
#include "support/settings.hpp"

namespace brightloom {

class banner_ctrl;
class file_browser;
class slider_ctrl;
class sound_ctrl;
class combo_ctrl;

// The editor window: the main frame's only child; shows the one open editable package that
// `core` holds, with one control array of panels per kind, indexed by entry position.
// Geometry is kept in twips, as the drag and the panel layout compute in them.
class frm_editor : public QWidget, public ScrollTarget, public PanelHost {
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
  void set_Height(double height) override;

  void open_duzezeda(const std::string& qmf_file);
  // True when the package was saved ("Saved!" shown).
  bool save_duzezeda();
  void save_duzezeda_as();
  void preview_duzezeda();
  void publish_duzezeda();

  TitlePanel& load_banner_ctrl(std::int16_t n) override;
  PicturePanel& load_file_browser(std::int16_t n) override;
  SliderPanel& load_slider_ctrl(std::int16_t n) override;
  SoundPanel& load_sound_ctrl(std::int16_t n) override;
  ComboPanel& load_combo_ctrl(std::int16_t n) override;
  PicturePanel* find_file_browser(std::int16_t n) override;
  SliderPanel* find_slider_ctrl(std::int16_t n) override;
  SoundPanel* find_sound_ctrl(std::int16_t n) override;
  ComboPanel* find_combo_ctrl(std::int16_t n) override;

  std::map<std::int16_t, banner_ctrl*> banner_ctrl1;
  std::map<std::int16_t, file_browser*> file_browser1;
  std::map<std::int16_t, slider_ctrl*> slider_ctrl1;
  std::map<std::int16_t, sound_ctrl*> sound_ctrl1;
  std::map<std::int16_t, combo_ctrl*> combo_ctrl1;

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
  void unload_panels();

  bool loaded_ = false;
  double left_ = 0;
  double top_ = 0;
  double width_ = kDesignWidth;
  double height_ = kDesignHeight;
};

}  // namespace brightloom
