#include "studio/editor_core.hpp"

#include <algorithm>
#include <filesystem>

#include "package/messages.hpp"
#include "package/package.hpp"
#include "panels/entry.hpp"
#include "platform/asking.hpp"
#include "platform/file_io.hpp"
#include "studio/startup.hpp"
#include "support/paths.hpp"

namespace brightloom {

std::string editor_base_folder() {
  return get_temp_path() + kEditorBaseFolder + "/";
}

std::string published_package_files() {
  return std::string(kSettingsFileName) + "|" + kPublishedPackage;
}

LoadedPanel ValuesOnly::load(const PanelKind&, std::int16_t, PanelValue& value) {
  return {placement_, value};
}

double ValuesOnly::Placement::Height() const {
  return ConfigWalk::kPanelHeight;
}

// The own host is a base made before the walk, so the walk may hold it from the start.
EditorCore::EditorCore(PackagePasswords passwords)
    : ConfigWalk(values_only), passwords_(std::move(passwords)) {}

EditorCore::EditorCore(PackagePasswords passwords, PanelHost& host)
    : ConfigWalk(host), passwords_(std::move(passwords)) {}

OpenOutcome EditorCore::open_duzezeda(const std::string& qmf_file) {
  reset();
  if (qmf_file.empty()) return OpenOutcome::kNothing;
  startup_file = qmf_file;
  return unpack_duzezeda(qmf_file);
}

OpenOutcome EditorCore::unpack_duzezeda(std::string path) {
  loaded_qmf_file = path;
  UnpackStatus status =
      unpack_package(path, passwords_.editable, editor_base_folder(), CryptoLight25, ZIPLightCtrl);
  // The folder of an earlier open is let go, not removed: the close step or the next start
  // takes it.
  temp_folder = status.work_folder.path();
  work_folder_ = std::move(status.work_folder);
  // Every failure leaves no package open, so that nothing is ever saved over the file; only a
  // failed extraction keeps the window.
  if (!status.ok()) {
    loaded_qmf_file.clear();
    report_unpack_failure(status);
    return drop_failed_open(status.failed == UnpackStatus::Failed::kExtraction
                                ? OpenOutcome::kKeepWindow
                                : OpenOutcome::kUnloadWindow);
  }

  if (!config_doc.load(config_path())) {
    loaded_qmf_file.clear();
    asker().message(kConfigParsingFailed, Buttons::kOk, Icon::kCritical);
    return drop_failed_open(OpenOutcome::kUnloadWindow);
  }
  load_controls(config_doc.childNodes());
  return OpenOutcome::kOpened;
}

OpenOutcome EditorCore::drop_failed_open(OpenOutcome outcome) {
  // The window that failed has no package, so its close step would never remove this folder.
  work_folder_.remove();
  return outcome;
}

void EditorCore::remove_work_folders() {
  work_folder_.remove();
  remove_base_folder_unless_held(editor_base_folder());
}

CloseStep EditorCore::close_step() {
  // Any error ends the close step silently and the window goes; "crypt_sys" then stays.
  try {
    // Also after a failed open, which leaves no package: nothing may be saved over it.
    if (loaded_qmf_file.empty()) return CloseStep::kUnload;
    const Answer answer =
        asker().message("Do you wish to save " + loaded_qmf_file + " before you exit?",
                        Buttons::kYesNoCancel, Icon::kNone, "Brightloom Vantora");
    if (answer != Answer::kYes && answer != Answer::kNo) return CloseStep::kKeepWindow;
    if (answer == Answer::kYes) {
      bool saved = false;
      try {
        saved = save_duzezeda();
      } catch (...) {
      }
      // The save has told the user why; the edits and imported files in the work folder are
      // all that is left of them, so the window and its folder stay.
      if (!saved) return CloseStep::kKeepWindow;
    }
    remove_work_folders();
  } catch (...) {
  }
  return CloseStep::kUnload;
}

namespace {

// The value recorded at position i, or none; throws when the position is recorded without one.
PanelValue* recorded_value(const ConfigWalk& walk, std::int16_t i) {
  const Position* p = walk.at(i);
  if (p == nullptr || !p->used) return nullptr;
  if (!p->value) throw PanelError("panel " + std::to_string(i) + " is not loaded");
  return p->value.get();
}

}  // namespace

void EditorCore::import_loop() {
  for (std::int16_t i = 1; i <= kMaxRecorded; ++i) {
    PanelValue* value = recorded_value(*this, i);
    if (value == nullptr || !at(i)->kind->imports) continue;
    value->copy_to_resource(config_doc.childNodes(), i, temp_folder);
  }
}

void EditorCore::write_back_loop() {
  // One kind stands at each position, so the ranks never compete here.
  for (std::int16_t i = 1; i <= kMaxRecorded; ++i) {
    PanelValue* value = recorded_value(*this, i);
    if (value == nullptr || at(i)->kind->write_back_rank == 0) continue;
    value->save(config_doc.childNodes(), i);
  }
}

void EditorCore::write_back_to_work_folder() {
  // No import: picked files stay where they are and the document names them by full path.
  write_back_loop();
  if (!config_doc.save(config_path())) throw PanelError("cannot write " + config_path());
}

void EditorCore::flush() {
  import_loop();
  write_back_loop();
}

bool EditorCore::flush_to_work_folder(const std::string& verb) {
  // Nothing may be packed after a failed step: the package would hold half the changes.
  try {
    flush();
  } catch (const PanelError& e) {
    asker().message(change_not_written_text(verb, e.what()), Buttons::kOk, Icon::kExclamation);
    return false;
  }
  const std::string config = config_path();
  if (!config_doc.save(config)) {
    asker().message(file_not_written_text(verb, config), Buttons::kOk, Icon::kExclamation);
    return false;
  }
  return true;
}

bool EditorCore::pack_and_encrypt(const std::string& password, const std::string& target) {
  const PackStatus status =
      pack_package(temp_folder, password, target, ZIPLightCtrl, CryptoLight25);
  switch (status.failed) {
    case PackStatus::Failed::kNothing:
      return true;
    case PackStatus::Failed::kPacking:
      report_zip_failure(status);
      return false;
    case PackStatus::Failed::kEncryption:
      // The archiver heard of a failed write too; it is the encryption's, and told once. The
      // cipher replaces the target only once the new content is whole.
      report_encryption_failure(target_kept_text(target), status);
      return false;
  }
  return false;
}

bool EditorCore::write_package(const std::string& target) {
  bool packed = false;
  run_long([&] {
    packed = flush_to_work_folder("saved") && pack_and_encrypt(passwords_.editable, target);
  });
  if (!packed) return false;
  asker().message("Saved!", Buttons::kOk, Icon::kInformation);
  return true;
}

bool EditorCore::save_duzezeda() {
  if (loaded_qmf_file.empty()) {
    asker().message("Please open a file first to save");
    return false;
  }
  return write_package(loaded_qmf_file);
}

std::optional<std::string> EditorCore::save_duzezeda_as() {
  if (loaded_qmf_file.empty()) {
    asker().message("Please open a file first to save as");
    return std::nullopt;
  }
  const auto chosen = asker().save_file(FileDialog{"", kEditableFilter, CommonDialog2_FileName});
  if (!chosen || chosen->empty()) return std::nullopt;
  CommonDialog2_FileName = *chosen;
  if (!write_package(*chosen)) return std::nullopt;
  saveas_qmf_file = *chosen;
  return saveas_qmf_file;
}

bool EditorCore::pack_publication(const std::string& archive) {
  const std::string crypt_sys = editor_base_folder();
  if (!pack_and_encrypt(passwords_.published, crypt_sys + kPublishedPackage)) {
    return false;
  }

  // The player beside the package finds its password in this file; the editable password
  // stays with the author.
  const std::string settings = crypt_sys + kSettingsFileName;
  if (write_settings_file(settings, PackagePasswords{"", passwords_.published})) {
    asker().message(file_not_written_text("published", settings), Buttons::kOk, Icon::kExclamation);
    return false;
  }

  // Built beside the chosen path and put in its place only when whole: an archive already
  // there stays as it was until then, and after any failure.
  const PackStatus status =
      pack_archive(zip,
                   {{program_folder(), kPublishedProgramFiles, kProgramCompressionLevel},
                    {crypt_sys, published_package_files()}},
                   archive);
  if (!status.ok()) {
    report_zip_failure(status);
    return false;
  }
  return true;
}

bool EditorCore::publish_duzezeda() {
  // The main frame's button asks for an open package; without a work folder the steps below
  // would write config.xml at the root.
  if (temp_folder.empty()) return false;
  // The dialog opens on the name chosen last, but only a confirmed name is used.
  const auto chosen =
      asker().save_file(FileDialog{kPublishTitle, kPublishFilter, CommonDialog1_FileName});
  if (!chosen || chosen->empty()) return false;
  CommonDialog1_FileName = *chosen;
  const std::string archive = *chosen;
  // A folder is never replaced by the archive (nor removed to make room for it).
  std::error_code ec;
  if (std::filesystem::is_directory(archive, ec)) {
    asker().message(archive_is_folder_text(archive), Buttons::kOk, Icon::kExclamation);
    return false;
  }

  bool published = false;
  run_long([&] { published = flush_to_work_folder("published") && pack_publication(archive); });
  if (!published) return false;
  asker().message("Saved!", Buttons::kOk, Icon::kInformation);
  return true;
}

std::vector<std::string> EditorCore::preview_files() const {
  std::vector<std::string> files;
  const std::string work_prefix = temp_folder + "/";
  for (std::int16_t i = 1; i <= kMaxRecorded; ++i) {
    // The kinds that import are those that hold files.
    const Position* p = at(i);
    if (p == nullptr || !p->used || !p->kind->imports) continue;
    std::string value;
    try {
      value = first_value_node(entry_node(config_doc.childNodes(), i)).nodeValue();
    } catch (const PanelError&) {
      continue;
    }
    std::replace(value.begin(), value.end(), '\\', '/');
    if (value.empty() || value.front() != '/') continue;
    // The package's own files by its rule; the user's picks only when they are plain files, so
    // that a FIFO never blocks the player's reads.
    const bool package_value = !temp_folder.empty() && value.starts_with(work_prefix);
    if (package_value ? resolve_package_path(temp_folder, value) != PackagePath::kFile
                      : !is_regular_file(value)) {
      continue;
    }
    files.push_back(value);
  }
  return files;
}

}  // namespace brightloom
