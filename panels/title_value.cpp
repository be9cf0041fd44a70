#include "panels/title_value.hpp"

#include "panels/entry.hpp"

namespace brightloom {

void TitleValue::feed(TitlePanel& p, const XmlNode& nod, Feeding& f) {
  const std::string value = first_value_node(nod).nodeValue();
  const auto path = f.file_value(value);
  // As a picture that does not load: the panel stays hidden.
  if (!path) throw PanelError("the package may not name " + value);
  p.image(*path);
  f.show();
}

}  // namespace brightloom
