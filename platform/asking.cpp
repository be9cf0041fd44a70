/*
 * Sends every question through one process-wide Asker pointer, which starts at a silent fallback
 * and can be replaced by set_asker, or for one scope by ScopedAsker. Asker::message fills in the
 * program title when the caller gives none, then hands a complete Message to the subclass's
 * show_message. ScriptedAsker records each message and dialog and answers from its queues. When
 * its queues are empty it gives the same defaults as the silent asker.
 */
#include "platform/asking.hpp"

namespace brightloom {

namespace {

class SilentAsker : public Asker {
 protected:
  Answer show_message(const Message& m) override {
    return m.buttons == Buttons::kOk ? Answer::kOk : Answer::kCancel;
  }
  std::optional<std::string> show_open(const FileDialog&) override { return std::nullopt; }
  std::optional<std::string> show_save(const FileDialog&) override { return std::nullopt; }
};

SilentAsker silent;
Asker* current = &silent;

}  // namespace

Answer Asker::message(const std::string& text, Buttons buttons, Icon icon,
                      const std::string& title) {
  return show_message(Message{text, title.empty() ? program_title_ : title, buttons, icon});
}

Asker& asker() {
  return *current;
}
void set_asker(Asker* a) {
  // A null pointer puts the silent asker back, so asker() always has an object to return.
  current = a ? a : &silent;
}

// The previous asker is read before the new one is set, so nested scopes restore in reverse order.
ScopedAsker::ScopedAsker(Asker& a) : previous_(&asker()) {
  set_asker(&a);
}
ScopedAsker::~ScopedAsker() {
  set_asker(previous_);
}

std::vector<std::string> ScriptedAsker::texts() const {
  std::vector<std::string> out;
  for (const auto& m : messages) out.push_back(m.text);
  return out;
}

Answer ScriptedAsker::show_message(const Message& message) {
  messages.push_back(message);
  if (!answers.empty()) {
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  return message.buttons == Buttons::kOk ? Answer::kOk : Answer::kCancel;
}

std::optional<std::string> ScriptedAsker::next_file(const FileDialog& dialog) {
  dialogs.push_back(dialog);
  if (files.empty()) return std::nullopt;
  auto f = files.front();
  files.pop_front();
  return f;
}

std::optional<std::string> ScriptedAsker::show_open(const FileDialog& d) {
  return next_file(d);
}
std::optional<std::string> ScriptedAsker::show_save(const FileDialog& d) {
  return next_file(d);
}

}  // namespace brightloom
