#pragma once

#include <QTest>
#include <QWidget>
#include <sstream>
#include <string>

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

}  // namespace brightloom::testing
