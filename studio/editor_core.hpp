#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package/package.hpp"
#include "platform/archiver.hpp"
#include "platform/cipher.hpp"
#include "platform/xml.hpp"
#include "studio/config_walk.hpp"
#include "support/settings.hpp"

namespace brightloom {

// temp path + "crypt_sys/": every work folder of the editor lies below it.
std::string editor_base_folder();

// What the editor window does after an open.
enum class OpenOutcome {
  kNothing,       // empty path: only the walk state was reset
  kOpened,        // document loaded and walked
  kKeepWindow,    // extraction failed; reported, the window stays without panels
  kUnloadWindow,  // decryption or parsing failed; reported, the window unloads itself
};

// The publish dialog's title and filter.
inline constexpr const char* kPublishTitle = "Output file to publish";
inline constexpr const char* kPublishFilter = "Zip Format (*.zip) | *.zip";

// What a publication archive holds, the one list of it. First batch, from the folder of the
// running program: the player. Second batch, from "crypt_sys": the player's settings file
// (kSettingsFileName, only the published-package password) and the published package, last.
inline constexpr const char* kPublishedProgramFiles = "play";
std::string published_package_files();

// Where no window shows the panels: the walk feeds the values themselves, and every panel
// stands where it is put.
class ValuesOnly : public PanelHost {
 public:
  LoadedPanel load(const PanelKind& kind, std::int16_t n, PanelValue& value) override;
  void set_Height(double) override {}

 private:
  // The walk places and shows one panel at a time.
  class Placement : public Panel {
   public:
    void set_Top(double top) override { top_ = top; }
    double Top() const override { return top_; }
    double Height() const override;
    void set_Visible(bool) override {}

   private:
    double top_ = 0;
  };
  Placement placement_;
};

// The host of a core without widgets, made before the walk that uses it.
struct OwnPanelHost {
  ValuesOnly values_only;
};

// What the window does after the close step.
enum class CloseStep {
  kUnload,      // the window goes
  kKeepWindow,  // Cancel, or Yes with a save that failed: the window stays as it was
};

// The editor's state and logic without a widget: the open package, its work folder
// (`temp_folder`) and document, and the walk with its counter, cursor and the values by
// position. frm_editor shows it and hosts its panels, built over those values.
class EditorCore : private OwnPanelHost, public ConfigWalk {
 public:
  // Without a host, the values are fed and written back with no widget over them.
  explicit EditorCore(PackagePasswords passwords);
  EditorCore(PackagePasswords passwords, PanelHost& host);
  EditorCore(const EditorCore&) = delete;
  EditorCore& operator=(const EditorCore&) = delete;

  OpenOutcome open_duzezeda(const std::string& qmf_file);

  // The import loop: `copy_to_resource` on the value of each recorded position 1 to 100 whose
  // kind imports. Throws the first PanelError, leaving the later positions as they were.
  void import_loop();
  // The write-back loop: `save` on the value of each recorded position 1 to 100 whose kind is
  // written back. Throws the first PanelError.
  void write_back_loop();
  // Both loops, as saving and publishing run them.
  void flush();
  // The write-back loop alone and config.xml saved, as the preview needs them; throws PanelError.
  void write_back_to_work_folder();
  // config.xml of the work folder.
  std::string config_path() const { return temp_folder + "/config.xml"; }
  // The close step's clean-up: the work folder of this window, then "crypt_sys" with everything
  // in it unless a running program still holds a folder there.
  void remove_work_folders();
  // The close step: with a package open, asks whether to save it; Yes saves, Yes and No remove
  // the work folders. Cancel, a closed box, and Yes with a save that failed keep the window with
  // its package and folder. Any other failure ends the step silently and lets the window go.
  CloseStep close_step();

  // Writes the open creative back into its package. True exactly when "Saved!" was shown.
  bool save_duzezeda();
  // Writes it into a file the user picks; that file, after "Saved!", for the window to reopen.
  // Nothing when no file was written.
  std::optional<std::string> save_duzezeda_as();
  // Builds the publication archive at a path the user picks. True when "Saved!" was shown.
  bool publish_duzezeda();
  // Runs the long part of saving and publishing (the flush with its imports, packing,
  // encrypting, the archive); the window runs it beside its event loop, so that it keeps
  // painting. What the work asks reaches the user in the same order either way.
  std::function<void(const std::function<void()>&)> run_long =
      [](const std::function<void()>& work) { work(); };
  // The full paths that the picture and sound entries of positions 1 to 100 hold in the
  // document, as a movie asks for them ("\" read as "/"): the files a preview plays from
  // outside the movie's folder. A path into the work folder that leads out of it (a package's
  // "../" value) is left out.
  std::vector<std::string> preview_files() const;

  // The open package; "" while none is open, and again after an open failed, so that nothing
  // is ever written over a package that did not open.
  std::string loaded_qmf_file;
  std::string saveas_qmf_file;

  XmlDocument config_doc;

  PackageCipher CryptoLight25;
  Archiver ZIPLightCtrl;
  // Builds the publication archive only.
  Archiver zip;

  // The names the save-as and publish dialogs were last confirmed with; each opens on its own.
  std::string CommonDialog1_FileName;
  std::string CommonDialog2_FileName;

 private:
  OpenOutcome unpack_duzezeda(std::string path);

  // The flush and config.xml written into the work folder; a failure is reported. verb names
  // the operation in the report.
  bool flush_to_work_folder(const std::string& verb);
  // The work folder packed and encrypted with password into target; a failure is reported, and
  // after it the target is as it was.
  bool pack_and_encrypt(const std::string& password, const std::string& target);
  // The published package, its settings file and the publication archive; a failure is
  // reported.
  bool pack_publication(const std::string& archive);
  // Flush, then pack and encrypt onto target with the editable password.
  bool write_package(const std::string& target);
  // After a failed open has been reported: nothing of it stays on disk.
  OpenOutcome drop_failed_open(OpenOutcome outcome);

  PackagePasswords passwords_;
  // temp_folder, held while this window has it.
  WorkFolder work_folder_;
};

}  // namespace brightloom
