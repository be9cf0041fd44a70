/*
 * Builds the picture panel's buttons and preview and keeps the preview in step with the
 * PictureValue it edits. Browse, default and remove each change the value first and then redraw
 * through show_preview. The value's on_import callback redraws once an import has moved the value
 * to its copy. The destructor clears that callback, so the value never calls into a destroyed
 * panel.
 */
#include "panels/file_browser.hpp"

#include "panels/entry.hpp"
#include "platform/asking.hpp"

namespace brightloom {

file_browser::file_browser(PictureValue& value, QWidget* parent)
    : EditablePanelWidget(value, parent, twips_rect(240, 1080, 6255, 1215),
                          twips_rect(360, 1200, 5895, 975)),
      value_(value) {
  cmd_browse = picture_button("browse", 240, 720);
  cmd_browse->setObjectName("cmd_browse");
  cmd_default = picture_button("default", 1680, 720);
  cmd_default->setObjectName("cmd_default");
  cmd_remove = picture_button("remove", 3120, 720);
  cmd_remove->setObjectName("cmd_remove");
  connect(cmd_browse, &PictureButton::clicked, this, &file_browser::cmd_browse_Click);
  connect(cmd_default, &PictureButton::clicked, this, &file_browser::cmd_default_Click);
  connect(cmd_remove, &PictureButton::clicked, this, &file_browser::cmd_remove_Click);

  const QRect box = twips_rect(6600, 720, 2175, 1575);
  ImageStudio1 = new PicturePreview(this);
  ImageStudio1->setObjectName("ImageStudio1");
  ImageStudio1->setGeometry(box);
  // The preview and the SWF box share one rectangle and start hidden; show_preview decides which
  // of them, if either, appears.
  ImageStudio1->hide();

  pic_swf = new QWidget(this);
  pic_swf->setObjectName("pic_swf");
  pic_swf->setGeometry(box);
  pic_swf->setAutoFillBackground(true);
  pic_swf->setBackgroundRole(QPalette::Window);
  pic_swf->hide();
  lbl_swf = new QLabel("SWF", pic_swf);
  lbl_swf->setTextFormat(Qt::PlainText);
  lbl_swf->setObjectName("lbl_swf");
  lbl_swf->setGeometry(twips_rect(840, 600, 615, 615));
  QFont font("MS Sans Serif");
  font.setPointSizeF(12);
  lbl_swf->setFont(font);
  lbl_swf->setForegroundRole(QPalette::WindowText);

  // After an import the value names the copy in the work folder: keep showing the picture,
  // read from there.
  // An import may run on the saving's worker thread; the preview changes on the window's.
  value_.on_import = [this](const std::string& path) {
    // invokeMethod with this as context runs the redraw on the panel's own thread, queued when the
    // import runs on another thread.
    QMetaObject::invokeMethod(this, [this, path] { show_preview(path); });
  };
}

file_browser::~file_browser() {
  value_.on_import = nullptr;
}

void file_browser::current_pic(const std::string& current_pic_path) {
  value_.current_pic(current_pic_path);
  show_preview(current_pic_path);
}

void file_browser::show_preview(const std::string& path) {
  if (names_no_file(path)) {
    ImageStudio1->hide();
    pic_swf->hide();
    return;
  }
  pic_swf->hide();
  ImageStudio1->load(QString::fromStdString(path));
  if (ImageStudio1->loaded()) {
    // The loaded picture is fitted into the 145 x 105 thumbnail size.
    ImageStudio1->fit(thumb_width, thumb_height, 0);
    ImageStudio1->show();
  } else {
    // Never the previous picture for a value that names another file.
    ImageStudio1->clear();
    ImageStudio1->hide();
  }
  // A Flash file shows only the SWF box, even when the preview could read it.
  if (PictureValue::is_swf(path)) {
    pic_swf->show();
    ImageStudio1->hide();
  }
}

void file_browser::default_(const std::string& path) {
  value_.default_(path);
}

void file_browser::cmd_browse_Click() {
  const auto chosen = asker().open_file(FileDialog{{}, kFilter, dialog_file_name_});
  // No answer from the dialog leaves the remembered name and the value as they were. An empty
  // answer is remembered but picks nothing.
  if (!chosen) return;
  dialog_file_name_ = *chosen;
  if (chosen->empty()) return;
  value_.pick(*chosen);
  show_preview(*chosen);
}

void file_browser::cmd_default_Click() {
  // This goes through current_pic so that the value and the preview change together.
  current_pic(value_.default_choice());
}

void file_browser::cmd_remove_Click() {
  // NULL names no file, so show_preview hides both the preview and the SWF box.
  current_pic(kNullValue);
}

}  // namespace brightloom
