#pragma once

#include <QWidget>

#include "panels/panel_kinds.hpp"
#include "panels/panel_widget.hpp"

namespace brightloom {

// The widget of kind, built over value (which must be of that kind and outlive it), a hidden
// child of parent.
PanelBase* make_panel_widget(const PanelKind& kind, PanelValue& value, QWidget* parent);

}  // namespace brightloom
