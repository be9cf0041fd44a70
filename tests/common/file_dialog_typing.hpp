#pragma once

#include <QString>
#include <QTimer>

namespace brightloom::testing {

// Types a file name into the next file dialog that becomes the modal window, as a person at
// the keyboard would: each key goes where the window system sends it, to the completer's list
// while that is open, else to the focused field; then Enter. A dialog still open after that is
// rejected, so a dialog that takes no input fails the test instead of hanging it.
class FileNameTypist {
 public:
  explicit FileNameTypist(QString name);

  bool dialog_found = false;
  bool completer_popped = false;  // the name field's completer list showed on the way
  bool normal_cursor = false;     // no busy cursor over the dialog
  bool accepted = false;          // Enter closed the dialog

 private:
  void type_into_dialog();

  QString name_;
  QTimer watch_;
};

}  // namespace brightloom::testing
