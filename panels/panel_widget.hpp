#pragma once

#include <QLabel>
#include <QWidget>

#include "panels/panel.hpp"

class QFrame;

namespace brightloom {

// A rectangle given in twips, as the panels are designed.
QRect twips_rect(double left, double top, double width, double height);

// A picture that acts as a button: a click (press and release inside) emits clicked().
class PictureButton : public QLabel {
  Q_OBJECT

 public:
  PictureButton(const QString& picture, QWidget* parent);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

// A panel element on the editor window: Left 120, 9135 x 2535 twips, hidden until shown.
// Each kind's widget is built over its value, which the editor owns and which must outlive
// it: it shows the value and forwards what it is fed and what the user changes.
class PanelBase : public QWidget, public Panel {
  Q_OBJECT

 public:
  static constexpr double kLeft = 120;
  static constexpr double kWidth = 9135;
  static constexpr double kHeight = 2535;

  explicit PanelBase(QWidget* parent);

  void set_Top(double top) override;
  // Twips of the whole pixel the widget stands at.
  double Top() const override;
  double Height() const override;
  void set_Visible(bool visible) override;
};

// The look the four editable panels share: the 612 x 174 background picture, the title label
// at 240, 100 and the description label inside its frame `Shape1`, both reading "N/A" until
// fed. Each panel gives the frame and the description label their places.
class EditablePanelWidget : public PanelBase, public virtual EditablePanel {
  Q_OBJECT

 public:
  void label(const std::string& label_caption) override;
  void description(const std::string& label_caption) override;

 protected:
  EditablePanelWidget(EditablePanel& value, QWidget* parent, const QRect& shape, const QRect& desc);
  // One of the panels' button pictures ("browse", "default", "remove") at left, top twips.
  PictureButton* picture_button(const char* name, double left, double top);

  EditablePanel& texts_;
  QLabel* lbl_label;
  QFrame* Shape1;
  QLabel* lbl_desc;
};

}  // namespace brightloom
