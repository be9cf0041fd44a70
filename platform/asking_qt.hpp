#pragma once

#include <functional>

#include "platform/asking.hpp"

class QWidget;

namespace brightloom {

// Qt message boxes and file dialogs.
class QtAsker : public Asker {
 public:
  explicit QtAsker(std::string program_title) { set_program_title(std::move(program_title)); }
  // Dialogs are modal to this window when it is set.
  void set_parent(QWidget* parent) { parent_ = parent; }

 protected:
  Answer show_message(const Message& message) override;
  std::optional<std::string> show_open(const FileDialog& dialog) override;
  std::optional<std::string> show_save(const FileDialog& dialog) override;

 private:
  QWidget* parent_ = nullptr;
};

// Runs work on a thread of its own while the calling thread, the GUI thread, goes on handling
// events (a page loads meanwhile), and returns when work is done. What work asks the user is
// asked on the GUI thread, in order, and work waits for each answer as it would have.
void run_beside_event_loop(const std::function<void()>& work);

// The same while the program is busy: a busy cursor, the windows repaint, and no input reaches
// them but the dialogs the work opens, so that no other command starts and no window closes
// until the work has ended.
void run_while_busy(const std::function<void()>& work);

// "Text (*.a) | *.a | Other | *.b" -> "Text (*.a) (*.a);;Other (*.b)"
std::string qt_filter(const std::string& classic_filter);

}  // namespace brightloom
