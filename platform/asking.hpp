#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace brightloom {

// The one way all code asks the user something: message boxes and file dialogs.
// The programs install the Qt implementation; tests install ScriptedAsker.
enum class Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class Icon { kNone, kExclamation, kCritical, kQuestion, kInformation };
enum class Answer { kOk, kCancel, kYes, kNo };

struct Message {
  std::string text;
  std::string title;  // already resolved: the program's title when the caller gave none
  Buttons buttons = Buttons::kOk;
  Icon icon = Icon::kNone;
};

// filter in the classic form "Description (*.ext) | *.ext | ..."
struct FileDialog {
  std::string title;
  std::string filter;
  std::string file_name;  // initial name
};

class Asker {
 public:
  virtual ~Asker() = default;

  Answer message(const std::string& text, Buttons buttons = Buttons::kOk, Icon icon = Icon::kNone,
                 const std::string& title = {});
  // nullopt when the user cancels.
  std::optional<std::string> open_file(const FileDialog& dialog) { return show_open(dialog); }
  std::optional<std::string> save_file(const FileDialog& dialog) { return show_save(dialog); }

  void set_program_title(std::string title) { program_title_ = std::move(title); }
  const std::string& program_title() const { return program_title_; }

 protected:
  virtual Answer show_message(const Message& message) = 0;
  virtual std::optional<std::string> show_open(const FileDialog& dialog) = 0;
  virtual std::optional<std::string> show_save(const FileDialog& dialog) = 0;

 private:
  std::string program_title_;
};

// The asker in force; a silent one that answers Cancel until a program or test installs its own.
Asker& asker();
void set_asker(Asker* a);

// Records everything shown and answers from queues; defaults: kOk for OK-only boxes, else
// kCancel, and a cancelled dialog.
class ScriptedAsker : public Asker {
 public:
  std::vector<Message> messages;
  std::vector<FileDialog> dialogs;
  std::deque<Answer> answers;
  std::deque<std::optional<std::string>> files;

  std::vector<std::string> texts() const;

 protected:
  Answer show_message(const Message& message) override;
  std::optional<std::string> show_open(const FileDialog& dialog) override;
  std::optional<std::string> show_save(const FileDialog& dialog) override;

 private:
  std::optional<std::string> next_file(const FileDialog& dialog);
};

// Installs an asker for one scope and restores the one before.
class ScopedAsker {
 public:
  explicit ScopedAsker(Asker& a);
  ~ScopedAsker();
  ScopedAsker(const ScopedAsker&) = delete;
  ScopedAsker& operator=(const ScopedAsker&) = delete;

 private:
  Asker* previous_;
};

}  // namespace brightloom
