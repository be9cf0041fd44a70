#pragma once

#include <QTest>
#include <QWidget>
#include <optional>
#include <sstream>
#include <string>

#include "panels/panel.hpp"
#include "platform/xml.hpp"

namespace brightloom::testing {

// The document as one line of text, to compare write-backs with.
inline std::string xml_text(const XmlDocument& doc) {
  std::ostringstream out;
  doc.documentElement().raw().print(out, "", pugi::format_raw);
  return out.str();
}

inline void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton);
}

// What the walk gives a kind's feed, for a panel on its own: shown makes it visible, and a
// record is only remembered. The kinds fed through it read no file values.
class PanelFeeding : public Feeding {
 public:
  explicit PanelFeeding(Panel& panel) : panel_(panel) {}

  void show() override { panel_.set_Visible(true); }
  void record() override { recorded = true; }
  std::optional<std::string> file_value(const std::string&) const override { return std::nullopt; }

  bool recorded = false;

 private:
  Panel& panel_;
};

}  // namespace brightloom::testing
