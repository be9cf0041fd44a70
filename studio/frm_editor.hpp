#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

#include "platform/archiver.hpp"
#include "platform/cipher.hpp"
#include "platform/xml.hpp"
#include "studio/drag_scroll.hpp"
#include "support/settings.hpp"

namespace brightloom {

// temp path + "crypt_sys/": every work folder of the editor lies below it.
std::string editor_base_folder();

// The editor window: the main frame's only child; holds one open editable package. Geometry
// is kept in twips, as the drag and the panel layout compute in them.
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
  void load_controls(const XmlNodeList& Nodes);

  // Work folder of the open package, without a trailing "/".
  std::string temp_folder;
  // The open package; "" while none is open, and again after an open failed, so that nothing
  // is ever written over a package that did not open.
  std::string loaded_qmf_file;
  std::string saveas_qmf_file;

  const XmlDocument& config_document() const { return config_doc; }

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

  XmlDocument config_doc;
  std::int16_t item_count = 0;
  std::int32_t last_top = 0;
  std::array<bool, 101> image_used{};
  std::array<bool, 101> slider_used{};
  std::array<bool, 101> sound_used{};
  std::array<bool, 101> combo_used{};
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
