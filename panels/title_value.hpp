#pragma once

#include <string>

#include "panels/panel.hpp"

namespace brightloom {

// The title picture: shown only, never written back.
class TitlePanel : public virtual PanelMembers {
 public:
  // Throws PanelError when img_path cannot be shown as a picture.
  virtual void image(const std::string& img_path) = 0;
};

// The title picture's value: the full path of the picture it shows. Never written back.
class TitleValue : public PanelValue, public TitlePanel {
 public:
  using Members = TitlePanel;

  void image(const std::string& img_path) override { img_path_ = img_path; }
  const std::string& img_path() const { return img_path_; }

  void save(const XmlNodeList&, std::int16_t) override {}

  // Feeds a "title_image" entry: the picture, then shown.
  static void feed(TitlePanel& p, const XmlNode& nod, Feeding& f);

 private:
  std::string img_path_;
};

}  // namespace brightloom
