/*
 * Builds the converter window: a drive combo box, a FolderList tree over the chosen drive, and a
 * Convert button. The constructor opens the lists on the start folder, or on the first drive when
 * that folder cannot be used. A drive change resets the tree to the new drive's root, or puts the
 * combo back when the drive cannot be read. Convert reads the tree's path, which is the drive
 * itself while no folder is selected, asks the core for a target and then packs under
 * run_while_busy. FolderList keeps the chosen folder in view while the model loads rows, until the
 * user clicks, types, turns the wheel or grabs the scroll bar.
 */
#include "studio/qlx_convertor.hpp"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "assets/art.hpp"
#include "panels/panel_widget.hpp"
#include "platform/asking_qt.hpp"
#include "support/twips.hpp"

namespace brightloom {

namespace {

namespace fs = std::filesystem;

// The error_code form of is_directory reports a missing or broken path as false and does not
// throw.
bool is_readable_folder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec) && QDir(QString::fromStdString(path)).isReadable();
}

}  // namespace

FolderList::FolderList(QWidget* parent) : QTreeView(parent), model_(new QFileSystemModel(this)) {
  model_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
  model_->setReadOnly(true);
  setModel(model_);
  // Only the name column stays visible, because the file system model also has size, type and date
  // columns.
  for (int column = 1; column < model_->columnCount(); ++column) hideColumn(column);
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // The model lists and sorts folders in the background: keep the chosen folder in sight
  // while rows arrive, until the user takes over.
  const auto keep_in_sight = [this] {
    if (!scroll_pending_) return;
    // The scroll is put off to the next event loop turn, so it runs after the view has taken in
    // the new rows or layout.
    QTimer::singleShot(0, this, [this] {
      if (scroll_pending_ && currentIndex().isValid()) scrollTo(currentIndex());
    });
  };
  connect(model_, &QAbstractItemModel::rowsInserted, this, keep_in_sight);
  connect(model_, &QAbstractItemModel::layoutChanged, this, keep_in_sight);
  connect(verticalScrollBar(), &QScrollBar::sliderPressed, this,
          [this] { scroll_pending_ = false; });
}

void FolderList::mousePressEvent(QMouseEvent* event) {
  scroll_pending_ = false;
  QTreeView::mousePressEvent(event);
}

void FolderList::keyPressEvent(QKeyEvent* event) {
  scroll_pending_ = false;
  QTreeView::keyPressEvent(event);
}

void FolderList::wheelEvent(QWheelEvent* event) {
  scroll_pending_ = false;
  QTreeView::wheelEvent(event);
}

std::string FolderList::path() const {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return drive_;
  return model_->filePath(current).toStdString();
}

void FolderList::set_path(const std::string& drive, const std::string& path) {
  drive_ = drive;
  // Cleared first, so rows still arriving for the old root do not pull the view toward a stale
  // index.
  scroll_pending_ = false;
  const QString root = QString::fromStdString(drive);
  model_->setRootPath(root);
  setRootIndex(model_->index(root));
  // With nothing selected, path() returns the drive.
  if (path == drive) {
    setCurrentIndex(QModelIndex());
    clearSelection();
    return;
  }
  const QModelIndex target = model_->index(QString::fromStdString(path));
  // Expands each folder above the target, e.g. for "/home/user/a" on drive "/", both "/home/user"
  // and "/home" are opened.
  for (QModelIndex above = target.parent(); above.isValid(); above = above.parent()) {
    expand(above);
  }
  setCurrentIndex(target);
  // Set after the first scroll, so later row arrivals scroll the view to the target again.
  scroll_pending_ = true;
  scrollTo(target);
}

qlx_convertor::qlx_convertor(PackagePasswords passwords, std::vector<std::string> drives,
                             const std::string& start_folder, QWidget* parent)
    : QWidget(parent), core_(std::move(passwords)), drives_(std::move(drives)) {
  init_art_resources();
  setWindowTitle("Brightloom QLX convertor");
  setWindowIcon(QIcon(":/art/icon.png"));

  Drive1 = new QComboBox(this);
  Drive1->setGeometry(twips_rect(120, 240, 4935, 315));
  for (const std::string& drive : drives_) {
    Drive1->addItem(QString::fromStdString(drive), QString::fromStdString(drive));
  }
  Dir1 = new FolderList(this);
  Dir1->setGeometry(twips_rect(120, 600, 4935, 3915));
  Command2 = new QPushButton("Convert", this);
  Command2->setGeometry(twips_rect(5160, 240, 1215, 375));

  // The lists start where the program was started, as a drive list and a folder list do.
  std::error_code ec;
  // When the current directory cannot be read, ec takes the error and the result is an empty
  // string, which gives an empty drive and the fallback below.
  std::string folder = start_folder.empty() ? fs::current_path(ec).string() : start_folder;
  std::string drive = drive_of(drives_, folder);
  // drives_ must hold at least one entry; e.g. an unreadable "/mnt/x" falls back to the first
  // drive, which drive_list always makes "/".
  if (drive.empty() || !is_readable_folder(folder)) folder = drive = drives_.front();
  Drive1->setCurrentIndex(Drive1->findData(QString::fromStdString(drive)));
  Dir1->set_path(drive, folder);

  // Connected only after the initial selection, so setting up the combo does not run
  // Drive1_Change.
  connect(Drive1, &QComboBox::currentIndexChanged, this, [this] { Drive1_Change(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  resize(twips_to_pixels(kClientWidth), twips_to_pixels(kClientHeight));
}

void qlx_convertor::Drive1_Change() {
  const std::string drive = Drive1->currentData().toString().toStdString();
  // Choosing the drive already shown keeps the current selection in the tree.
  if (drive.empty() || drive == Dir1->drive()) return;
  // A drive that has gone or cannot be read: the lists stay on the folder they show.
  if (!is_readable_folder(drive)) {
    // The blocker stops the revert from calling Drive1_Change again.
    const QSignalBlocker quiet(Drive1);
    Drive1->setCurrentIndex(Drive1->findData(QString::fromStdString(Dir1->drive())));
    return;
  }
  Dir1->set_path(drive, drive);
}

void qlx_convertor::Command2_Click() {
  // The folder is read when the button is pressed, before any dialog opens.
  const std::string folder = Dir1->path();
  // Asked before the busy work, like any question that can be: the dialog is the user's.
  if (!core_.choose_target()) return;
  // Packing a big folder takes a while: the window keeps painting meanwhile.
  run_while_busy([&] { core_.pack_into(folder); });
}

}  // namespace brightloom
