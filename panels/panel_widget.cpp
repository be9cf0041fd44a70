/*
 * Builds the look the panels share on the editor window. twips_rect turns twips into a pixel
 * rectangle. PictureButton is a picture label that emits clicked() for a left click. PanelBase
 * places a hidden panel at the fixed left and size, moves it vertically and shows or hides it.
 * EditablePanelWidget adds the background, title, frame and description, and passes each label and
 * description both to the value it was built over and to its own labels, so the value holds the
 * text and the widget shows it.
 */
#include "panels/panel_widget.hpp"

#include <QFrame>
#include <QMouseEvent>
#include <QPixmap>

#include "assets/art.hpp"
#include "support/twips.hpp"

namespace brightloom {

QRect twips_rect(double left, double top, double width, double height) {
  return QRect(twips_to_pixels(left), twips_to_pixels(top), twips_to_pixels(width),
               twips_to_pixels(height));
}

PictureButton::PictureButton(const QString& picture, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setPixmap(QPixmap(picture));
  setCursor(Qt::PointingHandCursor);
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
  // Only a left press arms the click; a press of any other button disarms one that is already
  // armed.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs an armed press, a left release and a release point inside the label, so
  // pressing, dragging out and releasing emits nothing. The press is disarmed on every release,
  // whichever button it was.
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) emit clicked();
}

PanelBase::PanelBase(QWidget* parent) : QWidget(parent) {
  // The top is 0 until set_Top moves the panel; the left edge and the size come from the class
  // constants.
  setGeometry(twips_rect(kLeft, 0, kWidth, kHeight));
  hide();
}

void PanelBase::set_Top(double top) {
  // Only the vertical position changes, and the left edge stays at kLeft's pixels.
  move(x(), twips_to_pixels(top));
}

double PanelBase::Top() const {
  return pixels_to_twips(y());
}

double PanelBase::Height() const {
  // The design height, whatever size the widget has on screen.
  return kHeight;
}

void PanelBase::set_Visible(bool visible) {
  setVisible(visible);
}

EditablePanelWidget::EditablePanelWidget(EditablePanel& value, QWidget* parent, const QRect& shape,
                                         const QRect& desc)
    : PanelBase(parent), texts_(value) {
  // Registers the art resources before the ":/art/" pictures below are loaded from them.
  init_art_resources();
  auto* background = new QLabel(this);
  background->setTextFormat(Qt::PlainText);
  background->setPixmap(QPixmap(":/art/panel_background.png"));
  // The background is placed in pixels rather than twips, and lower() keeps it behind every other
  // child of the panel.
  background->setGeometry(0, 0, 612, 174);
  background->lower();

  // Labels and descriptions are the package's text: plain, so that markup in them loads
  // nothing and shows as written.
  lbl_label = new QLabel("N/A", this);
  lbl_label->setTextFormat(Qt::PlainText);
  lbl_label->setGeometry(twips_rect(240, 100, 6375, 375));
  QFont title("Arial Narrow");
  title.setPointSizeF(12);
  title.setBold(true);
  lbl_label->setFont(title);
  lbl_label->setStyleSheet("color: white; background: transparent;");

  Shape1 = new QFrame(this);
  Shape1->setGeometry(shape);
  Shape1->setFrameShape(QFrame::Box);
  Shape1->setStyleSheet("color: #a0a6b2; background: transparent;");

  lbl_desc = new QLabel("N/A", this);
  lbl_desc->setTextFormat(Qt::PlainText);
  lbl_desc->setGeometry(desc);
  QFont text("Verdana");
  text.setPointSizeF(8.25);
  lbl_desc->setFont(text);
  lbl_desc->setWordWrap(true);
  lbl_desc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbl_desc->setStyleSheet("color: #e8e8e8; background: transparent;");
}

void EditablePanelWidget::label(const std::string& label_caption) {
  // The value takes the text first and the label shows it afterwards, so both always hold the same
  // caption.
  texts_.label(label_caption);
  lbl_label->setText(QString::fromStdString(label_caption));
}

void EditablePanelWidget::description(const std::string& label_caption) {
  texts_.description(label_caption);
  lbl_desc->setText(QString::fromStdString(label_caption));
}

PictureButton* EditablePanelWidget::picture_button(const char* name, double left, double top) {
  // The name becomes a resource path, for example "browse" gives ":/art/browse.png". Every button
  // is 1380 x 315 twips.
  auto* button = new PictureButton(QString(":/art/") + name + ".png", this);
  button->setGeometry(twips_rect(left, top, 1380, 315));
  return button;
}

}  // namespace brightloom
