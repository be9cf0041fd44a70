#pragma once

#include <QWidget>

#include <cstdint>
#include <map>
#include <string>

#include "platform/archiver.hpp"
#include "platform/cipher.hpp"
#include "platform/xml.hpp"
#include "studio/config_walk.hpp"
#include "studio/drag_scroll.hpp"
#include "support/settings.hpp"

namespace brightloom {

class banner_ctrl;
class file_browser;
class slider_ctrl;
class sound_ctrl;
class combo_ctrl;

// temp path + "crypt_sys/": every work folder of the editor lies below it.
std::string editor_base_folder();

// The editor window: the main frame's only child; holds one open editable package. Geometry
// is kept in twips, as the drag and the panel layout compute in them. It holds the panels of
// the open package, one control array per kind, indexed by entry position.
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
  void save_duzezeda();
  void save_duzezeda_as();
  void preview_duzezeda();
  void publish_duzezeda();
  void load_controls(const XmlNodeList& Nodes);

  // Work folder of the open package, without a trailing "/".
  std::string temp_folder;
  // The open package; "" while none is open, and again after an open failed, so that nothing
  // is ever written over a package that did not open.
  std::string loaded_qmf_file;
  std::string saveas_qmf_file;

  const XmlDocument& config_document() const { return config_doc; }
  // Positions, layout cursor and "used" tables of the last walk.
  const ConfigWalk& config_walk() const { return walk_; }

  TitlePanel& load_banner_ctrl(std::int16_t n) override;
  PicturePanel& load_file_browser(std::int16_t n) override;
  SliderPanel& load_slider_ctrl(std::int16_t n) override;
  SoundPanel& load_sound_ctrl(std::int16_t n) override;
  ComboPanel& load_combo_ctrl(std::int16_t n) override;

  std::map<std::int16_t, banner_ctrl*> banner_ctrl1;
  std::map<std::int16_t, file_browser*> file_browser1;
  std::map<std::int16_t, slider_ctrl*> slider_ctrl1;
  std::map<std::int16_t, sound_ctrl*> sound_ctrl1;
  std::map<std::int16_t, combo_ctrl*> combo_ctrl1;

 protected:
  // Clicks on the editor are its own; they must not reach the frame's drag.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Form_Load();
  void Form_Unload(bool& cancel);
  void unpack_duzezeda(std::string path);
  void ZIPLightCtrl_Error(int code, const std::string& text);
  void place();
  // Unloads every panel element.
  void unload_panels();
  // New panel widgets on this window, hidden.

  XmlDocument config_doc;
  ConfigWalk walk_{*this};
  bool zip_failed = false;
  std::string zip_error_text;

  PackageCipher CryptoLight25;
  Archiver ZIPLightCtrl;

  PackagePasswords passwords_;
  bool loaded_ = false;
  double left_ = 0;
  double top_ = 0;
  double width_ = kDesignWidth;
  double height_ = kDesignHeight;
};

}  // namespace brightloom
