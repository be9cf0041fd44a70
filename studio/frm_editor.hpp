#pragma once

#include <QWidget>

#include <cstdint>
#include <map>
#include <string>

#include "panels/panel_widget.hpp"
#include "studio/drag_scroll.hpp"
#include "studio/editor_core.hpp"
#include "support/settings.hpp"

namespace brightloom {

// The editor window: the main frame's only child; shows the one open editable package that
// `core` holds, with one panel per entry of a known kind, indexed by entry position and built
// over the value the core holds there. Geometry is kept in twips, as the drag and the panel
// layout compute in them.
class frm_editor : public QWidget, public ScrollTarget, public PanelHost {
  Q_OBJECT

 public:
  static constexpr double kDesignWidth = 9375;
  static constexpr double kDesignHeight = 2835;

  explicit frm_editor(PackagePasswords passwords, QWidget* parent = nullptr);
  ~frm_editor() override;

  // Loads the window when it is not loaded, then shows it.
  void Show();
  // Runs the close step; false when it keeps the window (the close question's Cancel).
  bool Unload();
  bool is_loaded() const { return loaded_; }

  double Left() const override { return left_; }
  double Top() const override { return top_; }
  double Width() const { return width_; }
  double Height() const override { return height_; }
  void Move(double left, double top) override;
  void set_Left(double left) { Move(left, top_); }
  void set_Top(double top) override { Move(left_, top); }
  void set_Height(double height) override;

  void open_duzezeda(const std::string& qmf_file);
  // True exactly when "Saved!" was shown.
  bool save_duzezeda();
  // After "Saved!" asks for the window to be re-created on the new file (reopen_requested).
  void save_duzezeda_as();
  void preview_duzezeda();
  void publish_duzezeda();

  // A panel of the kind at position n, over value.
  LoadedPanel load(const PanelKind& kind, std::int16_t n, PanelValue& value) override;

  // The panel at position n when it is a W (a kind's widget); null otherwise.
  template <typename W>
  W* panel(std::int16_t n) const {
    const auto it = panels_.find(n);
    return it == panels_.end() ? nullptr : dynamic_cast<W*>(it->second);
  }
  // The loaded panels by position.
  const std::map<std::int16_t, PanelBase*>& panels() const { return panels_; }

  // The open package, its work folder, document and walk state.
  EditorCore core;

 signals:
  // Save as wrote qmf_file: the host unloads this window, shows a new one and opens the file
  // there. Connect it queued: the window must not be deleted inside its own call.
  void reopen_requested(const QString& qmf_file);

 protected:
  // Clicks on the editor are its own; they must not reach the frame's drag.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Form_Load();
  void Form_Unload(bool& cancel);
  void place();
  void unload_panels();

  std::map<std::int16_t, PanelBase*> panels_;
  bool loaded_ = false;
  double left_ = 0;
  double top_ = 0;
  double width_ = kDesignWidth;
  double height_ = kDesignHeight;
};

}  // namespace brightloom
