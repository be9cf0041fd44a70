#pragma once

#include <QObject>
#include <memory>

namespace brightloom {

// Keys seen by the whole display, not only by this program.
class GlobalEscSource {
 public:
  virtual ~GlobalEscSource() = default;
  // Reads what happened since the last call: pressed when Esc went down at least once.
  virtual void read(bool& pressed, bool& down) = 0;
};

// Made on the X11 platform with XInput2; nullptr elsewhere or when the display refuses.
std::unique_ptr<GlobalEscSource> make_x11_esc_source();

// The Esc key in any application, polled. On X11 the raw key events of the whole display count,
// so Esc reaches the program while another one has the focus; elsewhere only the program's own
// key events do. A press is latched until the next query so that a press and release between two
// queries is not missed. Create it after the QGuiApplication.
class EscPoll : public QObject {
  Q_OBJECT

 public:
  EscPoll();
  ~EscPoll() override;

  // True when Esc is down now or was pressed since the last call; clears the latch.
  bool escape_pressed();

  // Whether presses made in other programs count.
  bool sees_other_programs() const { return global_ != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<GlobalEscSource> global_;
  bool latched_ = false;
  bool global_down_ = false;
};

}  // namespace brightloom
