#include "studio/frm_duzezeda.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "assets/art.hpp"
#include "package/package.hpp"
#include "platform/asking.hpp"
#include "studio/startup.hpp"
#include "support/paths.hpp"

namespace brightloom {

namespace {

constexpr double kClientWidth = 15225;
constexpr double kClientHeight = 10965;
constexpr double kToolbarHeight = 615;
constexpr double kButtonWidth = 1500;
constexpr double kButtonHeight = 525;

}  // namespace

// The frame's own background below the toolbar: paints the picture, drags the editor.
class MdiClient : public QWidget {
 public:
  explicit MdiClient(frm_duzezeda* frame) : QWidget(frame), frame_(frame) {
    background_.load(":/art/frame_background.jpg");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Repeated from the top left: a maximised frame on a large screen shows no bare patch.
    if (background_.isNull()) {
      painter.fillRect(rect(), palette().window());
    } else {
      painter.drawTiledPixmap(rect(), background_);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    frame_->MDIForm_MouseDown(e->button(), pixels_to_twips(e->position().y()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    frame_->MDIForm_MouseMove(e->buttons(), pixels_to_twips(e->position().y()));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    frame_->MDIForm_MouseUp(e->button());
    if (rect().contains(e->position().toPoint())) frame_->MDIForm_Click();
  }

 private:
  frm_duzezeda* frame_;
  QPixmap background_;
};

void ToolbarButton::mousePressEvent(QMouseEvent* event) {
  emit mouse_down();
  if (event->button() == Qt::LeftButton) left_pressed_ = true;
}

void ToolbarButton::mouseReleaseEvent(QMouseEvent* event) {
  emit mouse_up();
  if (event->button() != Qt::LeftButton) return;
  const bool click = left_pressed_ && rect().contains(event->position().toPoint());
  left_pressed_ = false;
  if (click) emit clicked();
}

frm_duzezeda::frm_duzezeda(PackagePasswords passwords, QWidget* parent)
    : QWidget(parent), passwords_(std::move(passwords)) {
  init_art_resources();
  setWindowTitle("Brightloom Vantora v2.3");
  setWindowIcon(QIcon(":/art/icon.png"));

  static constexpr const char* kPictures[10] = {
      "open_up",      "open_down", "preview_up", "preview_down", "publish_up",
      "publish_down", "save_up",   "save_down",  "saveas_up",    "saveas_down"};
  for (int i = 0; i < 10; ++i) {
    image_list_[i].load(QString(":/art/%1.png").arg(kPictures[i]));
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Picture1 = new QWidget(this);
  Picture1->setFixedHeight(twips_to_pixels(kToolbarHeight));
  Picture1->setAutoFillBackground(true);
  client_ = new MdiClient(this);
  layout->addWidget(Picture1);
  layout->addWidget(client_, 1);

  // Toolbar order differs from the picture list's order.
  struct ButtonSpec {
    ToolbarButton** button;
    double left;
    int released;
    int pressed;
    void (frm_duzezeda::*command)();
  };
  const ButtonSpec buttons[] = {
      {&cmd_open, 240, 1, 2, &frm_duzezeda::cmd_open_Click},
      {&cmd_save, 1800, 7, 8, &frm_duzezeda::cmd_save_Click},
      {&cmd_saveas, 3360, 9, 10, &frm_duzezeda::cmd_saveas_Click},
      {&cmd_preview, 4920, 3, 4, &frm_duzezeda::cmd_preview_Click},
      {&cmd_publish, 6480, 5, 6, &frm_duzezeda::cmd_publish_Click},
  };
  for (const auto& spec : buttons) {
    auto* b = new ToolbarButton(Picture1);
    b->setGeometry(twips_to_pixels(spec.left), 0, twips_to_pixels(kButtonWidth),
                   twips_to_pixels(kButtonHeight));
    b->setPixmap(ImageList1(spec.released));
    const int released = spec.released;
    const int pressed = spec.pressed;
    connect(b, &ToolbarButton::mouse_down, this,
            [this, b, pressed] { b->setPixmap(ImageList1(pressed)); });
    connect(b, &ToolbarButton::mouse_up, this,
            [this, b, released] { b->setPixmap(ImageList1(released)); });
    connect(b, &ToolbarButton::clicked, this, spec.command);
    *spec.button = b;
  }
  cmd_publish->setToolTip("Create stand-alone files of designed content to send via email");

  make_editor();
  resize(twips_to_pixels(kClientWidth), twips_to_pixels(kClientHeight));
}

QWidget* frm_duzezeda::client_area() const {
  return client_;
}

void frm_duzezeda::MDIForm_Load() {
  // Work folders of runs that crashed or were killed go first.
  remove_unheld_work_folders(editor_base_folder());
  make_private_folder(editor_base_folder());
  if (!startup_file.empty()) recreate_editor(startup_file);
}

void frm_duzezeda::make_editor() {
  editor_ = new frm_editor(passwords_, client_);
  // Queued: the save as that asks runs inside the window that is re-created here.
  connect(
      editor_, &frm_editor::reopen_requested, this,
      [this](const QString& file) { recreate_editor(file.toStdString()); }, Qt::QueuedConnection);
}

bool frm_duzezeda::recreate_editor(const std::string& path) {
  // The close step may keep the open package; then nothing else is opened.
  if (editor_->is_loaded() && !editor_->Unload()) return false;
  delete editor_;
  make_editor();
  // A new window starts at Top 0, so the next drag starts from there too.
  drag_.editor_top_at_release = 0;
  editor_->Show();
  editor_->set_Left(0);
  editor_->set_Top(0);
  editor_->open_duzezeda(path);
  return true;
}

void frm_duzezeda::cmd_open_Click() {
  // The open command ends silently on any error; what was done up to it stays done.
  try {
    const auto file = asker().open_file(FileDialog{"", kEditableFilter, ""});
    if (file && !file->empty()) recreate_editor(*file);
  } catch (...) {
  }
}

void frm_duzezeda::cmd_save_Click() {
  editor_->save_duzezeda();
}
void frm_duzezeda::cmd_saveas_Click() {
  editor_->save_duzezeda_as();
}
void frm_duzezeda::cmd_preview_Click() {
  editor_->preview_duzezeda();
}

void frm_duzezeda::cmd_publish_Click() {
  if (editor_->core.loaded_qmf_file.empty()) {
    asker().message("Please open a file first to publish");
    return;
  }
  editor_->publish_duzezeda();
}

// Without an editor window on the screen there is nothing to drag; none is created for it.
void frm_duzezeda::MDIForm_MouseDown(int button, double y) {
  drag_.mouse_down(button, y);
}

void frm_duzezeda::MDIForm_MouseMove(int buttons, double y) {
  if (editor_->is_loaded()) drag_.mouse_move(buttons, y, *editor_);
}

void frm_duzezeda::MDIForm_MouseUp(int /*button*/) {
  if (editor_->is_loaded()) drag_.mouse_up(*editor_);
}

void frm_duzezeda::MDIForm_Click() {
  update();
}

bool frm_duzezeda::MDIForm_Unload() {
  return !editor_->is_loaded() || editor_->Unload();
}

void frm_duzezeda::closeEvent(QCloseEvent* event) {
  if (!MDIForm_Unload()) {
    event->ignore();
    return;
  }
  event->accept();
  QCoreApplication::quit();
}

}  // namespace brightloom
