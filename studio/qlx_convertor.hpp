#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QTreeView>
#include <QWidget>

#include <string>
#include <vector>

#include "studio/qlx_convertor_core.hpp"
#include "support/settings.hpp"

class QFileSystemModel;

namespace brightloom {

// A folder list over one drive: the drive's folders as a tree. Its path is the selected
// folder, or the drive itself while none is selected.
class FolderList : public QTreeView {
  Q_OBJECT

 public:
  explicit FolderList(QWidget* parent = nullptr);

  std::string path() const;
  const std::string& drive() const { return drive_; }
  // Shows the tree of drive with path (a folder on it) selected; path == drive selects none.
  void set_path(const std::string& drive, const std::string& path);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QFileSystemModel* model_;
  std::string drive_;
  bool scroll_pending_ = false;
};

// The folder converter: a drive, a folder on it, and "Convert", which packs that folder into
// an editable package.
class qlx_convertor : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kClientWidth = 6465;
  static constexpr double kClientHeight = 4890;

  // Drive1 lists drives; Dir1 starts at start_folder on the drive that holds it.
  explicit qlx_convertor(PackagePasswords passwords,
                         std::vector<std::string> drives = mounted_drives(),
                         const std::string& start_folder = {}, QWidget* parent = nullptr);

  void Drive1_Change();
  void Command2_Click();

  QlxConvertorCore& core() { return core_; }

  QComboBox* Drive1;
  FolderList* Dir1;
  QPushButton* Command2;

 private:
  QlxConvertorCore core_;
  std::vector<std::string> drives_;
};

}  // namespace brightloom
